#pragma once
// The application's one diagnostic log: a plain-text file that only grows, one time-stamped
// line per event. Background failures leave their only trace here. Writes are queued on the
// serial queue "talvoren.log" and never report failure.

#include <QString>

namespace Log {

// Returns at once; the line carries the time of this call.
void write(const QString &message);

// For a file whose writes may fail again and again (notes are saved at every pause in the
// typing, and tried again): `message` is written only when it differs from the one last written
// for `file`, so a failure that repeats leaves one line until its reason changes or the file
// takes a write.
void refused(const QString &file, const QString &message);
// `file` has taken a write: its next refusal is written again.
void written(const QString &file);

// "$XDG_STATE_HOME/Talvoren/Talvoren.log", worked out on first use.
QString file();

// Points the log elsewhere; tests use it to keep away from the real file.
void setFile(const QString &path);

// Waits until every line queued so far is on disk.
void flush();

} // namespace Log
