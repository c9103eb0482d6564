#pragma once
// The store of all meetings under the library root: scanned at start, newest first, with the
// user's own speaker names, the room names of call links, the one selection of the
// application and a transient notice. Created once by the application object and lent to
// every window; it and every Meeting it holds live on the GUI thread. Meetings are children
// of the store and die when they leave it.
//
// Its jobs are spread over units of their own: the start-up scan's reading (libraryscan.h),
// adding and removing meetings (addremove.cpp, with the Trash in trash.h), rooms and renaming
// everywhere (rooms.cpp), audio retention and sizes (retention.h), the root and its paths
// (librarypath.h), moving the library (librarymove.h), the start after a move that a run did
// not live to end (unfinishedmove.h) and what interrupted writes left behind (leftovers.h), swept
// once the start-up index is done. The processing queue lives above the store
// (engine/processingqueue.h) and attaches itself; pump() forwards to it.
//
// Nothing is read on the GUI thread: the scan, the index of the phrases and the pruning at
// start read the files on worker threads, and their results come back to the GUI thread
// before any store state changes. The window shows at once and fills in; isLoaded() and
// loaded() tell when the scan's meetings are all listed, isIndexed() and indexed() when the
// index has given each of them what it read. What the index read is kept between launches in
// the index cache (indexcache.h), which also orders the first rows before the records are read:
// a launch reads only what changed.

#include "library/formats.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

#include <QFuture>

#include <memory>

class Clock;
class IndexCache;
class QFutureWatcherBase;
class Meeting;
namespace LibraryScan { struct Entry; struct Index; struct Indexing; struct Job; }

struct LibraryOptions {
    QString root;
    // A test run: the store stays empty, creates nothing and starts nothing.
    bool testRun = false;
    // The user's full name as the system knows it; empty takes it from the account.
    std::optional<QString> fullUserName;
    // Days of audio to keep; read at start and after every processed meeting. Unset reads the
    // setting "keepAudioDays" (0 keeps everything).
    std::function<qint64()> keepAudioDays;
    // The clock of the notice's time limit; the steady clock when none is given.
    std::shared_ptr<Clock> clock;
    // Called on the scan's worker thread before it reads anything (tests hold the scan there).
    std::function<void()> scanStarting;
    // Called on a worker thread before the index reads a part of the meetings (tests hold it).
    std::function<void()> indexStarting;
    // Called on a worker thread before the index reads a meeting's segments.json; an error
    // number makes that reading fail as the system would (tests of a disk that fails for a while).
    std::function<std::optional<int>(const QString &path)> indexReadFault;
    // Where the index cache is kept; empty: the program's cache folder.
    QString cacheFolder;
    // How long the GUI thread takes the scan's meetings, the start-up index or the own names in
    // one go before the window's events come again; at least one meeting is taken each time.
    std::chrono::milliseconds indexSlice{8};
};

class Library : public QObject {
    Q_OBJECT
    // The signals that carry meetings.
    Q_MOC_INCLUDE("library/meeting.h")
public:
    explicit Library(LibraryOptions options, QObject *parent = nullptr);
    // The store lives for the whole run, so this is the quit: notes that did not reach their
    // files are tried once more, and the log names those that still do not.
    ~Library() override;

    // The library root of this run: $TALVOREN_LIBRARY, else the setting "libraryFolder",
    // else ~/.local/share/Talvoren. Worked out once.
    static QString root();
    // A sandbox library: the root came from the environment or lies inside the temporary folder.
    static bool rootIsOverridden();
    static bool isSandbox(const QString &root, bool fromEnvironment, const QString &tempFolder);
    static QString roomsFile(const QString &root);

