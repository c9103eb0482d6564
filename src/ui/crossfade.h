#pragma once
// A cross-fade of one widget's drawing across a change of what it shows: call begin() just
// before the change; the old drawing then fades out while the new one fades in, both on the
// given spring. The widget should draw no ground of its own (a text line, a status row), or the
// ground shows through half-way. While the desktop asks to reduce motion the change shows at
// once and nothing is kept. GUI thread only.

#include "ui/spring.h"

#include <QPixmap>
#include <QPointer>

class CrossFadeEffect;
class QWidget;

class CrossFade : public QObject {
    Q_OBJECT
public:
    CrossFade(QWidget *target, Spring spring);
    ~CrossFade() override;

    // Takes the drawing as it is now as the one that goes.
    void begin();
    // Whether a fade is under way (false once it has settled).
    bool running() const;
    // How far the new drawing has come in: 1 when settled.
    qreal progress() const;

private:
    void finish();

    QPointer<QWidget> m_target;
    QPointer<CrossFadeEffect> m_effect;
    SpringAnimation m_motion;
};
