#include "onboarding/reveal.h"

#include "services/reducemotion.h"
#include "ui/spring.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QTimer>

Reveal::Reveal(QWidget *element, int order, QWidget *parent)
    : QWidget(parent)
    , m_element(element)
    , m_order(order)
    , m_opacity(new QGraphicsOpacityEffect(this))
    , m_spring(new SpringAnimation(Spring{0.8, 0.75}, this))
{
    m_element->setParent(this);
    setSizePolicy(m_element->sizePolicy());
    m_spring->setKeepsMovingUnderReduceMotion(true);
    m_spring->reset(0.0);
    connect(m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toReal()); });
    setGraphicsEffect(m_opacity);
    apply(0);
}

Reveal::~Reveal() = default;

qreal Reveal::offset() const
{
    return ReduceMotion::isOn() ? 0 : rise * (1 - m_progress);
}

qreal Reveal::opacity() const
{
    return qBound(0.0, m_progress, 1.0);
}

void Reveal::start()
{
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(delay(m_order), this, [this] {
        if (m_progress < 1)
            m_spring->animate(m_progress, 1.0);
    });
}

void Reveal::settle()
{
    m_started = true;
    m_spring->stop();
    apply(1);
}

void Reveal::settleAll(QWidget *root)
{
    for (Reveal *reveal : root->findChildren<Reveal *>())
        reveal->settle();
}

void Reveal::apply(qreal progress)
{
    m_progress = progress;
    m_opacity->setOpacity(opacity());
    // A finished entry draws directly: no offscreen copy of the element any more.
    m_opacity->setEnabled(opacity() < 1);
    place();
}

void Reveal::place()
{
    m_element->setGeometry(QRect(QPoint(0, qRound(offset())), size()));
}

QSize Reveal::sizeHint() const
{
    // An element of a fixed size may give no hint of its own.
    return m_element->sizeHint().expandedTo(m_element->minimumSize());
}

QSize Reveal::minimumSizeHint() const
{
    return m_element->minimumSizeHint();
}

bool Reveal::hasHeightForWidth() const
{
    return m_element->hasHeightForWidth();
}

int Reveal::heightForWidth(int width) const
{
    return m_element->hasHeightForWidth() ? m_element->heightForWidth(width) : -1;
}

bool Reveal::event(QEvent *event)
{
    // The element's size wishes reach the layout the reveal sits in.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void Reveal::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}
