#include "services/newfile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QMutex faultMutex;
DiskSync::Fault &faultSlot()
{
    static DiskSync::Fault fault;
    return fault;
}

int injected(DiskSync::Step step, const QString &path)
{
    DiskSync::Fault fault;
    {
        const QMutexLocker lock(&faultMutex);
        fault = faultSlot();
    }
    return fault ? fault(step, path) : 0;
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool failed(QString *reason, int code)
{
    if (reason)
        *reason = qt_error_string(code);
    return false;
}

constexpr int randomLetters = 5;

// A name beside `final` that nothing bears yet is tried until one is free. It is as long as the
// ".XXXXXX" of other programs' temporary files, which the room kept for names counts on
// (export file names), and the "~" tells it from theirs.
QString besideName(const QString &final)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = final + QStringLiteral(".~");
    for (int i = 0; i < randomLetters; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return name;
}

// The folder's entries synced: 0, or the error number of the step that failed.
int syncFolder(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int code = DiskSync::syncAndClose(fd, path);
    // A file system that keeps no folder apart from its files has nothing to sync there.
    return code == EINVAL || code == ENOTSUP ? 0 : code;
}

} // namespace

NewFile::NewFile(const QString &target) : m_target(target) {}

NewFile::~NewFile()
{
    cancel();
}

bool NewFile::open(QString *reason)
{
    cancel();
    // Links are followed as a save follows them: the file they lead to is replaced, the link
    // stays. A link that leads nowhere names the file to make.
    QFileInfo existing(m_target);
    m_final = m_target;
    if (existing.isSymLink()) {
        int depth = 128;
        while (--depth > 0 && existing.isSymLink())
            existing.setFile(existing.symLinkTarget());
        if (depth > 0)
            m_final = existing.filePath();
    }
    struct stat info {};
    const bool exists = ::stat(encoded(m_final).constData(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        return failed(reason, EISDIR);
    if (exists && ::access(encoded(m_final).constData(), W_OK) != 0)
        return failed(reason, errno);

    // Until it takes the permissions of the file it replaces, nobody else may read it.
    const mode_t mode = exists ? 0600 : 0666;
    for (int tries = 0; m_fd < 0; ++tries) {
        const QString path = besideName(m_final);
        const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_path = path;
            // Held until the file has the target's name or is gone: a sweep of what killed
            // writers left passes it over. A file system without locks only loses that
            // guard; the sweep's age rule still keeps a file being written.
            ::flock(fd, LOCK_EX | LOCK_NB);
        } else if (errno != EEXIST || tries >= 100) {
            return failed(reason, errno);
        }
    }
    if (exists && ::fchmod(m_fd, info.st_mode & 0777) != 0) {
        const int code = errno;
        cancel();
        return failed(reason, code);
    }
    return true;
}

bool NewFile::write(const char *data, qint64 size, QString *reason)
{
    if (m_fd < 0)
        return failed(reason, EBADF);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(reason, errno);
        if (n == 0)
            return failed(reason, EIO);
        done += n;
    }
    return true;
}

bool NewFile::setPermissions(mode_t mode, QString *reason)
{
    if (m_fd < 0)
        return failed(reason, EBADF);
    if (::fchmod(m_fd, mode & 07777) != 0)
        return failed(reason, errno);
    return true;
}

bool NewFile::commit(QString *reason, Folder folder, const std::stop_token &stop)
{
    if (m_fd < 0)
        return failed(reason, EBADF);
    const int fd = std::exchange(m_fd, -1);
    if (const int code = DiskSync::syncAndClose(fd, m_path)) {
        cancel();
        return failed(reason, code);
    }
    if (stop.stop_requested()) {
        cancel();
        return false;
    }
    if (::rename(encoded(m_path).constData(), encoded(m_final).constData()) != 0) {
        const int code = errno;
        cancel();
        return failed(reason, code);
    }
    m_path.clear();
    // Until its folder is synced, a power cut may bring back the old file, or leave the new one
    // under its temporary name: whatever is deleted on the strength of the new one (the old
    // library after a move) must wait for this. A folder that may be written but not read (a
    // drop box) cannot be opened to sync; the file is in place all the same.
    if (folder == Folder::Synced) {
        const int code = syncFolder(QFileInfo(m_final).absolutePath());
        if (code != 0 && code != EACCES)
            return failed(reason, code);
    }
    return true;
}

bool NewFile::isNewFileName(const QString &fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^.+\\.~[A-Za-z0-9]{%1}$").arg(randomLetters));
    return pattern.match(fileName).hasMatch();
}

void NewFile::cancel()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_path.isEmpty())
        ::unlink(encoded(std::exchange(m_path, QString())).constData());
}

namespace DiskSync {

void setFault(Fault fault)
{
    const QMutexLocker lock(&faultMutex);
    faultSlot() = std::move(fault);
}

int syncAndClose(int fd, const QString &path)
{
    int code = injected(Step::Sync, path);
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    int closing = injected(Step::Close, path);
    // Linux lets the descriptor go even when close() says EINTR, and the sync has already
    // brought the bytes to the disk.
    if (::close(fd) != 0 && closing == 0 && errno != EINTR)
        closing = errno;
    return code != 0 ? code : closing;
}

bool file(const QString &path, QString *reason)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(reason, errno);
    if (const int code = syncAndClose(fd, path))
        return failed(reason, code);
    return true;
}

bool folder(const QString &path, QString *reason)
{
    const int code = syncFolder(path);
    return code == 0 || failed(reason, code);
}

} // namespace DiskSync
