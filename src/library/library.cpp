#include "library/library.h"

#include "library/indexcache.h"
#include "library/leftovers.h"
#include "library/librarypath.h"
#include "library/libraryscan.h"
#include "library/meeting.h"
#include "services/clock.h"
#include "services/futures.h"
#include "services/log.h"
#include "services/memory.h"
#include "services/quitting.h"
#include "services/settings.h"
#include "services/turns.h"
#include "services/workpools.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPromise>
#include <QMutex>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// The roots of the libraries being moved in this process.
struct MovingRoots {
    QMutex mutex;
    QHash<QString, Library *> libraries;
};

MovingRoots &movingRoots()
{
    static MovingRoots roots;
    return roots;
}

// The library being moved that holds `path`, if any; the caller holds the mutex.
Library *movingLibraryHolding(const MovingRoots &roots, const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    for (auto it = roots.libraries.cbegin(); it != roots.libraries.cend(); ++it) {
        if (clean == it.key() || clean.startsWith(it.key() + QLatin1Char('/')))
            return it.value();
    }
    return nullptr;
}

// Runs `each` on the meetings from `from` on (those removed meanwhile passed over) for `length`;
// where to go on from, or the end.
template <typename Each>
qsizetype runSlice(const QList<QPointer<Meeting>> &meetings, qsizetype from, std::chrono::milliseconds length,
                   Each each)
{
    return Turns::run(from, meetings.size(), length, [&](qsizetype i) {
        if (Meeting *m = meetings.at(i))
            each(m);
    });
}

QList<QPointer<Meeting>> followed(const QList<Meeting *> &meetings)
{
    QList<QPointer<Meeting>> out;
    out.reserve(meetings.size());
    for (Meeting *m : meetings)
        out << m;
    return out;
}

const QRegularExpression &anonymousLabel()
{
    static const QRegularExpression re(QStringLiteral("^SPEAKER_\\d+$"));
    return re;
}

} // namespace

Library::Library(LibraryOptions options, QObject *parent)
    : QObject(parent),
      m_root(QDir::cleanPath(options.root)),
      m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : Clock::steady())
{
    if (m_options.testRun) {
        m_loaded = true;
        m_indexed = true;
        return;
    }
    scan();
}

Library::~Library()
{
    // The scan's reading stops at its next part.
    if (m_scanning)
        m_scanning->cancel();
    // The store goes with the program: notes that never reached their file are tried once more,
    // and those that still do not go are named in the log, since nothing will try them again;
    // those the quit gave up have their line already.
    for (Meeting *meeting : std::as_const(m_meetings))
        if (!meeting->saveUnsavedNotes() && !(meeting->unsavedNotes() && meeting->unsavedNotes()->reason == givenUpAtQuit))
            Log::write(QStringLiteral("заметки не сохранены, программа закрывается: %1")
                           .arg(QDir(meeting->folder()).filePath(MeetingFile::notes)));
    MovingRoots &roots = movingRoots();
    const QMutexLocker lock(&roots.mutex);
    if (roots.libraries.value(m_root) == this)
        roots.libraries.remove(m_root);
}

Meeting *Library::meeting(const QString &folder) const
{
    return m_byFolder.value(folder);
}

// What the scan's reading hands over at a time: the newest meetings first, the next older ones
// in each hand-over after, as far as the order could be told before the records were read.
struct Library::ScanPart {
    QList<LibraryScan::Entry> meetings;
    // With the first part.
    QMap<QString, QString> rooms;
    std::optional<QString> roomsProblem;
    std::shared_ptr<IndexCache> cache;
};

struct Library::Taking {
    // The meetings handed over so far, each part newest first; the rooms with the first part.
    QList<LibraryScan::Entry> meetings;
    QMap<QString, QString> rooms;
    std::optional<QString> roomsProblem;
    // Where each part ends in `meetings`.
    QList<qsizetype> partEnds;
    qsizetype next = 0;
    // The folders listed before the scan handed its first part over.
    QSet<QString> known;
    bool started = false;
    // The reading has handed over its last part.
    bool complete = false;
    bool scheduled = false;
};

namespace {

// How many folders the scan's first hand-over holds (the rows of a window and more), and the
// most that one holds: each part is read whole before it goes, so the first is small, for the
// top rows to show at once, and later ones grow.
constexpr qsizetype firstPart = 64;
constexpr qsizetype largestPart = 2048;

// The same for the start-up index: its first part gives the top rows their lengths at once.
constexpr qsizetype firstIndexPart = 64;
constexpr qsizetype largestIndexPart = 1024;

} // namespace

