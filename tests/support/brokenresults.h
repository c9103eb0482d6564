#pragma once
// The engine's results (segments.json, summary.json) in a state the program cannot read: text
// that is not JSON, a record of the wrong types, NaN and a number too large for a double (which
// a careless writer puts into JSON), a file over the reader's limit, a FIFO, a link to
// /dev/zero, a link that leads to itself, and a file nobody may read. Each is the person's all
// the same, so a test makes one, works the program, and compares what is there with
// UnreadableFile::snapshot().

#include <QList>
#include <QMetaType>
#include <QString>

#include <utility>

namespace BrokenResults {

enum class Kind { NotJson, WrongTypes, NotANumber, TooLarge, OverLimit, Fifo, DeviceLink, LinkLoop, NoPermission };

// Every kind with a name for a test row.
QList<std::pair<const char *, Kind>> kinds();
// A row per kind in the current test's data table, in a column "broken".
void addRows();

// Puts a thing of `kind` at `path`, which must not exist yet, in the place of the file named
// by the path's last part (segments.json or summary.json). False when it could not be made.
bool make(const QString &path, Kind kind);

// Whether the program could still read it: a file nobody may read is read all the same by root.
bool readableHere(Kind kind);

// The reason the readers give for it, as the log has it.
QString reason(Kind kind, const QString &path);

} // namespace BrokenResults

Q_DECLARE_METATYPE(BrokenResults::Kind)
