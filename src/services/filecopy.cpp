#include "services/filecopy.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileCopy {

namespace {

constexpr std::size_t blockSize = 1 << 20;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Why a file of `mode` is not copied, in words for the log.
QString notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return qt_error_string(EISDIR);
    if (S_ISLNK(mode))
        return QStringLiteral("символическая ссылка");
    return QStringLiteral("не обычный файл");
}

} // namespace

std::optional<Failure> copy(const QString &from, const QString &to, Permissions permissions, NewFile::Folder folder)
{
    // Looked at before it is opened: opening a device can do things of its own, and a FIFO
    // would wait for a writer for ever.
    const QByteArray name = QFile::encodeName(from);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return Failure{true, qt_error_string(errno)};
    if (!S_ISREG(info.st_mode))
        return Failure{true, notRegular(info.st_mode)};
    // Opened without waiting all the same, and looked at again, in case the path changed.
    const Descriptor in(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0)
        return Failure{true, errno == ELOOP ? notRegular(S_IFLNK) : qt_error_string(errno)};
    if (::fstat(in.get(), &info) != 0)
        return Failure{true, qt_error_string(errno)};
    if (!S_ISREG(info.st_mode))
        return Failure{true, notRegular(info.st_mode)};

    // Never written in place: a copy cut short must not stand under the target's name.
    NewFile out(to);
    QString reason;
    if (!out.open(&reason))
        return Failure{false, reason};
    // Only the parts of the file that hold data are written; a hole stays a hole, so the copy
    // takes the room the original takes, which is what a move measures before it begins.
    std::vector<char> block(blockSize);
    off_t at = 0;
    for (;;) {
        off_t data = ::lseek(in.get(), at, SEEK_DATA);
        off_t hole = -1;
        if (data < 0 && errno == ENXIO)
            break;
        if (data < 0) {
            // A file system that cannot tell holes: the rest is read as it is.
            data = at;
        } else if (hole = ::lseek(in.get(), data, SEEK_HOLE); hole <= data) {
            // No end of the data told: read on to the file's end.
            hole = -1;
        }
        if (::lseek(in.get(), data, SEEK_SET) < 0 || ::lseek(out.handle(), data, SEEK_SET) < 0)
            return Failure{true, qt_error_string(errno)};
        at = data;
        while (hole < 0 || at < hole) {
            const std::size_t wanted = hole < 0 ? block.size() : std::size_t(std::min<off_t>(hole - at, off_t(block.size())));
            const ssize_t n = ::read(in.get(), block.data(), wanted);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return Failure{true, qt_error_string(errno)};
            if (n == 0)
                break;
            if (!out.write(block.data(), n, &reason))
                return Failure{false, reason};
            at += n;
        }
        if (hole < 0 || at < hole)
            break;
    }
    // A hole at the end is only the file's length.
    if (at < info.st_size && ::ftruncate(out.handle(), info.st_size) != 0)
        return Failure{false, qt_error_string(errno)};
    // A file's own permissions go with it, but no set-user, set-group or sticky bit: a program
    // left in the library must not run with the rights of whoever owns the copy.
    if (permissions == Permissions::Source && !out.setPermissions(info.st_mode & 0777, &reason))
        return Failure{false, reason};
    if (!out.commit(&reason, folder))
        return Failure{false, reason};
    return std::nullopt;
}

} // namespace FileCopy
