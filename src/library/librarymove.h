#pragma once
// Moving the whole library folder, in two halves with the new place stored between them.
// place() puts the whole library at the new place: on one file system the folder is renamed;
// across file systems it is copied into a folder beside the target, checked, re-pointed and
// only then given the target's name, so that the target's name always means a complete
// library. The records of the library's own recordings are re-pointed at the new place. Once
// the caller has stored the new place, removeOld() deletes what the copy took of the old one.
// A failure leaves the old library whole: a rename is undone, a partial copy deleted.
//
// settle() is the next start's view of a move that a run began and did not live to end: from
// the files alone it finishes the move or undoes it, so that the library is found whole in one
// of the two places. Nothing it or place() does deletes the old library.
//
// Runs on any thread; touches no store state and no settings.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace LibraryMove {

struct Options {
    // Copy even when a rename would do (tests of the cross-device path on one device).
    bool forceCopy = false;
    // Called before each step that changes the disk ("rename", "copy", "record", "place",
    // "remove"), with the step's name; a false answer makes that step fail (tests of a failure
    // half-way).
    std::function<bool(const QString &step)> fault;
    // Called before the same steps, and by the caller between its own; a false answer stops the
    // move there for good, undoing nothing, as the program's death would (tests of the start
    // that follows).
    std::function<bool(const QString &step)> carryOn;
};

// Whether `options` let the move go on past `step`.
bool carriesOn(const Options &options, const QString &step);

// One thing of the old library as a copy took it. A file changed since, or anything put in its
// place, no longer matches; a folder matches while it is the same folder.
struct Taken {
    quint64 device = 0;
    quint64 inode = 0;
    quint32 mode = 0;
    qint64 size = 0;
    // Nanoseconds since the epoch: the last change of the content, and of the file's state.
    qint64 modified = 0;
    qint64 changed = 0;

    bool operator==(const Taken &) const = default;
};

// What a copy took of the old library, by path there.
using TakenPaths = QHash<QString, Taken>;

struct Placed {
    // The user's error text; the old library is whole where it was.
    std::optional<QString> error;
    // The library was copied: the old one still stands until removeOld().
    bool copied = false;
    // `carryOn` stopped the move.
    bool stopped = false;
    // An empty folder stood at the target and made way for the library.
    bool tookEmptyFolder = false;
    // After a copy: what it took of the old library, which alone removeOld() deletes.
    TakenPaths taken;
};

// The first half: the whole library lies at `newRoot` afterwards, or nothing has changed.
Placed place(const QString &oldRoot, const QString &newRoot, const Options &options = {});

// Undoes a place() that succeeded, for a new place that could not be stored: a rename goes
// back with its records pointed at the old place again, a copy is deleted (the old library
// never changed), and an empty folder that stood at the target is put back. Returns the user's
// error text when the library could not be put back; it then still lies whole at `newRoot`.
std::optional<QString> takeBack(const QString &oldRoot, const QString &newRoot, const Placed &placed);

// The second half after a copy, once the new place is stored: deletes of the old library what
// the copy took, as it was then, one entry at a time. What was written there after the copy
// took its name, what came later and a FIFO, socket or device that could not be made again at
// the new place stay, each with a line in the log, and are returned (a folder that stays whole
// as one); what cannot be deleted is only left over. Nothing when `carryOn` stopped it.
std::optional<QStringList> removeOld(const QString &oldRoot, const TakenPaths &taken, const Options &options = {});

// Deletes what an earlier move to `newRoot` left at `leftover` (settle()'s leftovers), one entry
// at a time: the copy folder whole, for only a move makes it, and of the old library what the
// library at `newRoot` holds the same of, for what that move took is no longer known; the rest
// stays, with a line in the log. What cannot be deleted is only left over. False when `carryOn`
// stopped it.
bool removeLeftover(const QString &leftover, const QString &newRoot, const Options &options = {});

// Both halves with nothing stored between. Returns the user's error text, or nothing on success;
// `kept` gets what removeOld() left in the old place.
std::optional<QString> run(const QString &oldRoot, const QString &newRoot, const Options &options = {},
                           QStringList *kept = nullptr);

// The folder beside `newRoot` that a copy is made in before it takes `newRoot`'s name.
QString copyFolder(const QString &newRoot);

// Whether a move to `newRoot` copies the library (another file system, or `forceCopy`) rather
// than renaming its folder. Reads only where the two places lie, so it is quick.
bool copies(const QString &oldRoot, const QString &newRoot, const Options &options = {});

// What a copy of the library needs of the disk at `newRoot`. Walks the whole library: run it off
// the GUI thread.
struct Room {
    // The library's allocated size, in bytes.
    qint64 size = 0;
    // That with a margin for the other file system's blocks and for the disk not to end full.
    qint64 needed = 0;
    // What the nearest existing folder of `newRoot` has free for this user; none when unknown.
    std::optional<qint64> free;

    bool fits() const { return !free || needed <= *free; }
};
Room room(const QString &oldRoot, const QString &newRoot);

// What the start does about a move that a run began and did not end.
struct Settled {
    enum class Way {
        // The library lies whole at the new place, its records re-pointed: store it there.
        Finished,
        // The library lies whole at the old place: forget the move.
        Undone,
        // Neither place holds it as the move left it (a disk not plugged in): keep waiting.
        Waiting,
    };
    Way way = Way::Waiting;
    // What the move left that may go now: the old library once the new one is whole, a partial
    // copy once the old one is. The caller deletes these off the GUI thread before it forgets
    // the move.
    QStringList leftovers;
};

// `stored`: whether the new place had already been stored as the library's folder, which
// happens only once it holds the whole library. Reads both places and re-points the records at
// the new place when the move is finished; deletes nothing.
Settled settle(const QString &oldRoot, const QString &newRoot, bool stored);

} // namespace LibraryMove
