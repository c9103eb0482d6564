#include "library/librarymove.h"

#include "library/formats.h"
#include "library/library.h"
#include "services/filecopy.h"
#include "services/log.h"
#include "services/newfile.h"
#include "services/regularfile.h"
#include "services/writereason.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <system_error>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

QString moveTr(const char *text)
{
    return QCoreApplication::translate("LibraryMove", text);
}

const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

struct Failure {
    QString text;
};

// The move ends where it stands, as if the program had died there.
struct Stopped {};

QString clean(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Before each step that changes the disk: a stop leaves everything as it is; a false answer
// makes the step fail.
bool allowed(const LibraryMove::Options &options, const QString &step)
{
    if (!LibraryMove::carriesOn(options, step))
        throw Stopped{};
    return !options.fault || options.fault(step);
}

// The person's sentence for a rename of the library's folder that the system refused with
// `error`; the log keeps the system's words and both places.
QString refusedMove(int error, const QString &from, const QString &to)
{
    Log::write(QStringLiteral("папка встреч не переместилась: %1 → %2: %3").arg(from, to, qt_error_string(error)));
    return moveTr("Не удалось переместить библиотеку: %1").arg(WriteReason::of(error));
}

// The folder of `path`, or of the nearest folder above it that exists: where a copy to `path`
// takes its room.
QString nearestFolder(const QString &path)
{
    QString folder = clean(path);
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder)
            break;
        folder = up;
    }
    return folder;
}

// Space left over beyond the library's own size, at the least.
constexpr qint64 minimumMargin = 32 * 1024 * 1024;

bool isOwnFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// Deletes whatever stands at `path`, never what a link there leads to.
void discard(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

// An empty folder at the target is in the way only by name: it goes just before the library
// takes its place. Whether there was one, so that a failed rename can put it back.
bool makeRoom(const QString &target)
{
    return isOwnFolder(target) && QDir().rmdir(target);
}

void giveBack(const QString &target, bool freed)
{
    if (freed)
        QDir().mkdir(target);
}

// The person's sentence for a step of the copy that the system refused with `reason` (its own
// words); the log keeps those words and the path.
Failure refusedCopy(const QString &sentence, const QString &path, const QString &reason)
{
    Log::write(QStringLiteral("папка встреч не скопировалась: %1: %2").arg(path, reason));
    return Failure{sentence.arg(path, WriteReason::of(reason))};
}

// The same for a file or folder of the old library that could not be read.
Failure refusedRead(const QString &path, const QString &reason)
{
    Log::write(QStringLiteral("папка встреч не скопировалась: %1: %2").arg(path, reason));
    return Failure{moveTr("Не удалось прочитать %1: %2").arg(path, WriteReason::ofReading(reason))};
}

void makeFolder(const QString &path)
{
    std::error_code made;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), made);
    if (made)
        throw refusedCopy(moveTr("Не удалось создать папку %1: %2"), path, qt_error_string(made.value()));
}

// What of the library a copy carries: links as they are written, folders and regular files,
// and anything else (a FIFO, a socket, a device) made again at the new place as a node of its
// own, as a move across disks does. Such a node holds none of the library's bytes and is never
// opened, for opening a FIFO waits for a writer for ever and opening a device can do things of
// its own.
enum class Kind { Link, Folder, File, Other };

