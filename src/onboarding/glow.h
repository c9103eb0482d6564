#pragma once
// The soft glow behind the application icon on the welcome and done screens: three radial
// gradients in the brand colours (blue, purple, orange) drifting about the centre a third of a
// turn apart while the whole glow breathes a little. It redraws at most 30 times a second while
// shown; while the desktop asks to reduce motion it stands still at its arrangement at t = 0.
// It takes no clicks and is invisible to assistive technologies.

#include <QColor>
#include <QList>
#include <QTimer>
#include <QWidget>

class Glow : public QWidget {
    Q_OBJECT
public:
    explicit Glow(qreal size, QWidget *parent = nullptr);

    static QList<QColor> colors();

    // The glow at time `t` (seconds) in the square `rect`.
    static void paint(QPainter &painter, const QRectF &rect, double t);
    // The centre of circle `index` relative to the glow's centre, and the glow's scale, at `t`.
    static QPointF drift(qreal size, int index, double t);
    static qreal breath(double t);
    // The time the glow shows now: 0 while motion is reduced.
    static double now();

    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();

    qreal m_size;
    QTimer m_timer;
};
