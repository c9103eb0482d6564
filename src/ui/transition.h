#pragma once
// How a widget comes into its place and goes out of it: on the way in it is drawn from a look of
// its own (faded out, a little smaller about a point of it, a few pixels off its place) to its
// plain self, on the way out back to that look, on a spring. It keeps its place in the layout
// while it moves and is hidden once it has gone; a way in started while it goes turns it back
// from where it stands. Nothing moves while the widget is not on screen or while the desktop asks
// to reduce motion: the end shows at once. When no motion runs the widget is drawn directly, with
// no effect on it. Owned by its widget; GUI thread only.

#include "ui/spring.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QWidget;
class TransitionEffect;

class Transition : public QObject {
    Q_OBJECT
public:
    // How the widget is drawn while it is out: its opacity, its scale about `anchor` (a point of
    // the widget in fractions of its size: (0.5, 0) is the middle of its top edge) and its offset.
    struct Look {
        qreal opacity = 0;
        qreal scale = 1;
        QPointF anchor{0.5, 0.5};
        QPointF offset;
        bool operator==(const Look &) const = default;
    };
    // The look `share` of the way from `out` to the plain widget (0: out, 1: in).
    static Look between(const Look &out, qreal share);

    Transition(QWidget *target, Look out, Spring spring);
    ~Transition() override;

    // Shows the widget and brings it in.
    void enter();
    // Takes it out, then hides it and calls `gone` (also when it goes at once).
    void leave(std::function<void()> gone = {});
    // Puts it in (shown) or out (hidden) at once, stopping any motion.
    void place(bool in);

    // Whether it is on its way in or out now.
    bool isRunning() const;
    // Whether its last move was out.
    bool isLeaving() const { return m_leaving; }
    // How it is drawn now.
    Look look() const;

private:
    void move(qreal from, qreal to);
    void settle();

    QPointer<QWidget> m_target;
    Look m_out;
    SpringAnimation m_motion;
    QPointer<TransitionEffect> m_effect;
    qreal m_share = 1;
    bool m_leaving = false;
    std::function<void()> m_gone;
};
