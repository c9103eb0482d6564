#pragma once
// A short eased motion of a value (an opacity, a scale, a progress from 0 to 1): an easing curve
// over a fixed time, for transitions that should settle quickly and never bounce for long.
// While the desktop asks to reduce motion it jumps to its end, telling that value at once.

#include <QEasingCurve>
#include <QVariantAnimation>

class EasedMotion : public QVariantAnimation {
    Q_OBJECT
public:
    explicit EasedMotion(int milliseconds, QEasingCurve curve = QEasingCurve::OutCubic, QObject *parent = nullptr);

    // Moves from `from` to `to`, starting after `delayMs`; `from` is told at once. A motion
    // already under way stops where it is.
    void animate(const QVariant &from, const QVariant &to, int delayMs = 0);
    // The value last told.
    const QVariant &value() const { return m_value; }

private:
    QVariant m_value;
    int m_run = 0;
};
