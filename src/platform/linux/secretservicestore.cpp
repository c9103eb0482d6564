/*
 * Reads, writes and deletes secrets as QtKeychain jobs, each let through by mayAsk(), which
 * refuses at once during a quiet period and otherwise asks the bus whether a Secret Service is
 * there. The blocking calls go through runJob(), which turns a job's signal into a return value
 * with a local event loop; readLater() ties the job to a callback instead. A job that runs out of
 * time starts the quiet period, as does a failed bus check. Its deadline sits behind a shared
 * pointer, so reads still under way and later calls see the same one.
 */
#include "platform/linux/secretservicestore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <qt6keychain/keychain.h>

namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");

enum class JobEnd { Succeeded, Failed, TimedOut };

// The bus daemon's answer to one question about a name, within `timeout`; none when it gave
// none.
std::optional<QVariant> askBus(const QDBusConnection &bus, const QString &method, const QVariantList &arguments,
                               std::chrono::milliseconds timeout)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(timeout.count()));
    // A timeout or a refusal comes back as an error message, not a reply, so this one test covers
    // them both.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst();
}

// Runs a job to its end, or gives up after the timeout. The job deletes itself, so a late
// answer after a timeout finds a live object; the connection dies with the local loop, so
// that answer touches nothing of this call.
JobEnd runJob(QKeychain::Job *job, std::chrono::milliseconds timeout,
              const std::function<void(QKeychain::Job *)> &onSuccess = {})
{
    job->setAutoDelete(true);
    // Without a keychain the job must fail; the fallback would write the secret unencrypted into a
    // settings file.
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
    // The loop is the timer's context, so a timer still running when the job ends goes away with
    // the loop.
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(). Its quit() then came before the loop ran and would not stop
    // it, so entering the loop would wait out the whole timeout. User input is held back while
    // waiting, but timers and other events still run, so callers can be re-entered.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished)
        return JobEnd::TimedOut;
    return ok ? JobEnd::Succeeded : JobEnd::Failed;
}

} // namespace

SecretServiceStore::SecretServiceStore(std::chrono::milliseconds timeout, Clock clock)
    : m_timeout(timeout), m_clock(std::move(clock))
{
}

bool SecretServiceStore::serviceReachable(std::chrono::milliseconds timeout)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Asking for the owner does not start the service, so the check has no side effect.
    const auto owned = askBus(bus, QStringLiteral("NameHasOwner"), {secretsName}, timeout);
    if (!owned)
        return false;
    if (owned->toBool())
        return true;
    // A service that is not running yet counts too: the bus starts it when the job first calls it.
    const auto activatable = askBus(bus, QStringLiteral("ListActivatableNames"), {}, timeout);
    return activatable && activatable->toStringList().contains(secretsName);
}

bool SecretServiceStore::mayAsk()
{
    // After a failure at 100 s the deadline is 130 s: a call at 129 s is refused, one at 130 s
    // asks again. The initial deadline is the clock's epoch.
    if (m_clock() < *m_quietUntil)
        return false;
    // Up to two questions are asked, each with the full timeout, so with the default of 2 s this
    // can block for about 4 s before the job starts.
    if (serviceReachable(m_timeout))
        return true;
    unanswered();
    return false;
}

void SecretServiceStore::unanswered()
{
    *m_quietUntil = m_clock() + quietAfterFailure;
}

// An empty result stands for a missing entry, a refusal and a timeout alike. Only the unreachable
// service and the timeout start the quiet period; a job that answers with an error does not.
std::optional<QByteArray> SecretServiceStore::read(const QString &service, const QString &account)
{
    if (!mayAsk())
        return std::nullopt;
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    QByteArray data;
    const JobEnd end = runJob(job, m_timeout, [&data](QKeychain::Job *j) {
        // Copied out while the job is still handling its signal, since it deletes itself
        // afterwards.
        data = static_cast<QKeychain::ReadPasswordJob *>(j)->binaryData();
    });
    if (end == JobEnd::TimedOut)
        unanswered();
    if (end != JobEnd::Succeeded)
        return std::nullopt;
    return data;
}

void SecretServiceStore::readLater(const QString &service, const QString &account, QObject *context,
                                   std::function<void(std::optional<QByteArray>)> done)
{
    if (!mayAsk()) {
        // Here the callback runs before readLater() returns, so the caller must be ready for that.
        done(std::nullopt);
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // The answer or the time limit, whichever comes first, answers; the job deletes itself, so
    // a late answer finds a live object and goes nowhere.
    struct Read {
        std::function<void(std::optional<QByteArray>)> done;
        bool answered = false;
    };
    auto read = std::make_shared<Read>(Read{std::move(done)});
    auto *limit = new QTimer(context);
    limit->setSingleShot(true);
    // With `context` as receiver, neither handler runs once it is destroyed, and `done` is then
    // not called.
    QObject::connect(job, &QKeychain::Job::finished, context, [read, limit](QKeychain::Job *j) {
        if (read->answered)
            return;
        read->answered = true;
        // Deleting at once is fine here because the timer is not the sender; its own handler below
        // has to use deleteLater().
        delete limit;
        if (j->error() != QKeychain::NoError)
            read->done(std::nullopt);
        else
            read->done(static_cast<QKeychain::ReadPasswordJob *>(j)->binaryData());
    });
    // Holds copies of the deadline pointer and the clock instead of `this`, so it still works when
    // the store is gone.
    QObject::connect(limit, &QTimer::timeout, context,
                     [read, limit, quiet = m_quietUntil, clock = m_clock] {
                         if (read->answered)
                             return;
                         read->answered = true;
                         limit->deleteLater();
                         *quiet = clock() + quietAfterFailure;
                         read->done(std::nullopt);
                     });
    limit->start(m_timeout);
    job->start();
}

bool SecretServiceStore::store(const QString &service, const QString &account, const QByteArray &value)
{
    if (!mayAsk())
        return false;
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    // Stored as text so that other Secret Service clients (secret-tool) read it as written.
    job->setTextData(QString::fromUtf8(value));
    const JobEnd end = runJob(job, m_timeout);
    if (end == JobEnd::TimedOut)
        unanswered();
    return end == JobEnd::Succeeded;
}

bool SecretServiceStore::remove(const QString &service, const QString &account)
{
    if (!mayAsk())
        return false;
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    const JobEnd end = runJob(job, m_timeout);
    if (end == JobEnd::TimedOut)
        unanswered();
    return end == JobEnd::Succeeded;
}
