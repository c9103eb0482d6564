#pragma once
// A real file system that fills up: a tmpfs of a given size mounted on a temporary folder for as
// long as this lives, which a test fills (fill()) until only a little room is left, as on a
// nearly full disk. Writes there end in the system's own "No space left on device" after the
// bytes that fitted, short writes included. Mounting needs the administrator's right (the tests
// run as root); a test skips where mounted() is false.

#include <QString>
#include <QTemporaryDir>

class FullDisk {
public:
    explicit FullDisk(qint64 size);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

    // Takes all room but `left` bytes (whole pages), with a hidden file at the top; false when
    // that much is not free.
    bool fill(qint64 left);
    // The room left for this user.
    qint64 free() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
