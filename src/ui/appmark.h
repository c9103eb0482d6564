#pragma once
// The application's small emblem: a squircle outline in the surrounding text colour with five
// brand-coloured bars like a level meter. Animating, the bars rise and fall out of step, timed by
// the seconds since 1 January 2001 UTC so that every mark on screen moves in step; at rest they
// stand at fixed heights. Drawn, not loaded, so it is sharp at any size. Frames come at most 30
// times a second, only while animating and on screen. GUI thread only.

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

class AppMark : public QWidget {
    Q_OBJECT
public:
    // `lineWidth` is in units of 1/24 of the mark's width.
    AppMark(qreal size, bool animating, qreal lineWidth, QWidget *parent = nullptr);

    void setAnimating(bool animating);
    bool animating() const { return m_animating; }
    bool isRunning() const { return m_timer.isActive(); }
    // Where the time comes from (seconds); the gallery and tests give their own.
    void setClock(std::function<double()> clock);

    QSize sizeHint() const override;

    static const std::array<QColor, 5> &colors();
    // Seconds since 1 January 2001 00:00 UTC.
    static double referenceTime();
    // The height of bar `index` in grid units at time `t`.
    static double barHeight(int index, double t, bool animating);
    // One frame of the mark filling `square`, its outline in `outline`.
    static void paint(QPainter &painter, const QRectF &square, double t, bool animating, qreal lineWidth,
                      const QColor &outline);

    static constexpr int framesPerSecond = 30;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();

    qreal m_size;
    bool m_animating;
    qreal m_lineWidth;
    std::function<double()> m_clock;
    QTimer m_timer;
};