void Library::scan()
{
    const QString root = m_root;
    const std::function<void()> starting = m_options.scanStarting;
    const QString cacheFolder = m_options.cacheFolder.isEmpty() ? IndexCache::defaultFolder() : m_options.cacheFolder;
    // The folders are taken newest first by what the last launch's cache and their names tell,
    // before any record is read; their records and what else they hold are read a part at a
    // time in that order, each part sorted by the dates its records give, and each part goes to
    // the GUI thread as soon as it is read: the top rows of a library of thousands show at once,
    // and a folder the order misjudged falls into its place when its part comes.
    QThreadPool *pool = WorkPools::bulk();
    // The parts go over whole: the GUI thread moves their meetings out instead of copying them.
    using Part = std::shared_ptr<ScanPart>;
    const QFuture<Part> reading = QtConcurrent::run(pool, [root, starting, pool, cacheFolder](QPromise<Part> &promise) {
        if (starting)
            starting();
        const std::shared_ptr<IndexCache> cache = IndexCache::open(root, cacheFolder);
        const QStringList folders = LibraryScan::order(root, cache->dates());
        ScanPart part;
        part.cache = cache;
        LibraryScan::RoomNames rooms = LibraryScan::rooms(root);
        part.rooms = std::move(rooms.names);
        part.roomsProblem = std::move(rooms.problem);
        const qsizetype count = folders.size();
        qsizetype size = firstPart;
        qsizetype from = 0;
        do {
            // Once the program quits or the store goes, nobody takes the rest.
            if (promise.isCanceled() || Quitting::hasBegun())
                return;
            const qsizetype to = std::min(count, from + size);
            part.meetings = LibraryScan::read(folders.mid(from, to - from), pool, cache.get());
            promise.addResult(std::make_shared<ScanPart>(std::move(part)));
            part = ScanPart{};
            from = to;
            size = std::min(largestPart, size * 2);
        } while (from < count);
    });
    auto taking = std::make_shared<Taking>();
    auto *watcher = new QFutureWatcher<Part>(this);
    m_scanning = watcher;
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, watcher, taking](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            // Nobody else reads a part once it is here.
            ScanPart &part = *watcher->resultAt(i);
            if (!taking->started) {
                taking->started = true;
                taking->rooms = std::move(part.rooms);
                taking->roomsProblem = std::move(part.roomsProblem);
                m_cache = std::move(part.cache);
                m_indexing = std::make_shared<LibraryScan::Indexing>();
                m_indexing->cache = m_cache;
                m_indexing->readFault = m_options.indexReadFault;
                // A meeting added before the scan listed the folders is already as the user left it.
                taking->known.reserve(m_meetings.size());
                for (const Meeting *m : std::as_const(m_meetings))
                    taking->known.insert(m->folder());
            }
            taking->meetings.append(std::move(part.meetings));
            taking->partEnds << taking->meetings.size();
        }
        takeLater(taking);
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, taking] {
        taking->complete = true;
        m_scanning = nullptr;
        watcher->deleteLater();
        takeLater(taking);
    });
    watcher->setFuture(reading);
}

void Library::takeLater(const std::shared_ptr<Taking> &taking)
{
    if (taking->scheduled)
        return;
    taking->scheduled = true;
    QTimer::singleShot(Turns::next, this, [this, taking] { scanned(taking); });
}

