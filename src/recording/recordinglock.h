#pragma once
// The writing lock of a recording folder: an exclusive advisory lock (flock) on the folder's
// ".writing" file, held for as long as the object lives. The recorder holds it from the start
// of a recording to the end of its hand-over; the recovery at launch takes it before it
// touches a folder, so a second running instance leaves alone what the first still writes.
//
// The descriptor is close-on-exec: a child (ffmpeg, the engine) that outlives a crash must
// not keep the lock, or the next launch would take the folder for another instance's. The file
// is never followed through a symbolic link. Any thread.

#include <QString>

#include <memory>

class RecordingLock {
public:
    static inline const QString fileName = QStringLiteral(".writing");

    enum class Outcome {
        Taken,
        Held,   // another open of the file, in this process or another, holds the lock
        Failed, // the file cannot be opened (no folder, no write access, a symbolic link)
    };

    // The lock on `folder`'s ".writing", created (mode 0644) when missing; none when it cannot
    // be taken, and then `outcome`, when given, says why, and `error` the system's error number
    // of a failed one.
    static std::unique_ptr<RecordingLock> take(const QString &folder, Outcome *outcome = nullptr, int *error = nullptr);

    ~RecordingLock();
    RecordingLock(const RecordingLock &) = delete;
    RecordingLock &operator=(const RecordingLock &) = delete;

    int descriptor() const { return m_descriptor; }

private:
    explicit RecordingLock(int descriptor) : m_descriptor(descriptor) {}

    int m_descriptor;
};
