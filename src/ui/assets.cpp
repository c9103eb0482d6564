/*
 * Turns catalogue names into colours, pictures, raw bytes and movies. Pictures all start from one
 * cache of parsed SVGs: natural size, image and pixmap each ask it for the drawing, and pixmaps
 * are kept a second time as finished rasters. Lookups by name report an absent asset with an empty
 * result; the typed accessors on top of them turn that into a fatal stop where the asset is
 * required.
 */
#include "ui/assets.h"

#include "services/assetdata.h"
#include "ui/theme.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QMovie>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <memory>

// Stays outside any namespace: Q_INIT_RESOURCE declares the resource function where it is used,
// and inside a namespace that declaration would name a function that does not exist.
static void registerResources()
{
    Q_INIT_RESOURCE(talvoren);
}

namespace {

// Does not return, which is what lets the callers dereference their optional right after the
// check.
[[noreturn]] void missing(const char *kind, const char *name)
{
    qFatal("Unable to load %s asset named %s.", kind, name);
}

} // namespace

QColor TalvorenColors::color() const
{
    const std::optional<QColor> c = colorIfPresent();
    if (!c)
        missing("color", name);
    return *c;
}

std::optional<QColor> TalvorenColors::colorIfPresent() const
{
    return Assets::color(QString::fromUtf8(name));
}

QImage TalvorenImages::image() const
{
    QImage picture = Assets::image(QString::fromUtf8(name));
    if (picture.isNull())
        missing("image", name);
    return picture;
}

QByteArray TalvorenData::data() const
{
    std::optional<QByteArray> bytes = dataIfPresent();
    if (!bytes)
        missing("data", name);
    return *bytes;
}

std::optional<QByteArray> TalvorenData::dataIfPresent() const
{
    return AssetData::named(QString::fromUtf8(name));
}

namespace Assets {

void init()
{
    static const bool done = (registerResources(), true);
    Q_UNUSED(done);
}

QIcon appIcon()
{
    init();
    return QIcon(QStringLiteral(":/talvoren/icons/talvoren.svg"));
}

QIcon trayIcon()
{
    init();
    return QIcon(QStringLiteral(":/talvoren/icons/tray.svg"));
}

std::optional<QColor> color(const QString &name)
{
    if (name == QLatin1String("AccentColor"))
        return Color::accent().current();
    return std::nullopt;
}

// The cache owns the renderer and drops no entry, so the pointer stays good for later calls and
// must not be deleted by the caller.
QSvgRenderer *renderer(const QString &name)
{
    // Parsed once; a name that fails is remembered as absent too.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.constFind(name);
    if (it == cache.cend()) {
        std::shared_ptr<QSvgRenderer> parsed;
        QFile file(AssetData::imagePath(name));
        if (!name.isEmpty() && file.open(QIODevice::ReadOnly)) {
            parsed = std::make_shared<QSvgRenderer>(file.readAll());
            if (!parsed->isValid())
                parsed.reset();
        }
        it = cache.insert(name, parsed);
    }
    return it->get();
}

QSizeF naturalSize(const QString &name)
{
    QSvgRenderer *svg = renderer(name);
    return svg ? svg->viewBoxF().size() : QSizeF();
}

QImage image(const QString &name, const QSize &size)
{
    QSvgRenderer *svg = renderer(name);
    if (!svg || size.isEmpty())
        return {};
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show wherever the drawing is
    // transparent.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The view box is stretched over the whole target, so a `size` of other proportions distorts
    // the drawing.
    svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return picture;
}

QImage image(const QString &name)
{
    return image(name, naturalSize(name).toSize());
}

QPixmap pixmap(const QString &name, const QSizeF &size, qreal dpr)
{
    // Rounded to whole device pixels: 16 by 16 at ratio 1.5 is drawn as 24 by 24.
    const QSize pixels = (size * dpr).toSize();
    if (pixels.isEmpty())
        return {};
    const QString key = QStringLiteral("talvoren-art|%1|%2x%3").arg(name).arg(pixels.width()).arg(pixels.height());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QImage drawn = image(name, pixels);
    if (drawn.isNull())
        return {};
    QPixmap result = QPixmap::fromImage(drawn);
    result.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, result);
    return result;
}

QMovie *movie(const QString &name, QObject *parent)
{
    std::optional<QByteArray> bytes = AssetData::named(name);
    if (!bytes)
        return nullptr;
    auto *movie = new QMovie(parent);
    // QMovie does not own its device. As the movie's child the buffer lives as long as the movie
    // reads from it, and goes with it when an unreadable movie is deleted below.
    auto *buffer = new QBuffer(movie);
    // Must come before open(): QBuffer ignores setData() while it is open.
    buffer->setData(*bytes);
    buffer->open(QIODevice::ReadOnly);
    movie->setDevice(buffer);
    if (!movie->isValid()) {
        delete movie;
        return nullptr;
    }
    return movie;
}

} // namespace Assets
