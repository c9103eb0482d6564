/*
 * Finishes recording folders left behind, as a chain of asynchronous steps. list() collects the
 * folders on a pool thread, next() takes one off the queue and has inspect() examine it on the
 * pool, and recover() then picks one outcome back on the object's thread: skip, clear, discard,
 * hand over or mix bare. Each outcome must end in exactly one call to next(), or the chain stalls
 * or two folders are worked on at once. A folder's writing lock is taken in inspect() and given up
 * only when its outcome is settled.
 */
#include "recording/recovery.h"

#include "library/callsnapshot.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/trash.h"
#include "recording/bridge/calllog.h"
#include "recording/handover.h"
#include "recording/recordinglock.h"
#include "recording/recordings.h"
#include "recording/tracks.h"
#include "services/futures.h"
#include "services/log.h"
#include "services/workpools.h"
#include "services/writereason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>

// What inspect() found out about one folder. The pool thread fills it and the object's thread
// reads it only after that work has finished, so it needs no mutex.
struct Recovery::Folder {
    QString path;
    QString name;
    bool linked = false; // one of the recorder's own files is a symbolic link
    // Counts as failed until inspect() has tried the lock; with `linked` set it was never tried,
    // so recover() has to look at `linked` first.
    RecordingLock::Outcome outcome = RecordingLock::Outcome::Failed;
    int lockError = 0; // why a failed lock failed
    // Held while set. The callbacks of a mix or hand-over capture the Folder, which keeps the lock
    // alive until they reset it.
    std::shared_ptr<RecordingLock> lock;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    std::optional<QString> link;
    bool callLogFull = false;
    bool noAudio = false; // no track holds a decodable frame
};

namespace {

bool isSymLink(const QString &path)
{
    // lstat looks at the entry itself, where stat would follow the link and describe its target. A
    // path that does not exist gives false, so an absent file does not count as a link.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isRealFolder(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether `folder` holds nothing but what the recorder writes there. A folder that holds anything
// else is somebody's, and is never sent away whole.
bool holdsOnlyOwnFiles(const QString &folder)
{
    // An empty folder passes too. Hidden and System make the listing include dot files and broken
    // links, so a stranger's hidden file also counts as foreign.
    const QStringList own = Recordings::ownFiles();
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::all_of(entries.cbegin(), entries.cend(), [&own](const QString &name) { return own.contains(name); });
}

// The latest modification of the folder's entries, links left out; none without a date.
std::optional<QDateTime> latestChange(const QString &folder)
{
    std::optional<QDateTime> latest;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // lastModified() of a link gives the date of its target, which says nothing about when
        // this recording ended.
        if (entry.isSymLink())
            continue;
        const QDateTime changed = entry.lastModified();
        if (changed.isValid() && (!latest || changed > *latest))
            latest = changed;
    }
    return latest;
}

// The page address of the call log's last snapshot that has one, read line by line.
std::optional<QString> lastLink(const QString &callLog)
{
    std::optional<QString> link;
    CallSnapshot::forEachInLog(
        callLog,
        [&link](CallSnapshot &&snapshot) {
            // A later address replaces an earlier one and a snapshot without one changes nothing:
            // addresses A, none, B, none give B.
            if (snapshot.url)
                link = std::move(snapshot.url);
        },
        RegularFile::Links::Refuse);
    return link;
}
} // namespace

Recovery::Recovery(Library &library, std::function<QString()> recordings, std::function<bool(const QString &)> ours,
                   QObject *parent)
    : QObject(parent), m_library(library), m_recordings(std::move(recordings)), m_ours(std::move(ours))
{
}

void Recovery::run()
{
    // A second call does nothing, so the queue is never filled twice.
    if (m_started)
        return;
    m_started = true;
    if (m_library.isLoaded())
        list();
    else
        connect(&m_library, &Library::loaded, this, &Recovery::list, Qt::SingleShotConnection);
}

