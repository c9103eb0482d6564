#include "app/singleinstance.h"

#include "services/paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace {
const QByteArray reopenMessage = "reopen\n";
constexpr int connectTimeoutMs = 500;
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), m_path(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketPath()
{
    return Paths::runtimeDir() + QStringLiteral("/talvoren-") + QString::number(getuid()) + QStringLiteral(".sock");
}

bool SingleInstance::sendReopen() const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(reopenMessage);
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds waitForPrevious)
{
    // A relaunched instance gives the old one time to quit before it takes over.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < waitForPrevious.count()) {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (!probe.waitForConnected(100))
            break;
        probe.abort();
        QThread::msleep(100);
    }
    if (sendReopen())
        return Claim::HandedOver;

    // Nobody answers: whatever is left at the path is a stale socket of a crashed instance.
    QLocalServer::removeServer(m_path);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path))
        return Claim::Failed;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                while (peer->canReadLine()) {
                    if (peer->readLine() == reopenMessage)
                        Q_EMIT reopenRequested();
                }
            });
        }
    });
    return Claim::Primary;
}
