/*
 * Paints a number centred on a filled disc, asking for both colours at each paint so that a
 * repaint uses their current values.
 */
#include "ui/numberbadge.h"

#include "ui/theme.h"

#include <QPainter>

NumberBadge::NumberBadge(int number, DynamicColor fill, DynamicColor ink, qreal fillAlpha, QWidget *parent)
    : QWidget(parent)
    , m_number(number)
    , m_fill(fill)
    , m_ink(ink)
    , m_fillAlpha(fillAlpha)
{
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NumberBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_fill.current();
    // Multiplied, not replaced, so a translucent fill keeps its share: 0.5 with a fillAlpha of 0.4
    // gives 0.2.
    fill.setAlphaF(fill.alphaF() * m_fillAlpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()));
    painter.setFont(Font::system(12, QFont::Bold));
    painter.setPen(m_ink.current());
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}
