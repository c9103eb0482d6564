#include "platform/linux/sessionbus.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QList>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Whether the bus refuses a new connection at one of the addresses of `addresses` (the
// variable's form: "unix:path=…" or "unix:abstract=…", several joined by ";"), as it does once
// its daemon has gone. Connects without waiting and hangs up at once. Addresses of other kinds
// tell nothing.
bool refusesConnections(const QByteArray &addresses)
{
    bool refused = false;
    for (const QByteArray &address : addresses.split(';')) {
        if (!address.startsWith("unix:"))
            continue;
        for (const QByteArray &pair : address.mid(5).split(',')) {
            const bool path = pair.startsWith("path=");
            if (!path && !pair.startsWith("abstract="))
                continue;
            const QByteArray name = QByteArray::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
            sockaddr_un place{};
            place.sun_family = AF_UNIX;
            const qsizetype at = path ? 0 : 1;
            if (name.isEmpty() || at + name.size() >= qsizetype(sizeof place.sun_path))
                continue;
            std::memcpy(place.sun_path + at, name.constData(), size_t(name.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + at + name.size() + (path ? 1 : 0));
            const bool answered = ::connect(fd, reinterpret_cast<const sockaddr *>(&place), length) == 0
                                  || errno == EINPROGRESS || errno == EAGAIN;
            ::close(fd);
            if (answered)
                return false;
            refused = true;
        }
    }
    return refused;
}

} // namespace

namespace SessionBus {

bool isLost()
{
    // Qt's connection may not have read its end yet when the signal is handled; the bus's own
    // socket tells at once.
    return !QDBusConnection::sessionBus().isConnected() || refusesConnections(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
}

} // namespace SessionBus