void Library::scanned(const std::shared_ptr<Taking> &taking)
{
    // A library of years holds thousands of meetings, and each is an object the list follows
    // and measures: they are taken in a slice of time per turn of the event loop, newest first,
    // and listed as they come, so the window answers and shows the top rows at once.
    taking->scheduled = false;
    const qsizetype from = taking->next;
    const qsizetype listed = m_meetings.size();
    // A slice ends with its part, so that what it takes is newest first, as the list is.
    const auto partEnd = std::upper_bound(taking->partEnds.cbegin(), taking->partEnds.cend(), from);
    const qsizetype until = partEnd == taking->partEnds.cend() ? taking->meetings.size() : *partEnd;
    // The list takes about as long again to follow and measure what a slice took in.
    taking->next = Turns::run(from, until, m_options.indexSlice / 2, [&](qsizetype i) {
        const LibraryScan::Entry &entry = taking->meetings.at(i);
        // Removed meanwhile.
        if (m_removed.contains(entry.folder) || taking->known.contains(entry.folder))
            return;
        auto *meeting = new Meeting(entry.folder, entry.meta, m_root, entry.contents, this);
        if (m_roomEdits.isEmpty())
            if (const auto link = entry.meta.link)
                if (const auto key = Meeting::room(*link); key && taking->rooms.contains(*key))
                    meeting->setRoomName(taking->rooms.value(*key));
        meeting->setMe(m_me);
        adopt(meeting);
        m_meetings << meeting;
    });
    // Both runs are newest first; meetings added meanwhile, and those of earlier parts that the
    // order before the records misjudged, fall into place among them.
    if (m_meetings.size() > listed) {
        const QList<Meeting *> taken = m_meetings.mid(listed);
        // Usually the part is older than everything listed and stays where it was put.
        if (listed > 0 && Meeting::listsBefore(m_meetings.at(listed), m_meetings.at(listed - 1)))
            std::inplace_merge(m_meetings.begin(), m_meetings.begin() + listed, m_meetings.end(), Meeting::listsBefore);
        // Awaited by the index before anyone hears of them: a search that follows the list must
        // not take a transcript not read yet for a meeting without one.
        indexLater(taken);
        Q_EMIT meetingsAdded(taken);
        Q_EMIT meetingsChanged();
    }
    // The turn that takes the last meetings lists them; the next one ends the scan. Until the
    // reading's next part comes there is nothing to take.
    if (taking->next > from || taking->next < taking->meetings.size()) {
        if (taking->next < taking->meetings.size() || taking->complete)
            takeLater(taking);
        return;
    }
    // A reading stopped before it listed anything (the store or the program going) lists nothing.
    if (!taking->complete || !taking->started)
        return;
    m_removed.clear();

    m_rooms = taking->rooms;
    m_roomsProblem = taking->roomsProblem;
    const QList<RoomEdit> edits = std::exchange(m_roomEdits, {});
    m_loaded = true;
    renamedBeforeTheScan(edits);
    for (Meeting *m : std::as_const(m_meetings))
        m->setRoomName(roomName(m->meta().link));
    // Every meeting was listed as it came; what waited for the whole library goes now.
    Q_EMIT loaded();
    indexNext();
    pruneAudio(keepAudioDays());
    pump();
}

bool Library::awaitsIndex(const Meeting *meeting) const
{
    return !m_indexed && m_awaiting.contains(meeting->folder());
}

void Library::indexLater(const QList<Meeting *> &meetings)
{
    for (Meeting *m : meetings) {
        m_toIndex << m;
        m_awaiting.insert(m->folder());
    }
    indexNext();
}

void Library::indexNext()
{
    if (m_indexReading || !m_indexing)
        return;
    if (m_toIndex.isEmpty()) {
        if (m_loaded && m_indexTaking == 0 && !m_indexed)
            indexedAll();
        return;
    }
    // The index is read a part at a time while the window draws its first pages and answers the
    // user, on the program's bulk pool, which leaves the GUI thread a processor; the first part
    // is small, so the top rows get their lengths at once.
    m_indexPart = m_indexPart == 0 ? firstIndexPart : std::min(largestIndexPart, m_indexPart * 2);
    QList<QPointer<Meeting>> part = m_toIndex.mid(0, m_indexPart);
    m_toIndex.remove(0, part.size());
    QList<LibraryScan::Job> jobs;
    jobs.reserve(part.size());
    for (const QPointer<Meeting> &m : std::as_const(part))
        if (m)
            jobs << LibraryScan::Job{m->folder(), m->meta().source, m->transcriptText().has_value(),
                                     m->listedAt()};
    m_indexReading = true;
    QThreadPool *pool = WorkPools::bulk();
    const std::shared_ptr<LibraryScan::Indexing> indexing = m_indexing;
    const std::function<void()> starting = m_options.indexStarting;
    // What was read goes over whole, as the scan's parts do, not copied on the GUI thread.
    using Read = std::shared_ptr<const LibraryScan::Index>;
    whenFinished(this, QtConcurrent::run(pool, [jobs, indexing, pool, starting]() -> Read {
                     if (starting)
                         starting();
                     return std::make_shared<const LibraryScan::Index>(LibraryScan::index(jobs, *indexing, pool));
                 }),
                 [this, part](const QFuture<Read> &done) {
                     m_indexReading = false;
                     ++m_indexTaking;
                     takeIndex(done.result(), part, 0);
                     indexNext();
                 });
}

