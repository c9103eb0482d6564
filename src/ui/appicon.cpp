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
    const int side = qMin(width(), height());
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (side != m_pixmapSide || ratio != m_pixmapRatio) {
        // Asked for at device pixels so it is drawn from the vector, not scaled.
        m_pixmap = Assets::appIcon().pixmap(QSize(side, side), ratio);
        m_pixmapSide = side;
        m_pixmapRatio = ratio;
    }
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    if (m_pixmap.deviceIndependentSize() == QSizeF(square.size())) {
        // Pixel for pixel, so the raster engine copies it in one direct blend.
        painter.drawPixmap(square.topLeft(), m_pixmap);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(square, m_pixmap);
}
