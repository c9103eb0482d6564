#include "ui/spring.h"

#include "services/reducemotion.h"

#include <QSignalBlocker>
#include <QtMath>

#include <cmath>

double Spring::value(double t) const
{
    if (t <= 0)
        return 0;
    const double w0 = 2 * M_PI / qMax(response, 1e-3);
    const double z = qMax(dampingFraction, 0.0);
    if (z >= 1.0) {
        // Critically damped (and, for simplicity, anything stiffer behaves the same).
        return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    }
    const double wd = w0 * std::sqrt(1 - z * z);
    return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + z * w0 / wd * std::sin(wd * t));
}

double Spring::settlingTime() const
{
    const double w0 = 2 * M_PI / qMax(response, 1e-3);
    const double z = qBound(0.05, dampingFraction, 1.0);
    // The envelope e^(-z w0 t) (times (1 + w0 t) when critically damped) under 0.001.
    double t = std::log(1000.0) / (z * w0);
    if (dampingFraction >= 1.0)
        t *= 1.6;
    return t;
}

SpringAnimation::SpringAnimation(Spring spring, QObject *parent)
    : QVariantAnimation(parent)
    , m_spring(spring)
{
    setDuration(qMax(1, int(std::ceil(m_spring.settlingTime() * 1000))));
    connect(this, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { m_value = v; });
}

void SpringAnimation::reset(const QVariant &value)
{
    stop();
    m_value = value;
}

void SpringAnimation::animate(const QVariant &from, const QVariant &to)
{
    stop();
    if ((ReduceMotion::isOn() && !m_keepsMoving) || from == to) {
        // Tell the end at once; no frames follow.
        m_value = to;
        Q_EMIT valueChanged(to);
        return;
    }
    {
        // A stopped animation stands at its end: told its new ends there, it would report the new
        // end for a moment before it starts from `from` (a notice would hide and show again).
        const QSignalBlocker quiet(this);
        setStartValue(from);
        setEndValue(to);
    }
    start();
    // Starting tells the value it starts from only when it differs from the one held while quiet.
    if (m_value != currentValue())
        Q_EMIT valueChanged(currentValue());
}

void SpringAnimation::retarget(const QVariant &to)
{
    const QVariant from = m_value.isValid() ? m_value : to;
    if (state() != Running && from == to)
        return;
    animate(from, to);
}

QVariant SpringAnimation::interpolated(const QVariant &from, const QVariant &to, qreal progress) const
{
    if (progress >= 1)
        return to;
    const double t = progress * duration() / 1000.0;
    return QVariantAnimation::interpolated(from, to, m_spring.value(t));
}
