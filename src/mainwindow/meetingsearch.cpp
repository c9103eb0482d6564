#include "mainwindow/meetingsearch.h"

#include "library/library.h"
#include "library/meeting.h"
#include "services/clock.h"
#include "services/quitpools.h"
#include "services/quitting.h"
#include "services/turns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentMap>

#include <utility>

#include <algorithm>

namespace {

const QString ellipsis = QStringLiteral("…");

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

std::optional<Sidebar::Snippet> Sidebar::snippet(const QString &text, const QString &query, int before, int after)
{
    const QList<TextRange> found = TextSearch::searchRanges(text, query, true);
    if (found.isEmpty())
        return std::nullopt;
    const TextRange match = found.first();
    const qsizetype size = text.size();
    // Characters as the reader counts them: an emoji or a letter with its accents is one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);

    qsizetype start = match.position;
    graphemes.setPosition(match.position);
    for (int i = 0; i < before && start > 0; ++i) {
        const qsizetype previous = graphemes.toPreviousBoundary();
        start = previous < 0 ? 0 : previous;
    }
    if (start > 0) {
        // The word cut at the start goes, unless nothing before the match is whitespace.
        for (qsizetype i = start; i < match.position; ++i) {
            if (text.at(i).isSpace()) {
                start = i + 1;
                break;
            }
        }
    }

    qsizetype end = match.end();
    graphemes.setPosition(match.end());
    for (int i = 0; i < after && end < size; ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        end = next < 0 ? size : next;
    }
    if (end < size) {
        // The word cut at the end goes too, with the whitespace before it.
        for (qsizetype i = end - 1; i >= match.end(); --i) {
            if (text.at(i).isSpace()) {
                end = i;
                break;
            }
        }
    }

    const bool cutStart = start > 0;
    const bool cutEnd = end < size;
    Snippet out;
    out.text = (cutStart ? ellipsis : QString()) + text.mid(start, end - start) + (cutEnd ? ellipsis : QString());
    out.match = TextRange{(cutStart ? ellipsis.size() : 0) + match.position - start, match.length};
    return out;
}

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

MeetingSearch::Found MeetingSearch::scan(const Pending &pending, const QString &query)
{
    return Found{pending.folder, Sidebar::snippet(pending.text, query, Sidebar::snippetBefore, Sidebar::snippetAfter)};
}

// ---- the task -------------------------------------------------------------------------------

QThreadPool &MeetingSearch::pool()
{
    // One core stays free for the GUI thread while a scan spreads over the others. The pool
    // belongs to the application, which would wait for a scan under way when it goes: the quit
    // stops the scan and waits for it within its allowance.
    static QPointer<QThreadPool> threads;
    if (!threads) {
        threads = new QThreadPool(QCoreApplication::instance());
        threads->setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
        Quitting::awaitPool(threads);
    }
    return *threads;
}

MeetingSearch::MeetingSearch(Library &library, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_clock(Clock::steady())
{
    connect(&library, &Library::meetingsChanged, this, &MeetingSearch::follow);
    connect(&library, &Library::loaded, this, &MeetingSearch::follow);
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

void MeetingSearch::transcriptChanged()
{
    // The index gives thousands of meetings their transcripts at start-up, mostly with the field
    // empty: then there is nothing to look at again, and counting the transcripts at each of
    // them would cost the square of the library.
    if (Sidebar::trimmedQuery(m_query).isEmpty()) {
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
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(Sidebar::trimmedQuery(m_query))
                            .arg(m_library.meetings().size())
                            .arg(withText);
    if (key == m_key)
        return;
    m_key = key;
    restart();
}

void MeetingSearch::restart()
{
    delete m_run;
    const QString query = Sidebar::trimmedQuery(m_query);
    if (query.isEmpty()) {
        Q_EMIT found({});
        return;
    }
    QObject *run = new QObject(this);
    m_run = run;
    // The wake never comes once the run is gone, so a newer keystroke cancels it.
    m_clock->wakeAt(m_clock->now() + pause, run, [this, run, query] { look(run, query); });
}

void MeetingSearch::look(QObject *run, const QString &query)
{
    ++m_runs;
    hits(m_library.meetings(), query, run, [this, run](const Hits &found) { finish(run, found); }, m_scanStarting);
}

namespace {

// The quick pass over the meetings on the GUI thread, a few milliseconds at a time: a library of
// thousands never holds up a frame, and the hits and the pending transcripts come out in the
// list's order whatever the turns. It lives as a child of the search's context, so the pass
// ends when the context goes.
class QuickPass : public QObject {
public:
    QuickPass(const QList<Meeting *> &meetings, const QString &query, QObject *context,
              std::function<void(MeetingSearch::Hits, QList<MeetingSearch::Pending>)> then)
        : QObject(context)
        , m_query(query)
        , m_then(std::move(then))
    {
        for (Meeting *meeting : meetings)
            m_meetings.append(meeting);
    }

    // Runs one turn; queues the next while meetings are left.
    void step()
    {
        QElapsedTimer turn;
        turn.start();
        while (m_next < m_meetings.size() && turn.nsecsElapsed() < MeetingSearch::quickTurn.count() * 1'000'000) {
            // A meeting removed meanwhile changes the search's key; the newer search looks again.
            if (Meeting *meeting = m_meetings.at(m_next++)) {
                if (std::optional<Sidebar::SearchHit> hit = Sidebar::quickHit(*meeting, m_query))
                    m_found.insert(meeting->folder(), *hit);
                else if (const std::optional<QString> &text = meeting->transcriptText())
                    m_pending.append({meeting->folder(), *text});
            }
        }
        if (m_next < m_meetings.size()) {
            QTimer::singleShot(Turns::next, this, [this] { step(); });
            return;
        }
        const auto then = std::move(m_then);
        MeetingSearch::Hits found = std::move(m_found);
        QList<MeetingSearch::Pending> pending = std::move(m_pending);
        deleteLater();
        then(std::move(found), std::move(pending));
    }

private:
    QList<QPointer<Meeting>> m_meetings;
    QString m_query;
    std::function<void(MeetingSearch::Hits, QList<MeetingSearch::Pending>)> m_then;
    qsizetype m_next = 0;
    MeetingSearch::Hits m_found;
    QList<MeetingSearch::Pending> m_pending;
};

} // namespace

void MeetingSearch::hits(const QList<Meeting *> &meetings, const QString &query, QObject *context,
                         std::function<void(const Hits &)> done, std::function<void(const QString &)> scanStarting)
{
    auto *pass = new QuickPass(meetings, query, context, [query, context, done, scanStarting](Hits found, QList<Pending> pending) {
        if (pending.isEmpty()) {
            done(found);
            return;
        }
        scanTranscripts(pending, query, context, std::move(found), done, scanStarting);
    });
    pass->step();
}

void MeetingSearch::scanTranscripts(const QList<Pending> &pending, const QString &query, QObject *context, Hits found,
                                    std::function<void(const Hits &)> done,
                                    std::function<void(const QString &)> scanStarting)
{
    // The scan works on its own copies and touches no meeting. A newer search does not cancel
    // it: a context that is gone takes the watcher with it, and the result goes nowhere. Once
    // the program quits, the transcripts still to come are passed over. The pieces are gathered
    // on the pool, in the list's order, so the GUI thread hears once, at the end.
    using Marked = QList<std::pair<QString, Sidebar::StyledText>>;
    auto *watcher = new QFutureWatcher<Marked>(context);
    connect(watcher, &QFutureWatcher<Marked>::finished, context, [watcher, found, done]() mutable {
        const Marked marked = watcher->future().result();
        for (const auto &[folder, fragment] : marked)
            found.insert(folder, {std::nullopt, fragment});
        watcher->deleteLater();
        done(found);
    });
    watcher->setFuture(QtConcurrent::mappedReduced<Marked>(
        &pool(), pending,
        [scanStarting, query](const Pending &one) {
            if (Quitting::hasBegun())
                return Found{one.folder, std::nullopt};
            if (scanStarting)
                scanStarting(query);
            return scan(one, query);
        },
        [](Marked &all, const Found &one) {
            if (one.snippet)
                all.append({one.folder, Sidebar::highlight(one.snippet->text, one.snippet->match)});
        },
        QtConcurrent::OrderedReduce));
}

void MeetingSearch::finish(QObject *run, const Hits &hits)
{
    if (run != m_run)
        return;
    m_run = nullptr;
    run->deleteLater();
    Q_EMIT found(hits);
}