Kind kindOf(const QString &path, struct stat *looked = nullptr)
{
    struct stat info {};
    // What cannot be looked at is taken for a file, whose copy then fails with the reason.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Kind::File;
    if (looked)
        *looked = info;
    if (S_ISLNK(info.st_mode))
        return Kind::Link;
    if (S_ISDIR(info.st_mode))
        return Kind::Folder;
    return S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

QString kindWords(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("именованный канал");
    if (S_ISSOCK(mode))
        return QStringLiteral("сокет");
    if (S_ISCHR(mode))
        return QStringLiteral("символьное устройство");
    if (S_ISBLK(mode))
        return QStringLiteral("блочное устройство");
    return QStringLiteral("не обычный файл");
}

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// What removeOld() compares: a folder loses entries as the old library goes, so only which
// folder it is counts.
LibraryMove::Taken takenOf(const struct stat &info)
{
    LibraryMove::Taken taken;
    taken.device = quint64(info.st_dev);
    taken.inode = quint64(info.st_ino);
    taken.mode = quint32(info.st_mode);
    if (!S_ISDIR(info.st_mode)) {
        taken.size = qint64(info.st_size);
        taken.modified = nanoseconds(info.st_mtim);
        taken.changed = nanoseconds(info.st_ctim);
    }
    return taken;
}

bool isNode(mode_t mode)
{
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// A folder of the old library that cannot be listed would be passed over as if empty.
void checkReadable(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::faccessat(AT_FDCWD, name.constData(), R_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw refusedRead(folder, qt_error_string(error));
    }
    ::close(fd);
}

// What the link at `path` says, as it is written.
QByteArray linkText(const QString &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QByteArray() : QByteArray(buffer, int(n));
}

// Copies a tree without following symbolic links; throws Failure on the first error. A file is
// copied whole or not at all: a disk that fills up half-way fails the copy, with its reason,
// also when it tells so only at a file's sync or close. Once every file is there, every folder
// of the copy is synced, so that none of its names is lost to a power cut either. `taken` gets
// each thing of `from` that the copy holds, as it was looked at before it was copied.
void copyTree(const QString &from, const QString &to, const LibraryMove::Options &options, LibraryMove::TakenPaths &taken)
{
    checkReadable(from);
    makeFolder(to);
    QStringList folders{to};
    QDirIterator it(from, everything, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        struct stat info {};
        const Kind kind = kindOf(source, &info);
        const QString target = to + source.mid(from.size());
        if (!allowed(options, QStringLiteral("copy")))
            throw Failure{moveTr("Не удалось скопировать %1").arg(source)};
        if (kind == Kind::Other) {
            // Made again with the same permissions, but never a set-user, set-group or sticky
            // bit. A device needs the administrator's right: one that cannot be made stays in
            // the old place, which then is not deleted whole.
            const QByteArray name = QFile::encodeName(target);
            if (!allowed(options, QStringLiteral("node"))) {
                errno = EPERM;
            } else if (::mknod(name.constData(), info.st_mode & (S_IFMT | 0777), info.st_rdev) == 0) {
                if (::chmod(name.constData(), info.st_mode & 0777) == 0) {
                    taken.insert(source, takenOf(info));
                    continue;
                }
                const int error = errno;
                ::unlink(name.constData());
                errno = error;
            }
            Log::write(QStringLiteral("папка встреч: не удалось создать на новом месте %1 (%2): %3, остаётся в старой папке")
                           .arg(source, kindWords(info.st_mode), qt_error_string(errno)));
            continue;
        }
        if (kind == Kind::Link) {
            // The link is copied as written, relative targets included; never what it points at.
            char buffer[4096];
            const ssize_t n = ::readlink(QFile::encodeName(source).constData(), buffer, sizeof buffer - 1);
            if (n < 0 || ::symlink(QByteArray(buffer, int(n)).constData(), QFile::encodeName(target).constData()) != 0)
                throw refusedCopy(moveTr("Не удалось скопировать ссылку %1: %2"), source, qt_error_string(errno));
        } else if (kind == Kind::Folder) {
            checkReadable(source);
            makeFolder(target);
            folders << target;
        } else if (const std::optional<FileCopy::Failure> failure =
                       FileCopy::copy(source, target, FileCopy::Permissions::Source, NewFile::Folder::SyncedByCaller)) {
            if (failure->reading)
                throw refusedRead(source, failure->reason);
            throw refusedCopy(moveTr("Не удалось скопировать %1: %2"), source, failure->reason);
        }
        taken.insert(source, takenOf(info));
    }
    for (const QString &folder : std::as_const(folders)) {
        if (QString reason; !DiskSync::folder(folder, &reason))
            throw refusedCopy(moveTr("Не удалось скопировать %1: %2"), folder, reason);
    }
}

// Whether the files at `a` and `b` hold the same bytes. What is read of `b` (the copy) comes
// from the disk: the pages its writing left in memory are let go first, so a copy that the file
// system did not keep is not taken for whole.
bool sameBytes(const QString &a, const QString &b)
{
    // Never waiting on a FIFO: only regular files compare.
    const int first = ::open(QFile::encodeName(a).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int second = ::open(QFile::encodeName(b).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const auto closing = qScopeGuard([&] {
        if (first >= 0)
            ::close(first);
        if (second >= 0)
            ::close(second);
    });
    struct stat one {};
    struct stat two {};
    if (first < 0 || second < 0 || ::fstat(first, &one) != 0 || ::fstat(second, &two) != 0 || !S_ISREG(one.st_mode)
        || !S_ISREG(two.st_mode) || one.st_size != two.st_size)
        return false;
    ::posix_fadvise(second, 0, 0, POSIX_FADV_DONTNEED);
    constexpr std::size_t block = 1 << 20;
    std::vector<char> left(block);
    std::vector<char> right(block);
    // Reads `size` bytes whole, or fewer only at the file's end.
    const auto fill = [](int fd, char *into, std::size_t size) -> ssize_t {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, into + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += std::size_t(n);
        }
        return ssize_t(done);
    };
    // The original is read whole, whatever its file system says of its holes; where the copy
    // has a hole (which this program's own copy made), the original must read as zeros. Where
    // the copy's file system cannot tell, every byte of both is compared.
    const auto copyData = [second, &two](off_t at) -> off_t {
        const off_t data = ::lseek(second, at, SEEK_DATA);
        if (data >= 0)
            return data;
        return errno == ENXIO ? off_t(two.st_size) : at;
    };
    off_t at = 0;
    for (;;) {
        const off_t data = std::max(copyData(at), at);
        if (::lseek(first, at, SEEK_SET) < 0)
            return false;
        for (off_t hole = data - at; hole > 0;) {
            const ssize_t n = fill(first, left.data(), std::size_t(std::min<off_t>(hole, off_t(block))));
            if (n <= 0 || std::any_of(left.data(), left.data() + n, [](char c) { return c != 0; }))
                return false;
            hole -= n;
        }
        at = data;
        if (::lseek(second, at, SEEK_SET) < 0)
            return false;
        const ssize_t n = fill(first, left.data(), block);
        const ssize_t m = fill(second, right.data(), block);
        if (n < 0 || n != m || std::memcmp(left.data(), right.data(), std::size_t(n)) != 0)
            return false;
        if (n == 0)
            return true;
        at += n;
    }
}

// Whether two records are one, once the first's source is re-pointed from `fromPrefix` to
// `toPrefix`, as a move re-points the records of the library's own recordings.
bool sameRecord(const QString &a, const QString &b, const QString &fromPrefix, const QString &toPrefix)
{
    if (sameBytes(a, b))
        return true;
    RegularFile::Result first = RegularFile::read(a, RegularFile::metaLimit);
    RegularFile::Result second = RegularFile::read(b, RegularFile::metaLimit);
    if (!first.ok() || !second.ok())
        return false;
    std::optional<Meta> moved = Meta::fromJson(first.bytes);
    const std::optional<Meta> there = Meta::fromJson(second.bytes);
    if (!moved || !there)
        return false;
    if (moved->source.startsWith(fromPrefix))
        moved->source = toPrefix + moved->source.mid(fromPrefix.size());
    const std::optional<QByteArray> expected = moved->toJson();
    return expected && expected == there->toJson();
}

// Every file of `from` exists in `to` with the same bytes. Once the records have been
// re-pointed, theirs may differ by the library's place in their source. A FIFO, a socket or a
// device (kindOf()) holds no bytes to compare and is not looked for.
bool sameTree(const QString &from, const QString &to, bool recordsRewritten)
{
    const QString fromPrefix = from + QLatin1Char('/');
    const QString toPrefix = to + QLatin1Char('/');
    QDirIterator it(from, everything, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        if (kindOf(source) == Kind::Other)
            continue;
        const QString target = to + source.mid(from.size());
        const QFileInfo a(source);
        const QFileInfo b(target);
        if (a.isSymLink()) {
            if (!b.isSymLink())
                return false;
        } else if (a.isDir() != b.isDir() || !b.exists() || b.isSymLink()) {
            return false;
        } else if (a.isDir()) {
            continue;
        } else if (recordsRewritten && a.fileName() == MeetingFile::meta) {
            if (!sameRecord(source, target, fromPrefix, toPrefix))
                return false;
        } else if (!sameBytes(source, target)) {
            return false;
        }
    }
    return true;
}

struct Rewritten {
    QString path;
    QByteArray original;
};

// Re-points records whose source lies in the old library. Remembers what it changed so that
// the caller can put it back. Records already re-pointed are left alone, so a second pass
// finishes what a first one began.
void rewriteRecords(const QString &root, const QString &oldPrefix, const QString &newPrefix,
                    QList<Rewritten> &done, const LibraryMove::Options &options)
{
    const QFileInfoList entries = QDir(root).entryInfoList(everything, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath() + QLatin1Char('/') + MeetingFile::meta;
        RegularFile::Result read = RegularFile::read(path, RegularFile::metaLimit);
        if (!read.ok())
            continue;
        const QByteArray original = std::move(read.bytes);
        auto meta = Meta::fromJson(original);
        if (!meta || !meta->source.startsWith(oldPrefix))
            continue;
        meta->source = newPrefix + meta->source.mid(oldPrefix.size());
        if (!allowed(options, QStringLiteral("record")))
            throw Failure{moveTr("Не удалось записать %1").arg(path)};
        // A write may fail after the record took its place (its folder not synced): it is put
        // back with the others.
        done << Rewritten{path, original};
        if (QString error; !meta->write(path, &error))
            throw Failure{error.isEmpty() ? moveTr("Не удалось записать %1").arg(path) : error};
    }
}

// Puts the records back as they were; one that does not take it keeps the path it was given,
// and the log says which.
void restore(const QList<Rewritten> &done)
{
    for (const Rewritten &r : done) {
        const auto asItWas = [&r] {
            const RegularFile::Result now = RegularFile::read(r.path, RegularFile::metaLimit);
            return now.ok() && now.bytes == r.original;
        };
        // A record whose write failed before it took its place is as it was; one put back whose
        // folder then did not sync is as it was for this run, which is all a failed move needs.
        if (asItWas())
            continue;
        if (QString reason; !replaceFile(r.path, r.original, &reason) && !asItWas())
            Log::write(QStringLiteral("запись встречи не возвращена после неудачного переноса: %1: %2").arg(r.path, reason));
    }
}

bool renameFolder(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Deletes what stands at `path` when `goes` says it may go; a folder is gone through first and
// goes once it is empty. What stays is added to `kept`, a folder that stays whole as one.
void sweep(const QString &path, const std::function<bool(const QString &, const struct stat &)> &goes, QStringList &kept)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return;
    if (!goes(path, info)) {
        kept << path;
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(name.constData());
        return;
    }
    const QFileInfoList entries = QDir(path).entryInfoList(everything, QDir::Name);
    for (const QFileInfo &entry : entries)
        sweep(entry.absoluteFilePath(), goes, kept);
    ::rmdir(name.constData());
}

// sweep() of each entry of the folder `root`, then of `root` once empty. False when `carryOn`
// stopped it.
bool sweepRoot(const QString &root, const std::function<bool(const QString &, const struct stat &)> &goes,
               QStringList &kept, const LibraryMove::Options &options)
{
    try {
        const QFileInfoList entries = QDir(root).entryInfoList(everything, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (allowed(options, QStringLiteral("remove")))
                sweep(entry.absoluteFilePath(), goes, kept);
        }
        QDir().rmdir(root);
    } catch (const Stopped &) {
        return false;
    }
    return true;
}

LibraryMove::Placed failed(const QString &text)
{
    LibraryMove::Placed placed;
    placed.error = text;
    return placed;
}

} // namespace

namespace LibraryMove {

bool carriesOn(const Options &options, const QString &step)
{
    return !options.carryOn || options.carryOn(step);
}

QString copyFolder(const QString &newRoot)
{
    const QFileInfo target(clean(newRoot));
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".moving");
}

bool copies(const QString &oldRoot, const QString &newRoot, const Options &options)
{
    if (options.forceCopy)
        return true;
    struct stat from {};
    struct stat to {};
    return ::stat(QFile::encodeName(clean(oldRoot)).constData(), &from) == 0
        && ::stat(QFile::encodeName(nearestFolder(newRoot)).constData(), &to) == 0 && from.st_dev != to.st_dev;
}

Room room(const QString &oldRoot, const QString &newRoot)
{
    Room room;
    room.size = Library::size({clean(oldRoot)});
    room.needed = room.size + std::max(room.size / 20, minimumMargin);
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(nearestFolder(newRoot)).constData(), &disk) == 0)
        room.free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    return room;
}