    const QString &libraryRoot() const { return m_root; }
    // Whether the start-up scan has listed its meetings; always true in a test run.
    bool isLoaded() const { return m_loaded; }
    // Whether the start-up index has given every meeting the scan listed what it read (its
    // transcript, speakers and length); always true in a test run.
    bool isIndexed() const { return m_indexed; }
    // Whether the start-up index has yet to give `meeting` what it reads.
    bool awaitsIndex(const Meeting *meeting) const;
    // The cache that keeps what the index read between launches, and the texts of the
    // transcripts the meetings do not hold; none before the scan has opened it.
    std::shared_ptr<IndexCache> indexCache() const { return m_cache; }
    const QList<Meeting *> &meetings() const { return m_meetings; }
    const QSet<QString> &me() const { return m_me; }
    void setMe(const QSet<QString> &me);
    std::optional<QString> selection() const { return m_selection; }
    void setSelection(const std::optional<QString> &folder);
    std::optional<QString> notice() const { return m_notice; }
    // What the notice tells: something done, or something refused or failed, which must not look
    // like a success.
    enum class NoticeKind { Done, Refused };
    NoticeKind noticeKind() const { return m_noticeKind; }
    QMap<QString, QString> rooms() const { return m_rooms; }

    Meeting *meeting(const QString &folder) const;

    // The user's own names: every non-empty name of `also`, plus the name that stands among
    // the named speakers of more than half of the meetings that have any.
    static QSet<QString> meNamed(const QList<QSet<QString>> &named, const QStringList &also);
    // The account's full name (GECOS), else the login name.
    static QString systemFullUserName();

    // Files become queued meetings, each in a folder of its own. A meeting added before the
    // scan has ended is listed once, whatever the scan finds in its folder. Whether every
    // meeting's folder and record were made: false when the disk refused one (that meeting is
    // listed as failed and unwritten, its side files still beside its file) or the library is
    // moving (nothing is added); `failure` then has the person's sentence for the first.
    bool add(const QStringList &files, const std::optional<QString> &link = std::nullopt,
             const std::optional<QString> &app = std::nullopt, QString *failure = nullptr);
    // Starts a failed meeting over. One whose folder or record could not be made when it was
    // added is made again first (and told as before when that still fails; recordMade() when it
    // holds); then it is queued and the queue runs.
    void retry(Meeting *meeting);
    // Whether the meeting's folder or its record could not be made when it was added: its
    // failure is the disk's, not the engine's, and nothing of it is in the library yet.
    bool isUnwritten(const Meeting *meeting) const;
    // The meeting's folder and its own recording go to the trash; the selection moves on. A
    // deletion that cannot happen whole (an item the disk will not let go, a trash that cannot
    // take it) happens not at all: the notice says why, the meeting and its audio stay, and the
    // result is false.
    bool remove(Meeting *meeting);
    // Shows `text` in the main window for `seconds`, marked as `kind`.
    void notify(const QString &text, double seconds, NoticeKind kind);
    // An edit of the user's (a deletion, an export) that did not reach the disk, told as a
    // refusal wherever the user is by then (the page it was made on may be gone).
    void tellNotSaved(const QString &sentence);

    // A new title for one meeting, or with `everywhere` for the room of its call link. While
    // rooms.json is there but could not be read, the name goes to this meeting alone and the
    // notice says so (roomsUnreadText()); a record or room file that cannot be written is told
    // in the notice too, and what it refused shows nowhere: the meeting's own title goes only
    // once rooms.json holds the room's name, and without that the name is the meeting's own.
    // The record decides: a record that refuses leaves rooms.json and every meeting as they were.
    void rename(Meeting *meeting, const QString &title, bool everywhere);
    static QString roomsUnreadText();

    // Deletes the own audio of processed meetings older than `days` days, on a worker thread;
    // the future finishes when it is done. Nothing for `days` below 1.
    QFuture<void> pruneAudio(qint64 days);
    // The same, with `now` as the current time.
    QFuture<void> pruneAudio(qint64 days, const QDateTime &now);
    // The meetings that pruneAudio(days) would take the audio of at `now`. Reads the files.
    QList<Meeting *> expiredAudio(qint64 days, const QDateTime &now) const;
    // Days of audio to keep, as the options or the setting say now.
    qint64 keepAudioDays() const;
    // Total allocated size of files and folder trees, in bytes.
    static qint64 size(const QStringList &paths);
    // Moves the whole library to `newRoot` and re-points the records of its own recordings.
    // Returns the user's error text, or nothing on success. The old library stays whole
    // until the new one is complete; a failure leaves the old one as it was.
    static std::optional<QString> move(const QString &oldRoot, const QString &newRoot);

