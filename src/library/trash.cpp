#include "library/trash.h"

#include "services/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

namespace Trash {

namespace {

// A note is a few short lines; a longer file is no note that was written for this item.
constexpr qint64 noteLimit = 64 * 1024;

// Whether the note says where the item came from and when it went, the two lines a file
// manager reads to put it back: a write cut short leaves it empty or without its last line.
bool isWhole(const QString &note)
{
    QFile file(note);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool header = false;
    bool place = false;
    bool date = false;
    for (const QByteArray &raw : file.read(noteLimit).split('\n')) {
        const QByteArray line = raw.trimmed();
        header = header || line == "[Trash Info]";
        place = place || (line.startsWith("Path=") && line.size() > 5);
        if (line.startsWith("DeletionDate="))
            date = QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate).isValid();
    }
    return header && place && date;
}

// Writes the note for `path` as the desktop's Trash has it; false with the system's reason.
bool writeNote(const QString &note, const QString &path, QString *reason)
{
    const QByteArray text = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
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

} // namespace

std::optional<QString> move(const QString &path, QString *reason)
{
    QFile item(path);
    if (!item.moveToTrash()) {
        if (reason)
            *reason = item.errorString();
        return std::nullopt;
    }
    const QString inTrash = item.fileName();
    const QString note = notePath(inTrash);
    if (isWhole(note))
        return inTrash;
    QString why;
    if (writeNote(note, path, &why) && isWhole(note))
        return inTrash;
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
