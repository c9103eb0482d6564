#pragma once
// The engine's results in a meeting folder that the program cannot read (segments.json,
// summary.json): text that is not their record, a file over its limit, a FIFO, a device, a link
// that goes round in a circle, a file nobody may read. They are the person's all the same, and a
// new run of the engine writes its own files in their place, so before it starts each such file
// is moved aside within the folder under the first free name ("summary.unreadable.json", then
// "summary.unreadable-2.json", …), never over another file and never deleted. Files only: any
// thread but the GUI thread.

#include <QString>

namespace UnreadableResults {

// Moves aside each of the engine's results in `folder` that is there but cannot be read, and
// logs where it went. False, with the person's sentence in `error`, when one of them stays where
// it was: a run would write over it, so none may start.
bool putAside(const QString &folder, QString *error = nullptr);

// A reason a file could not be read, as the log has it (the readers' own words or the system's),
// in the words the person reads.
QString shown(const QString &reason);

} // namespace UnreadableResults
