/*
 * Paints a framed five-bar level mark and moves it by a clock, not a frame counter. The timer only
 * requests repaints; each paint reads the clock and computes the heights from it, so a late or
 * dropped frame does not shift the motion. Whether the timer runs is decided again when the
 * animating flag changes or the widget is shown or hidden.
 */
#include "ui/appmark.h"

#include "ui/squircle.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>

namespace {

// Lengths are in units of a 24-unit grid, `phase` in radians. Bar i takes its colour from entry i
// of colors(), so both lists must keep the same length.
struct Bar {
    double x;
    double rest;
    double top;
    double phase;
};

constexpr std::array<Bar, 5> bars = {{
    {6, 3, 7, 0},
    {9, 6, 11, 1.3},
    {12, 10, 14, 2.5},
    {15, 6, 10, 0.8},
    {18, 3, 6, 1.9},
}};

} // namespace

AppMark::AppMark(qreal size, bool animating, qreal lineWidth, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_animating(animating)
    , m_lineWidth(lineWidth)
    , m_clock(&AppMark::referenceTime)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Talvoren"));
    m_timer.setInterval(1000 / framesPerSecond);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void AppMark::setAnimating(bool animating)
{
    if (m_animating == animating)
        return;
    m_animating = animating;
    updateTimer();
    // Needed on stopping too: with no timer left to ask for a frame, the bars would stay frozen in
    // mid-swing.
    update();
}

// `clock` must hold a callable, since painting calls it even at rest.
void AppMark::setClock(std::function<double()> clock)
{
    m_clock = std::move(clock);
    update();
}

QSize AppMark::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

const std::array<QColor, 5> &AppMark::colors()
{
    static const std::array<QColor, 5> list = {Color::brandBlue(), Color::brandOrange(), Color::brandPurple(),
                                               Color::brandBlue(), Color::brandOrange()};
    return list;
}

double AppMark::referenceTime()
{
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return (QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
}

double AppMark::barHeight(int index, double t, bool animating)
{
    const Bar &bar = bars[size_t(index)];
    if (!animating)
        return bar.rest;
    // The sine is mapped to 0..1, so a bar swings between 2 and its top. The first bar at t = 0
    // stands at 5 * 0.5 + 2 = 4.5.
    return (bar.top - 2) * (0.5 * std::sin(4.2 * t + bar.phase) + 0.5) + 2;
}

void AppMark::paint(QPainter &painter, const QRectF &square, double t, bool animating, qreal lineWidth,
                    const QColor &outline)
{
    const qreal u = square.width() / 24;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outline, u * lineWidth));
    painter.drawPath(Squircle::path(QRectF(2.5 * u, 2.5 * u, 19 * u, 19 * u)));
    for (int i = 0; i < int(bars.size()); ++i) {
        const double h = barHeight(i, t, animating);
        QPen pen(colors()[size_t(i)], u * lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        const qreal x = u * bars[size_t(i)].x;
        // Centred on 12: a height of 10 runs from 7 to 17, plus half a line width of round cap at
        // each end.
        painter.drawLine(QPointF(x, u * (12 - h / 2)), QPointF(x, u * (12 + h / 2)));
    }
    painter.restore();
}

void AppMark::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void AppMark::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void AppMark::updateTimer()
{
    if (m_animating && isVisible())
        m_timer.start();
    else
        m_timer.stop();
}

void AppMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal side = qMin(width(), height());
    QRectF square(0, 0, side, side);
    square.moveCenter(QRectF(rect()).center());
    paint(painter, square, m_clock(), m_animating, m_lineWidth, palette().color(foregroundRole()));
}
