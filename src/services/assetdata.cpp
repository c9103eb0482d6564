#include "services/assetdata.h"

#include <QFile>

// Outside any namespace, as the resource macro asks.
static void registerCatalog()
{
    Q_INIT_RESOURCE(catalog);
}

namespace {

void ensureRegistered()
{
    static const bool done = (registerCatalog(), true);
    Q_UNUSED(done);
}

} // namespace

namespace AssetData {

QString dataPath(const QString &name)
{
    ensureRegistered();
    return QStringLiteral(":/talvoren/catalog/data/") + name;
}

QString imagePath(const QString &name)
{
    ensureRegistered();
    return QStringLiteral(":/talvoren/catalog/images/") + name;
}

std::optional<QByteArray> named(const QString &name)
{
    // Only catalogue names: a path that climbs out of the data folder is none.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return std::nullopt;
    QFile file(dataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace AssetData
