#include "library/library.h"

#include "library/librarypath.h"
#include "library/libraryscan.h"
#include "library/meeting.h"
#include "services/clock.h"
#include "services/futures.h"
#include "services/log.h"
#include "services/quitpools.h"
#include "services/quitting.h"
#include "services/settings.h"
#include "services/turns.h"
#include "services/workpools.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPromise>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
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
    // and those that still do not go are named in the log, since nothing will try them again.
    for (Meeting *meeting : std::as_const(m_meetings))
        if (!meeting->saveUnsavedNotes())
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
// in each hand-over after.
struct Library::ScanPart {
    QList<LibraryScan::Entry> meetings;
    // With the first part.
    QMap<QString, QString> rooms;
    std::optional<QString> roomsProblem;
};

struct Library::Taking {
    // The meetings handed over so far, newest first; the rooms with the first part.
    LibraryScan::Listing listing;
    qsizetype next = 0;
    // The folders listed before the scan handed its first part over.
    QSet<QString> known;
    bool started = false;
    // The reading has handed over its last part.
    bool complete = false;
    bool scheduled = false;
};

namespace {

// How many meetings the scan's first hand-over holds (the rows of a window and more), and the
// most that one holds: each part is read whole before it goes, so the first is small, for the
// top rows to show at once, and later ones grow.
constexpr qsizetype firstPart = 64;
constexpr qsizetype largestPart = 2048;

} // namespace

void Library::scan()
{
    const QString root = m_root;
    const std::function<void()> starting = m_options.scanStarting;
    // The records are read first, all of them (small files, a date each), so the meetings can
    // be handed over newest first; what else their folders hold is read a part at a time in
    // that order, and each part goes to the GUI thread as soon as it is read: the top rows of a
    // library of thousands show while the older meetings are still being read.
    QThreadPool *pool = WorkPools::bulk();
    // The parts go over whole: the GUI thread moves their meetings out instead of copying them.
    using Part = std::shared_ptr<ScanPart>;
    const QFuture<Part> reading = QtConcurrent::run(pool, [root, starting, pool](QPromise<Part> &promise) {
        if (starting)
            starting();
        LibraryScan::Listing listing = LibraryScan::list(root, pool);
        ScanPart part;
        part.rooms = std::move(listing.rooms);
        part.roomsProblem = std::move(listing.roomsProblem);
        const qsizetype count = listing.meetings.size();
        qsizetype size = firstPart;
        qsizetype from = 0;
        do {
            // Once the program quits or the store goes, nobody takes the rest.
            if (promise.isCanceled() || Quitting::hasBegun())
                return;
            const qsizetype to = std::min(count, from + size);
            part.meetings = listing.meetings.mid(from, to - from);
            LibraryScan::readContents(part.meetings, pool);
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
                taking->listing.rooms = std::move(part.rooms);
                taking->listing.roomsProblem = std::move(part.roomsProblem);
                // A meeting added before the scan listed the folders is already as the user left it.
                taking->known.reserve(m_meetings.size());
                for (const Meeting *m : std::as_const(m_meetings))
                    taking->known.insert(m->folder());
            }
            taking->listing.meetings.append(std::move(part.meetings));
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
    const LibraryScan::Listing &listing = taking->listing;
    const qsizetype from = taking->next;
    const qsizetype listed = m_meetings.size();
    // The list takes about as long again to follow and measure what a slice took in.
    taking->next = Turns::run(from, listing.meetings.size(), m_options.indexSlice / 2, [&](qsizetype i) {
        const LibraryScan::Entry &entry = listing.meetings.at(i);
        // Removed meanwhile.
        if (m_removed.contains(entry.folder) || taking->known.contains(entry.folder))
            return;
        auto *meeting = new Meeting(entry.folder, entry.meta, m_root, entry.contents, this);
        if (m_roomEdits.isEmpty())
            if (const auto link = entry.meta.link)
                if (const auto key = Meeting::room(*link); key && listing.rooms.contains(*key))
                    meeting->setRoomName(listing.rooms.value(*key));
        meeting->setMe(m_me);
        adopt(meeting);
        m_meetings << meeting;
    });
    // Both runs are newest first; meetings added meanwhile fall into place among them.
    if (m_meetings.size() > listed) {
        const QList<Meeting *> taken = m_meetings.mid(listed);
        // Usually the part is older than everything listed and stays where it was put.
        if (listed > 0 && Meeting::listsBefore(m_meetings.at(listed), m_meetings.at(listed - 1)))
            std::inplace_merge(m_meetings.begin(), m_meetings.begin() + listed, m_meetings.end(), Meeting::listsBefore);
        Q_EMIT meetingsAdded(taken);
        Q_EMIT meetingsChanged();
    }
    // The turn that takes the last meetings lists them; the next one ends the scan. Until the
    // reading's next part comes there is nothing to take.
    if (taking->next > from || taking->next < listing.meetings.size()) {
        if (taking->next < listing.meetings.size() || taking->complete)
            takeLater(taking);
        return;
    }
    // A reading stopped before it listed anything (the store or the program going) lists nothing.
    if (!taking->complete || !taking->started)
        return;
    m_removed.clear();

    m_rooms = listing.rooms;
    m_roomsProblem = listing.roomsProblem;
    const QList<RoomEdit> edits = std::exchange(m_roomEdits, {});
    m_loaded = true;
    renamedBeforeTheScan(edits);
    for (Meeting *m : std::as_const(m_meetings))
        m->setRoomName(roomName(m->meta().link));
    // Every meeting was listed as it came; what waited for the whole library goes now.
    Q_EMIT loaded();
    startIndexing();
    pruneAudio(keepAudioDays());
    pump();
}

void Library::startIndexing()
{
    QList<LibraryScan::Job> jobs;
    jobs.reserve(m_meetings.size());
    for (Meeting *m : std::as_const(m_meetings))
        jobs << LibraryScan::Job{m->folder(), m->meta().source, m->transcriptText().has_value()};
    // The index is read while the window draws its first pages and answers the user: it takes
    // at most half of the processors, so the GUI thread and the program's other work find one.
    // The pool belongs to the application, and the quit waits for a reading under way.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(qMax(1, QThread::idealThreadCount() / 2 - 1));
        Quitting::awaitPool(pool);
    }
    whenFinished(this, QtConcurrent::run(LibraryScan::index, jobs, pool.data()),
                 [this](const QFuture<LibraryScan::Index> &done) { indexed(done.result()); });
}

void Library::indexed(const LibraryScan::Index &index)
{
    takeIndex(std::make_shared<const LibraryScan::Index>(index), followed(m_meetings), 0);
}

void Library::takeIndex(const std::shared_ptr<const LibraryScan::Index> &index, QList<QPointer<Meeting>> meetings,
                        qsizetype from)
{
    // Every meeting that takes its length and speakers redraws its row, and a library of years
    // holds thousands: they are taken a slice of time per turn of the event loop, so the window
    // keeps answering meanwhile.
    const qsizetype next = runSlice(meetings, from, m_options.indexSlice, [&index](Meeting *m) {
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
    QStringList also{m_options.fullUserName.value_or(systemFullUserName())};
    also << index->tiles;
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
