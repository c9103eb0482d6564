#include "ui/icon.h"

#include "ui/accessibility.h"
#include "ui/assets.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

Icon::Icon(const QString &name, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    // An icon goes with a text or a control that says what it means.
    Accessibility::hide(this);
}

void Icon::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    update();
}

void Icon::setIconSize(qreal size)
{
    if (m_size == size)
        return;
    m_size = size;
    updateGeometry();
    update();
}

void Icon::setColor(std::optional<ThemeColor> color)
{
    m_color = color;
    update();
}

QSize Icon::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void Icon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = m_color ? m_color->resolve() : palette().color(foregroundRole());
    const qreal side = qMin<qreal>(m_size, qMin(width(), height()));
    QRectF square(QPointF(0, 0), QSizeF(side, side));
    square.moveCenter(QRectF(rect()).center());
    paint(painter, square, m_name, color);
}

QPixmap Icon::pixmap(const QString &name, qreal side, const QColor &color, qreal dpr)
{
    const int pixels = int(std::lround(side * dpr));
    if (pixels <= 0)
        return {};
    const QString key = QStringLiteral("talvoren-icon|%1|%2|%3|%4").arg(name).arg(pixels).arg(color.rgba(), 0, 16).arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QSvgRenderer *svg = Assets::renderer(name);
    if (!svg)
        return {};
    QImage mask(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // Fitted without distortion: a drawing that is not square keeps its shape.
        QSizeF box = svg->viewBoxF().size();
        box.scale(pixels, pixels, Qt::KeepAspectRatio);
        svg->render(&p, QRectF(QPointF((pixels - box.width()) / 2, (pixels - box.height()) / 2), box));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(mask.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(mask);
    result.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, result);
    return result;
}

void Icon::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    const qreal side = qMin(rect.width(), rect.height());
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Scaled painters (a pressed button) still get a sharp icon.
    const qreal scale = std::sqrt(qAbs(painter.worldTransform().determinant()));
    const QPixmap pm = pixmap(name, side, color, dpr * (scale > 0 ? scale : 1));
    if (pm.isNull())
        return;
    const QRectF target(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pm, QRectF(pm.rect()));
    painter.restore();
}
