#pragma once
// Copying a file whole. A copy counts only once every byte is on the disk: a write that a full
// disk (or a size limit) cuts short is a failure like any other, and so is a sync or a close
// that a network or FUSE file system refuses. The copy is written beside its target and takes
// the target's name only when complete (newfile.h), so a failure leaves nothing new behind and
// what stood at the target stays as it was. The failure carries the system's own words,
// which WriteReason::of() says to the person and the log keeps as they are. Blocks on the file
// system: any thread but the GUI's.

#include "services/newfile.h"

#include <QString>

#include <optional>

namespace FileCopy {

struct Failure {
    // The source could not be opened or read; otherwise the copy could not be written.
    bool reading = false;
    // The system's text for the failure ("No space left on device"); for a source that is no
    // regular file, words for the log as RegularFile gives them ("не обычный файл").
    QString reason;
};

// Whose permission bits the copy takes.
enum class Permissions {
    // Those of `from`, as a move would keep them, but never a set-user, set-group or sticky bit.
    Source,
    // A new file's (the user's file-creation mask), or those of the file it replaces, as a save
    // would make them.
    Target,
};

// Puts a whole copy of the file `from` at `to`, replacing a file there in one step. `to` must not
// be a folder. A hole in `from` stays a hole in the copy, so the copy takes no more room than
// `from` does. Only a regular file is copied: `from` is never followed through a symbolic link,
// and a FIFO, a socket or a device there is refused without waiting on it or opening it for good.
// `folder`: whether the copy's folder is synced here or by the caller (NewFile::Folder).
std::optional<Failure> copy(const QString &from, const QString &to, Permissions permissions = Permissions::Source,
                            NewFile::Folder folder = NewFile::Folder::Synced);

} // namespace FileCopy
