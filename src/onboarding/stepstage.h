#pragma once
// The step area of the onboarding window: it shows one step screen at a time and, when the step
// changes, slides the new screen in while the old one leaves: 44 pixels sideways with a blur
// of 10 and a fade, the new one from the right going forward and from the left going back, on
// the spring of a step change (0.55 s, damping 0.88). While the desktop asks to reduce motion
// the screens only cross-fade.

#include <QGraphicsEffect>
#include <QPointer>
#include <QWidget>

class SpringAnimation;

// A screen moved sideways by `x`, blurred by `blur` and faded to `opacity`, in that order.
class StepShift : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit StepShift(QObject *parent = nullptr);

    void set(qreal x, qreal blur, qreal opacity);
    qreal x() const { return m_x; }
    qreal blur() const { return m_blur; }
    qreal opacity() const { return m_opacity; }

    // The shift at `progress` (0 … 1) of a screen coming in (`entering`) or going, moving
    // forward or back, with or without motion.
    struct State {
        qreal x;
        qreal blur;
        qreal opacity;
    };
    static State at(qreal progress, bool entering, bool forward, bool reduceMotion);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_x = 0;
    qreal m_blur = 0;
    qreal m_opacity = 1;
};

class StepStage : public QWidget {
    Q_OBJECT
public:
    explicit StepStage(QWidget *parent = nullptr);

    // Shows `screen` (taken over) in place of the one shown now. `animate`: the transition,
    // in the direction `forward`; otherwise at once.
    void show(QWidget *screen, bool forward, bool animate);
    QWidget *screen() const { return m_screen; }
    // The screen on its way out; none once the transition is over.
    QWidget *leaving() const { return m_leaving; }
    bool isMoving() const;
    // Ends the transition at once.
    void settle();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply(qreal progress);
    void finish();

    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_leaving;
    StepShift *m_in = nullptr;
    StepShift *m_out = nullptr;
    bool m_forward = true;
    SpringAnimation *m_spring;
};