Placed place(const QString &oldRootIn, const QString &newRootIn, const Options &options)
{
    const QString oldRoot = clean(oldRootIn);
    const QString newRoot = clean(newRootIn);
    if (oldRoot == newRoot)
        return {};
    if (newRoot.startsWith(oldRoot + QLatin1Char('/')))
        return failed(moveTr("Новая папка библиотеки не может лежать внутри старой"));
    if (!QFileInfo(oldRoot).isDir())
        return failed(moveTr("Папка библиотеки не найдена: %1").arg(oldRoot));

    const QFileInfo target(newRoot);
    if ((target.exists() || target.isSymLink()) && (!isOwnFolder(newRoot) || !QDir(newRoot).isEmpty(everything)))
        return failed(moveTr("В папке назначения уже что-то есть: %1").arg(newRoot));
    if (!QDir().mkpath(target.absolutePath()))
        return failed(moveTr("Не удалось создать папку %1").arg(target.absolutePath()));

    const QString oldPrefix = oldRoot + QLatin1Char('/');
    const QString newPrefix = newRoot + QLatin1Char('/');
    try {
        if (!options.forceCopy) {
            if (!allowed(options, QStringLiteral("rename")))
                return failed(refusedMove(EACCES, oldRoot, newRoot));
            const bool freed = makeRoom(newRoot);
            if (renameFolder(oldRoot, newRoot)) {
                QList<Rewritten> rewritten;
                try {
                    rewriteRecords(newRoot, oldPrefix, newPrefix, rewritten, options);
                } catch (const Failure &failure) {
                    restore(rewritten);
                    renameFolder(newRoot, oldRoot);
                    giveBack(newRoot, freed);
                    return failed(failure.text);
                }
                Placed placed;
                placed.tookEmptyFolder = freed;
                return placed;
            }
            const int error = errno;
            giveBack(newRoot, freed);
            if (error != EXDEV)
                return failed(refusedMove(error, oldRoot, newRoot));
        }

        // Across file systems: the copy takes the target's name only once it is complete,
        // checked and re-pointed, and the old library stays as it is.
        const QString copy = copyFolder(newRoot);
        // Only an earlier move's copy can bear this name.
        discard(copy);
        bool freed = false;
        TakenPaths taken;
        try {
            copyTree(oldRoot, copy, options, taken);
            if (!sameTree(oldRoot, copy, false))
                throw Failure{moveTr("Копия библиотеки не совпала с оригиналом")};
            QList<Rewritten> rewritten;
            rewriteRecords(copy, oldPrefix, newPrefix, rewritten, options);
            if (!allowed(options, QStringLiteral("place")))
                throw Failure{refusedMove(EACCES, copy, newRoot)};
            freed = makeRoom(newRoot);
            if (!renameFolder(copy, newRoot)) {
                const int error = errno;
                giveBack(newRoot, freed);
                throw Failure{refusedMove(error, copy, newRoot)};
            }
            // The library's new name must hold through a power cut before the old library may
            // ever go.
            const QString parent = QFileInfo(newRoot).absolutePath();
            if (QString reason; !DiskSync::folder(parent, &reason)) {
                renameFolder(newRoot, copy);
                giveBack(newRoot, freed);
                throw refusedCopy(moveTr("Не удалось скопировать %1: %2"), parent, reason);
            }
        } catch (const Failure &failure) {
            discard(copy);
            return failed(failure.text);
        }
        Placed placed;
        placed.copied = true;
        placed.tookEmptyFolder = freed;
        placed.taken = std::move(taken);
        return placed;
    } catch (const Stopped &) {
        Placed placed;
        placed.stopped = true;
        return placed;
    }
}