    // Starts processing the oldest queued meeting when nothing runs: the entry point the
    // views call. Forwards to the processing queue once the scan has ended; nothing happens
    // without a queue, nor while the library moves.
    void pump();

    // The whole library is being moved to another folder, or has been and waits for the
    // restart that opens it there: nothing may write into it, so no processing and no
    // recording starts. Set by whoever moves it; once the files have gone it stays set for the
    // rest of the run.
    bool isMoving() const { return m_moving; }
    void setMoving(bool moving);
    // Whether `path` lies in a library that is being moved (or is its root): nothing may be
    // written there then, since what is written may not travel with it. The writers of the
    // user's edits ask before they change anything, and the moving library's notice tells the
    // user that the edit was not kept. Any thread.
    static bool refusesWrite(const QString &path);
    // The same without a notice, for writes that the user did not make.
    static bool holdsWrites(const QString &path);
    // The notice of a refused edit.
    static QString movingText();
    // Whether an edit or a merge of one of its meetings is still on its way to the meeting's
    // segments.json (written on a worker): the library must not begin to move meanwhile.
    bool writesEdits() const;
    // The processing queue attaches its pump here (and detaches with none).
    void setQueue(std::function<void()> pump);
    // The library has gone to another folder for good (its new place stored): the index cache
    // kept under this root's name would never be opened again, and goes now, off the GUI thread.
    void discardIndexCache();

    // Whether `path` lies inside this library, also after resolving symbolic links; nothing
    // outside it is ever deleted.
    bool ownsPath(const QString &path) const;

Q_SIGNALS:
    void meetingsChanged();
    // Meetings came into the list, given in its order, or one left it; meetingsChanged()
    // follows. A view that shows the list takes in these alone instead of all of it again.
    void meetingsAdded(const QList<Meeting *> &meetings);
    void meetingRemoved(Meeting *meeting);
    // A meeting listed as unwritten has its folder and record now: what waited for them (the
    // recording it was made of, a refusal told) need wait no longer.
    void recordMade(Meeting *meeting);
    void meChanged();
    void selectionChanged();
    void noticeChanged();
    // The start-up scan's meetings are all listed.
    void loaded();
    // The start-up index has given some meetings what it read; indexed() once it has given all.
    void indexProgressed();
    void indexed();
    void movingChanged();
    // The edits and merges of its meetings have all reached their files, or failed.
    void editsWritten();
    // One of its meetings changed its state, its length or its transcript: views that follow
    // every meeting connect here once instead of to each.
    void meetingStateChanged();
    void meetingDurationChanged();
    void meetingTranscriptTextChanged();

private:
    // How long the notice of a write that failed stays: long enough to read a path in it.
    static constexpr double refusalSeconds = 4;

