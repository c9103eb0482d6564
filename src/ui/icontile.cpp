#include "ui/icontile.h"

#include "ui/icon.h"
#include "ui/shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal shadowBlur = 2;
const QPointF shadowOffset(0, 1);

} // namespace

IconTile::IconTile(const QString &name, ThemeColor tint, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_tint(tint)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconTile::setName(const QString &name)
{
    m_name = name;
    update();
}

void IconTile::setTint(ThemeColor tint)
{
    m_tint = tint;
    update();
}

QMargins IconTile::shadowMargins()
{
    return Shadow::margins(shadowBlur, shadowOffset);
}

QSize IconTile::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side).grownBy(shadowMargins());
}

void IconTile::paint(QPainter &painter, const QRectF &tile, const QString &name, const QColor &tint)
{
    const qreal side = qMin(tile.width(), tile.height());
    QRectF square(QPointF(0, 0), QSizeF(side, side));
    square.moveCenter(tile.center());
    QPainterPath shape;
    shape.addRoundedRect(square, 0.27 * side, 0.27 * side);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor shadow = tint;
    shadow.setAlphaF(tint.alphaF() * 0.25);
    Shadow::paint(painter, shape, shadow, shadowBlur, shadowOffset);
    painter.fillPath(shape, Color::gradient(tint, square));
    const qreal glyph = 0.56 * side;
    Icon::paint(painter, QRectF(square.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), name, Qt::white);
    painter.restore();
}

void IconTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
    paint(painter, area, m_name, m_tint.resolve());
}
