/*
 * Turns an flock on a file inside the folder into an object whose lifetime is the lock's: taking
 * it never waits, and destroying it closes the descriptor but leaves the file.
 */
#include "recording/recordinglock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::unique_ptr<RecordingLock> RecordingLock::take(const QString &folder, Outcome *outcome, int *error)
{
    const auto answer = [outcome, error](Outcome value, int code = 0) {
        if (outcome)
            *outcome = value;
        if (error)
            *error = code;
    };
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName));
    int fd;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        answer(Outcome::Failed, errno);
        return nullptr;
    }
    int locked;
    do {
        // Only this lock counts, not the file's existence: a file left by an ended run is simply
        // locked again.
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked < 0 && errno == EINTR);
    if (locked < 0) {
        // Answered before the close, which may overwrite errno.
        answer(errno == EWOULDBLOCK ? Outcome::Held : Outcome::Failed, errno);
        ::close(fd);
        return nullptr;
    }
    answer(Outcome::Taken);
    return std::unique_ptr<RecordingLock>(new RecordingLock(fd));
}

RecordingLock::~RecordingLock()
{
    ::close(m_descriptor);
}
