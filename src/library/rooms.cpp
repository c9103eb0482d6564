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
#include <QJsonParseError>
#include <QSet>
#include <QTimer>

namespace {

// Long enough to read a sentence about a name that did not go where it was meant to.
constexpr double noticeSeconds = 4;

} // namespace

namespace Rooms {

QString file(const QString &root)
{
    return root + QStringLiteral("/rooms.json");
}

QMap<QString, QString> read(const QString &path, std::optional<QString> *problem)
{
    const auto unread = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return QMap<QString, QString>();
    };
    if (problem)
        problem->reset();
    const RegularFile::Result file = RegularFile::read(path, RegularFile::roomsLimit);
    if (!file.exists())
        return {};
    if (!file.ok())
        return unread(file.reason);
    if (file.bytes.trimmed().isEmpty())
        return {};
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(file.bytes, &parsed);
    if (parsed.error == QJsonParseError::IllegalUTF8String)
        return unread(QStringLiteral("не UTF-8"));
    if (parsed.error != QJsonParseError::NoError)
        return unread(QStringLiteral("не JSON"));
    if (!doc.isObject())
        return unread(QStringLiteral("не тот формат"));
    QMap<QString, QString> rooms;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isString())
            return unread(QStringLiteral("не тот формат"));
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

QString Library::roomsUnreadText()
{
    return tr("rooms.json не прочитан — имя дано только этой встрече");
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
    // A rooms.json that was there but could not be read still holds the names the user gave
    // before; the one file cannot take this name without losing those, so this meeting takes it
    // as a title of its own.
    const bool roomsUnread = key && m_roomsProblem;
    if (roomsUnread)
        key.reset();

    Meta meta = meeting->meta();
    meta.title = key ? std::nullopt : name;
    meeting->setMeta(meta);
    std::optional<QString> failure;
    if (QString error; !meeting->saveMeta(&error))
        failure = error;

    if (key) {
        if (name)
            m_rooms.insert(*key, *name);
        else
            m_rooms.remove(*key);
        if (!m_loaded)
            m_roomEdits << RoomEdit{*key, name, meeting};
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
        const std::optional<QString> roomsFailure = writeRooms();
        if (!failure)
            failure = roomsFailure;
    }
    if (failure)
        notify(*failure, noticeSeconds, NoticeKind::Refused);
    else if (roomsUnread)
        notify(roomsUnreadText(), noticeSeconds, NoticeKind::Refused);
    Export::autoExport(*meeting, Export::folder());
}

void Library::renamedBeforeTheScan(const QList<RoomEdit> &edits)
{
    if (edits.isEmpty())
        return;
    std::optional<QString> failure;
    if (!m_roomsProblem) {
        failure = writeRooms();
    } else {
        // The file the scan found cannot be written over: each meeting renamed for its room
        // meanwhile keeps its last such name as its own, as a rename after the scan would have
        // given it, unless a title of its own came later.
        QSet<Meeting *> settled;
        for (auto it = edits.crbegin(); it != edits.crend(); ++it) {
            const RoomEdit &edit = *it;
            if (!edit.meeting || settled.contains(edit.meeting))
                continue;
            settled.insert(edit.meeting);
            if (edit.meeting->meta().title)
                continue;
            Meta meta = edit.meeting->meta();
            meta.title = edit.name;
            edit.meeting->setMeta(meta);
            if (QString error; !edit.meeting->saveMeta(&error) && !failure)
                failure = error;
        }
    }
    if (failure)
        notify(*failure, noticeSeconds, NoticeKind::Refused);
    else if (m_roomsProblem)
        notify(roomsUnreadText(), noticeSeconds, NoticeKind::Refused);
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

std::optional<QString> Library::writeRooms()
{
    // Before the scan has read the file, writing would drop every room it holds; the edits are
    // laid over the file's rooms and written once it has been read. A file that was there but
    // could not be read is never written.
    if (!m_loaded || m_roomsProblem)
        return std::nullopt;
    const QString file = roomsFile(m_root);
    QString reason;
    if (Rooms::write(file, m_rooms, &reason))
        return std::nullopt;
    Log::write(QStringLiteral("названия комнат не сохранены: ") + reason);
    return tr("Не удалось сохранить %1: %2").arg(file, reason);
}
