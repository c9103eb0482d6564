#include "ui/hovercirclebutton.h"

#include "ui/icon.h"
#include "ui/theme.h"

#include <QPainter>

HoverCircleButton::HoverCircleButton(const QString &iconName, qreal iconSize, qreal side, const QString &help,
                                     QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName), m_iconSize(iconSize), m_side(side)
{
    setToolTip(help.toHtmlEscaped());
    setAccessibleName(help);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void HoverCircleButton::setIconName(const QString &name)
{
    m_iconName = name;
    update();
}

QSize HoverCircleButton::sizeHint() const
{
    const int side = int(std::ceil(m_side));
    return {side, side};
}

bool HoverCircleButton::hitButton(const QPoint &pos) const
{
    const QPointF centre = QRectF(rect()).center();
    const QPointF d = QPointF(pos) - centre;
    const qreal radius = std::min(width(), height()) / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void HoverCircleButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverCircleButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void HoverCircleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const QRectF circle(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const qreal opacity = isDown() ? 0.12 : m_hovered && isEnabled() ? 0.06 : 0;
    if (opacity > 0) {
        QColor fill = Color::ink().current();
        fill.setAlphaF(float(opacity));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const QColor ink = isEnabled() ? Color::ink().current() : Color::inkFaint().current();
    const QRectF icon(circle.center() - QPointF(m_iconSize / 2, m_iconSize / 2), QSizeF(m_iconSize, m_iconSize));
    Icon::paint(painter, icon, m_iconName, ink);
}
