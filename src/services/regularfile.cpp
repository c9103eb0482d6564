#include "services/regularfile.h"

#include "services/locale.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

constexpr qsizetype chunk = 64 * 1024;

Result refused(Outcome outcome, const QString &reason)
{
    Result result;
    result.outcome = outcome;
    result.reason = reason;
    return result;
}

Result fromErrno(int code)
{
    if (code == ENOENT || code == ENOTDIR)
        return refused(Outcome::Missing, {});
    // A link where links are refused, or a socket or a device without a driver behind it.
    if (code == ELOOP || code == ENXIO || code == ENODEV)
        return refused(Outcome::NotRegular, QStringLiteral("не обычный файл"));
    return refused(Outcome::Failed, qt_error_string(code));
}

QString tooLarge(qint64 limit)
{
    if (limit >= MiB && limit % MiB == 0)
        return QStringLiteral("больше %1 МБ").arg(limit / MiB);
    return Locale::plural(limit, {QStringLiteral("больше %1 байта"), QStringLiteral("больше %1 байт"),
                                  QStringLiteral("больше %1 байт")});
}

Result notRegular(const struct stat &info)
{
    return refused(Outcome::NotRegular, S_ISLNK(info.st_mode) ? QStringLiteral("символическая ссылка")
                                                              : QStringLiteral("не обычный файл"));
}

// An open descriptor of a regular file of at most `limit` bytes, or the refusal. The path is
// looked at first, so that nothing but a regular file is ever opened (opening a device can do
// things of its own), and the open file again, in case the path changed in between.
int openRegular(const QString &path, qint64 limit, Links links, Result &result, qint64 *size = nullptr)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    const int looked = links == Links::Refuse ? ::lstat(name.constData(), &info) : ::stat(name.constData(), &info);
    if (looked != 0) {
        result = fromErrno(errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        result = notRegular(info);
        return -1;
    }
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = ::open(name.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result = fromErrno(errno);
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        result = refused(Outcome::Failed, qt_error_string(errno));
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        result = notRegular(info);
        ::close(fd);
        return -1;
    }
    if (info.st_size > limit) {
        result = refused(Outcome::TooLarge, tooLarge(limit));
        ::close(fd);
        return -1;
    }
    result = Result{Outcome::Read, {}, {}};
    if (size)
        *size = info.st_size;
    return fd;
}

// Up to `size` bytes into `into`; the count, 0 at the end, -1 with errno on failure.
ssize_t readSome(int fd, char *into, qsizetype size)
{
    ssize_t n;
    do {
        n = ::read(fd, into, size_t(size));
    } while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

Result read(const QString &path, qint64 limit, Links links)
{
    Result result;
    qint64 size = 0;
    const int fd = openRegular(path, limit, links, result, &size);
    if (fd < 0)
        return result;
    QByteArray bytes;
    qint64 total = 0;
    // The size the file had when it was opened, and a byte more, which tells a file that grew
    // meanwhile: a small file is read at once into a buffer of its own size. Then one byte past
    // the limit tells a file that grew while it was read.
    qsizetype want = qsizetype(std::min<qint64>(size + 1, limit + 1));
    for (;;) {
        if (total + want > bytes.capacity())
            bytes.reserve(std::max(bytes.capacity() * 2, qsizetype(total + want)));
        bytes.resize(qsizetype(total) + want);
        const ssize_t n = readSome(fd, bytes.data() + total, want);
        if (n < 0) {
            result = refused(Outcome::Failed, qt_error_string(errno));
            break;
        }
        if (n == 0)
            break;
        total += n;
        if (total > limit) {
            result = refused(Outcome::TooLarge, tooLarge(limit));
            break;
        }
        // A file read to the size it had needs only a byte more to tell its end.
        want = total == size ? 1 : qsizetype(std::min<qint64>(chunk, limit + 1 - total));
    }
    ::close(fd);
    if (result.ok()) {
        bytes.resize(qsizetype(total));
        result.bytes = std::move(bytes);
    }
    return result;
}

bool isRegular(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

Result forEachLine(const QString &path, qint64 limit, qsizetype longestLine,
                   const std::function<bool(const QByteArray &line)> &line, Links links, qint64 *skipped)
{
    Result result;
    const int fd = openRegular(path, limit, links, result);
    if (fd < 0)
        return result;
    QByteArray buffer(chunk, Qt::Uninitialized);
    QByteArray current;
    bool overlong = false;
    qint64 total = 0;
    qint64 passed = 0;
    bool going = true;
    const auto finishLine = [&] {
        if (overlong)
            ++passed;
        else
            going = line(current);
        current.clear();
        overlong = false;
    };
    while (going && total < limit) {
        const ssize_t n = readSome(fd, buffer.data(), qsizetype(std::min<qint64>(chunk, limit - total)));
        if (n < 0) {
            result = refused(Outcome::Failed, qt_error_string(errno));
            break;
        }
        if (n == 0)
            break;
        total += n;
        qsizetype from = 0;
        while (going && from < n) {
            const char *start = buffer.constData() + from;
            const void *found = ::memchr(start, '\n', size_t(n - from));
            const qsizetype end = found ? qsizetype(static_cast<const char *>(found) - buffer.constData()) : n;
            if (!overlong) {
                if (current.size() + (end - from) > longestLine) {
                    overlong = true;
                    current.clear();
                } else {
                    current.append(start, end - from);
                }
            }
            from = end;
            if (found) {
                ++from;
                finishLine();
            }
        }
    }
    if (going && result.ok() && (!current.isEmpty() || overlong))
        finishLine();
    ::close(fd);
    if (skipped)
        *skipped = passed;
    return result;
}

} // namespace RegularFile
