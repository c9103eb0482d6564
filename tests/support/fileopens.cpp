#include "fileopens.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

FileOpens::FileOpens(const QStringList &folders)
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    for (const QString &folder : folders) {
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
        if (wd < 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_folders.insert(wd, folder);
    }
}

FileOpens::~FileOpens()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QStringList FileOpens::take()
{
    QStringList out;
    if (m_fd < 0)
        return out;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Events on the folder itself (listing it) carry no name.
            if (event->len > 0)
                out << m_folders.value(event->wd) + QLatin1Char('/') + QFile::decodeName(event->name);
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    return out;
}