std::optional<QString> takeBack(const QString &oldRootIn, const QString &newRootIn, const Placed &placed)
{
    const QString oldRoot = clean(oldRootIn);
    const QString newRoot = clean(newRootIn);
    if (oldRoot == newRoot || !isOwnFolder(newRoot))
        return std::nullopt;
    if (placed.copied) {
        // The copy goes only while the old place still holds all of it.
        if (!isOwnFolder(oldRoot))
            return moveTr("Папка библиотеки не найдена: %1").arg(oldRoot);
        if (!sameTree(newRoot, oldRoot, true))
            return moveTr("Копия библиотеки не совпала с оригиналом");
        discard(newRoot);
        giveBack(newRoot, placed.tookEmptyFolder);
        return std::nullopt;
    }
    if (QFileInfo::exists(oldRoot) || QFileInfo(oldRoot).isSymLink())
        return moveTr("В папке назначения уже что-то есть: %1").arg(oldRoot);
    QList<Rewritten> rewritten;
    try {
        rewriteRecords(newRoot, newRoot + QLatin1Char('/'), oldRoot + QLatin1Char('/'), rewritten, {});
    } catch (const Failure &failure) {
        restore(rewritten);
        return failure.text;
    }
    if (!renameFolder(newRoot, oldRoot)) {
        const int error = errno;
        restore(rewritten);
        return refusedMove(error, newRoot, oldRoot);
    }
    giveBack(newRoot, placed.tookEmptyFolder);
    return std::nullopt;
}

