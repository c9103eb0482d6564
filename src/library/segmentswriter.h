#pragma once
// The user's text edits and speaker merges of one meeting on their way to its segments.json.
// They show in the meeting's turns at once and are written on the long-work pool, one rewrite
// at a time: the edits made while one is written wait and go into the next in one pass, so
// none is lost and none overtakes another. What the meeting shows meanwhile is the turns as the
// file held them when last read, with every change not yet read back laid over them; once a
// rewrite is written, the turns and the index are those of the file. A rewrite that fails is
// taken back out of the turns and told through failed(); the old file then stays whole, and a
// later correction of the same turn that waited keeps only its own change (one that cannot be
// told apart from the failed one goes with it). A quit lets the rewrite under way and those
// waiting finish within its allowance (services/finishatquit.h), merges' names and what the
// edits' owners do once they hold included; one that outlives it is given up, the old file
// whole, and each edit that did not reach the file has its line in the log (Quitting::hold()).
//
// One per meeting, its child; GUI thread.

#include "library/segmentsrewrite.h"

#include <QList>
#include <QObject>

#include <functional>

class Meeting;

// Edits worked out beforehand, off the GUI thread: the changes, the turns they were made on and
// the turns they make of those.
struct PreparedEdit {
    QList<SegmentsRewrite::Change> changes;
    QList<Turn> from;
    QList<Turn> shown;
};

class SegmentsWriter : public QObject {
    Q_OBJECT
public:
    // The meeting's writer, made at the first call.
    static SegmentsWriter *of(Meeting &meeting);

    // Hears how one edit ended: true once the file holds it; false when its rewrite failed, the
    // file was no list of segments to hold it (which is no failure to tell, but no edit either),
    // the library moved or the program quit first.
    using Landed = std::function<void(bool held)>;

    // Shows `changes` through `show` (which sets the meeting's turns) and writes them after
    // every change added before.
    void add(const QList<SegmentsRewrite::Change> &changes, std::function<void(const QList<Turn> &)> show,
             Landed landed = {});
    // The same for edits worked out beforehand: what they make of the turns is shown as it is
    // while the meeting's turns are still those they were made on.
    void add(const PreparedEdit &edit, std::function<void(const QList<Turn> &)> show, Landed landed = {});
    // Whether changes are still on their way to the file.
    bool isWriting() const { return m_active; }
    // How many times changes were added: a reading of segments.json begun before this number
    // changed may miss one.
    quint64 added() const { return m_added; }

    // The log's line for an edit of `meeting` that the program ended before the file held it:
    // a correction of its text, or `label` merged into `into`.
    static QString lostCorrection(const Meeting &meeting);
    static QString lostMerge(const Meeting &meeting, const QString &label, const QString &into);

Q_SIGNALS:
    // A rewrite could not be written: the user's sentence. The turns no longer show it.
    void failed(const QString &sentence);
    // Every change added so far has been written or has failed.
    void settled();

private:
    // One call of add(): how many of the changes it made, who hears how it ended, and its line
    // in the log should the program end first (Quitting::hold()).
    struct Edit {
        qsizetype changes = 0;
        Landed landed;
        quint64 held = 0;
    };

    explicit SegmentsWriter(Meeting &meeting);
    ~SegmentsWriter() override;
    void start();
    void finished(const SegmentsRewrite::Outcome &outcome);
    // The edit has ended one way or another: the quit has nothing left to lose of it.
    static void tell(const Edit &edit, bool held);
    // What is left of the waiting edits once `lost` did not reach the file; each edit left with
    // none of its changes has not landed.
    void withdraw(const QList<SegmentsRewrite::Change> &lost, QList<Edit> &notLanded);

    Meeting &m_meeting;
    std::function<void(const QList<Turn> &)> m_show;
    QList<SegmentsRewrite::Change> m_running;
    QList<SegmentsRewrite::Change> m_waiting;
    // The user's edits (calls of add()) that the running and the waiting changes hold.
    QList<Edit> m_runningEdits;
    QList<Edit> m_waitingEdits;
    QList<Turn> m_base;
    bool m_active = false;
    quint64 m_added = 0;
};
