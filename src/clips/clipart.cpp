#include "clips/clipart.h"

#include "services/assetdata.h"

#include <QFile>
#include <QMap>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <mutex>

struct ClipArt::Shared {
    QByteArray cat;
    QByteArray paw;
    std::mutex lock;
    QMap<double, Pictures> made;
};

namespace {

std::optional<QByteArray> drawing(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    QSvgRenderer check(bytes);
    if (!check.isValid())
        return std::nullopt;
    return bytes;
}

QImage rasterise(const QByteArray &svg, QSizeF size)
{
    QImage image(std::max(1, int(std::ceil(size.width()))), std::max(1, int(std::ceil(size.height()))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture fills exactly `size`; the partly covered last pixel stays partly covered.
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return image;
}

} // namespace

std::optional<ClipArt> ClipArt::load()
{
    return load(AssetData::imagePath(QStringLiteral("Clip/Cat")), AssetData::imagePath(QStringLiteral("Clip/Paw")));
}

std::optional<ClipArt> ClipArt::load(const QString &catFile, const QString &pawFile)
{
    std::optional<QByteArray> cat = drawing(catFile);
    std::optional<QByteArray> paw = drawing(pawFile);
    if (!cat || !paw)
        return std::nullopt;
    ClipArt art;
    art.m_shared = std::make_shared<Shared>();
    art.m_shared->cat = *cat;
    art.m_shared->paw = *paw;
    return art;
}

double ClipArt::room(double top)
{
    size_t segment = 3;
    if (top <= 320)
        segment = 0;
    else if (top <= 350)
        segment = 1;
    else if (top <= 380)
        segment = 2;
    const EdgePoint &a = leftEdge[segment];
    const EdgePoint &b = leftEdge[segment + 1];
    const double edge = a.x + (b.x - a.x) * std::clamp((top - a.y) / (b.y - a.y), 0.0, 1.0);
    // The cat hangs 202.1 points above the frame and leans; lower down it reaches further left.
    return edge - 0.071 * (top + 202.1) - 10;
}

ClipArt::Pictures ClipArt::pictures(double scale) const
{
    const std::lock_guard<std::mutex> hold(m_shared->lock);
    auto found = m_shared->made.constFind(scale);
    if (found != m_shared->made.constEnd())
        return *found;
    Pictures made;
    made.cat = rasterise(m_shared->cat, catRect.size() * scale);
    made.paw = rasterise(m_shared->paw, pawRect.size() * scale * pawDetail);
    // A few scales are kept, so a caller that tries many does not grow this without end.
    if (m_shared->made.size() >= 4)
        m_shared->made.clear();
    m_shared->made.insert(scale, made);
    return made;
}
