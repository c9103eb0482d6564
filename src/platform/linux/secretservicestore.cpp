#include "platform/linux/secretservicestore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <qt6keychain/keychain.h>

namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");

// Runs a job to its end, or gives up after the timeout. The job deletes itself, so a late
// answer after a timeout finds a live object; the connection dies with the local loop, so
// that answer touches nothing of this call.
bool runJob(QKeychain::Job *job, std::chrono::milliseconds timeout,
            const std::function<void(QKeychain::Job *)> &onSuccess = {})
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    bool ok = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *j) {
        finished = true;
        ok = j->error() == QKeychain::NoError;
        if (ok && onSuccess)
            onSuccess(j);
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished && ok;
}

} // namespace

SecretServiceStore::SecretServiceStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

bool SecretServiceStore::serviceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface *iface = bus.interface();
    if (!iface)
        return false;
    if (iface->isServiceRegistered(secretsName).value())
        return true;
    const QStringList activatable = iface->activatableServiceNames().value();
    return activatable.contains(secretsName);
}

std::optional<QByteArray> SecretServiceStore::read(const QString &service, const QString &account)
{
    if (!serviceReachable())
        return std::nullopt;
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    QByteArray data;
    const bool ok = runJob(job, m_timeout, [&data](QKeychain::Job *j) {
        data = static_cast<QKeychain::ReadPasswordJob *>(j)->binaryData();
    });
    if (!ok)
        return std::nullopt;
    return data;
}

bool SecretServiceStore::store(const QString &service, const QString &account, const QByteArray &value)
{
    if (!serviceReachable())
        return false;
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    // Stored as text so that other Secret Service clients (secret-tool) read it as written.
    job->setTextData(QString::fromUtf8(value));
    return runJob(job, m_timeout);
}

bool SecretServiceStore::remove(const QString &service, const QString &account)
{
    if (!serviceReachable())
        return false;
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    return runJob(job, m_timeout);
}
