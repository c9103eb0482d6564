#pragma once
// The files opened in some folders, as the kernel tells them (inotify), in the order they were
// opened: what the program read, counted from outside its code.

#include <QHash>
#include <QString>
#include <QStringList>

class FileOpens {
public:
    explicit FileOpens(const QStringList &folders);
    ~FileOpens();
    FileOpens(const FileOpens &) = delete;
    FileOpens &operator=(const FileOpens &) = delete;

    bool watching() const { return m_fd >= 0; }
    // Every file opened since the last call (or since the watch began), as paths, in order.
    QStringList take();

private:
    int m_fd = -1;
    QHash<int, QString> m_folders;
};
