#pragma once
// The recovery of unfinished recordings, once per launch: a recording folder stays behind when
// the program quits, crashes or loses power while it records, and when a hand-over failed. The
// recovery goes through the recordings folder one folder after another and finishes each like a
// normal recording: start from the folder's name, end from its latest file, the meeting link
// from its call log, no application. A folder whose times cannot be worked out is mixed bare
// and handed over without link or application. Folders whose writing lock another running
// instance holds are left alone, and so are those this run is recording itself.
//
// It waits for the library's scan, so that a folder whose mixed file is already a meeting's
// source (its removal failed after the hand-over) is not handed over twice; only its leftovers
// go. It never follows a symbolic link: entries of the recordings folder that are links are
// passed over, and so is a folder where one of the recorder's own files is one. A hand-over or
// a mix that fails (a disk that fills up) leaves the folder as it was for the next launch; the
// log says why in the mix's own words ("не свести: …") and refused() tells it to the recorder.
// A mix whose meeting's record the library does not make keeps the folder too (its call log may
// wait beside the mix, where the next hand-over reads it); the log and unlisted() say so, and
// the folder goes once a retry makes the record (HandOver::awaitRecord). A folder whose lock
// cannot be written (a read-only library, an immutable folder) stays as it is; the log and
// unwritable() say so.
// A folder none of whose tracks holds any audio (a quit a few milliseconds into a recording)
// would fail the same way at every launch: it goes to the Trash instead, whole, so nothing is
// lost; where the Trash refuses it, it stays and the log says why.
//
// GUI thread; the listing, the locks, the mixes and the removals run on the program's own pools.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Library;
class RecordingLock;

class Recovery : public QObject {
    Q_OBJECT
public:
    // `recordings()` gives the recordings folder, on a thread of the pool; `ours(folder)` tells
    // the folders this run made, on the GUI thread.
    Recovery(Library &library, std::function<QString()> recordings, std::function<bool(const QString &)> ours,
             QObject *parent = nullptr);

    // Starts it, once; it runs on its own after that.
    void run();
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void finished();
    // The tracks of the recording in `folder` could not be mixed, for `reason` (the mix's own
    // words); they stay there.
    void refused(const QString &folder, const QString &reason);
    // The tracks of the recording in `folder` were mixed, but the library did not make the
    // meeting's record, for `reason` (the library's sentence); they stay there.
    void unlisted(const QString &folder, const QString &reason);
    // The recording in `folder` could not be taken up: the disk does not let its writing lock be
    // taken, for `reason` (the person's words); it stays there.
    void unwritable(const QString &folder, const QString &reason);

private:
    struct Folder;

    // On the thread pool: the lock, the times and the link of one folder.
    static void inspect(const std::shared_ptr<Folder> &folder);
    void list();
    void next();
    void recover(const std::shared_ptr<Folder> &folder);
    void mixBare(const std::shared_ptr<Folder> &folder);
    void clear(const std::shared_ptr<Folder> &folder);
    void discard(const std::shared_ptr<Folder> &folder);
    // A hand-over or a mix of `folder` failed with `error`: said, and the folder kept.
    void refuse(const std::shared_ptr<Folder> &folder, const QString &error);
    bool isDelivered(const QString &mixed) const;

    Library &m_library;
    std::function<QString()> m_recordings;
    std::function<bool(const QString &)> m_ours;
    QStringList m_folders;
    bool m_started = false;
    bool m_finished = false;
};
