#include "mainwindow/meetingsearch.h"

#include "library/indexcache.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/searchsignature.h"
#include "library/transcriptsearch.h"
#include "services/clock.h"
#include "services/quitting.h"
#include "services/turns.h"
#include "services/workpools.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include <algorithm>

namespace {

// `text` with every whole occurrence of `label` replaced by `name`: SPEAKER_1 is no part of
// SPEAKER_10.
void replaceLabel(QString &text, const QString &label, const QString &name)
{
    qsizetype at = text.indexOf(label);
    while (at >= 0) {
        const qsizetype end = at + label.size();
        if (end < text.size() && text.at(end).isDigit()) {
            at = text.indexOf(label, end);
            continue;
        }
        text.replace(at, label.size(), name);
        at = text.indexOf(label, at + name.size());
    }
}

// The summary's texts in the order they are searched, each with the speakers' labels put back
// as the names the user gave them.
QStringList summaryTexts(const Summary &summary, const QMap<QString, QString> &names)
{
    QStringList texts = summary.shortPoints + summary.decisions;
    for (const Summary::ActionItem &task : summary.tasks)
        texts << task.what;
    texts += summary.openQuestions;
    for (QString &text : texts)
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            if (!it.key().isEmpty() && !it.value().trimmed().isEmpty())
                replaceLabel(text, it.key(), it.value());
    return texts;
}

Sidebar::StyledText prefixed(const QString &prefix, const Sidebar::StyledText &text)
{
    Sidebar::StyledText out{prefix + text.text, {}};
    for (const auto &[start, length] : text.marks)
        out.marks.append({start + prefix.size(), length});
    return out;
}

} // namespace

// ---- the pure parts -------------------------------------------------------------------------

Sidebar::StyledText Sidebar::highlight(const QString &text, const TextRange &range)
{
    StyledText out{text, {}};
    if (range.position >= 0 && range.length > 0 && range.end() <= text.size())
        out.marks.append({range.position, range.length});
    return out;
}

std::optional<Sidebar::SearchHit> Sidebar::quickHit(const Meeting &meeting, const QString &query)
{
    const QString title = meeting.title();
    if (const QList<TextRange> found = TextSearch::searchRanges(title, query, true); !found.isEmpty())
        return SearchHit{highlight(title, found.first()), std::nullopt};

    const QMap<QString, QString> &names = meeting.meta().names;
    if (const std::optional<Summary> &summary = meeting.summary()) {
        for (const QString &text : summaryTexts(*summary, names))
            if (const std::optional<Snippet> piece = snippet(text, query, snippetBefore, snippetAfter))
                return SearchHit{std::nullopt, highlight(piece->text, piece->match)};
    }

    if (!meeting.notes().isEmpty()) {
        const QString notes = QString(meeting.notes()).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (const std::optional<Snippet> piece = snippet(notes, query, snippetBefore, snippetAfter))
            return SearchHit{std::nullopt, prefixed(QStringLiteral("Заметки: "), highlight(piece->text, piece->match))};
    }

    QStringList people;
    for (const QString &name : names)
        if (!name.trimmed().isEmpty())
            people << name;
    std::sort(people.begin(), people.end());
    for (const QString &name : people)
        if (const QList<TextRange> found = TextSearch::searchRanges(name, query, true); !found.isEmpty())
            return SearchHit{std::nullopt, prefixed(QStringLiteral("Участник: "), highlight(name, found.first()))};
    return std::nullopt;
}


// ---- the task -------------------------------------------------------------------------------

namespace {

using Marked = QList<std::pair<QString, std::optional<Sidebar::StyledText>>>;

} // namespace

MeetingSearch::Found MeetingSearch::scan(const Pending &pending, const QString &query, IndexCache *cache)
{
    return TranscriptSearch::scan(pending, query, Sidebar::snippetBefore, Sidebar::snippetAfter, cache);
}

