#pragma once
// The search behind the sidebar's field: one task at a time, keyed by the trimmed query, the
// number of meetings and the number of them with transcript text, so that a new keystroke, a
// new meeting or a transcript that has just been read runs the query again. Each run waits a
// moment (fast typing costs one search), looks through titles, summaries, notes and names on
// the GUI thread, and through the transcripts of the meetings without such a hit on the thread
// pool, on copies of their texts. A run that a newer one replaced drops its result; a scan that
// has started runs to its end, or until the program quits, whose allowance covers the scan's
// pool. Lives on the GUI thread with the sidebar that owns it.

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
class QThreadPool;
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
    // Called on a pool thread before each transcript of a scan for `query` (tests hold it there).
    void setScanStarting(std::function<void(const QString &query)> hook);

    // The text of the search field.
    void setQuery(const QString &query);
    // "<trimmed query>|<meetings>|<meetings with transcript text>".
    const QString &key() const { return m_key; }
    // How many searches have looked through the meetings so far.
    int runs() const { return m_runs; }
    // Whether a search is waiting or under way.
    bool isBusy() const { return !m_run.isNull(); }

    // One transcript to scan and what the scan found in it.
    struct Pending {
        QString folder;
        QString text;
    };
    struct Found {
        QString folder;
        std::optional<Sidebar::Snippet> snippet;
    };
    // The threads the transcripts are scanned on.
    static QThreadPool &pool();
    // The snippet of `query` in one transcript; any thread.
    static Found scan(const Pending &pending, const QString &query);
    // Looks through `meetings` (in list order) for the trimmed, non-empty `query`: each
    // meeting's quick hit here, a few milliseconds per turn of the event loop, the transcripts
    // of the others on the thread pool. `done` gets the hits on `context`'s thread, before this
    // returns when one turn sufficed and no transcript had to be scanned, and never once
    // `context` is gone. `scanStarting` is called before each transcript is scanned.
    static void hits(const QList<Meeting *> &meetings, const QString &query, QObject *context,
                     std::function<void(const Hits &)> done,
                     std::function<void(const QString &query)> scanStarting = {});
    // The longest the quick pass holds the GUI thread in one turn.
    static constexpr std::chrono::milliseconds quickTurn{4};

Q_SIGNALS:
    // A search has finished, or the query became blank: the hits to show, as a whole.
    void found(const MeetingSearch::Hits &hits);

private:
    static void scanTranscripts(const QList<Pending> &pending, const QString &query, QObject *context, Hits found,
                                std::function<void(const Hits &)> done,
                                std::function<void(const QString &)> scanStarting);
    void follow();
    void transcriptChanged();
    void restart();
    void look(QObject *run, const QString &query);
    void finish(QObject *run, const Hits &hits);

    Library &m_library;
    std::shared_ptr<Clock> m_clock;
    std::function<void(const QString &)> m_scanStarting;
    QString m_query;
    QString m_key;
    // The current run; deleting it cancels the wait and drops whatever it would still report.
    QPointer<QObject> m_run;
    int m_runs = 0;
};
