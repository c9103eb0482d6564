#pragma once
// The place of a row's trailing control: it holds one control at a time, right-aligned and
// vertically centred, and when the control changes the old one fades out while the new one
// fades in (at once while the desktop asks to reduce motion). Hidden, it keeps its place in the
// layout, so a row does not jump when its control appears.

#include "ui/easedmotion.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;

class FadingSlot : public QWidget {
    Q_OBJECT
public:
    explicit FadingSlot(QWidget *parent = nullptr);

    // Shows `control` (taking it over) in place of the one shown now, which goes. `animate`:
    // cross-fade; otherwise the change is immediate.
    void setControl(QWidget *control, bool animate);
    QWidget *control() const { return m_control; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_control;
    QPointer<QGraphicsOpacityEffect> m_effect;
    QPixmap m_leaving;
    EasedMotion m_fade;
};