// One run of the search over the meetings as they stand, and, while the library is still being
// read at start-up, over those that come. Titles, summaries, notes and names are looked through
// on the GUI thread, a few milliseconds per turn of the event loop, so a library of thousands
// never holds up a frame; the transcripts of the meetings without such a hit on the search pool.
// It lives as a child of its context: deleting it drops whatever is still under way.
class MeetingSearch::Run : public QObject {
public:
    // `tell` gets the hits found so far, and whether they are the answer.
    Run(QObject *context, Library *library, const QList<Meeting *> &meetings, const QString &query,
        std::shared_ptr<IndexCache> cache, std::function<void(const QString &)> scanStarting,
        std::function<void(Run *, const Hits &, bool)> tell)
        : QObject(context)
        , m_library(library)
        , m_query(query)
        , m_signature(SearchSignature::query(query))
        , m_cache(std::move(cache))
        , m_scanStarting(std::move(scanStarting))
        , m_tell(std::move(tell))
    {
        take(meetings);
        // The transcripts the library has read by now are narrowed by one pass over the cache's
        // signatures; those read later are looked up as they come.
        for (Item &item : m_items)
            item.whole = !m_library || !m_library->awaitsIndex(item.meeting);
        m_telling.setSingleShot(true);
        m_telling.setInterval(MeetingSearch::telling);
        connect(&m_telling, &QTimer::timeout, this, [this] { tellSoFar(); });
    }

    qsizetype searched() const { return m_searched; }
    qsizetype total() const { return m_items.size(); }

    void start() { quickStep(); }

    // The library listed or indexed more meetings: those not seen yet are searched, and those
    // that waited for their transcript are searched in it now.
    void follow()
    {
        if (m_library)
            take(m_library->meetings());
        QList<qsizetype> still;
        for (const qsizetype i : std::as_const(m_waiting)) {
            Item &item = m_items[i];
            if (!item.meeting) {
                done(item);
            } else if (m_library && m_library->awaitsIndex(item.meeting)) {
                still << i;
            } else {
                searchTranscript(item);
            }
        }
        m_waiting = still;
        if (!m_quickScheduled && m_nextQuick < m_items.size())
            quickStep();
        else
            settle();
    }

private:
    static constexpr qsizetype storedBatch = 2048;
    static constexpr qsizetype firstBatch = 64;
    // More hits than a screen shows.
    static constexpr qsizetype firstScreen = 40;

    struct Item {
        QPointer<Meeting> meeting;
        QString folder;
        bool done = false;
        // Its transcript was read before the run began: the pass over every signature tells.
        bool whole = false;
    };

    void take(const QList<Meeting *> &meetings)
    {
        for (Meeting *meeting : meetings) {
            if (m_indexOf.contains(meeting->folder()))
                continue;
            m_indexOf.insert(meeting->folder(), m_items.size());
            m_items.append({meeting, meeting->folder(), false, false});
        }
    }

    void done(Item &item)
    {
        if (!item.done) {
            item.done = true;
            ++m_searched;
        }
    }

    void quickStep()
    {
        m_quickScheduled = false;
        QElapsedTimer turn;
        turn.start();
        while (m_nextQuick < m_items.size() && turn.nsecsElapsed() < MeetingSearch::quickTurn.count() * 1'000'000) {
            Item &item = m_items[m_nextQuick++];
            // A meeting removed meanwhile is searched no more.
            if (!item.meeting) {
                done(item);
                continue;
            }
            if (std::optional<Sidebar::SearchHit> hit = Sidebar::quickHit(*item.meeting, m_query)) {
                m_hits.insert(item.folder, *hit);
                done(item);
                continue;
            }
            if (m_library && m_library->awaitsIndex(item.meeting))
                m_waiting << m_nextQuick - 1;
            else
                searchTranscript(item);
        }
        if (m_nextQuick < m_items.size()) {
            m_quickScheduled = true;
            QTimer::singleShot(Turns::next, this, [this] { quickStep(); });
        }
        settle();
    }

    void searchTranscript(Item &item)
    {
        const std::optional<TranscriptText> &text = item.meeting->transcriptText();
        if (!text) {
            done(item);
        } else if (text->isHeld()) {
            m_checks.append({item.folder, text->text()});
        } else if (text->isEmpty()) {
            done(item);
        } else if (m_signature.tellsNothing()) {
            // No signature can narrow such a query: the transcript is checked at once, in the
            // list's order, rather than waiting for a batch.
            m_checks.append({item.folder, std::nullopt});
        } else if (item.whole && m_cache) {
            // The first stored transcript starts the pass over every signature, which the quick
            // pass then runs beside.
            if (!m_wholeAsked)
                narrowWhole();
            if (m_whole)
                resolve(item);
            else
                m_wholeWaiting << item.folder;
        } else {
            m_stored.append(item.folder);
        }
    }

