// Adding meetings to the library and removing them. A new meeting gets a folder of its own
// named after its file; one whose folder or record the disk does not take stays listed as
// failed and unwritten until a retry makes them, and the caller hears of it: a recording is
// kept until its meeting's record holds. A removal moves the meeting's folder and its
// own recording to the Trash whole, or moves nothing and says why.

#include "library/library.h"

#include "library/librarypath.h"
#include "library/meeting.h"
#include "library/trash.h"
#include "services/log.h"
#include "services/outsidetext.h"
#include "services/paths.h"
#include "services/writereason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// The path of a file without its last extension: "<dir>/a.b.m4a" gives "<dir>/a.b".
QString withoutExtension(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base);
}

// A rename, or a copy and delete when the two paths lie on different file systems.
bool moveFile(const QString &from, const QString &to)
{
    if (QFile::rename(from, to))
        return true;
    if (!QFile::copy(from, to))
        return false;
    if (!QFile::remove(from)) {
        QFile::remove(to);
        return false;
    }
    return true;
}

} // namespace

QString Library::uniqueFolder(const QString &baseName) const
{
    // A listed meeting whose folder could not be made yet keeps its name for its retry.
    const auto taken = [this](const QString &path) {
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink() || m_unwritten.contains(path);
    };
    QString candidate = m_root + QLatin1Char('/') + baseName;
    for (int k = 2; taken(candidate); ++k)
        candidate = m_root + QLatin1Char('/') + baseName + QLatin1Char(' ') + QString::number(k);
    return candidate;
}

bool Library::add(const QStringList &files, const std::optional<QString> &link, const std::optional<QString> &app,
                  QString *failure)
{
    if (refusesWrite(m_root)) {
        if (failure)
            *failure = movingText();
        return false;
    }
    bool placed = true;
    QList<Meeting *> added;
    for (const QString &file : files) {
        if (file.endsWith(QLatin1Char('/')) || QFileInfo(file).isDir())
            continue;
        const QString source = QFileInfo(file).absoluteFilePath();
        QString base = QFileInfo(withoutExtension(source)).fileName();
        if (base.isEmpty())
            base = QFileInfo(source).fileName();
        const QString folder = uniqueFolder(base);

        Meta meta;
        meta.source = source;
        meta.addedAt = QDateTime::currentDateTimeUtc();
        meta.link = link;
        meta.app = app;
        meta.fresh = true;
        auto *meeting = new Meeting(folder, meta, m_root, Meeting::Contents{}, this);
        meeting->setRoomName(roomName(link));
        if (QString refusal; !place(*meeting, &refusal) && placed) {
            placed = false;
            if (failure)
                *failure = refusal;
        }

        adopt(meeting);
        // Taken in last, it comes after the meetings of the same moment.
        m_meetings.insert(std::upper_bound(m_meetings.cbegin(), m_meetings.cend(), meeting, Meeting::listsBefore),
                          meeting);
        added.insert(std::upper_bound(added.cbegin(), added.cend(), meeting, Meeting::listsBefore), meeting);
        meeting->setMe(m_me);
        meeting->loadDuration();
    }
    if (!added.isEmpty()) {
        Q_EMIT meetingsAdded(added);
        Q_EMIT meetingsChanged();
    }
    pump();
    return placed;
}

bool Library::place(Meeting &meeting, QString *failure)
{
    const QString folder = meeting.folder();
    std::error_code made;
    const bool created = std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), made);
    // The record's write logs its own failure.
    QString refusal;
    if (made) {
        Log::write(QStringLiteral("не удалось создать папку встречи %1: %2")
                       .arg(folder, QString::fromLocal8Bit(made.message().c_str())));
        refusal = tr("Не удалось создать папку встречи %1: %2").arg(folder, WriteReason::of(made.value()));
    } else {
        meeting.saveMeta(&refusal);
    }

    if (!refusal.isEmpty()) {
        // Nothing of the meeting is left in the library without its record: the side files wait
        // beside the file, where a retry and the next launch's hand-over of a recording find
        // them, and a folder made for it goes again (empty), so that the meeting takes its own
        // name when it is made.
        if (created)
            QDir().rmdir(folder);
        m_unwritten.insert(folder);
        meeting.setState(Meeting::State::failed(refusal));
        if (failure)
            *failure = refusal;
        return false;
    }

    const QString stem = withoutExtension(meeting.meta().source);
    for (const QString &side : {MeetingFile::speakers, MeetingFile::callLog}) {
        const QString from = stem + QLatin1Char('.') + side;
        if (QFileInfo::exists(from))
            moveFile(from, folder + QLatin1Char('/') + side);
    }
    m_unwritten.remove(folder);
    return true;
}

