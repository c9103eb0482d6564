#include "library/rooms.h"

#include "library/export.h"
#include "library/formats.h"
#include "library/library.h"
#include "library/meeting.h"
#include "services/log.h"
#include "services/regularfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace Rooms {

QString file(const QString &root)
{
    return root + QStringLiteral("/rooms.json");
}

QMap<QString, QString> read(const QString &path)
{
    const RegularFile::Result file = RegularFile::read(path, RegularFile::roomsLimit);
    if (!file.ok())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes);
    if (!doc.isObject())
        return {};
    QMap<QString, QString> rooms;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString())
            return {};
        rooms.insert(it.key(), it.value().toString());
    }
    return rooms;
}

bool write(const QString &path, const QMap<QString, QString> &rooms, QString *reason)
{
    QJsonObject o;
    for (auto it = rooms.cbegin(); it != rooms.cend(); ++it)
        o.insert(it.key(), it.value());
    // QJsonDocument writes members sorted by key and leaves "/" alone.
    return replaceFile(path, QJsonDocument(o).toJson(QJsonDocument::Indented), reason);
}

} // namespace Rooms

QString Library::roomsFile(const QString &root)
{
    return Rooms::file(root);
}

std::optional<QString> Library::roomName(const std::optional<QString> &link) const
{
    if (!link)
        return std::nullopt;
    if (auto key = Meeting::room(*link); key && m_rooms.contains(*key))
        return m_rooms.value(*key);
    return std::nullopt;
}

void Library::rename(Meeting *meeting, const QString &title, bool everywhere)
{
    if (refusesWrite(meeting->folder()))
        return;
    const QString trimmed = title.trimmed();
    const std::optional<QString> name = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    std::optional<QString> key;
    if (everywhere && meeting->meta().link)
        key = Meeting::room(*meeting->meta().link);

    Meta meta = meeting->meta();
    meta.title = key ? std::nullopt : name;
    meeting->setMeta(meta);
    meeting->saveMeta();

    if (key) {
        if (name)
            m_rooms.insert(*key, *name);
        else
            m_rooms.remove(*key);
        if (!m_loaded)
            m_roomEdits.insert(*key, name);
        meeting->setRoomName(name);
        QList<QPointer<Meeting>> others;
        for (Meeting *other : std::as_const(m_meetings)) {
            if (other == meeting || !other->meta().link)
                continue;
            if (Meeting::room(*other->meta().link) == key) {
                other->setRoomName(name);
                others << other;
            }
        }
        // The given meeting's own export and the room file come first; the rest of the room
        // follows one meeting at a time, leaving the GUI free in between.
        exportLater(others);
        writeRooms();
    }
    Export::autoExport(*meeting, Export::folder());
}

void Library::exportLater(QList<QPointer<Meeting>> meetings)
{
    if (meetings.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, meetings]() mutable {
        const QPointer<Meeting> next = meetings.takeFirst();
        if (next)
            Export::autoExport(*next, Export::folder());
        exportLater(std::move(meetings));
    });
}

void Library::writeRooms()
{
    // Before the scan has read the file, writing would drop every room it holds; the edits are
    // laid over the file's rooms and written once it has been read.
    if (!m_loaded)
        return;
    QString reason;
    if (!Rooms::write(roomsFile(m_root), m_rooms, &reason))
        Log::write(QStringLiteral("названия комнат не сохранены: ") + reason);
}