    static QString nameOf(const QString &folder) { return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1); }

    // What the pass over every signature says of one stored transcript.
    void resolve(Item &item)
    {
        const QString name = nameOf(item.folder);
        if (!m_whole->known.contains(name) || m_whole->mayHold.contains(name))
            m_checks.append({item.folder, std::nullopt});
        else
            done(item);
    }

    void narrowWhole()
    {
        m_wholeAsked = true;
        ++m_inFlight;
        const std::shared_ptr<IndexCache> cache = m_cache;
        const SearchSignature::Query signature = m_signature;
        auto *watcher = new QFutureWatcher<IndexCache::Narrowed>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            watcher->deleteLater();
            m_whole = watcher->result();
            for (const QString &folder : std::exchange(m_wholeWaiting, {}))
                if (const auto at = m_indexOf.constFind(folder); at != m_indexOf.cend())
                    resolve(m_items[*at]);
            --m_inFlight;
            settle();
        });
        watcher->setFuture(QtConcurrent::run(WorkPools::search(), [cache, signature] {
            if (Quitting::hasBegun())
                return IndexCache::Narrowed{};
            return cache->narrow(signature);
        }));
    }

    // Sends what waits to be checked to the pool, and answers or tells what was found so far.
    void settle()
    {
        if (!m_checks.isEmpty())
            check(std::exchange(m_checks, {}));
        // The signatures are looked up in a few large batches: each is one pass of the cache. The
        // first is small, so that the newest meetings, the first screen of hits, are checked at once.
        if (!m_stored.isEmpty()
            && (m_stored.size() >= (m_narrowed ? storedBatch : firstBatch) || m_nextQuick >= m_items.size())) {
            m_narrowed = true;
            narrow(std::exchange(m_stored, {}));
        }
        if (m_inFlight == 0 && m_nextQuick >= m_items.size() && m_waiting.isEmpty()
            && (!m_library || m_library->isLoaded())) {
            m_telling.stop();
            // The answer; whoever gets it may delete this run.
            m_tell(this, m_hits, true);
            return;
        }
        if (!m_library)
            return;
        // The hits of the newest meetings are told as soon as they fill a screen, before the
        // rest of the library is searched.
        if (decide() && !m_toldDecided && (m_decidedHits.size() >= firstScreen || m_decided == m_items.size())
            && libraryRead()) {
            m_toldDecided = true;
            m_telling.stop();
            m_tell(this, m_decidedHits, false);
        }
        if (!m_telling.isActive())
            m_telling.start();
    }

    // Whether the library is read and indexed: no meeting waits for its transcript. A run that
    // began during the load and showed what it had keeps doing so, so that no row it showed goes.
    bool libraryRead() const { return !m_toldAll && m_library && m_library->isLoaded() && m_library->isIndexed(); }

    // Takes the meetings searched to the end at the head of the list, in its order, with their
    // hits; whether there were any.
    bool decide()
    {
        const qsizetype before = m_decided;
        while (m_decided < m_items.size() && m_items.at(m_decided).done) {
            const QString &folder = m_items.at(m_decided).folder;
            if (const auto hit = m_hits.constFind(folder); hit != m_hits.cend())
                m_decidedHits.insert(folder, *hit);
            ++m_decided;
        }
        return m_decided > before;
    }

    // What the run found so far is told now and then: once the library is read, the hits of the
    // meetings searched to the end at the head of the list, so that no row shown is later pushed
    // down by a newer one; while it waits for the library, whatever it has.
    void tellSoFar()
    {
        if (libraryRead()) {
            decide();
            m_toldDecided = true;
            tellTimed(m_decidedHits);
            return;
        }
        if (m_nextQuick < m_items.size()) {
            m_telling.start();
        } else {
            m_toldAll = true;
            tellTimed(m_hits);
        }
    }

    // The list takes thousands of hits in a while of its own: the next telling waits a few times
    // as long, so that the window stays with the load and the typing for most of its time.
    void tellTimed(const Hits &hits)
    {
        QElapsedTimer took;
        took.start();
        const QPointer<Run> alive(this);
        m_tell(this, hits, false);
        if (alive)
            m_telling.setInterval(std::max<qint64>(MeetingSearch::telling.count(), 4 * took.elapsed()));
    }

    // The stored transcripts whose signature may hold the query are checked; the others are done.
    void narrow(const QStringList &folders)
    {
        ++m_inFlight;
        QStringList names;
        names.reserve(folders.size());
        for (const QString &folder : folders)
            names << QFileInfo(folder).fileName();
        const std::shared_ptr<IndexCache> cache = m_cache;
        const SearchSignature::Query signature = m_signature;
        auto *watcher = new QFutureWatcher<QSet<QString>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, folders] {
            watcher->deleteLater();
            const QSet<QString> candidates = watcher->result();
            QList<Pending> pending;
            for (const QString &folder : folders) {
                if (candidates.contains(QFileInfo(folder).fileName()))
                    pending.append({folder, std::nullopt});
                else if (const auto at = m_indexOf.constFind(folder); at != m_indexOf.cend())
                    done(m_items[*at]);
            }
            --m_inFlight;
            if (!pending.isEmpty())
                check(pending);
            settle();
        });
        watcher->setFuture(QtConcurrent::run(WorkPools::search(), [cache, names, signature] {
            if (Quitting::hasBegun())
                return QSet<QString>();
            if (!cache)
                return QSet<QString>(names.cbegin(), names.cend());
            return cache->mayHold(names, signature);
        }));
    }

    // Checks transcripts on the pool, a few per task, so that the pool's threads share them.
    void check(const QList<Pending> &pending)
    {
        constexpr qsizetype chunk = 16;
        for (qsizetype from = 0; from < pending.size(); from += chunk) {
            const QList<Pending> part = pending.mid(from, chunk);
            ++m_inFlight;
            const std::shared_ptr<IndexCache> cache = m_cache;
            const QString query = m_query;
            const auto hook = m_scanStarting;
            auto *watcher = new QFutureWatcher<Marked>(this);
            connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
                watcher->deleteLater();
                for (const auto &[folder, fragment] : watcher->result()) {
                    const auto at = m_indexOf.constFind(folder);
                    if (at == m_indexOf.cend())
                        continue;
                    Item &item = m_items[*at];
                    if (fragment && item.meeting)
                        m_hits.insert(folder, {std::nullopt, *fragment});
                    done(item);
                }
                --m_inFlight;
                settle();
            });
            // The check works on its own copies and touches no meeting.
            watcher->setFuture(QtConcurrent::run(WorkPools::search(), [part, query, cache, hook] {
                Marked marked;
                const auto starting = hook ? std::function<void()>([&hook, &query] { hook(query); }) : std::function<void()>();
                for (const Found &found : TranscriptSearch::scanEach(part, query, Sidebar::snippetBefore,
                                                                     Sidebar::snippetAfter, cache.get(), starting))
                    marked.append({found.folder, found.snippet ? std::optional(Sidebar::highlight(found.snippet->text, found.snippet->match))
                                                               : std::nullopt});
                return marked;
            }));
        }
    }

    Library *m_library;
    QString m_query;
    SearchSignature::Query m_signature;
    std::shared_ptr<IndexCache> m_cache;
    std::function<void(const QString &)> m_scanStarting;
    std::function<void(Run *, const Hits &, bool)> m_tell;
    QList<Item> m_items;
    QHash<QString, qsizetype> m_indexOf;
    qsizetype m_nextQuick = 0;
    bool m_quickScheduled = false;
    // Meetings without a quick hit whose transcript the library's index has not read yet.
    QList<qsizetype> m_waiting;
    // Transcripts to check (held ones with their texts), and stored ones to narrow by folder.
    QList<Pending> m_checks;
    QStringList m_stored;
    bool m_wholeAsked = false;
    std::optional<IndexCache::Narrowed> m_whole;
    QStringList m_wholeWaiting;
    int m_inFlight = 0;
    qsizetype m_searched = 0;
    Hits m_hits;
    // The meetings at the head of the list searched to the end, and their hits.
    qsizetype m_decided = 0;
    Hits m_decidedHits;
    bool m_toldDecided = false;
    bool m_toldAll = false;
    bool m_narrowed = false;
    QTimer m_telling;
};

