#pragma once
// Things in the place of a file the program reads that it cannot read: text in another
// encoding, a file over the reader's limit, a FIFO and a folder, and for a file of JSON texts by
// key also what a hand-edit leaves (a comment, a trailing comma, a value that is no text). Each
// is the user's all the same, so the tests make one, run an edit, and compare what is there
// before and after.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <utility>

namespace UnreadableFile {

enum class Kind { OtherEncoding, OverLimit, Fifo, Folder, Comment, TrailingComma, NotText, NameInOtherEncoding };

// Every kind of a text file with a name for a test row.
QList<std::pair<const char *, Kind>> kinds();
// A row per kind in the current test's data table, in a column "unreadable".
void addRows();
// The same for a JSON object of texts: the kinds of a text file whose content is a name for a
// room, and a hand-edited map of two room names.
QList<std::pair<const char *, Kind>> jsonMapKinds();
void addJsonMapRows();

// Puts a thing of `kind` at `path` (which must not exist yet): text in Windows-1251 for
// OtherEncoding (and a name in it for NameInOtherEncoding), a file of `limit` + 1 bytes for
// OverLimit. False when it could not be made.
bool make(const QString &path, Kind kind, qint64 limit);

// Moves the modification time of what is at `path` (a FIFO or folder too) `seconds` from now,
// as another program's later change would.
bool touch(const QString &path, int seconds);

// What is at `path`: its type, size, modification time and, for a regular file, its bytes.
// Looks without opening anything but a regular file, so a FIFO is never waited on.
QByteArray snapshot(const QString &path);

} // namespace UnreadableFile

Q_DECLARE_METATYPE(UnreadableFile::Kind)
