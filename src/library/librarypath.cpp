/*
 * Decides which paths belong to the library and which folder is the library in this run.
 * Containment is judged on cleaned path text and again with symbolic links resolved; a slash is
 * appended to the root before comparing, so /lib does not take in /library2. The root is settled
 * at its first use, and the sandbox answer follows from it.
 */
#include "library/librarypath.h"

#include "library/library.h"
#include "services/settings.h"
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
    // A missing file has no canonical path, so the plain comparison alone decides for it.
    if (!file.exists())
        return true;
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    return !canonicalRoot.isEmpty() && file.canonicalFilePath().startsWith(canonicalRoot + QLatin1Char('/'));
}

bool insideOtherMeeting(const QString &root, const QString &path, const QString &own, const QStringList &known)
{
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanOwn = QDir::cleanPath(own);
    QStringList otherFolders;
    for (const QString &folder : known)
        if (QDir::cleanPath(folder) != cleanOwn)
            otherFolders << QDir::cleanPath(folder);

    // Climbs from the parent of `start` to just below `top`: for /lib/a/b/x.wav under /lib it
    // tests /lib/a/b, then /lib/a.
    const auto inside = [&](const QString &start, const QString &top, const QString &self) {
        for (QString folder = QFileInfo(start).path(); folder.startsWith(top + QLatin1Char('/'));
             folder = QFileInfo(folder).path()) {
            // Skipped rather than ended here, since a folder above `own` may still be another
            // meeting's.
            if (folder == self)
                continue;
            if (otherFolders.contains(folder) || QFileInfo::exists(folder + QLatin1Char('/') + MeetingFile::meta))
                return true;
        }
        return false;
    };
    if (inside(QDir::cleanPath(path), cleanRoot, cleanOwn))
        return true;
    // A link may lead into another meeting's folder under a name that does not show it.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    const QString canonicalOwn = QFileInfo(cleanOwn).canonicalFilePath();
    return !canonical.isEmpty() && !canonicalRoot.isEmpty()
        && inside(canonical, canonicalRoot, canonicalOwn.isEmpty() ? cleanOwn : canonicalOwn);
}

bool isSandbox(const QString &root)
{
    return Library::isSandbox(root, qEnvironmentVariableIsSet("TALVOREN_LIBRARY"), QDir::tempPath());
}

} // namespace LibraryPath

// The root of this run and the sandbox rule belong with the paths; they are the store's
// statics because every part of the program asks the store for them.
QString Library::root()
{
    // Worked out once per process, so a setting changed later does not move the root of a running
    // program. The environment variable wins over the setting, and relative paths are resolved
    // against the current folder of that first call.
    static const QString root = [] {
        if (qEnvironmentVariableIsSet("TALVOREN_LIBRARY"))
            return QDir::cleanPath(QDir::current().absoluteFilePath(qEnvironmentVariable("TALVOREN_LIBRARY")));
        if (const auto folder = Settings::libraryFolder())
            return QDir::cleanPath(QDir::current().absoluteFilePath(*folder));
        return Paths::defaultLibrary();
    }();
    return root;
}

bool Library::rootIsOverridden()
{
    return LibraryPath::isSandbox(root());
}

bool Library::isSandbox(const QString &root, bool fromEnvironment, const QString &tempFolder)
{
    if (fromEnvironment)
        return true;
    // With /tmp as the temporary folder, /tmp/lib is a sandbox but /tmp itself is not.
    return QDir::cleanPath(root).startsWith(QDir::cleanPath(tempFolder) + QLatin1Char('/'));
}