    void scan();
    // The scan's meetings being taken in, as its reading hands them over.
    struct ScanPart;
    struct Taking;
    void takeLater(const std::shared_ptr<Taking> &taking);
    void scanned(const std::shared_ptr<Taking> &taking);
    // The start-up index, a part of the listed meetings at a time, newest first.
    void indexLater(const QList<Meeting *> &meetings);
    void indexNext();
    // Gives `meetings` from `from` on what `index` found of them.
    void takeIndex(const std::shared_ptr<const LibraryScan::Index> &index, QList<QPointer<Meeting>> meetings,
                   qsizetype from);
    // Once every listed meeting has its index: tells so and works out the own names.
    void indexedAll();
    // The own names worked out over the library, a slice of time per turn.
    struct Names {
        QList<QPointer<Meeting>> meetings;
        qsizetype next = 0;
        QList<QSet<QString>> named;
        QStringList also;
    };
    void gatherNames(const std::shared_ptr<Names> &names);
    // Gives every meeting the own names, a slice of time per turn.
    void assignMe();
    void assignMe(quint64 assignment, QList<QPointer<Meeting>> meetings, qsizetype from);
    // Takes `meeting` in, to be placed in the list by the caller.
    void adopt(Meeting *meeting);
    void setNotice(const std::optional<QString> &text, NoticeKind kind = NoticeKind::Done);
    QString uniqueFolder(const QString &baseName) const;
    // The person's sentence for `item` of `meeting` (its folder or its own recording) that did
    // not go to the trash: the meeting by its title.
    static QString trashRefusal(const Meeting &meeting, const QString &item, const QString &reason);
    // Makes a new meeting's folder, writes its record and takes its side files in; a meeting
    // whose folder or record cannot be made fails with the reason (also in `failure`) and is
    // kept as unwritten.
    bool place(Meeting &meeting, QString *failure = nullptr);
    // rooms.cpp
    struct RoomEdit {
        QString key;
        std::optional<QString> name;
        QPointer<Meeting> meeting;
    };
    std::optional<QString> roomName(const std::optional<QString> &link) const;
    // Writes `rooms` to rooms.json; the user's sentence when it cannot. Writes nothing before
    // the scan has read the file, nor when it was there and could not be read.
    std::optional<QString> writeRooms(const QMap<QString, QString> &rooms);
    // The same in two steps (PendingFile): `pending` gets the written file, or stays empty
    // where nothing is written.
    std::optional<QString> prepareRooms(const QMap<QString, QString> &rooms, std::unique_ptr<PendingFile> &pending);
    std::optional<QString> commitRooms(PendingFile &pending);
    // Logs a refusal of rooms.json in the system's `reason`; the user's sentence.
    QString refusedRooms(const QString &reason) const;
    // Settles the room names given before the scan read rooms.json, once it has.
    void renamedBeforeTheScan(const QList<RoomEdit> &edits);
    void exportLater(QList<QPointer<Meeting>> meetings);

    QString m_root;
    LibraryOptions m_options;
    // The scan's reading while it runs.
    QPointer<QFutureWatcherBase> m_scanning;
    std::shared_ptr<Clock> m_clock;
    // In the list's order (Meeting::listsBefore()).
    QList<Meeting *> m_meetings;
    QHash<QString, Meeting *> m_byFolder;
    quint64 m_intakes = 0;
    QSet<QString> m_me;
    // Which giving of the own names is under way; an older one stops at its next slice.
    quint64 m_meAssignment = 0;
    QMap<QString, QString> m_rooms;
    // Room names changed before the scan read rooms.json; laid over what it read.
    QList<RoomEdit> m_roomEdits;
    // Why rooms.json, there at the scan, could not be read; it is then never written.
    std::optional<QString> m_roomsProblem;
    // Folders removed before the scan ended, which it may still have read.
    QSet<QString> m_removed;
    // The folders of listed meetings whose folder or record could not be made (isUnwritten()).
    QSet<QString> m_unwritten;
    std::optional<QString> m_selection;
    std::optional<QString> m_notice;
    NoticeKind m_noticeKind = NoticeKind::Done;
    // Counts the notices, so that only the latest one's time limit takes it away.
    quint64 m_noticeCount = 0;
    bool m_loaded = false;
    bool m_indexed = false;
    // The start-up index: what it carries from part to part, the meetings still to read (with
    // the folders of those it has not given their index yet), whether a part is being read and
    // how many read parts are being given out.
    std::shared_ptr<IndexCache> m_cache;
    std::shared_ptr<LibraryScan::Indexing> m_indexing;
    QList<QPointer<Meeting>> m_toIndex;
    QSet<QString> m_awaiting;
    // The own names of the speaker tiles the index found.
    QStringList m_tiles;
    qsizetype m_indexPart = 0;
    bool m_indexReading = false;
    int m_indexTaking = 0;
    bool m_moving = false;
    std::function<void()> m_queue;
};