bool Library::isUnwritten(const Meeting *meeting) const
{
    return meeting && m_unwritten.contains(meeting->folder());
}

void Library::retry(Meeting *meeting)
{
    if (!meeting || meeting->state().isRunning())
        return;
    const bool made = isUnwritten(meeting);
    if (made) {
        if (refusesWrite(m_root) || !place(*meeting))
            return;
    }
    if (!meeting->state().isQueued())
        meeting->setState(Meeting::State::queued());
    if (made)
        Q_EMIT recordMade(meeting);
    pump();
}

bool Library::remove(Meeting *meeting)
{
    if (refusesWrite(meeting->folder()))
        return false;
    QStringList items{meeting->folder()};
    if (auto own = meeting->ownSource()) {
        QStringList folders;
        folders.reserve(m_meetings.size());
        for (const Meeting *m : std::as_const(m_meetings))
            folders << m->folder();
        if (!LibraryPath::insideOtherMeeting(m_root, *own, meeting->folder(), folders))
            items << *own;
    }
    // The folder goes first: where it cannot go, nothing has moved yet. What went before a
    // later item failed comes back, so the meeting and its audio stay together either way.
    QList<std::pair<QString, QString>> moved;
    // What the person reads names the meeting, with the reason in their words; the log names
    // the item's path, with the system's.
    std::optional<QString> refusal;
    QString logged;
    // The trash lives in the data folder, which a fresh account may not have yet. Without it
    // Qt would make a trash in the working folder.
    if (!QDir().mkpath(Paths::dataHome())) {
        const QString reason = tr("не создаётся папка %1").arg(Paths::dataHome());
        refusal = trashRefusal(*meeting, meeting->folder(), reason);
        logged = QStringLiteral("не удалось переместить в Корзину %1: %2").arg(meeting->folder(), reason);
    }
    for (qsizetype i = 0; !refusal && i < items.size(); ++i) {
        const QString &item = items.at(i);
        // A folder an import never made has nothing to move.
        if (!ownsPath(item) || (!QFileInfo::exists(item) && !QFileInfo(item).isSymLink()))
            continue;
        QString reason;
        if (const std::optional<QString> inTrash = Trash::move(item, &reason)) {
            moved.append({item, *inTrash});
        } else {
            refusal = trashRefusal(*meeting, item, WriteReason::of(reason));
            logged = QStringLiteral("не удалось переместить в Корзину %1: %2").arg(item, reason);
        }
    }
    if (refusal) {
        for (auto it = moved.crbegin(); it != moved.crend(); ++it)
            Trash::putBack(it->second, it->first);
        Log::write(logged);
        tellNotSaved(*refusal);
        // The meeting stays listed unless its folder went and could not come back.
        const bool folderGone = !moved.isEmpty() && moved.constFirst().first == meeting->folder()
            && !QFileInfo::exists(meeting->folder());
        if (!folderGone)
            return false;
    }

    const auto at = std::lower_bound(m_meetings.cbegin(), m_meetings.cend(), meeting, Meeting::listsBefore);
    if (at == m_meetings.cend() || *at != meeting)
        return true;
    const qsizetype i = at - m_meetings.cbegin();
    if (!m_loaded)
        m_removed.insert(meeting->folder());
    m_unwritten.remove(meeting->folder());
    // A meeting made later in the same folder is no meeting the start-up index reads.
    m_awaiting.remove(meeting->folder());
    m_meetings.removeAt(i);
    m_byFolder.remove(meeting->folder());
    if (m_selection == meeting->folder()) {
        if (m_meetings.isEmpty())
            setSelection(std::nullopt);
        else
            setSelection(m_meetings.at(std::min<qsizetype>(i, m_meetings.size() - 1))->folder());
    }
    Q_EMIT meetingRemoved(meeting);
    Q_EMIT meetingsChanged();
    meeting->deleteLater();
    return true;
}

QString Library::trashRefusal(const Meeting &meeting, const QString &item, const QString &reason)
{
    // The title is the person's (or the engine's) text, shown as it is, never read as markup.
    const QString title = OutsideText::cut(meeting.title());
    if (item == meeting.folder())
        return tr("Не удалось переместить в Корзину встречу «%1»: %2").arg(title, reason);
    return tr("Не удалось переместить в Корзину запись встречи «%1»: %2").arg(title, reason);
}
