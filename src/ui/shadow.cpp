/*
 * Makes soft shadows by turning coverage into an 8-bit mask, blurring it with repeated box passes
 * and replacing its black with the shadow colour. paint() rasterises a vector path and keeps
 * finished images in a cache, while of() starts from the alpha of a ready image and caches
 * nothing. Both treat the blur radius as two standard deviations and blur in device pixels, hence
 * the multiplication by the pixel ratio. The cache is one unlocked static shared by all callers of
 * paint().
 */
#include "ui/shadow.h"

#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPaintDevice>

#include <cmath>
#include <vector>

namespace {

// One box blur pass along rows (`horizontal`) or columns of an 8-bit mask.
void boxPass(QImage &mask, int radius, bool horizontal)
{
    // blur() arrives at radius 0 for deviations below about 0.87; the mask then stays sharp.
    if (radius < 1)
        return;
    const int w = mask.width(), h = mask.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // The pass writes back into the mask while the running sum still needs the old values, so each
    // line is copied first.
    std::vector<int> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar & {
            return horizontal ? mask.scanLine(l)[i] : mask.scanLine(i)[l];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        // The sum starts as the window centred on pixel 0. Positions outside the line count as
        // zero, so coverage fades towards the image edges.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            // Adding half the window rounds to nearest instead of down.
            at(i) = uchar((sum + window / 2) / window);
            const int out = i - radius, in = i + radius + 1;
            sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
        }
    }
}

// Three box passes each way come close to a Gaussian of the given deviation.
void blur(QImage &mask, qreal sigma)
{
    // n passes of width w give a deviation of sqrt(n (w² - 1) / 12).
    const int r = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    // With sigma 4, (sqrt(65) - 1) / 2 is 3.53, so r is 4 and the three passes spread coverage up
    // to 12 pixels.
    for (int i = 0; i < 3; ++i) {
        boxPass(mask, r, true);
        boxPass(mask, r, false);
    }
}

QString key(const QPainterPath &shape, const QColor &color, qreal blurRadius, qreal dpr)
{
    // The shape's outline, rounded to a tenth of a pixel, names it well enough.
    QString k = QStringLiteral("%1|%2|%3|").arg(blurRadius).arg(dpr).arg(color.rgba(), 0, 16);
    // Coordinates relative to the bounding box let equal shapes at different places share one
    // entry. The shadow's offset is left out of the key because it only matters when the image is
    // drawn.
    const QRectF b = shape.boundingRect();
    for (int i = 0; i < shape.elementCount(); ++i) {
        const auto e = shape.elementAt(i);
        k += QString::number(std::lround((e.x - b.left()) * 10)) + QLatin1Char(',')
             + QString::number(std::lround((e.y - b.top()) * 10)) + QLatin1Char(' ');
    }
    return k;
}

} // namespace

namespace Shadow {

QMargins margins(qreal blurRadius, const QPointF &offset)
{
    // Blur 12 with offset (0, 4) gives left 12, top 8, right 12 and bottom 16. A negative offset
    // widens the left or top but does not narrow the opposite side.
    const int r = int(std::ceil(blurRadius));
    return QMargins(qMax(0, r - int(std::floor(offset.x()))), qMax(0, r - int(std::floor(offset.y()))),
                    r + int(std::ceil(qMax(0.0, offset.x()))), r + int(std::ceil(qMax(0.0, offset.y()))));
}

QImage of(const QImage &layer, const QColor &color, qreal blurRadius)
{
    const qreal dpr = layer.devicePixelRatio();
    QImage mask = layer.convertToFormat(QImage::Format_Alpha8);
    // With ratio 1 the mask is drawn pixel for pixel onto the tinted image, which gets its own
    // ratio only after painting.
    mask.setDevicePixelRatio(1);
    blur(mask, blurRadius / 2 * dpr);
    QImage tinted(layer.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter p(&tinted);
        p.drawImage(0, 0, mask);
        // SourceIn keeps the mask's alpha, scaled by the colour's own alpha, and takes the hue
        // from the fill.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), color);
    }
    tinted.setDevicePixelRatio(dpr);
    return tinted;
}

void paint(QPainter &painter, const QPainterPath &shape, const QColor &color, qreal blurRadius,
           const QPointF &offset)
{
    if (color.alpha() == 0 || shape.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF bounds = shape.boundingRect();
    // Blur 8 at ratio 1 spreads 12 pixels, and the pad of 13 holds that plus one spare pixel.
    const qreal pad = std::ceil(blurRadius * 1.5) + 1;

    static QCache<QString, QImage> cache(64);
    const QString k = key(shape, color, blurRadius, dpr);
    QImage *shadow = cache.object(k);
    if (!shadow) {
        const QSize size = ((bounds.size() + QSizeF(2 * pad, 2 * pad)) * dpr).toSize();
        QImage mask(size, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.translate(pad - bounds.left(), pad - bounds.top());
            p.fillPath(shape, Qt::black);
        }
        // A blur radius of the designs is about two standard deviations.
        blur(mask, blurRadius / 2 * dpr);
        auto *tinted = new QImage(size, QImage::Format_ARGB32_Premultiplied);
        tinted->fill(Qt::transparent);
        {
            QPainter p(tinted);
            p.drawImage(0, 0, mask);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(tinted->rect(), color);
        }
        tinted->setDevicePixelRatio(dpr);
        shadow = tinted;
        // The cache owns the image from here on. Its cost of 1 fits the limit of 64, so insertion
        // may evict older entries but leaves this one valid for the draw below.
        cache.insert(k, tinted);
    }
    painter.drawImage(bounds.topLeft() + offset - QPointF(pad, pad), *shadow);
}

} // namespace Shadow
