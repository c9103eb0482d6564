#pragma once
// The search behind the sidebar's field: one task at a time, keyed by the trimmed query, the
// number of meetings and the number of them with transcript text, so that a new keystroke, a
// new meeting or a transcript that has just been read runs the query again. Each run waits a
// moment (fast typing costs one search), looks through titles, summaries, notes and names on
// the GUI thread, and has the library look through the transcripts of the meetings without such
// a hit on the program's search pool (TranscriptSearch): texts a meeting holds as copies, the
// others from the library's index cache, only for the meetings whose signature there may hold
// the query, newest first, so that the first screen of hits comes before the rest. A run that a newer
// one replaced drops its result; a transcript check that has started runs to its end, or until
// the program quits, whose allowance covers the pool.
//
// While the library is still being read at start-up, a run follows it instead of starting
// over: meetings listed later and transcripts indexed later are searched as they come, the hits
// found so far are told as they grow, and the run has answered only once every meeting has
// been searched. Lives on the GUI thread with the sidebar that owns it.

#include "library/transcriptsearch.h"
#include "mainwindow/sidebar.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Clock;
class IndexCache;
class Library;
class Meeting;

class MeetingSearch : public QObject {
    Q_OBJECT
public:
    using Hits = QHash<QString, Sidebar::SearchHit>;

    // The pause after the last change before a search runs.
    static constexpr std::chrono::milliseconds pause{120};

    MeetingSearch(Library &library, QObject *parent = nullptr);
    ~MeetingSearch() override;

    // The clock the pause is measured on: the steady clock unless a test gives its own.
    void setClock(std::shared_ptr<Clock> clock);
    const std::shared_ptr<Clock> &clock() const { return m_clock; }
    // Called on a pool thread before each transcript of a run for `query` is checked (tests hold
    // it there).
    void setScanStarting(std::function<void(const QString &query)> hook);

    // The text of the search field.
    void setQuery(const QString &query);
    // "<trimmed query>|<meetings>|<meetings with transcript text>".
    const QString &key() const { return m_key; }
    // How many searches have looked through the meetings so far.
    int runs() const { return m_runs; }
    // Whether a search is waiting or under way: until it has answered, hits told meanwhile are
    // those found so far.
    bool isBusy() const { return !m_run.isNull(); }
    // How far the run under way has got: the meetings it has searched, of all it knows.
    qsizetype searched() const;
    qsizetype total() const;

    // One transcript to check and what the check found in it: a text the meeting holds, or the
    // meeting's folder in the library's index cache.
    using Pending = TranscriptSearch::Pending;
    using Found = TranscriptSearch::Found;
    // The snippet of `query` in one transcript (TranscriptSearch::scan); any thread.
    static Found scan(const Pending &pending, const QString &query, IndexCache *cache = nullptr);
    // Looks through `meetings` (in list order) for the trimmed, non-empty `query`, transcripts
    // included, as one run of the search does once the library has been read. `done` gets the
    // hits on `context`'s thread, never once `context` is gone.
    static void hits(const QList<Meeting *> &meetings, const QString &query, QObject *context,
                     std::function<void(const Hits &)> done,
                     std::function<void(const QString &query)> scanStarting = {});
    // The longest the quick pass holds the GUI thread in one turn.
    static constexpr std::chrono::milliseconds quickTurn{4};
    // How often a run that waits for the library tells the hits it has so far.
    static constexpr std::chrono::milliseconds telling{250};

Q_SIGNALS:
    // The hits to show, as a whole: the answer (also the empty one of a blank query), or while the
    // run still goes on (not `answered`) those found so far.
    void found(const MeetingSearch::Hits &hits, bool answered);

private:
    class Run;
    void follow();
    void transcriptChanged();
    void restart();
    void look(const QString &query);
    void finish(Run *run, const Hits &hits, bool answered);
    // Whether the library is still being read at start-up: runs follow it then.
    bool libraryStarting() const;

    Library &m_library;
    std::shared_ptr<Clock> m_clock;
    std::function<void(const QString &)> m_scanStarting;
    QString m_query;
    QString m_key;
    // The current run, or its wait; deleting it cancels the wait and drops whatever it would
    // still report.
    QPointer<QObject> m_run;
    // Whether m_run is a run that looks (not its wait), for which query, and whether it follows
    // the library's start-up reading.
    bool m_looking = false;
    QString m_runQuery;
    bool m_followsLibrary = false;
    int m_runs = 0;
};
