#include "app/singleinstance.h"

#include "services/paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QByteArray reopenMessage = "reopen\n";
// The running copy's answer once it has come forward.
const QByteArray reopenedMessage = "reopened\n";
constexpr int connectTimeoutMs = 500;
constexpr int retryMs = 20;
// How long the wait for an answer goes without looking whether to stop.
constexpr int answerSliceMs = 100;
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), m_path(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    // Closing lets the lock go; the file stays, since a new file at the path would be a second
    // lock that a copy still holding the old one never sees.
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::defaultSocketPath()
{
    return Paths::runtimeDir() + QStringLiteral("/talvoren-") + QString::number(getuid()) + QStringLiteral(".sock");
}

QString SingleInstance::lockPath() const
{
    return m_path + QStringLiteral(".lock");
}

SingleInstance::Answer SingleInstance::askToReopen(QDeadlineTimer until, const std::function<bool()> &stop) const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(connectTimeoutMs))
        return Answer::NoServer;
    // A local socket connects in the kernel's backlog, even to a copy that is stopped or hung:
    // only its answer tells that it came forward.
    socket.write(reopenMessage);
    while (!socket.canReadLine()) {
        if (stop && stop())
            return Answer::Stopped;
        if (until.hasExpired())
            return Answer::Silent;
        if (!socket.waitForReadyRead(int(qMin<qint64>(until.remainingTime(), answerSliceMs)))
            && socket.state() != QLocalSocket::ConnectedState)
            return Answer::NoServer;
    }
    return socket.readLine() == reopenedMessage ? Answer::Reopened : Answer::NoServer;
}

bool SingleInstance::takeLock()
{
    return ::flock(m_lock, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds waitForPrevious,
                                            std::chrono::milliseconds answerAllowance,
                                            const std::function<bool()> &stop)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Not inherited: a child (the relaunch's shell, the engine) must not keep the lock alive.
    m_lock = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lock < 0) {
        switch (askToReopen(QDeadlineTimer(answerAllowance), stop)) {
        case Answer::Reopened: return Claim::HandedOver;
        case Answer::Silent: return Claim::Unanswered;
        case Answer::Stopped: return Claim::Abandoned;
        case Answer::NoServer: return listen();
        }
    }

    // Whoever holds the lock is the running copy, even before its socket listens: the second of
    // two launches a millisecond apart keeps asking it until it answers. A relaunched copy
    // first gives the old one time to quit and let go.
    QElapsedTimer waited;
    waited.start();
    const std::chrono::milliseconds giveUp = waitForPrevious + answerAllowance;
    for (;;) {
        if (takeLock())
            return listen();
        if (stop && stop())
            return Claim::Abandoned;
        const auto elapsed = std::chrono::milliseconds(waited.elapsed());
        if (elapsed >= waitForPrevious) {
            // A copy that goes while it is asked lets the lock go: the loop takes it then.
            switch (askToReopen(QDeadlineTimer(std::max(giveUp - elapsed, std::chrono::milliseconds(0))), stop)) {
            case Answer::Reopened: return Claim::HandedOver;
            case Answer::Silent: return Claim::Unanswered;
            case Answer::Stopped: return Claim::Abandoned;
            case Answer::NoServer: break;
            }
            if (std::chrono::milliseconds(waited.elapsed()) >= giveUp)
                return Claim::Unanswered;
        }
        QThread::msleep(retryMs);
    }
}

SingleInstance::Claim SingleInstance::listen()
{
    // Only the lock's holder gets here, so whatever is left at the path is a stale socket of a
    // copy that crashed.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path))
        return Claim::Failed;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                while (peer->canReadLine()) {
                    if (peer->readLine() != reopenMessage)
                        continue;
                    Q_EMIT reopenRequested();
                    peer->write(reopenedMessage);
                }
            });
        }
    });
    return Claim::Primary;
}