void Library::takeIndex(const std::shared_ptr<const LibraryScan::Index> &index, QList<QPointer<Meeting>> meetings,
                        qsizetype from)
{
    // Every meeting that takes its length and speakers redraws its row, and a library of years
    // holds thousands: they are taken a slice of time per turn of the event loop, so the window
    // keeps answering meanwhile.
    const qsizetype next = runSlice(meetings, from, m_options.indexSlice, [this, &index](Meeting *m) {
        m_awaiting.remove(m->folder());
        if (const auto duration = index->durations.constFind(m->folder()); duration != index->durations.cend())
            m->setDuration(*duration);
        // A meeting indexed meanwhile (processed, edited) keeps what it has.
        if (m->transcriptText())
            return;
        if (const auto found = index->indexes.constFind(m->folder()); found != index->indexes.cend())
            m->index(*found);
    });
    if (next < meetings.size()) {
        QTimer::singleShot(Turns::next, this, [this, index, meetings = std::move(meetings), next]() mutable {
            takeIndex(index, std::move(meetings), next);
        });
        return;
    }
    m_tiles << index->tiles;
    --m_indexTaking;
    Q_EMIT indexProgressed();
    indexNext();
}

void Library::indexedAll()
{
    m_indexed = true;
    m_awaiting.clear();
    Q_EMIT indexed();
    const std::shared_ptr<LibraryScan::Indexing> indexing = m_indexing;
    if (indexing->cache && indexing->cache->usable() && !indexing->cache->isNew() && indexing->reread > 0)
        Log::write(QStringLiteral("кэш библиотеки: стенограммы прочитаны заново: %1 из %2")
                       .arg(indexing->reread)
                       .arg(indexing->seen.size()));
    // The cache forgets the meetings that are no longer in the library, on the pool; nothing
    // waits for it.
    m_indexing.reset();
    whenFinished(this, QtConcurrent::run(WorkPools::bulk(), [indexing] {
                     if (indexing->cache)
                         indexing->cache->keepOnly(indexing->seen);
                     indexing->seen.clear();
                     // What the reading parsed and dropped on the pool's threads goes back to the
                     // system rather than staying with their heaps for the rest of the run.
                     Memory::release();
                 }),
                 [] {});
    // What runs cut off before (a kill, a power cut) left in the library goes once the library
    // has been read, so that it never holds up the reading.
    whenFinished(this, QtConcurrent::run(WorkPools::bulk(), [root = m_root] {
                     Leftovers::sweep(root, QDateTime::currentDateTime());
                 }),
                 [] {});
    QStringList also{m_options.fullUserName.value_or(systemFullUserName())};
    also << m_tiles;
    auto names = std::make_shared<Names>();
    names->meetings = followed(m_meetings);
    names->named.reserve(names->meetings.size());
    names->also = also;
    gatherNames(names);
}

void Library::gatherNames(const std::shared_ptr<Names> &names)
{
    names->next = runSlice(names->meetings, names->next, m_options.indexSlice, [&names](Meeting *m) {
        QSet<QString> given;
        for (const SpeakerStat &s : m->speakers()) {
            const auto name = m->meta().names.constFind(s.label);
            if (name != m->meta().names.cend())
                given << *name;
            else if (!anonymousLabel().match(s.label).hasMatch())
                given << s.label;
        }
        names->named << given;
    });
    if (names->next < names->meetings.size()) {
        QTimer::singleShot(Turns::next, this, [this, names] { gatherNames(names); });
        return;
    }
    setMe(meNamed(names->named, names->also));
}

QSet<QString> Library::meNamed(const QList<QSet<QString>> &named, const QStringList &also)
{
    QSet<QString> result;
    for (const QString &name : also)
        if (!name.isEmpty())
            result << name;
    int n = 0;
    QHash<QString, int> counts;
    for (const QSet<QString> &set : named) {
        if (set.isEmpty())
            continue;
        ++n;
        for (const QString &name : set)
            ++counts[name];
    }
    QString best;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    if (bestCount > 0 && 2 * bestCount > n)
        result << best;
    return result;
}

QString Library::systemFullUserName()
{
    if (const passwd *pw = ::getpwuid(::getuid())) {
        // The GECOS field: the full name, then office, phones and so on after commas.
        const QString gecos = QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "").section(QLatin1Char(','), 0, 0).trimmed();
        if (!gecos.isEmpty())
            return gecos;
        if (pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name);
    }
    return qEnvironmentVariable("USER");
}

void Library::setMe(const QSet<QString> &me)
{
    const bool changed = me != m_me;
    m_me = me;
    assignMe();
    if (changed)
        Q_EMIT meChanged();
}

void Library::assignMe()
{
    assignMe(++m_meAssignment, followed(m_meetings), 0);
}