void Recovery::list()
{
    // The worker gets its own copy of the callback and touches no member; the queue is set only in
    // the continuation. A recordings folder that does not exist lists as empty and leads straight
    // to finished().
    whenFinished(this, QtConcurrent::run(WorkPools::brief(), [place = m_recordings] {
        const QString recordings = place();
        QStringList folders;
        const QStringList names =
            QDir(recordings).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &name : names) {
            const QString path = QDir(recordings).filePath(name);
            if (isRealFolder(path))
                folders << path;
        }
        return folders;
    }), [this](QFuture<QStringList> folders) {
        m_folders = folders.result();
        next();
    });
}

void Recovery::next()
{
    // Asked again before each folder rather than once at listing time, because a recording may
    // have been started while earlier folders were being worked on.
    while (!m_folders.isEmpty() && m_ours(m_folders.first()))
        m_folders.removeFirst();
    if (m_folders.isEmpty()) {
        m_finished = true;
        Q_EMIT finished();
        return;
    }
    auto folder = std::make_shared<Folder>();
    folder->path = m_folders.takeFirst();
    folder->name = QFileInfo(folder->path).fileName();
    // Looking for sound may read a whole track that holds none.
    whenFinished(this, QtConcurrent::run(WorkPools::longWork(), [folder] { inspect(folder); }),
                 [this, folder] { recover(folder); });
}

void Recovery::recover(const std::shared_ptr<Folder> &folder)
{
    if (folder->linked) {
        next();
        return;
    }
    // Tested before the missing lock, so that a folder in use elsewhere is only logged and not
    // reported as unwritable.
    if (folder->outcome == RecordingLock::Outcome::Held) {
        Log::write(QStringLiteral("недописанную запись не трогаю — её ещё пишет другой Talvoren: ") + folder->name);
        next();
        return;
    }
    if (!folder->lock) {
        // A folder gone meanwhile has nothing left to say; one that the disk will not let the
        // lock be written in (a read-only mount, an immutable folder) is said like any refusal.
        if (folder->lockError != ENOENT) {
            Log::write(QStringLiteral("недописанную запись не восстановить: %1 — сырые дорожки остались в %2")
                           .arg(qt_error_string(folder->lockError), folder->path));
            Q_EMIT unwritable(folder->path, WriteReason::of(folder->lockError));
        }
        next();
        return;
    }
    // Must come before the test for sound: when a hand-over has removed the tracks but not the
    // folder, missing tracks count as silent and the leftovers would go to the Trash instead of
    // being cleared.
    if (isDelivered(Recordings::mixedFile(folder->path))) {
        clear(folder);
        return;
    }
    if (folder->noAudio) {
        discard(folder);
        return;
    }
    // A "Call 2026-03-05 14-07-09" last changed at 14:52:30 is handed over as 45 minutes 21
    // seconds. If the latest change reads 13:59:00, say after the clock was set back, the span
    // would be negative and the folder is mixed bare.
    if (folder->start && folder->end && *folder->end > *folder->start) {
        Log::write(QStringLiteral("восстанавливаю недописанную запись: ") + folder->name);
        HandOver::Recording recording{folder->path, *folder->start, *folder->end, folder->link, std::nullopt};
        recording.callLogFull = folder->callLogFull;
        // Only a refusal at the mixing step means there is no mixed file; any other is told as
        // unlisted(). Either way the lock is released and the queue moves on.
        HandOver::deliver(m_library, recording, this, [this, folder](const std::optional<HandOver::Refusal> &refusal) {
            if (refusal && refusal->step == HandOver::Refusal::Step::Mix)
                refuse(folder, refusal->reason);
            else if (refusal)
                Q_EMIT unlisted(folder->path, refusal->reason);
            folder->lock.reset();
            next();
        });
        return;
    }
    mixBare(folder);
}

