#pragma once
// What a run that did not live to end its writing (killed, the power gone) leaves in the
// library: the new file of a save that never took its target's name (services/newfile.h), and
// of an engine run its work folder, with a copy of the recording in it, and its half-written
// results. The engine clears its own at the start of its next run over the same meeting, but a
// meeting that never runs again would keep them for good.
//
// sweep() deletes these once the library has been read at a launch, and nothing else: only names
// of their own kinds, and of a save's new file only one whose target is a file the program itself
// writes there; only where they are made (the library root, and the folders directly inside it:
// the meetings' and the recordings'), never through a symbolic link, never one that its writer or
// any other program still holds (each writer holds a lock on what it writes until it is done;
// another program's lock of fcntl's counts as much), and only once it has stood unchanged for a
// while, which covers the moment between its making and its lock, and the clock of a network
// disk. Of a work folder only the files the engine writes there go, and then the folder; one that
// holds anything else stays, with a line in the log. A file of a look-alike name that is someone
// else's stays.
// Each deletion has a line in the log. A folder that has not changed for a month is not listed:
// a write marks its folder as changed when it makes its file there, and a launch follows a cut-off
// write long before a month has passed, so that a library of thousands costs a look at each
// folder rather than a listing of each. Blocks on the file system: any thread but the GUI's.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>

namespace Leftovers {

// How long a leftover must have stood unchanged before it may go.
constexpr std::chrono::minutes settled{10};
// How long a folder must have stood unchanged for nothing in it to be looked for.
constexpr std::chrono::days quiet{30};

// The engine's names (engine/scribelib/files.py): the work folder a run makes inside the meeting
// folder (a fixed prefix, then eight of [a-z0-9_]), the file inside it whose lock the run holds,
// and the results it writes beside their places first (".<name>.", eight of [a-z0-9_], ".part").
inline const QString engineWorkPrefix = QStringLiteral(".scribe-work-");
inline const QString engineWorkLock = QStringLiteral("lock");

bool isEngineWorkFolderName(const QString &name);
bool isEnginePartName(const QString &name);

// Deletes what interrupted runs left in the library at `root`, taking `now` for the current
// time; the paths it deleted. Nothing while the library is being moved.
QStringList sweep(const QString &root, const QDateTime &now);

} // namespace Leftovers