std::optional<QStringList> removeOld(const QString &oldRootIn, const TakenPaths &taken, const Options &options)
{
    const auto wasTaken = [&taken](const QString &path, const struct stat &now) {
        const auto found = taken.constFind(path);
        return found != taken.constEnd() && *found == takenOf(now);
    };
    QStringList kept;
    if (!sweepRoot(clean(oldRootIn), wasTaken, kept, options))
        return std::nullopt;
    for (const QString &path : std::as_const(kept)) {
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        const QString why = isNode(info.st_mode)  ? QStringLiteral("не удалось создать на новом месте")
                          : taken.contains(path) ? QStringLiteral("изменилось во время переноса")
                                                 : QStringLiteral("появилось во время переноса");
        Log::write(QStringLiteral("папка встреч: оставлено в старой папке: %1: %2").arg(path, why));
    }
    return kept;
}

bool removeLeftover(const QString &leftoverIn, const QString &newRootIn, const Options &options)
{
    const QString leftover = clean(leftoverIn);
    const QString newRoot = clean(newRootIn);
    QStringList kept;
    if (leftover == copyFolder(newRoot))
        return sweepRoot(leftover, [](const QString &, const struct stat &) { return true; }, kept, options);
    const QString fromPrefix = leftover + QLatin1Char('/');
    const QString toPrefix = newRoot + QLatin1Char('/');
    const auto held = [&](const QString &path, const struct stat &info) {
        const QString there = newRoot + path.mid(leftover.size());
        const QByteArray name = QFile::encodeName(there);
        struct stat other {};
        if (::lstat(name.constData(), &other) != 0 || (other.st_mode & S_IFMT) != (info.st_mode & S_IFMT))
            return false;
        if (S_ISDIR(info.st_mode))
            return true;
        if (S_ISLNK(info.st_mode))
            return linkText(path) == linkText(there);
        if (!S_ISREG(info.st_mode))
            return info.st_rdev == other.st_rdev;
        return QFileInfo(path).fileName() == MeetingFile::meta ? sameRecord(path, there, fromPrefix, toPrefix)
                                                               : sameBytes(path, there);
    };
    if (!sweepRoot(leftover, held, kept, options))
        return false;
    for (const QString &path : std::as_const(kept))
        Log::write(QStringLiteral("папка встреч: оставлено в старой папке: %1: нет такого же на новом месте").arg(path));
    return true;
}

