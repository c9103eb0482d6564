#pragma once
// Bars that float over content (the player bar, the find bar) and the fade at the top of a
// scrolling view where content slides under the window's toolbar.

#include "ui/theme.h"

#include <QPointer>
#include <QWidget>

#include <limits>

class QAbstractScrollArea;

// A container drawn as a capsule floating over what is behind it: the sheet colour at 80 % as a
// translucent tint, a faint ink hairline inside its edge, and a soft black shadow. Put a layout
// in it as in any widget; its contents margins already keep the shadow's room.
class FloatingCapsule : public QWidget {
    Q_OBJECT
public:
    explicit FloatingCapsule(QWidget *parent = nullptr);

    // The capsule inside the widget, without the shadow's room.
    QRectF capsule() const;
    // Rounds its ends by at most `radius`, so that a capsule grown taller than a line becomes a
    // rounded card rather than a ball.
    void setMaxRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_maxRadius = std::numeric_limits<qreal>::infinity();
};

// An 18-pixel band over the top edge of a scrolling view that fades from `color` (opaque down
// to 0.6 of its height) to transparent, so content scrolling up dissolves into the background.
// It takes no clicks and follows the view's size.
class ToolbarFade : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandHeight = 18;

    // Lays the band over `view`'s viewport; it belongs to the view.
    static ToolbarFade *install(QAbstractScrollArea *view, ThemeColor color);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ToolbarFade(QAbstractScrollArea *view, ThemeColor color);
    void follow();

    QPointer<QAbstractScrollArea> m_view;
    ThemeColor m_color;
};
