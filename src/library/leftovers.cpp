#include "library/leftovers.h"

#include "library/formats.h"
#include "library/library.h"
#include "services/log.h"
#include "services/newfile.h"
#include "services/quitting.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Leftovers {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The names in `folder`, without "." and ".."; none when it cannot be read.
QStringList namesIn(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(encoded(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names << QFile::decodeName(name);
    }
    ::closedir(dir);
    return names;
}

bool looked(const QString &path, struct stat &info)
{
    return ::lstat(encoded(path).constData(), &info) == 0;
}

bool unchangedFor(const struct stat &info, std::chrono::seconds span, const QDateTime &now)
{
    return QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec).addSecs(span.count()) <= now;
}

bool hasSettled(const struct stat &info, const QDateTime &now)
{
    return unchangedFor(info, settled, now);
}

// A descriptor of the regular file at `path` with a shared lock on it, or -1: its writer holds
// it, or it is not that file any more, or it cannot be told (no locks on that file system).
// `missing`: nothing is at the path.
int lockFree(const QString &path, const struct stat *expected, bool *missing = nullptr)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || (expected && (info.st_dev != expected->st_dev || info.st_ino != expected->st_ino))
        || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void removed(const QString &line, const QString &path, QStringList &gone)
{
    Log::write(line.arg(path));
    gone << path;
}

void notRemoved(const QString &path, const QString &reason)
{
    Log::write(QStringLiteral("остаток прерванной записи не убран: %1: %2").arg(path, reason));
}

// A file that a writer made to put in another's place and never did: NewFile's, or the engine's.
void sweepFile(const QString &path, const QDateTime &now, QStringList &gone)
{
    struct stat info {};
    if (!looked(path, info) || !S_ISREG(info.st_mode) || !hasSettled(info, now))
        return;
    const int fd = lockFree(path, &info);
    if (fd < 0)
        return;
    if (!Library::holdsWrites(path)) {
        if (::unlink(encoded(path).constData()) == 0)
            removed(QStringLiteral("убран недописанный файл прерванной записи: %1"), path, gone);
        else
            notRemoved(path, qt_error_string(errno));
    }
    ::close(fd);
}

// The engine's work folder of a run that ended without clearing it.
void sweepWorkFolder(const QString &path, const QDateTime &now, QStringList &gone)
{
    struct stat info {};
    if (!looked(path, info) || !S_ISDIR(info.st_mode) || !hasSettled(info, now))
        return;
    bool missing = false;
    const int fd = lockFree(path + QLatin1Char('/') + engineWorkLock, nullptr, &missing);
    // A run holds its lock from just after the folder's making: a folder without one is of a run
    // that died in between, or of an engine from before the lock.
    if (fd < 0 && !missing)
        return;
    if (!Library::holdsWrites(path)) {
        // Links inside are deleted, never followed.
        if (QDir(path).removeRecursively())
            removed(QStringLiteral("убрана рабочая папка прерванного запуска движка: %1"), path, gone);
        else
            notRemoved(path, QStringLiteral("не всё удалилось"));
    }
    if (fd >= 0)
        ::close(fd);
}

// Whether `name` is a folder that may hold leftovers: a meeting's or the recordings', changed
// lately.
bool visited(const QString &root, const QString &name, const QDateTime &now)
{
    struct stat info {};
    // Hidden folders are nobody's leftovers, and a link may lead out of the library.
    return !name.startsWith(QLatin1Char('.')) && looked(root + QLatin1Char('/') + name, info) && S_ISDIR(info.st_mode)
        && !unchangedFor(info, quiet, now);
}

} // namespace

bool isEngineWorkFolderName(const QString &name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^%1[a-z0-9_]{8}$").arg(QRegularExpression::escape(engineWorkPrefix)));
    return pattern.match(name).hasMatch();
}

bool isEnginePartName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(%1|%2|%3)\\.[a-z0-9_]{8}\\.part$")
                                                .arg(QRegularExpression::escape(MeetingFile::segments),
                                                     QRegularExpression::escape(MeetingFile::summary),
                                                     QRegularExpression::escape(MeetingFile::document)));
    return pattern.match(name).hasMatch();
}

QStringList sweep(const QString &rootIn, const QDateTime &now)
{
    const QString root = QDir::cleanPath(rootIn);
    QStringList gone;
    if (Library::holdsWrites(root))
        return gone;
    const QStringList top = namesIn(root);
    for (const QString &name : top) {
        if (NewFile::isNewFileName(name))
            sweepFile(root + QLatin1Char('/') + name, now, gone);
    }
    for (const QString &name : top) {
        // The quit does not wait for a sweep: what is left goes at the next launch.
        if (Quitting::hasBegun())
            break;
        if (!visited(root, name, now))
            continue;
        const QString folder = root + QLatin1Char('/') + name;
        for (const QString &inner : namesIn(folder)) {
            const QString path = folder + QLatin1Char('/') + inner;
            if (NewFile::isNewFileName(inner) || isEnginePartName(inner))
                sweepFile(path, now, gone);
            else if (isEngineWorkFolderName(inner))
                sweepWorkFolder(path, now, gone);
        }
    }
    return gone;
}

} // namespace Leftovers
