#pragma once
// The hand-over of a finished recording folder to the library: the speaker timeline from the
// folder's call.jsonl, the two tracks mixed into "<name>.m4a" beside the folder with the
// microphone silenced while the user was muted, the user's own voice found in the tracks,
// "<name>.speakers.json" and "<name>.call.jsonl" beside the mixed file, the mixed file given to
// `Library::add`, and the folder removed once the library has made the meeting's record. The
// recorder's finish and the recovery of unfinished recordings call it.
//
// Runs from the GUI thread and returns at once; the reading, the mix, the own-voice detection
// and the file work run on the program's pools (WorkPools), and `Library::add` on
// the GUI thread. The caller holds the folder's writing lock until `done`. Several hand-overs
// may run at once; each touches only the files named after its own folder.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class Library;
class QObject;

namespace HandOver {

struct Recording {
    QString folder;
    QDateTime from; // the recording's start
    QDateTime to;   // its end
    std::optional<QString> link;
    std::optional<QString> app;
    // The call log stopped at its size limit before the recording ended: what it last saw is
    // where the speaking turns and muted spans still open end, not the recording's end.
    bool callLogFull = false;
};

// Why a hand-over left the recording in its folder.
struct Refusal {
    enum class Step {
        // The tracks could not be mixed: nothing was written beside the folder, and the folder
        // is as it was.
        Mix,
        // The mix and its side files stand beside the folder, but the library did not make the
        // meeting's record (the meeting is listed as unwritten): the folder keeps its tracks,
        // and its call log, already beside the mix, is found there by the next hand-over.
        Record,
    };
    Step step;
    // The mix's own words, or the library's sentence; either is the user's.
    QString reason;

    bool operator==(const Refusal &) const = default;
};

// Calls `done` on `context`'s thread, never after `context` is gone: with no refusal once the
// library has the recording and the folder is removed, or with what stopped it. Failures of the
// side files are passed over.
void deliver(Library &library, const Recording &recording, QObject *context,
             std::function<void(const std::optional<Refusal> &refusal)> done);

// The recording in `folder`, mixed, whose meeting the library listed without its record, waits
// for that record: once a retry makes it, the folder goes as after a hand-over the library took
// at once, so that the next launch does not make the meeting a second time. Where the person
// deletes the meeting first, the tracks follow its mix into the Trash, for the same reason.
// The hand-over and the recovery's bare mix call it on their refusal; GUI thread.
void awaitRecord(Library &library, const QString &folder);

// The log line of a recording mixed into `mixed` whose meeting's record the library did not
// make; its tracks stay in `folder`.
QString unlistedLine(const QString &mixed, const QString &folder);

// The description of a failed future's exception: the CaptureError's sentence, or the
// exception's own text.
QString failure(std::exception_ptr error);
// The folder a failed future's CaptureError names (CaptureError::folder()); empty when none.
QString refusedFolder(std::exception_ptr error);

} // namespace HandOver
