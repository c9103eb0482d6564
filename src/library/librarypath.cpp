#include "library/librarypath.h"

#include "library/library.h"
#include "services/defaults.h"
#include "services/paths.h"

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

// The root of this run and the sandbox rule belong with the paths; they are the store's
// statics because every part of the program asks the store for them.
QString Library::root()
{
    static const QString root = [] {
        if (qEnvironmentVariableIsSet("TALVOREN_LIBRARY"))
            return QDir::cleanPath(QDir::current().absoluteFilePath(qEnvironmentVariable("TALVOREN_LIBRARY")));
        if (auto folder = Defaults::standard().string(QStringLiteral("libraryFolder")); folder && !folder->isEmpty())
            return QDir::cleanPath(QDir::current().absoluteFilePath(*folder));
        return Paths::defaultLibrary();
    }();
    return root;
}

bool Library::rootIsOverridden()
{
    return isSandbox(root(), qEnvironmentVariableIsSet("TALVOREN_LIBRARY"), QDir::tempPath());
}

bool Library::isSandbox(const QString &root, bool fromEnvironment, const QString &tempFolder)
{
    if (fromEnvironment)
        return true;
    return QDir::cleanPath(root).startsWith(QDir::cleanPath(tempFolder) + QLatin1Char('/'));
}
