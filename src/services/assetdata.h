#pragma once
// The data assets of the asset catalogue (the interface sounds, the listening-cat movie), read
// by catalogue name from the resources compiled into the program. The images and the typed
// names live with the views (ui/assets.h, ui/talvorenasset.h); the sounds are played from
// here, below them. Any thread: the compiled-in resources are read-only.

#include <QByteArray>
#include <QString>

#include <optional>

namespace AssetData {

// The bytes of the data asset `name` ("Sounds/done"); none for a name outside the catalogue
// or of another kind.
std::optional<QByteArray> named(const QString &name);

// Where the catalogue's resources live: ":/talvoren/catalog/data/<name>" and
// ":/talvoren/catalog/images/<name>". Registers them on first use.
QString dataPath(const QString &name);
QString imagePath(const QString &name);

} // namespace AssetData