void Library::assignMe(quint64 assignment, QList<QPointer<Meeting>> meetings, qsizetype from)
{
    // Each meeting recolours its speakers and redraws its row: thousands are given the names a
    // slice of time per turn, as the index is. A newer set of names takes over from this one.
    if (assignment != m_meAssignment)
        return;
    const qsizetype next = runSlice(meetings, from, m_options.indexSlice, [this](Meeting *m) { m->setMe(m_me); });
    if (next < meetings.size())
        QTimer::singleShot(Turns::next, this, [this, assignment, meetings = std::move(meetings), next]() mutable {
            assignMe(assignment, std::move(meetings), next);
        });
}

void Library::setSelection(const std::optional<QString> &folder)
{
    if (folder == m_selection)
        return;
    m_selection = folder;
    Q_EMIT selectionChanged();
}

void Library::setNotice(const std::optional<QString> &text, NoticeKind kind)
{
    // A notice that goes keeps its kind, so the mark does not change while it leaves.
    if (!text)
        kind = m_noticeKind;
    if (text == m_notice && kind == m_noticeKind)
        return;
    m_notice = text;
    m_noticeKind = kind;
    Q_EMIT noticeChanged();
}

void Library::notify(const QString &text, double seconds, NoticeKind kind)
{
    setNotice(text, kind);
    const quint64 count = ++m_noticeCount;
    const auto limit = std::chrono::duration_cast<Clock::Instant>(std::chrono::duration<double>(std::max(0.0, seconds)));
    m_clock->wakeAt(m_clock->now() + limit, this, [this, count] {
        // A newer notice replaced this one and brought its own time limit.
        if (count == m_noticeCount)
            setNotice(std::nullopt);
    });
}

void Library::tellNotSaved(const QString &sentence)
{
    notify(sentence, refusalSeconds, NoticeKind::Refused);
}

void Library::adopt(Meeting *meeting)
{
    meeting->m_intake = ++m_intakes;
    m_byFolder.insert(meeting->folder(), meeting);
    connect(meeting, &Meeting::stateChanged, this, &Library::meetingStateChanged);
    connect(meeting, &Meeting::durationChanged, this, &Library::meetingDurationChanged);
    connect(meeting, &Meeting::transcriptTextChanged, this, &Library::meetingTranscriptTextChanged);
    connect(meeting, &Meeting::editsWritten, this, [this] {
        if (!writesEdits())
            Q_EMIT editsWritten();
    });
}

bool Library::writesEdits() const
{
    return std::any_of(m_meetings.cbegin(), m_meetings.cend(), [](const Meeting *m) { return m->isWritingEdits(); });
}

bool Library::ownsPath(const QString &path) const
{
    return LibraryPath::contains(m_root, path);
}

qint64 Library::keepAudioDays() const
{
    if (m_options.keepAudioDays)
        return m_options.keepAudioDays();
    return Settings::keepAudioDays();
}

void Library::setQueue(std::function<void()> pump)
{
    m_queue = std::move(pump);
}

void Library::discardIndexCache()
{
    // Whoever still holds the cache finds it closed: a search then reads the meetings' own files.
    const std::shared_ptr<IndexCache> cache = m_cache;
    const QString root = m_root;
    const QString folder = m_options.cacheFolder.isEmpty() ? IndexCache::defaultFolder() : m_options.cacheFolder;
    QtConcurrent::run(WorkPools::bulk(), [cache, root, folder] {
        if (cache)
            cache->discard();
        else
            IndexCache::remove(root, folder);
    });
}

void Library::pump()
{
    if (m_loaded && m_queue && !m_moving)
        m_queue();
}

void Library::setMoving(bool moving)
{
    if (m_moving == moving)
        return;
    m_moving = moving;
    {
        MovingRoots &roots = movingRoots();
        const QMutexLocker lock(&roots.mutex);
        if (moving)
            roots.libraries.insert(m_root, this);
        else if (roots.libraries.value(m_root) == this)
            roots.libraries.remove(m_root);
    }
    Q_EMIT movingChanged();
    // What waited for the move starts now.
    if (!moving)
        pump();
}

bool Library::holdsWrites(const QString &path)
{
    MovingRoots &roots = movingRoots();
    const QMutexLocker lock(&roots.mutex);
    return movingLibraryHolding(roots, path) != nullptr;
}

bool Library::refusesWrite(const QString &path)
{
    Library *library = nullptr;
    {
        MovingRoots &roots = movingRoots();
        const QMutexLocker lock(&roots.mutex);
        library = movingLibraryHolding(roots, path);
    }
    if (!library)
        return false;
    // The writers run on the library's thread, so the notice shows before they return.
    QMetaObject::invokeMethod(library, [library] { library->notify(movingText(), 4, NoticeKind::Refused); });
    return true;
}

QString Library::movingText()
{
    return tr("Идёт перенос встреч — изменение не сохранено, повтори его, когда перенос закончится");
}
