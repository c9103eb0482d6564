#pragma once
// Which user of the machine owns the other end of a loopback TCP connection, read from the
// kernel's socket table (/proc/net/tcp). The bridge answers only its own user's processes.
// Any thread.

#include <QByteArray>
#include <QHostAddress>

#include <optional>

namespace SocketOwner {

// The uid of the IPv4 socket whose local end is `address`:`port` and whose remote end is
// `remoteAddress`:`remotePort`, found in `table` (the text of /proc/net/tcp); none when the
// table has no such socket.
std::optional<uint> find(const QByteArray &table, const QHostAddress &address, quint16 port,
                         const QHostAddress &remoteAddress, quint16 remotePort);

// The same in the running kernel's table. For a connection we accepted, pass the peer's end
// as `address` and ours as `remoteAddress`.
std::optional<uint> find(const QHostAddress &address, quint16 port, const QHostAddress &remoteAddress,
                         quint16 remotePort);

} // namespace SocketOwner
