#pragma once
// Things in the place of a file the program reads that it cannot read: text in another
// encoding, a file over the reader's limit, a FIFO and a folder. Each is the user's all the
// same, so the tests make one, run an edit, and compare what is there before and after.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <utility>

namespace UnreadableFile {

enum class Kind { OtherEncoding, OverLimit, Fifo, Folder };

// Every kind with a name for a test row.
QList<std::pair<const char *, Kind>> kinds();
// A row per kind in the current test's data table, in a column "unreadable".
void addRows();

// Puts a thing of `kind` at `path` (which must not exist yet): `text` in Windows-1251 for
// OtherEncoding, a file of `limit` + 1 bytes for OverLimit. False when it could not be made.
bool make(const QString &path, Kind kind, qint64 limit);

// Moves the modification time of what is at `path` (a FIFO or folder too) `seconds` from now,
// as another program's later change would.
bool touch(const QString &path, int seconds);

// What is at `path`: its type, size, modification time and, for a regular file, its bytes.
// Looks without opening anything but a regular file, so a FIFO is never waited on.
QByteArray snapshot(const QString &path);

} // namespace UnreadableFile

Q_DECLARE_METATYPE(UnreadableFile::Kind)
