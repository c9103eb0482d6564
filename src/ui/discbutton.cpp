/*
 * Draws a round icon button and animates its coming and going. setShown starts a spring whose
 * values land in m_amount, and each one asks for a repaint that turns it into opacity and scale.
 * The widget itself stays in place when faded out, so hitButton, the focus policy and the mouse
 * attribute together keep it from being used.
 */
#include "ui/discbutton.h"

#include "ui/icon.h"
#include "ui/shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// sizeHint reserves room for the same offset and blur that paintEvent draws with, so the shadow
// keeps fitting inside the widget.
const QPointF shadowOffset(0, 1);
constexpr qreal shadowBlur = 4;

} // namespace

DiscButton::DiscButton(const QString &iconName, qreal iconSize, ThemeColor color, QWidget *parent)
    : QAbstractButton(parent), m_icon(iconName), m_iconSize(iconSize), m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_motion.reset(1.0);
    connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_amount = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void DiscButton::setIconName(const QString &name, qreal size, qreal nudgeX)
{
    m_icon = name;
    m_iconSize = size;
    m_nudge = nudgeX;
    update();
}

void DiscButton::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

void DiscButton::setHelp(const QString &help, const QString &accessibleName)
{
    setToolTip(help);
    setAccessibleName(accessibleName.isEmpty() ? help : accessibleName);
}

void DiscButton::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // The policy goes before the focus does, so moving on along the tab chain cannot land here
    // again.
    setFocusPolicy(shown ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (!shown && hasFocus())
        focusNextChild();
    // Starting from the current amount lets a button reversed half-way turn round without a jump.
    m_motion.animate(m_amount, shown ? 1.0 : 0.0);
}

QSize DiscButton::sizeHint() const
{
    const QMargins room = Shadow::margins(shadowBlur, shadowOffset);
    return QSize(int(side) + room.left() + room.right(), int(side) + room.top() + room.bottom());
}

bool DiscButton::hitButton(const QPoint &pos) const
{
    const QPointF centre = QRectF(rect()).center();
    // Only the disc takes clicks, up to 15 from the centre; the room left for the shadow does not.
    return m_shown && std::hypot(pos.x() - centre.x(), pos.y() - centre.y()) <= side / 2;
}

void DiscButton::paintEvent(QPaintEvent *)
{
    const qreal amount = std::clamp<qreal>(m_amount, 0, 1);
    if (amount <= 0.01)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(amount);
    const QPointF centre = QRectF(rect()).center();
    // An amount past 1 still grows the disc, though the opacity is clamped: the scale ends at 0.4
    // + 0.6 × 1.2 = 1.12. At an amount of 0.5 it is 0.7, or about 0.66 while pressed.
    const qreal scale = (0.4 + 0.6 * std::min<qreal>(m_amount, 1.2)) * (isDown() ? 0.94 : 1);
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    const QRectF disc(centre.x() - side / 2, centre.y() - side / 2, side, side);
    const QColor color = m_color.resolve();
    QPainterPath circle;
    circle.addEllipse(disc);
    QColor shadow = color;
    shadow.setAlphaF(0.35f);
    Shadow::paint(painter, circle, shadow, shadowBlur, shadowOffset);
    painter.fillPath(circle, Color::gradient(color, disc));
    const QColor ink = Color::isLight(color) ? QColor(0, 0, 0, int(std::round(0.7 * 255))) : QColor(Qt::white);
    const QRectF icon(centre.x() - m_iconSize / 2 + m_nudge, centre.y() - m_iconSize / 2, m_iconSize, m_iconSize);
    Icon::paint(painter, icon, m_icon, ink);
    if (hasFocus()) {
        QColor ring = Color::accent().current();
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc.adjusted(-2.5, -2.5, 2.5, 2.5));
    }
}