MeetingSearch::MeetingSearch(Library &library, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_clock(Clock::steady())
{
    connect(&library, &Library::meetingsChanged, this, &MeetingSearch::follow);
    connect(&library, &Library::loaded, this, &MeetingSearch::follow);
    connect(&library, &Library::indexProgressed, this, &MeetingSearch::follow);
    // A transcript read later changes the key as well.
    connect(&library, &Library::meetingTranscriptTextChanged, this, &MeetingSearch::transcriptChanged);
    follow();
}

MeetingSearch::~MeetingSearch()
{
    delete m_run;
}

void MeetingSearch::setClock(std::shared_ptr<Clock> clock)
{
    m_clock = clock ? std::move(clock) : Clock::steady();
}

void MeetingSearch::setScanStarting(std::function<void(const QString &)> hook)
{
    m_scanStarting = std::move(hook);
}

void MeetingSearch::setQuery(const QString &query)
{
    m_query = query;
    follow();
}

qsizetype MeetingSearch::searched() const
{
    const auto *run = static_cast<const Run *>(m_run.data());
    return run && m_looking ? run->searched() : 0;
}

qsizetype MeetingSearch::total() const
{
    const auto *run = static_cast<const Run *>(m_run.data());
    return run && m_looking ? run->total() : m_library.meetings().size();
}

bool MeetingSearch::libraryStarting() const
{
    return !m_library.isLoaded() || !m_library.isIndexed();
}

void MeetingSearch::transcriptChanged()
{
    // The index gives thousands of meetings their transcripts at start-up: a run under way
    // follows it as a whole (indexProgressed), and counting the transcripts at each of them
    // would cost the square of the library. With the field empty there is nothing to look at
    // again either.
    if (libraryStarting() || Sidebar::trimmedQuery(m_query).isEmpty()) {
        if (Sidebar::trimmedQuery(m_query).isEmpty())
            m_key.clear();
        return;
    }
    follow();
}

void MeetingSearch::follow()
{
    qsizetype withText = 0;
    for (const Meeting *meeting : m_library.meetings())
        if (meeting->transcriptText())
            ++withText;
    const QString query = Sidebar::trimmedQuery(m_query);
    const QString key = QStringLiteral("%1|%2|%3").arg(query).arg(m_library.meetings().size()).arg(withText);
    if (key == m_key)
        return;
    // A run looking while the library is read at start-up follows what the reading brings.
    if (m_looking && m_run && m_runQuery == query && m_followsLibrary) {
        m_key = key;
        static_cast<Run *>(m_run.data())->follow();
        return;
    }
    m_key = key;
    restart();
}

void MeetingSearch::restart()
{
    delete m_run;
    m_looking = false;
    const QString query = Sidebar::trimmedQuery(m_query);
    if (query.isEmpty()) {
        Q_EMIT found({}, true);
        return;
    }
    QObject *wait = new QObject(this);
    m_run = wait;
    // The wake never comes once the wait is gone, so a newer keystroke cancels it.
    m_clock->wakeAt(m_clock->now() + pause, wait, [this, wait, query] {
        if (m_run != wait)
            return;
        delete wait;
        look(query);
    });
}

void MeetingSearch::look(const QString &query)
{
    ++m_runs;
    m_runQuery = query;
    m_followsLibrary = libraryStarting();
    m_looking = true;
    auto *run = new Run(this, &m_library, m_library.meetings(), query, m_library.indexCache(), m_scanStarting,
                        [this](Run *run, const Hits &hits, bool answered) { finish(run, hits, answered); });
    m_run = run;
    run->start();
}

void MeetingSearch::finish(Run *run, const Hits &hits, bool answered)
{
    if (run != m_run)
        return;
    if (answered) {
        m_run = nullptr;
        m_looking = false;
        run->deleteLater();
    }
    Q_EMIT found(hits, answered);
}

void MeetingSearch::hits(const QList<Meeting *> &meetings, const QString &query, QObject *context,
                         std::function<void(const Hits &)> done, std::function<void(const QString &)> scanStarting)
{
    // Stored transcripts are read from the cache of the library that holds the meetings.
    std::shared_ptr<IndexCache> cache;
    for (const Meeting *meeting : meetings)
        if (const auto *library = qobject_cast<const Library *>(meeting->parent()); library && !cache)
            cache = library->indexCache();
    auto *run = new Run(context, nullptr, meetings, query, cache, std::move(scanStarting),
                        [done](Run *run, const Hits &hits, bool answered) {
                            if (!answered)
                                return;
                            run->deleteLater();
                            done(hits);
                        });
    run->start();
}
