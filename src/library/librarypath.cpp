#include "library/librarypath.h"

#include <QDir>
#include <QFileInfo>

namespace LibraryPath {

bool contains(const QString &root, const QString &path)
{
    if (root.isEmpty() || !QDir::isAbsolutePath(root) || !QDir::isAbsolutePath(path))
        return false;
    const QString cleanRoot = QDir::cleanPath(root);
    if (!QDir::cleanPath(path).startsWith(cleanRoot + QLatin1Char('/')))
        return false;
    const QFileInfo file(path);
    if (!file.exists())
        return true;
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    return !canonicalRoot.isEmpty() && file.canonicalFilePath().startsWith(canonicalRoot + QLatin1Char('/'));
}

} // namespace LibraryPath
