#include "services/filecopy.h"

#include <QFile>
#include <QSaveFile>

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

// Writes all `size` bytes; 0, or the system's error number of the write that stopped short.
// A write of fewer bytes than asked is tried again for the rest, so a full disk ends in its
// own error (ENOSPC) rather than in a count nobody looks at.
int writeAll(int fd, const char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += std::size_t(n);
    }
    return 0;
}

} // namespace

std::optional<Failure> copy(const QString &from, const QString &to, Permissions permissions)
{
    const Descriptor in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return Failure{true, qt_error_string(errno)};
    struct stat info {};
    if (::fstat(in.get(), &info) != 0)
        return Failure{true, qt_error_string(errno)};
    if (!S_ISREG(info.st_mode))
        return Failure{true, qt_error_string(EISDIR)};

    QSaveFile out(to);
    // Never written in place: a copy cut short must not stand under the target's name.
    out.setDirectWriteFallback(false);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure{false, errno != 0 ? qt_error_string(errno) : out.errorString()};
    const int fd = out.handle();
    std::vector<char> block(blockSize);
    for (;;) {
        const ssize_t n = ::read(in.get(), block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int code = errno;
            out.cancelWriting();
            return Failure{true, qt_error_string(code)};
        }
        if (n == 0)
            break;
        if (const int code = writeAll(fd, block.data(), std::size_t(n))) {
            out.cancelWriting();
            return Failure{false, qt_error_string(code)};
        }
    }
    if (permissions == Permissions::Source && ::fchmod(fd, info.st_mode & 07777) != 0) {
        const int code = errno;
        out.cancelWriting();
        return Failure{false, qt_error_string(code)};
    }
    if (!out.commit())
        return Failure{false, out.errorString()};
    return std::nullopt;
}

} // namespace FileCopy
