#include "library/unreadableresults.h"

#include "library/formats.h"
#include "services/log.h"
#include "services/outsidetext.h"
#include "services/writereason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace UnreadableResults {

namespace {

// Why the file at `path` is there but gives nothing; none when it reads or is not there.
std::optional<QString> problem(const QString &path, const QString &file)
{
    QString refusal;
    if (file == MeetingFile::summary) {
        if (!Summary::read(path, &refusal) && !refusal.isEmpty())
            return refusal;
        return std::nullopt;
    }
    // Nothing of the file is kept: only whether it reads to the end.
    if (!Segment::readEach(path, [](Segment &&) {}, &refusal) && !refusal.isEmpty())
        return refusal;
    return std::nullopt;
}

bool taken(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

// Renames without ever replacing what is at `to`: false with errno EEXIST when something is.
bool renameApart(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot promise it: as close as the plain call comes.
    if (taken(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

QString asideName(const QString &file, int number)
{
    const QFileInfo name(file);
    const QString mark = number < 2 ? QStringLiteral(".unreadable") : QStringLiteral(".unreadable-%1").arg(number);
    return name.completeBaseName() + mark + QLatin1Char('.') + name.suffix();
}

// Tries the free names in turn; the name taken, or none with errno set.
std::optional<QString> moveAside(const QDir &folder, const QString &file)
{
    for (int number = 1; number <= 999; ++number) {
        const QString name = asideName(file, number);
        if (taken(folder.filePath(name)))
            continue;
        if (renameApart(folder.filePath(file), folder.filePath(name)))
            return name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

} // namespace

bool putAside(const QString &folder, QString *error)
{
    const QDir dir(folder);
    const QString meeting = OutsideText::loggable(QFileInfo(QDir::cleanPath(folder)).fileName());
    for (const QString &file : {MeetingFile::segments, MeetingFile::summary}) {
        const std::optional<QString> why = problem(dir.filePath(file), file);
        if (!why)
            continue;
        if (const std::optional<QString> name = moveAside(dir, file)) {
            Log::write(QStringLiteral("нечитаемый %1 встречи «%2» (%3) отложен как %4").arg(file, meeting, *why, *name));
            continue;
        }
        const int code = errno;
        Log::write(QStringLiteral("нечитаемый %1 встречи «%2» не отложен, обработка не начата: %3")
                       .arg(file, meeting, qt_error_string(code)));
        if (error)
            *error = QStringLiteral("Не удалось переименовать нечитаемый %1, а новая обработка записала бы поверх него: %2")
                         .arg(file, WriteReason::of(code));
        return false;
    }
    return true;
}

QString shown(const QString &reason)
{
    struct Known {
        int code;
        const char *words;
    };
    static const Known known[] = {
        {EACCES, "нет прав на чтение"},
        {EPERM, "нет прав на чтение"},
        {EIO, "ошибка чтения с диска"},
    };
    const QString text = reason.trimmed();
    for (const Known &one : known) {
        char buffer[256] = {};
        // The GNU variant: the text may or may not be put into the buffer.
        const QString system = QString::fromLocal8Bit(::strerror_r(one.code, buffer, sizeof buffer)).trimmed();
        if (text == qt_error_string(one.code) || text == system)
            return QString::fromUtf8(one.words);
    }
    return reason;
}

} // namespace UnreadableResults
