#include "recording/bridge/socketowner.h"

#include <QFile>
#include <QtEndian>

namespace {

// The kernel writes an IPv4 address as the hexadecimal of its four bytes in network order read
// as one native integer, and the port as plain hexadecimal.
QByteArray endpoint(const QHostAddress &address, quint16 port)
{
    bool ipv4 = false;
    const quint32 ip = address.toIPv4Address(&ipv4);
    if (!ipv4)
        return {};
    return QByteArray::number(qToBigEndian(ip), 16).rightJustified(8, '0').toUpper() + ':'
        + QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
}

} // namespace

namespace SocketOwner {

std::optional<uint> find(const QByteArray &table, const QHostAddress &address, quint16 port,
                         const QHostAddress &remoteAddress, quint16 remotePort)
{
    const QByteArray local = endpoint(address, port);
    const QByteArray remote = endpoint(remoteAddress, remotePort);
    if (local.isEmpty() || remote.isEmpty())
        return std::nullopt;
    for (const QByteArray &line : table.split('\n')) {
        // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields.at(1) != local || fields.at(2) != remote)
            continue;
        bool ok = false;
        const uint uid = fields.at(7).toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

std::optional<uint> find(const QHostAddress &address, quint16 port, const QHostAddress &remoteAddress,
                         quint16 remotePort)
{
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return find(file.readAll(), address, port, remoteAddress, remotePort);
}

} // namespace SocketOwner
