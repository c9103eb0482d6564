#pragma once
// The one spring that every view animates with, described as the designs give it: a response
// (the period of the undamped motion, in seconds) and a damping fraction (1 settles without
// overshoot, less bounces). While the desktop asks to reduce motion, springs jump to their end,
// unless the motion carries meaning of its own and is told to keep moving.

#include <QVariantAnimation>

struct Spring {
    double response = 0.3;
    double dampingFraction = 1.0;

    // How far the motion from 0 to 1 has come at `seconds` after it started.
    double value(double seconds) const;
    // When the motion is within 0.1 % of its end and stays there.
    double settlingTime() const;
};

// A value animation driven by a spring: start(from, to) or retarget(to) with whatever the value
// type interpolates (qreal, QPointF, QColor...). Retargeting starts a new motion from the
// current value.
class SpringAnimation : public QVariantAnimation {
    Q_OBJECT
public:
    explicit SpringAnimation(Spring spring, QObject *parent = nullptr);

    void animate(const QVariant &from, const QVariant &to);
    void retarget(const QVariant &to);
    // Where the value stands before anything moved it; tells nobody.
    void reset(const QVariant &value);
    // Whether the motion runs also while the desktop asks to reduce motion (off by default): a
    // fade is no motion, and some movement carries meaning (the spoken word's glide).
    void setKeepsMovingUnderReduceMotion(bool keeps) { m_keepsMoving = keeps; }
    // The value last told (or reset to).
    const QVariant &value() const { return m_value; }

protected:
    QVariant interpolated(const QVariant &from, const QVariant &to, qreal progress) const override;

private:
    Spring m_spring;
    QVariant m_value;
    bool m_keepsMoving = false;
};
