#include "ui/appicon.h"

#include "ui/assets.h"

#include <QPainter>

#include <cmath>

AppIcon::AppIcon(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Talvoren"));
}

QSize AppIcon::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void AppIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int side = qMin(width(), height());
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    // The pixmap is asked for at device pixels so it is drawn from the vector, not scaled.
    const QPixmap pm = Assets::appIcon().pixmap(QSize(side, side), painter.device()->devicePixelRatioF());
    painter.drawPixmap(square, pm);
}
