#pragma once
// A word of a meeting's transcript corrected: how often the word occurs, and what correcting it
// in every turn makes of the turns. A long meeting holds millions of words, so the transcript's
// correction works both out on the program's bulk pool (WorkPools) from the turns as they
// stand, and takes a result on the GUI thread only while the meeting still holds the turns it
// came from. Pure functions over values (any thread) and one runner (GUI thread).

#include "library/meeting.h"
#include "library/segmentswriter.h"
#include "library/turns.h"
#include "services/finishatquit.h"
#include "services/futures.h"
#include "services/quitting.h"
#include "services/workpools.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <optional>

namespace WordCorrection {

// How many words of `turns` equal `word` ignoring case (ё and е differ).
qsizetype count(const QList<Turn> &turns, const QString &word);

// Where a clicked word stands, in a form that turns read again can be checked against: the
// first segment of its turn, the turn's text up to the word's end, and the word's range there.
struct Place {
    qsizetype segment = 0;
    QString lead;
    TextRange range;
    bool operator==(const Place &) const = default;
};
// The place of word `word` of the turn whose id is `turn`, when that word reads `text`.
std::optional<Place> place(const QList<Turn> &turns, qsizetype turn, qsizetype word, const QString &text);
// Which of `turns` holds the word at `place` as its word `word`: the turn that still begins with
// the same segment and reads the same up to the word's end, the word still whole there. Its
// place in the list (its id); none when the word is no longer where it was.
std::optional<qsizetype> find(const QList<Turn> &turns, const Place &place, qsizetype word);

// Word `word` of the turn at `place`, which reads `text`, replaced by `replacement`: nothing
// when the word is no longer there.
PreparedEdit one(const QList<Turn> &turns, const Place &place, qsizetype word, const QString &text,
                 const QString &replacement);
// `word` replaced by `replacement` in every turn that holds it, whatever its case.
PreparedEdit everywhere(const QList<Turn> &turns, const QString &word, const QString &replacement);

// What becomes of a result that the meeting's turns changed under.
enum class Stale { Dropped, WorkedAgain };

// What a quit does with the work: drops it (a count for the eye), or finishes it within its
// allowance as an edit of the meeting (services/finishatquit.h), with `lost` the log's line
// should the program end first (SegmentsWriter::lostCorrection()).
struct AtQuit {
    std::optional<QString> lost;
};

// Works `work` out on the bulk pool from the turns `meeting` holds now and hands the result
// to `done` on the GUI thread together with those turns, provided the meeting still holds them
// then; otherwise the result is dropped or worked out again from the new turns, as `stale` says.
// Nothing more happens once `context` or the meeting is gone.
template<typename Result>
void overTurns(Meeting *meeting, QObject *context, Stale stale, AtQuit atQuit,
               std::function<Result(const QList<Turn> &)> work,
               std::function<void(const QList<Turn> &, const Result &)> done)
{
    const QList<Turn> turns = meeting->turns();
    const QPointer<Meeting> held(meeting);
    const QFuture<Result> future = QtConcurrent::run(WorkPools::bulk(), [turns, work] { return work(turns); });
    // Work that goes with its meeting while the program runs is no loss of the quit's.
    const std::shared_ptr<const quint64> lost(atQuit.lost ? new quint64(Quitting::hold(*atQuit.lost)) : nullptr,
                                              [](const quint64 *number) {
                                                  if (number && !Quitting::hasBegun())
                                                      Quitting::release(*number);
                                                  delete number;
                                              });
    auto handOver = [held, context, stale, atQuit, lost, turns, work, done](const QFuture<Result> &finished) {
        // From here the result is dropped, worked out again (and held anew) or handed on.
        if (lost)
            Quitting::release(*lost);
        if (!held)
            return;
        if (!held->turns().isSharedWith(turns)) {
            if (stale == Stale::WorkedAgain)
                overTurns<Result>(held, context, stale, atQuit, work, done);
            return;
        }
        done(turns, finished.result());
    };
    if (atQuit.lost)
        FinishAtQuit::whenFinished(context, future, std::move(handOver));
    else
        whenFinished(context, future, std::move(handOver));
}

} // namespace WordCorrection