// For a folder without a usable start and end: mixes the tracks with nothing muted and adds the
// result to the library without the details a hand-over would pass.
void Recovery::mixBare(const std::shared_ptr<Folder> &folder)
{
    const QString mixed = Recordings::mixedFile(folder->path);
    whenFinished(this, Tracks::mix(folder->path, mixed, {}), [this, folder, mixed](QFuture<void> result) {
        try {
            // waitForFinished() rethrows what the mix threw on its pool thread; uncaught, it would
            // escape the continuation and the queue would stop here.
            result.waitForFinished();
        } catch (...) {
            refuse(folder, HandOver::failure(std::current_exception()));
            folder->lock.reset();
            next();
            return;
        }
        // Without its meeting's record the mix would be an orphan that no launch lists: the
        // folder stays, and the next launch mixes it again.
        if (QString refusal; !m_library.add({mixed}, std::nullopt, std::nullopt, &refusal)) {
            Log::write(HandOver::unlistedLine(mixed, folder->path));
            HandOver::awaitRecord(m_library, folder->path);
            Q_EMIT unlisted(folder->path, refusal);
            folder->lock.reset();
            next();
            return;
        }
        clear(folder);
    });
}

void Recovery::clear(const std::shared_ptr<Folder> &folder)
{
    // The files go first and the lock after, so another instance cannot take up the folder while
    // it is being emptied. A removal that fails does not hold up the queue.
    whenFinished(this, QtConcurrent::run(WorkPools::brief(), [folder] {
        Recordings::remove(folder->path);
        folder->lock.reset();
    }), [this] { next(); });
}

void Recovery::discard(const std::shared_ptr<Folder> &folder)
{
    // Never deleted outright: where the Trash refuses it, the folder stays as it is.
    whenFinished(this, QtConcurrent::run(WorkPools::brief(), [folder]() -> std::optional<QString> {
        QString reason;
        const bool moved = Trash::move(folder->path, &reason).has_value();
        folder->lock.reset();
        if (moved)
            return std::nullopt;
        // The optional tells the outcome, not the text: a refusal with an empty reason is still
        // logged as a refusal.
        return reason;
    }), [this, folder](QFuture<std::optional<QString>> refused) {
        if (const std::optional<QString> reason = refused.result())
            Log::write(QStringLiteral("пустую недописанную запись не убрать в Корзину: %1 (%2)").arg(folder->name, *reason));
        else
            Log::write(QStringLiteral("пустая недописанная запись убрана в Корзину: ") + folder->name);
        next();
    });
}

// Only reports. It neither releases the lock nor calls next(); the callers do both afterwards. The
// signal carries the error unshortened, the log a single line.
void Recovery::refuse(const std::shared_ptr<Folder> &folder, const QString &error)
{
    // One line, however many ffmpeg wrote.
    Log::write(QStringLiteral("не свести: %1 — сырые дорожки остались в %2").arg(error.simplified(), folder->path));
    Q_EMIT refused(folder->path, error);
}

bool Recovery::isDelivered(const QString &mixed) const
{
    // Paths are compared as cleaned absolute text, so "/a/./x.m4a" equals "/a/x.m4a", but links
    // are not resolved.
    const QString path = QDir::cleanPath(QFileInfo(mixed).absoluteFilePath());
    for (const Meeting *meeting : m_library.meetings()) {
        if (QDir::cleanPath(meeting->meta().source) == path)
            return true;
    }
    return false;
}

void Recovery::inspect(const std::shared_ptr<Folder> &folder)
{
    const QDir dir(folder->path);
    // Checked before the lock is taken, since the lock file is one of the recorder's own files and
    // could itself be the link.
    for (const QString &own : Recordings::ownFiles()) {
        if (isSymLink(dir.filePath(own))) {
            folder->linked = true;
            return;
        }
    }
    RecordingLock::Outcome outcome;
    folder->lock = RecordingLock::take(folder->path, &outcome, &folder->lockError);
    folder->outcome = outcome;
    // Without the lock another writer may still be changing the files, so nothing more is read;
    // recover() decides from the outcome and the error alone.
    if (!folder->lock)
        return;
    folder->end = latestChange(folder->path);
    folder->start = Recordings::date(folder->name);
    const QString callLog = Recordings::callLog(folder->path);
    folder->link = lastLink(callLog);
    folder->callLogFull = CallLog::reachedLimit(callLog);
    // The cheap listing comes first and spares the decoding when it fails. It also guards
    // discard(), which moves the folder whole: with a foreign file inside, a silent folder goes on
    // to the mix instead.
    folder->noAudio = holdsOnlyOwnFiles(folder->path) && Tracks::holdsNoAudio(folder->path);
}