std::optional<QString> run(const QString &oldRoot, const QString &newRoot, const Options &options, QStringList *kept)
{
    const Placed placed = place(oldRoot, newRoot, options);
    if (placed.error || placed.stopped)
        return placed.error;
    if (placed.copied) {
        const std::optional<QStringList> left = removeOld(oldRoot, placed.taken, options);
        if (kept && left)
            *kept = *left;
    }
    return std::nullopt;
}

Settled settle(const QString &oldRootIn, const QString &newRootIn, bool stored)
{
    const QString oldRoot = clean(oldRootIn);
    const QString newRoot = clean(newRootIn);
    Settled settled;
    // Two places that lie in one another were never a move.
    if (oldRoot == newRoot || newRoot.startsWith(oldRoot + QLatin1Char('/'))
        || oldRoot.startsWith(newRoot + QLatin1Char('/'))) {
        settled.way = Settled::Way::Undone;
        return settled;
    }
    const bool oldThere = QFileInfo(oldRoot).isDir();
    const bool newThere = QFileInfo(newRoot).isDir();
    // Unstored, the new place holds the library when it was renamed there (and the old place is
    // gone) or when the copy took its name (and holds all the old place does). An empty folder
    // there is only the one the user chose.
    const auto placed = [&] {
        return newThere && (oldThere ? sameTree(oldRoot, newRoot, true) : !QDir(newRoot).isEmpty(everything));
    };
    if (stored) {
        // Stored only once the new place held the whole library.
        if (!newThere)
            return settled;
        settled.way = Settled::Way::Finished;
    } else if (placed()) {
        // Renamed, or copied and placed: the records may still point at the old place.
        QList<Rewritten> rewritten;
        try {
            rewriteRecords(newRoot, oldRoot + QLatin1Char('/'), newRoot + QLatin1Char('/'), rewritten, {});
        } catch (const Failure &) {
            // A record that keeps the old path only loses its recording's place; the library
            // itself is whole here.
        }
        settled.way = Settled::Way::Finished;
    } else if (oldThere) {
        settled.way = Settled::Way::Undone;
    } else {
        return settled;
    }
    if (settled.way == Settled::Way::Finished && oldThere)
        settled.leftovers << oldRoot;
    if (const QString copy = copyFolder(newRoot); isOwnFolder(copy))
        settled.leftovers << copy;
    return settled;
}

} // namespace LibraryMove

std::optional<QString> Library::move(const QString &oldRoot, const QString &newRoot)
{
    return LibraryMove::run(oldRoot, newRoot);
}
