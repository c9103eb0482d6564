/*
 * Paints three soft circles whose places and scale depend on nothing but a time in seconds. A
 * timer asks for repaints, and each frame takes the time from the wall clock, so a late or skipped
 * tick doesn't slow the motion. Showing, hiding, minimising and the reduced-motion setting lead to
 * one decision on whether the timer runs. The gradients can be painted directly into any square,
 * or come from cached images when the widget paints itself; both ways share the same motion and
 * gradient functions.
 */
#include "onboarding/glow.h"

#include "services/reducemotion.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QEvent>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace {

// 1 January 2001, the glow's time origin, in milliseconds since the Unix epoch.
constexpr qint64 origin = 978307200000;

// At size 100 the radius is 42; with a drift of 10 a circle reaches 52 from the centre, where its
// gradient has faded out.
qreal circleRadius(qreal size)
{
    return size * 0.42;
}

QRadialGradient circleGradient(const QPointF &at, qreal radius, QColor tint)
{
    QRadialGradient gradient(at, radius);
    tint.setAlphaF(0.5);
    gradient.setColorAt(0, tint);
    tint.setAlphaF(0);
    gradient.setColorAt(1, tint);
    return gradient;
}

} // namespace

Glow::Glow(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Integer division gives 33 ms.
    m_timer.setInterval(1000 / 30);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&ReduceMotion::notifier(), &ReduceMotionSource::changed, this, [this] {
        follow();
        // Once the timer has stopped no tick follows, so this repaint is what puts the glow into
        // its still arrangement.
        update();
    });
}

QList<QColor> Glow::colors()
{
    return {Color::brandBlue(), Color::brandPurple(), Color::brandOrange()};
}

// The remainder is taken in whole milliseconds, which keeps t below 3600. Glows in different
// places show the same phase, as the clock is their only input.
double Glow::now()
{
    if (ReduceMotion::isOn())
        return 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() - origin;
    return double(ms % (3600 * 1000)) / 1000.0;
}

// One turn takes 2π / 0.35, about 18 s. At size 100 and t = 0 the circles sit at (10, 0), (-5,
// 8.7) and (-5, -8.7).
QPointF Glow::drift(qreal size, int index, double t)
{
    const double a = 0.35 * t + index * 2 * M_PI / 3;
    return {size * 0.1 * std::cos(a), size * 0.1 * std::sin(a)};
}

qreal Glow::breath(double t)
{
    return 1 + 0.04 * std::sin(0.8 * t);
}

void Glow::paint(QPainter &painter, const QRectF &rect, double t)
{
    const qreal size = rect.width();
    const QPointF centre = rect.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    // Scales offsets and radii together about the centre; drawFrame() does the same by hand, so
    // the two must change together.
    painter.scale(breath(t), breath(t));
    painter.setPen(Qt::NoPen);
    const QList<QColor> tints = colors();
    for (int i = 0; i < tints.size(); ++i) {
        const QPointF at = drift(size, i, t);
        const qreal radius = circleRadius(size);
        painter.setBrush(circleGradient(at, radius, tints[i]));
        painter.drawEllipse(at, radius, radius);
    }
    painter.restore();
}

// Rebuilds only when a tint or the ratio differs from the last call. Breathing isn't part of the
// key, since drawFrame() applies it. At size 100 and ratio 2 the radius is 84 pixels and the image
// 168 wide.
const QList<QImage> &Glow::circles(qreal ratio)
{
    const QList<QColor> tints = colors();
    QList<QRgb> keys;
    for (const QColor &tint : tints)
        keys.append(tint.rgba());
    if (keys == m_circleTints && ratio == m_circleRatio)
        return m_circles;
    m_circleTints = keys;
    m_circleRatio = ratio;
    m_circles.clear();
    const qreal radius = circleRadius(m_size) * ratio;
    const int side = int(std::ceil(2 * radius));
    for (const QColor &tint : tints) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Beyond its radius the gradient pads with its transparent end: the square is the circle.
        painter.fillRect(image.rect(), circleGradient(QPointF(side / 2.0, side / 2.0), radius, tint));
        painter.end();
        m_circles.append(image);
    }
    return m_circles;
}

QSize Glow::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void Glow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(painter, now());
}

void Glow::drawFrame(QPainter &painter, double t)
{
    const qreal scale = breath(t);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QList<QImage> &images = circles(painter.device()->devicePixelRatioF());
    // Neither smoothed nor antialiased, so the raster engine scales each image in one direct
    // blit on this thread; the gradients are too soft for the nearest pixel to show.
    for (int i = 0; i < images.size(); ++i) {
        // Back from pixels to points: 168 / 2 = 84. m_circleRatio is set by circles(), which
        // therefore has to run first.
        const qreal side = images[i].width() / m_circleRatio * scale;
        const QPointF at = centre + drift(m_size, i, t) * scale;
        painter.drawImage(QRectF(at.x() - side / 2, at.y() - side / 2, side, side), images[i]);
    }
}

void Glow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Comes before follow(), which reads m_window; the glow may have moved to another window since
    // it was last shown.
    watchWindow();
    follow();
}

void Glow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    follow();
}

bool Glow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        follow();
    return QWidget::eventFilter(watched, event);
}

void Glow::watchWindow()
{
    // A minimised window keeps its widgets visible; only the window hears that it went away.
    if (m_window == window())
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window();
    m_window->installEventFilter(this);
}

// Safe to call at any time: starting a running timer only restarts its interval. It relies on Qt
// having updated visibility and window state before sending the events that lead here.
void Glow::follow()
{
    const bool minimised = m_window && m_window->isMinimized();
    if (isVisible() && !minimised && !ReduceMotion::isOn())
        m_timer.start();
    else
        m_timer.stop();
}
