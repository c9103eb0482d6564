#pragma once
// The soft glow behind the application icon on the welcome and done screens: three radial
// gradients in the brand colours (blue, purple, orange) drifting about the centre a third of a
// turn apart while the whole glow breathes a little. It redraws at most 30 times a second while
// shown; while the desktop asks to reduce motion it stands still at its arrangement at t = 0,
// and while its window is hidden or minimised it draws nothing at all. Each circle's gradient is
// drawn once per size and colour scheme into an image, so a frame only places and scales three
// images. It takes no clicks and is invisible to assistive technologies.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class Glow : public QWidget {
    Q_OBJECT
public:
    explicit Glow(qreal size, QWidget *parent = nullptr);

    static QList<QColor> colors();

    // The glow at time `t` (seconds) in the square `rect`, drawn from its gradients.
    static void paint(QPainter &painter, const QRectF &rect, double t);
    // This glow's frame at `t`, as it paints itself: from its circle images.
    void drawFrame(QPainter &painter, double t);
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void watchWindow();
    // The circles' images for the current colours at `ratio` device pixels per point.
    const QList<QImage> &circles(qreal ratio);

    qreal m_size;
    QTimer m_timer;
    QPointer<QWidget> m_window;
    QList<QImage> m_circles;
    QList<QRgb> m_circleTints;
    qreal m_circleRatio = 0;
};
