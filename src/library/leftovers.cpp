#include "library/leftovers.h"

#include "library/formats.h"
#include "library/glossary.h"
#include "library/library.h"
#include "services/log.h"
#include "services/newfile.h"
#include "services/quitting.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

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

// Whether a program holds a record lock on any part of the open file `fd`: fcntl's own, which
// belongs to a process, or an open file description's. The latter kind of probe sees both, this
// process's own included. False only when none is held; a file system that cannot tell counts as
// locked.
bool recordLocked(int fd)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0)
        return probe.l_type != F_UNLCK;
    if (errno != EINVAL)
        return true;
    // A kernel without open file description locks: the process's kind sees every other process.
    probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

// A descriptor of the regular file at `path` with a shared lock on it, or -1: its writer holds
// it (flock, or a record lock of fcntl's), or it is not that file any more, or it cannot be told
// (no locks on that file system). `missing`: nothing is at the path.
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
        || ::flock(fd, LOCK_SH | LOCK_NB) != 0 || recordLocked(fd)) {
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

// What the engine writes into its work folder (engine/scribelib: files.py, audio.py, cloud.py):
// the file whose lock a run holds, the recording's copy for playback and for recognition, and the
// pieces it sends off to be recognised.
bool isEngineWorkFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^(%1|audio\\.m4a|input\\.wav|chunk-[0-9]{3,}\\.m4a)$")
                                                .arg(QRegularExpression::escape(engineWorkLock)));
    return pattern.match(name).hasMatch();
}

// The engine's work folder of a run that ended without clearing it. Only what the engine writes
// there goes, file by file, and then the folder: a folder that holds anything else is someone
// else's, or holds something of someone else's, and stays.
void sweepWorkFolder(const QString &path, const QDateTime &now, QStringList &gone)
{
    struct stat info {};
    if (!looked(path, info) || !S_ISDIR(info.st_mode) || !hasSettled(info, now))
        return;
    const QStringList names = namesIn(path);
    for (const QString &name : names) {
        struct stat inner {};
        const QString file = path + QLatin1Char('/') + name;
        if (!isEngineWorkFileName(name) || !looked(file, inner) || !S_ISREG(inner.st_mode)) {
            notRemoved(path, QStringLiteral("в ней не только файлы движка: %1").arg(name));
            return;
        }
        // A file still being written (by a converter that outlived its run) stays with its folder.
        if (!hasSettled(inner, now))
            return;
    }
    // A run holds its lock from just after the folder's making: a folder without one is of a run
    // that died in between, or of an engine from before the lock. Neither the lock nor any other
    // file may be held by a live program.
    QList<int> held;
    const auto letGo = qScopeGuard([&held] {
        for (const int fd : std::as_const(held))
            ::close(fd);
    });
    for (const QString &name : names) {
        const int fd = lockFree(path + QLatin1Char('/') + name, nullptr);
        if (fd < 0)
            return;
        held << fd;
    }
    if (Library::holdsWrites(path))
        return;
    for (const QString &name : names) {
        const QString file = path + QLatin1Char('/') + name;
        if (::unlink(encoded(file).constData()) != 0 && errno != ENOENT) {
            notRemoved(path, QStringLiteral("%1: %2").arg(name, qt_error_string(errno)));
            return;
        }
    }
    if (::rmdir(encoded(path).constData()) == 0)
        removed(QStringLiteral("убрана рабочая папка прерванного запуска движка: %1"), path, gone);
    else
        notRemoved(path, qt_error_string(errno));
}

// Whether `name` is the new file of a save of one of the files the program writes here: in the
// library root its glossary and its room names, in a folder inside it a meeting's record, notes
// and transcript, or a recording's speaker timeline beside its mixed file. A look-alike of any
// other name is someone else's. `root`: the library root when `name` lies directly in it, else
// empty.
bool isOwnNewFileName(const QString &name, const QString &root)
{
    if (!NewFile::isNewFileName(name))
        return false;
    const QString target = name.left(name.lastIndexOf(QStringLiteral(".~")));
    if (!root.isEmpty())
        return target == Glossary::fileName || root + QLatin1Char('/') + target == Library::roomsFile(root);
    static const QString timeline = QLatin1Char('.') + MeetingFile::speakers;
    return target == MeetingFile::meta || target == MeetingFile::notes || target == MeetingFile::segments
        || (target.endsWith(timeline) && target.size() > timeline.size());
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
        if (isOwnNewFileName(name, root))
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
            if (isOwnNewFileName(inner, QString()) || isEnginePartName(inner))
                sweepFile(path, now, gone);
            else if (isEngineWorkFolderName(inner))
                sweepWorkFolder(path, now, gone);
        }
    }
    return gone;
}

} // namespace Leftovers
