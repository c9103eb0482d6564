#include "library/rooms.h"

#include "library/export.h"
#include "library/formats.h"
#include "library/library.h"
#include "library/meeting.h"
#include "services/log.h"
#include "services/regularfile.h"
#include "services/writereason.h"

#include <QFile>
#include <QFileInfo>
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

QByteArray toJson(const QMap<QString, QString> &rooms)
{
    QJsonObject o;
    for (auto it = rooms.cbegin(); it != rooms.cend(); ++it)
        o.insert(it.key(), it.value());
    // QJsonDocument writes members sorted by key and leaves "/" alone.
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool write(const QString &path, const QMap<QString, QString> &rooms, QString *reason)
{
    return replaceFile(path, toJson(rooms), reason);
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

    std::optional<QString> failure;
    // The room takes the name first, and the meeting's record gives up its own title only once
    // rooms.json holds it, so that no refusal of either file loses a name: a room file that does
    // not take the name leaves it to this meeting as a title of its own; a record that refuses
    // keeps the title it has, and the room is put back as it was.
    QMap<QString, QString> rooms = m_rooms;
    bool roomNamed = false;
    // Puts the room file back as it was; whether it is. Before the scan has read it nothing was
    // written to it.
    const bool roomsExisted = key && QFileInfo::exists(roomsFile(m_root));
    const auto putBackRooms = [this, roomsExisted] {
        if (!m_loaded)
            return true;
        return roomsExisted ? !writeRooms(m_rooms) : QFile::remove(roomsFile(m_root));
    };
    if (key) {
        if (name)
            rooms.insert(*key, *name);
        else
            rooms.remove(*key);
        failure = writeRooms(rooms);
        roomNamed = !failure;
    }
    // The meeting's own title goes only once its room holds the name. A room file that does not
    // take a room's name away leaves the meeting as it was. Should the record refuse as well, the
    // notice names the record, which decides what the meeting is called.
    const Meta before = meeting->meta();
    bool titled = false;
    if (roomNamed || !key || name) {
        const std::optional<QString> own = roomNamed ? std::nullopt : name;
        if (before.title != own) {
            Meta meta = before;
            meta.title = own;
            if (QString error; !meeting->store(meta, &error)) {
                failure = error;
                // The room goes back to what it was called. Where rooms.json refuses that too, it
                // keeps the new name, as the disk does, and the meeting keeps its own title.
                if (roomNamed && putBackRooms())
                    roomNamed = false;
            } else {
                titled = true;
            }
        }
    }
    if (roomNamed) {
        m_rooms = rooms;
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
    }
    if (failure)
        notify(*failure, noticeSeconds, NoticeKind::Refused);
    else if (roomsUnread)
        notify(roomsUnreadText(), noticeSeconds, NoticeKind::Refused);
    // A rename that neither file took leaves the export as it was, and the refusal on screen.
    if (roomNamed || titled)
        Export::autoExport(*meeting, Export::folder());
}

void Library::renamedBeforeTheScan(const QList<RoomEdit> &edits)
{
    if (edits.isEmpty())
        return;
    std::optional<QString> failure;
    if (!m_roomsProblem) {
        // The edits laid over the rooms the file holds.
        QMap<QString, QString> rooms = m_rooms;
        for (const RoomEdit &edit : edits) {
            if (edit.name)
                rooms.insert(edit.key, *edit.name);
            else
                rooms.remove(edit.key);
        }
        failure = writeRooms(rooms);
        if (!failure) {
            m_rooms = rooms;
            return;
        }
    }
    // The file the scan found cannot be written over, or did not take the names: each meeting
    // renamed for its room meanwhile keeps its last such name as its own, as a rename after the
    // scan would have given it, unless a title of its own came later. The rooms stay as the file
    // holds them.
    QSet<Meeting *> settled;
    for (auto it = edits.crbegin(); it != edits.crend(); ++it) {
        const RoomEdit &edit = *it;
        if (!edit.meeting || settled.contains(edit.meeting))
            continue;
        settled.insert(edit.meeting);
        if (edit.meeting->meta().title || !edit.name)
            continue;
        Meta meta = edit.meeting->meta();
        meta.title = edit.name;
        if (QString error; !edit.meeting->store(meta, &error) && !failure)
            failure = error;
    }
    if (failure)
        notify(*failure, noticeSeconds, NoticeKind::Refused);
    else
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

std::optional<QString> Library::writeRooms(const QMap<QString, QString> &rooms)
{
    std::unique_ptr<PendingFile> pending;
    if (std::optional<QString> refused = prepareRooms(rooms, pending))
        return refused;
    return pending ? commitRooms(*pending) : std::nullopt;
}

std::optional<QString> Library::prepareRooms(const QMap<QString, QString> &rooms, std::unique_ptr<PendingFile> &pending)
{
    pending.reset();
    // Before the scan has read the file, writing would drop every room it holds; the edits are
    // laid over the file's rooms and written once it has been read. A file that was there but
    // could not be read is never written.
    if (!m_loaded || m_roomsProblem)
        return std::nullopt;
    const QString file = roomsFile(m_root);
    auto written = std::make_unique<PendingFile>(file);
    if (QString reason; !written->write(Rooms::toJson(rooms), &reason))
        return refusedRooms(reason);
    pending = std::move(written);
    return std::nullopt;
}

std::optional<QString> Library::commitRooms(PendingFile &pending)
{
    if (QString reason; !pending.commit(&reason))
        return refusedRooms(reason);
    return std::nullopt;
}

QString Library::refusedRooms(const QString &reason) const
{
    const QString file = roomsFile(m_root);
    Log::refused(file, QStringLiteral("названия комнат не сохранены: %1: %2").arg(file, reason));
    return tr("Не удалось сохранить %1: %2").arg(file, WriteReason::of(reason));
}
