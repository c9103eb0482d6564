/*
 * Paints a rounded sheet of paper behind a vertical layout that holds the content. The shadow's
 * room separates the widget's edge from the card's: setShadow computes it, the layout margins
 * include it and card() takes it off again for painting.
 */
#include "ui/card.h"

#include "ui/shadow.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

Card::Card(qreal padding, qreal radius, QWidget *parent)
    : Card(QMarginsF(padding, padding, padding, padding), radius, parent)
{
}

Card::Card(const QMarginsF &padding, qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_padding(padding.toMargins())
    , m_radius(radius)
{
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(m_padding);
    m_content->setSpacing(0);
}

void Card::setShadow(const QColor &color, qreal blurRadius, const QPointF &offset)
{
    m_shadow = color;
    m_shadowBlur = blurRadius;
    m_shadowOffset = offset;
    // A fully transparent colour removes the shadow and its room, so the card fills the widget
    // again.
    m_room = color.alpha() > 0 ? Shadow::margins(blurRadius, offset) : QMargins();
    // The padding is measured from the card's edge, so the room is added to it; otherwise the
    // content would slide towards the border.
    m_content->setContentsMargins(m_padding + m_room);
    update();
}

QRectF Card::card() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(m_room));
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = card();
    QPainterPath shape;
    shape.addRoundedRect(box, m_radius, m_radius);
    if (m_shadow.alpha() > 0)
        Shadow::paint(painter, shape, m_shadow, m_shadowBlur, m_shadowOffset);
    painter.fillPath(shape, Color::paper().current());
    // The border lies inside the shape: half a pixel in from its edge.
    painter.setPen(QPen(Color::rule().current(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5, m_radius - 0.5);
}
