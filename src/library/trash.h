#pragma once
// The desktop's Trash for the library's deletions: an item goes there with the note that lets a
// file manager put it back, or it stays where it was. Qt's move writes that note without
// looking at the result, so on a full disk the item would land in the Trash beside an empty
// note that no file manager can restore from; such a move is taken back here. Qt also writes
// the item's path as it stands, where the Trash has it escaped as in URLs, so the note is
// written again with the path escaped. GUI thread or any other; touches only the file system.

#include <QString>

#include <optional>

namespace Trash {

// Moves `path` (a file or a folder) into the Trash with its note, making the data folder that
// holds the home's Trash when it is missing. The path it has there; none, with the system's
// reason in `reason`, when it did not go whole: it is then where it was.
std::optional<QString> move(const QString &path, QString *reason = nullptr);

// Puts an item that move() took to `inTrash` back at `path` and drops its note; false when
// the item cannot go back (it stays in the Trash then).
bool putBack(const QString &inTrash, const QString &path);

// The note of the item at `inTrash`: "<trash>/info/<name>.trashinfo" beside "<trash>/files".
QString notePath(const QString &inTrash);

} // namespace Trash
