#pragma once
// The user's text edits and speaker merges of one meeting on their way to its segments.json.
// They show in the meeting's turns at once and are written on the long-work pool, one rewrite
// at a time: the edits made while one is written wait and go into the next in one pass, so
// none is lost and none overtakes another. What the meeting shows meanwhile is the turns as the
// file held them when last read, with every change not yet read back laid over them; once a
// rewrite is written, the turns and the index are those of the file. A rewrite that fails is
// taken back out of the turns and told through failed(); the old file then stays whole. The
// quit stops a rewrite under way (the old file stays whole) within its allowance.
//
// One per meeting, its child; GUI thread.

#include "library/segmentsrewrite.h"

#include <QList>
#include <QObject>

#include <functional>

class Meeting;

class SegmentsWriter : public QObject {
    Q_OBJECT
public:
    // The meeting's writer, made at the first call.
    static SegmentsWriter *of(Meeting &meeting);

    // Shows `changes` through `show` (which sets the meeting's turns) and writes them after
    // every change added before.
    void add(const QList<SegmentsRewrite::Change> &changes, std::function<void(const QList<Turn> &)> show);
    // Whether changes are still on their way to the file.
    bool isWriting() const { return m_active; }
    // How many times changes were added: a reading of segments.json begun before this number
    // changed may miss one.
    quint64 added() const { return m_added; }

Q_SIGNALS:
    // A rewrite could not be written: the user's sentence. The turns no longer show it.
    void failed(const QString &sentence);
    // Every change added so far has been written or has failed.
    void settled();

private:
    explicit SegmentsWriter(Meeting &meeting);
    void start();
    void finished(const SegmentsRewrite::Outcome &outcome);

    Meeting &m_meeting;
    std::function<void(const QList<Turn> &)> m_show;
    QList<SegmentsRewrite::Change> m_running;
    QList<SegmentsRewrite::Change> m_waiting;
    QList<Turn> m_base;
    bool m_active = false;
    quint64 m_added = 0;
};
