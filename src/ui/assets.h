#pragma once
// The application's own pictures: the program icon, the tray icon and the asset catalogue
// (icons, artwork, sounds, the listening-cat movie), all compiled into the program. Views refer
// to a catalogue asset by its name ("cancel-01", "Cat/Hanging") or by its typed constant of
// TalvorenAsset (ui/talvorenasset.h, made by the build from the catalogue's lists). Each SVG is
// parsed once per run and kept. GUI thread only.

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <optional>

class QMovie;
class QObject;
class QSvgRenderer;

// One name of the catalogue and its kind.
struct CatalogEntry {
    enum class Kind { Color, Data, Image };
    Kind kind;
    const char *name;
};

// The typed names. Each holds only the asset's catalogue name. The accessors without "IfPresent"
// treat a missing asset as a broken build and stop the program, naming the asset.
struct TalvorenColors {
    const char *name;
    QColor color() const;
    std::optional<QColor> colorIfPresent() const;
};

struct TalvorenImages {
    const char *name;
    // The picture at its own size (icons are drawn black, as the mask they are).
    QImage image() const;
};

struct TalvorenData {
    const char *name;
    QByteArray data() const;
    std::optional<QByteArray> dataIfPresent() const;
};

namespace Assets {

// Registers the compiled-in resources; safe to call more than once.
void init();

QIcon appIcon();
QIcon trayIcon();

// The catalogue's colour of that name, resolved for the scheme in effect; none for any other name.
std::optional<QColor> color(const QString &name);

// The parsed drawing of an image asset, kept for the run; null for a name outside the catalogue.
QSvgRenderer *renderer(const QString &name);
// Its size in its own units; empty for a name outside the catalogue.
QSizeF naturalSize(const QString &name);

// The image asset drawn at `size` device pixels; an empty image for a name outside the catalogue.
QImage image(const QString &name, const QSize &size);
// At its own size.
QImage image(const QString &name);

// The image asset drawn at `size` logical pixels for pixel ratio `dpr`, kept in the pixmap
// cache so repeated frames draw an image, not the vector; null outside the catalogue.
QPixmap pixmap(const QString &name, const QSizeF &size, qreal dpr);

// A movie of the data asset `name` played from memory (nothing is written to disk); none when
// the asset is missing or no decoder reads it. The movie belongs to `parent`.
QMovie *movie(const QString &name, QObject *parent);

} // namespace Assets
