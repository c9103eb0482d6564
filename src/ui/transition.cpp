#include "ui/transition.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <utility>

// Draws the widget as the transition's look says: faded, scaled about its anchor, moved.
class TransitionEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setLook(const Transition::Look &look)
    {
        if (look == m_look)
            return;
        m_look = look;
        updateBoundingRect();
        update();
    }

protected:
    QRectF boundingRectFor(const QRectF &source) const override
    {
        return source.united(source.translated(m_look.offset));
    }

    void draw(QPainter *painter) override
    {
        if (m_look.opacity <= 0)
            return;
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (picture.isNull())
            return;
        const QRectF area(offset, picture.deviceIndependentSize());
        const QPointF pivot(area.left() + area.width() * m_look.anchor.x(),
                            area.top() + area.height() * m_look.anchor.y());
        painter->save();
        painter->setOpacity(painter->opacity() * m_look.opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(m_look.offset + pivot);
        painter->scale(m_look.scale, m_look.scale);
        painter->translate(-pivot);
        painter->drawPixmap(area.topLeft(), picture);
        painter->restore();
    }

private:
    Transition::Look m_look{1, 1, {0.5, 0.5}, {}};
};

Transition::Look Transition::between(const Look &out, qreal share)
{
    // A bouncing spring passes its end a little: the scale follows it, the opacity stops at 1.
    Look look = out;
    look.opacity = std::clamp(out.opacity + (1 - out.opacity) * share, 0.0, 1.0);
    look.scale = out.scale + (1 - out.scale) * share;
    look.offset = out.offset * (1 - share);
    return look;
}

Transition::Transition(QWidget *target, Look out, Spring spring)
    : QObject(target), m_target(target), m_out(out), m_motion(spring)
{
    m_motion.reset(1.0);
    connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_share = value.toReal();
        if (m_effect)
            m_effect->setLook(between(m_out, m_share));
    });
    connect(&m_motion, &QAbstractAnimation::finished, this, &Transition::settle);
}

Transition::~Transition() = default;

void Transition::enter()
{
    if (!m_target)
        return;
    m_leaving = false;
    m_gone = {};
    // Turned back on its way out, it comes in from where it stands.
    const qreal from = m_target->isHidden() ? 0.0 : m_share;
    m_target->show();
    move(from, 1.0);
}

void Transition::leave(std::function<void()> gone)
{
    if (!m_target)
        return;
    m_leaving = true;
    m_gone = std::move(gone);
    move(m_target->isHidden() ? 0.0 : m_share, 0.0);
}

void Transition::place(bool in)
{
    m_motion.stop();
    m_leaving = !in;
    m_gone = {};
    m_share = in ? 1 : 0;
    if (m_target && m_effect)
        m_target->setGraphicsEffect(nullptr);
    if (m_target)
        m_target->setVisible(in);
}

bool Transition::isRunning() const
{
    return m_motion.state() == QAbstractAnimation::Running;
}

Transition::Look Transition::look() const
{
    return between(m_out, m_share);
}

void Transition::move(qreal from, qreal to)
{
    m_motion.stop();
    m_share = from;
    if (!m_target->isVisible() || from == to) {
        m_share = to;
        settle();
        return;
    }
    if (!m_effect) {
        m_effect = new TransitionEffect(m_target);
        m_target->setGraphicsEffect(m_effect);
    }
    m_effect->setLook(between(m_out, from));
    m_motion.animate(from, to);
    // Under reduced motion the spring told its end at once and runs no frames.
    if (!isRunning())
        settle();
}

void Transition::settle()
{
    m_share = m_leaving ? 0 : 1;
    // Drawn directly again: no offscreen copy of the widget while nothing moves.
    if (m_target && m_effect)
        m_target->setGraphicsEffect(nullptr);
    if (!m_leaving)
        return;
    if (m_target)
        m_target->hide();
    if (const std::function<void()> gone = std::exchange(m_gone, {}))
        gone();
}
