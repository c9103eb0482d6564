#include "library/trash.h"

#include "services/log.h"
#include "services/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace Trash {

namespace {

// A note is a few short lines; a longer file is no note that was written for this item.
constexpr qint64 noteLimit = 64 * 1024;

// What a note says: where the item came from, as the note has it, and when it went.
struct Note {
    QByteArray place;
    QByteArray date;
};

// The note's two lines that a file manager reads to put the item back; none when either is
// missing, as a write cut short leaves it.
std::optional<Note> readNote(const QString &note)
{
    QFile file(note);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool header = false;
    Note read;
    for (const QByteArray &raw : file.read(noteLimit).split('\n')) {
        const QByteArray line = raw.trimmed();
        header = header || line == "[Trash Info]";
        if (line.startsWith("Path=") && line.size() > 5)
            read.place = line.mid(5);
        if (line.startsWith("DeletionDate=")
            && QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate).isValid())
            read.date = line.mid(13);
    }
    if (!header || read.place.isEmpty() || read.date.isEmpty())
        return std::nullopt;
    return read;
}

// The place as the Trash writes it: escaped as in URLs, "/" kept.
QByteArray escaped(const QString &place)
{
    return QUrl::toPercentEncoding(place, "/");
}

// Writes the note for an item from `place` (already escaped); false with the system's reason.
bool writeNote(const QString &note, const QByteArray &place, const QByteArray &date, QString *reason)
{
    const QByteArray text = "[Trash Info]\nPath=" + place + "\nDeletionDate=" + date + '\n';
    QFile file(note);
    // Unbuffered, so that a write the disk refuses fails here and not unseen at close.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
        || file.write(text) != text.size()) {
        *reason = file.errorString();
        return false;
    }
    file.close();
    return true;
}

// The note's place as it should read for an item from `path`, given what the note says now:
// Qt writes the path as it stands, which a reader that decodes it takes for another name when
// it holds "%" (or fails on a blank); a trash on another disk may name it from its top folder.
QByteArray placeFor(const QString &path, const std::optional<Note> &written)
{
    if (!written)
        return escaped(path);
    const QString plain = QString::fromUtf8(written->place);
    if (plain == path || path.endsWith(QLatin1Char('/') + plain))
        return escaped(plain);
    const QString decoded = QUrl::fromPercentEncoding(written->place);
    if (decoded == path || path.endsWith(QLatin1Char('/') + decoded))
        return written->place;
    return escaped(path);
}

// Why `path` cannot leave its folder at all, when that is so: the folder (or, for a folder, the
// item itself, whose ".." changes) takes no change. Qt's own reason can be another: on a disk
// without a trash of its own it goes for the home's and reports that it lies on another disk.
std::optional<QString> unmovable(const QString &path)
{
    const QFileInfo info(path);
    QStringList changed{info.absolutePath()};
    if (info.isDir() && !info.isSymLink())
        changed << info.absoluteFilePath();
    for (const QString &folder : std::as_const(changed))
        if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

} // namespace

std::optional<QString> move(const QString &path, QString *reason)
{
    // The home's trash lives in the data folder, which a fresh account may not have yet; without
    // it Qt makes a trash of the working folder.
    if (!QDir().mkpath(Paths::dataHome())) {
        if (reason)
            *reason = QStringLiteral("не создаётся папка %1").arg(Paths::dataHome());
        return std::nullopt;
    }
    QFile item(path);
    if (!item.moveToTrash()) {
        if (reason)
            *reason = unmovable(path).value_or(item.errorString());
        return std::nullopt;
    }
    const QString inTrash = item.fileName();
    const QString note = notePath(inTrash);
    const std::optional<Note> written = readNote(note);
    const QByteArray place = placeFor(path, written);
    if (written && written->place == place)
        return inTrash;
    const QByteArray date = written ? written->date
                                    : QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    QString why;
    if (writeNote(note, place, date, &why)) {
        if (const std::optional<Note> now = readNote(note); now && now->place == place)
            return inTrash;
    }
    if (why.isEmpty())
        why = QStringLiteral("запись в Корзине не сохранилась: %1").arg(note);
    // Without its note the item could not be put back from the Trash: it returns to its place.
    if (!putBack(inTrash, path)) {
        Log::write(QStringLiteral("не вернулось из Корзины: %1 (%2)").arg(path, why));
        return inTrash;
    }
    if (reason)
        *reason = why;
    return std::nullopt;
}

bool putBack(const QString &inTrash, const QString &path)
{
    if (std::rename(QFile::encodeName(inTrash).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    QFile::remove(notePath(inTrash));
    return true;
}

QString notePath(const QString &inTrash)
{
    const QFileInfo info(inTrash);
    return QDir::cleanPath(info.absolutePath() + QStringLiteral("/../info/") + info.fileName()
                          + QStringLiteral(".trashinfo"));
}

} // namespace Trash
