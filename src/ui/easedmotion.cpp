/*
 * Eases a value over a fixed time, telling the start value before any delay and jumping to the end
 * when there is nothing to animate.
 */
#include "ui/easedmotion.h"

#include "services/reducemotion.h"

#include <QTimer>

EasedMotion::EasedMotion(int milliseconds, QEasingCurve curve, QObject *parent)
    : QVariantAnimation(parent)
{
    setDuration(qMax(1, milliseconds));
    setEasingCurve(curve);
    connect(this, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { m_value = v; });
}

void EasedMotion::animate(const QVariant &from, const QVariant &to, int delayMs)
{
    stop();
    const int run = ++m_run;
    if (ReduceMotion::isOn() || from == to) {
        // start() is not reached on this path, so finished is emitted by hand, before animate
        // returns, for owners that wait for it.
        m_value = to;
        Q_EMIT valueChanged(to);
        Q_EMIT finished();
        return;
    }
    setStartValue(from);
    setEndValue(to);
    m_value = from;
    Q_EMIT valueChanged(from);
    if (delayMs <= 0) {
        start();
        return;
    }
    // A newer motion started during the delay wins.
    QTimer::singleShot(delayMs, this, [this, run] {
        if (run == m_run)
            start();
    });
}
