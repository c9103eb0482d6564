/*
 * Paints a cat picture, optional headphones over it, then the eyes, which a Gaze draws from the
 * clock and the pointer. While the widget is visible and motion is allowed, a timer asks for
 * repaints; each paint reads the clock and pointer afresh, so no eye position is kept here. A
 * separate animation drives the headphones' opacity and asks for its own repaints. Showing, hiding
 * and a change of the reduce-motion setting all go through updateTimer().
 */
#include "ui/watchingcat.h"

#include "services/reducemotion.h"
#include "ui/accessibility.h"
#include "ui/assets.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEasingCurve>
#include <QPainter>

#include <cmath>

namespace {

QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

double WatchingCat::steadyNow()
{
    // Started once, by the first call, and shared by all callers: the result is seconds since
    // then, not a time of day.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1e9;
}

// m_gaze is built from m_clock and m_random, so both must stay declared before it in the class.
WatchingCat::WatchingCat(const Pose &pose, bool headphones, qreal width, QWidget *parent, Gaze::Random random)
    : QWidget(parent)
    , m_pose(pose)
    , m_headphones(headphones)
    , m_width(width)
    , m_clock(&WatchingCat::steadyNow)
    , m_pointer([]() -> std::optional<QPoint> { return QCursor::pos(); })
    , m_random(std::move(random))
    , m_gaze(m_clock(), m_random)
    , m_headphonesOpacity(headphones ? 1 : 0)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The mascot is decoration.
    Accessibility::hide(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Integer division: 1000 / 30 gives 33 ms.
    m_timer.setInterval(1000 / framesPerSecond);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_fade.setDuration(350);
    m_fade.setEasingCurve(easeInOut());
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_headphonesOpacity = v.toReal();
        update();
    });
    // The extra update() matters when the timer has just stopped: without it the last moving frame
    // would stay on screen.
    connect(&ReduceMotion::notifier(), &ReduceMotionSource::changed, this, [this] {
        updateTimer();
        update();
    });
}

void WatchingCat::setHeadphones(bool on)
{
    if (m_headphones == on)
        return;
    m_headphones = on;
    m_fade.stop();
    if (!m_pose.headphones || ReduceMotion::isOn() || !isVisible()) {
        m_headphonesOpacity = on ? 1 : 0;
        update();
        return;
    }
    // Starts from the opacity shown now, so a change halfway does not jump: switched off at 0.4,
    // it fades from 0.4 to 0.
    m_fade.setStartValue(m_headphonesOpacity);
    m_fade.setEndValue(on ? 1.0 : 0.0);
    m_fade.start();
}

void WatchingCat::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // The old gaze was started at the old clock's time, which may not compare with the new one's.
    m_gaze = Gaze(m_clock(), m_random);
    update();
}

void WatchingCat::setPointer(Pointer pointer)
{
    m_pointer = std::move(pointer);
    update();
}

QRectF WatchingCat::artRect() const
{
    // Height 1 makes the aspect a width over height: an aspect of 2 in a 100 by 100 widget gives
    // 100 by 50, centred at y = 25.
    QSizeF art(m_pose.aspect, 1);
    art.scale(QSizeF(size()), Qt::KeepAspectRatio);
    QRectF r(QPointF(0, 0), art);
    r.moveCenter(QRectF(rect()).center());
    return r;
}

QSize WatchingCat::sizeHint() const
{
    return QSize(int(std::ceil(m_width)), heightForWidth(int(std::ceil(m_width))));
}

int WatchingCat::heightForWidth(int width) const
{
    return int(std::ceil(width / m_pose.aspect));
}

void WatchingCat::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void WatchingCat::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void WatchingCat::updateTimer()
{
    if (isVisible() && !ReduceMotion::isOn())
        m_timer.start();
    else
        m_timer.stop();
}

std::optional<QPointF> WatchingCat::pointerOnCanvas(const QRectF &canvas) const
{
    // A cat in no shown window looks straight ahead.
    if (!isVisible() || !window() || !window()->isVisible())
        return std::nullopt;
    const std::optional<QPoint> global = m_pointer();
    if (!global)
        return std::nullopt;
    // Relative to the artwork's corner, the origin paintEvent() moves the painter to before the
    // eyes are drawn.
    return QPointF(mapFromGlobal(*global)) - canvas.topLeft();
}

void WatchingCat::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF canvas = artRect();
    // The device painted on decides: a window, or an image at another pixel ratio.
    const qreal dpr = painter.device()->devicePixelRatioF();
    painter.drawPixmap(canvas.topLeft(), Assets::pixmap(m_pose.image, canvas.size(), dpr));
    if (m_pose.headphones && m_headphonesOpacity > 0) {
        // Saved and restored so that the headphones' opacity does not fade the eyes too.
        painter.save();
        painter.setOpacity(m_headphonesOpacity);
        painter.drawPixmap(canvas.topLeft(), Assets::pixmap(*m_pose.headphones, canvas.size(), dpr));
        painter.restore();
    }
    painter.translate(canvas.topLeft());
    m_gaze.draw(painter, m_pose, canvas.size(), m_clock(), ReduceMotion::isOn(), pointerOnCanvas(canvas));
}
