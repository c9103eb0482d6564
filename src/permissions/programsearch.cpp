#include "permissions/programsearch.h"

#include "services/paths.h"

#include <QDir>
#include <QFileInfo>

QStringList ProgramSearch::pathFolders() const
{
    if (path)
        return *path;
    return qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
}

QStringList ProgramSearch::flatpakFolders() const
{
    if (flatpakApps)
        return *flatpakApps;
    return {QStringLiteral("/var/lib/flatpak/app"), Paths::dataHome() + QStringLiteral("/flatpak/app")};
}

QString ProgramSearch::find(const QString &name) const
{
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    for (const QString &folder : pathFolders()) {
        const QFileInfo file(QDir(folder).filePath(name));
        if (file.isFile() && file.isExecutable())
            return file.absoluteFilePath();
    }
    return {};
}

bool ProgramSearch::hasFlatpak(const QString &id) const
{
    if (id.isEmpty() || id.contains(u'/'))
        return false;
    // An installed application has its active deployment under "current".
    for (const QString &folder : flatpakFolders()) {
        if (QFileInfo(QDir(folder).filePath(id + QStringLiteral("/current"))).exists())
            return true;
    }
    return false;
}
