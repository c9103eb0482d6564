#include "ui/hovercircle.h"

#include "ui/icon.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QEnterEvent>
#include <QPainter>

#include <cmath>

HoverCircleButton::HoverCircleButton(const QString &iconName, qreal iconSize, qreal side, HoverCircleStyle style,
                                     QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName), m_iconSize(iconSize), m_side(side), m_style(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    m_hover.reset(0.0);
    connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toReal();
        update();
    });
}

void HoverCircleButton::setIconName(const QString &name)
{
    if (name == m_iconName)
        return;
    m_iconName = name;
    update();
}

void HoverCircleButton::setHelp(const QString &help, const QString &accessibleName)
{
    ToolTip::set(this, help);
    setAccessibleName(accessibleName.isEmpty() ? help : accessibleName);
}

QSize HoverCircleButton::sizeHint() const
{
    const int side = int(std::ceil(m_style.size.value_or(m_side)));
    return {side, side};
}

QRectF HoverCircleButton::circle() const
{
    const qreal side = std::min<qreal>(m_style.size.value_or(m_side), std::min(width(), height()));
    QRectF c(0, 0, side, side);
    c.moveCenter(QRectF(rect()).center());
    return c;
}

bool HoverCircleButton::hitButton(const QPoint &pos) const
{
    const QRectF c = circle();
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - c.center();
    return d.x() * d.x() + d.y() * d.y() <= c.width() * c.width() / 4;
}

qreal HoverCircleButton::fillOpacity() const
{
    if (isDown())
        return 0.12;
    return isEnabled() ? 0.06 * m_hoverAmount : 0;
}

void HoverCircleButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    m_hover.retarget(1.0);
    QAbstractButton::enterEvent(event);
}

void HoverCircleButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_hover.retarget(0.0);
    QAbstractButton::leaveEvent(event);
}

void HoverCircleButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void HoverCircleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF c = circle();
    const qreal fill = fillOpacity();
    if (fill > 0) {
        QColor ink = Color::ink().current();
        ink.setAlphaF(float(fill));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(c);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c.adjusted(1, 1, -1, -1));
    }
    const QColor color = isEnabled() ? Color::ink().current() : Color::inkFaint().current();
    QRectF icon(0, 0, m_iconSize, m_iconSize);
    icon.moveCenter(c.center());
    Icon::paint(painter, icon, m_iconName, color);
}
