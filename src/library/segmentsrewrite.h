#pragma once
// The user's edits of a meeting's segments.json, written on a worker thread. The file is the
// engine's, so it is rewritten from its generic reading, one element at a time: an element
// stands parsed only while it is changed and written out, members the engine added later pass
// through, and the turns and the index are built from the very elements written, so the file
// is read once for both. The result is checked against the reader's limit before anything is
// written and replaces the file in one step; a run that is stopped, refused or fails leaves the
// old file whole. Pure functions over files; any thread.

#include "library/meeting.h"
#include "library/turns.h"

#include <QList>
#include <QString>

#include <optional>
#include <stop_token>
#include <variant>

namespace SegmentsRewrite {

// A corrected turn: its whole new text into the first of its segments, the others emptied.
// `before` is the turn's text as the correction was made on it.
struct TextEdit {
    Turn::Range segments;
    QString text;
    QString before;
    bool operator==(const TextEdit &) const = default;
};
// Every segment of `label`, and that label's words inside them, given to `into`.
struct SpeakerMerge {
    QString label;
    QString into;
    bool operator==(const SpeakerMerge &) const = default;
};
using Change = std::variant<TextEdit, SpeakerMerge>;

enum class Result {
    Written,     // the file holds every change
    NotSegments, // not a list of objects: left alone, and that is no failure
    Failed,      // not read, not JSON, too large once changed, or not written: `error` says why
    Moving,      // the library began to move: not written, the move's notice tells the user
    Stopped,     // the quit gave up on it (Quitting::finishing()): not written
};

struct Outcome {
    Result result = Result::Failed;
    // The user's sentence when it failed; the log has it in the system's words.
    QString error;
    // What was written, read as turns and index; none when it is no list of segments that the
    // reader takes (the file holds the change all the same).
    std::optional<Meeting::Transcript> transcript;
};

// Applies `changes`, in order, to the segments.json of `folder` and replaces the file. `stop`
// is asked before every element and while the file is written.
Outcome run(const QString &folder, const QList<Change> &changes, std::stop_token stop);

// The same changes applied to turns in memory, for what the page shows until the file is
// written and read back: the corrected turns' texts (their word times follow the words that
// stayed) and the merged speaker's turns under the other label. Turns are found by the
// segments they stand for, so a change keeps its place whatever was read in between; applying
// a change twice gives what applying it once gave. Whether any turn changed.
bool apply(QList<Turn> &turns, const QList<Change> &changes);

// `waiting`, made after `lost` while that was on its way, once `lost` is known not to have
// reached the file. A later correction of the same turn was made on a text that held the lost
// one, and carries it in its own text: the lost change is taken back out of it where the two
// stand apart, and a correction that touches the lost change, or was not made on it, goes with
// it. Everything else stays as it was, in its order.
QList<Change> withdrawn(const QList<Change> &lost, const QList<Change> &waiting);

} // namespace SegmentsRewrite
