#pragma once
// A file written whole beside the file it is to replace, and put in its place only once it is on
// the disk. Each step is checked where the system tells of it: every write, the sync and the
// close, for a network or FUSE file system tells of a full disk or a quota only at the sync or
// the close. Then the new file takes the target's name in one step, and the folder is synced so
// that the new name holds through a power cut too. A failure before the rename removes the new
// file and leaves the target as it was. Reasons are the system's own words, taken from the call
// that failed (WriteReason::of() says them to the person). Blocks on the file system.
//
// The new file bears a name of its own kind (isNewFileName()) and its writer holds a lock on it
// until it takes the target's name, so that what a killed writer left can be told from a file
// being written and from anybody else's file (library/leftovers.h sweeps them).
//
// DiskSync syncs a file or a folder written some other way, with the same checks: a copy that
// is to stand for the original (the library moved) syncs its folders too, so that its names
// hold through a power cut. Tests make any sync or close fail through DiskSync::setFault(), as a
// disk that fills up at the sync would.

#include <QByteArray>
#include <QString>

#include <functional>
#include <stop_token>
#include <sys/types.h>

class NewFile {
public:
    // `target` is where the file goes; a symbolic link there is followed, and the file it leads
    // to is replaced, as a save does.
    explicit NewFile(const QString &target);
    // A file not committed is removed.
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // Makes the new file beside the target. It takes the permissions of the file it replaces,
    // or a new file's (the user's file-creation mask) where there is none. False, with the
    // system's reason, when the target is a folder, may not be replaced or the file cannot be
    // made.
    bool open(QString *reason);
    // The new file's descriptor once open, for writers of their own; -1 before.
    int handle() const { return m_fd; }

    // Writes all of `bytes`; a write that stops short ends in the system's own reason (a full
    // disk's ENOSPC), never in a count nobody looks at.
    bool write(const char *data, qint64 size, QString *reason);
    bool write(const QByteArray &bytes, QString *reason) { return write(bytes.constData(), bytes.size(), reason); }
    // Gives the new file these permission bits.
    bool setPermissions(mode_t mode, QString *reason);

    // Who syncs the folder once the new file has the target's name.
    enum class Folder {
        // commit() does, and fails when the folder does not sync.
        Synced,
        // The caller, once for many files of one folder (a tree copied whole syncs each of its
        // folders at the end).
        SyncedByCaller,
    };

    // Syncs and closes the new file and gives it the target's name. False with the system's
    // reason when it is not in place; the target is then as it was. So it is, with no reason,
    // when `stop` is asked by the time the file is synced: a writer that was given up on while
    // the disk took its time does not put the file in place after all. False as well when the
    // folder then does not sync: the new file stands under the target's name but may not
    // survive a power cut, so nothing may rely on it.
    bool commit(QString *reason, Folder folder = Folder::Synced, const std::stop_token &stop = {});
    // Removes the new file; the target stays as it was.
    void cancel();

    // Whether `fileName` is of the kind NewFile gives its new files: the target's name, ".~" and
    // five letters or digits. No other program's temporary files are named so (Qt's and GLib's
    // put six letters or digits after the dot alone, and editors' backups end in "~").
    static bool isNewFileName(const QString &fileName);

private:
    QString m_target;
    QString m_final; // the target with its links followed
    QString m_path;  // the new file
    int m_fd = -1;
};

namespace DiskSync {

enum class Step { Sync, Close };
// Called before each sync and close of a file or folder that NewFile or DiskSync makes, with the
// step and the path; an error number other than 0 makes that step fail with it, as the system
// would. Tests only; none by default.
using Fault = std::function<int(Step step, const QString &path)>;
void setFault(Fault fault);

// Syncs the file at `path` to the disk and closes it again, each step checked.
bool file(const QString &path, QString *reason);
// Syncs the folder's own entries (names made, renamed or removed in it) to the disk.
bool folder(const QString &path, QString *reason);

// The descriptor `fd` of `path` synced, then closed: 0, or the error number of the step that
// failed (the descriptor is closed all the same).
int syncAndClose(int fd, const QString &path);

} // namespace DiskSync
