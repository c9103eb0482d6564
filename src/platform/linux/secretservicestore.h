#pragma once
// Secrets in the desktop's Secret Service (gnome-keyring, KWallet) through QtKeychain.
// Each call waits for its job with a bounded local event loop on the calling (GUI) thread, so
// every wait is short: the bus is asked with a 2-second limit, and a job that takes longer is
// given up. A read asked for later waits for nothing: its answer comes through the event loop. Without a session bus, or with no Secret Service on it that answers, a call fails
// at once; after a service did not answer, calls fail at once for the next 30 seconds instead of
// waiting again, so a dead service costs the window at most one short wait now and then.

#include "services/keychain.h"

#include <chrono>
#include <functional>
#include <memory>

class SecretServiceStore : public SecretStore {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds defaultTimeout{2000};
    // How long an unanswering service is not asked again.
    static constexpr std::chrono::seconds quietAfterFailure{30};

    explicit SecretServiceStore(std::chrono::milliseconds timeout = defaultTimeout,
                                Clock clock = std::chrono::steady_clock::now);

    std::optional<QByteArray> read(const QString &service, const QString &account) override;
    bool store(const QString &service, const QString &account, const QByteArray &value) override;
    bool remove(const QString &service, const QString &account) override;
    void readLater(const QString &service, const QString &account, QObject *context,
                   std::function<void(std::optional<QByteArray>)> done) override;

    // Whether a Secret Service owns its bus name or can be started by the bus; each question
    // to the bus waits at most `timeout`.
    static bool serviceReachable(std::chrono::milliseconds timeout = defaultTimeout);

private:
    // Whether the service may be asked now; remembers an unreachable answer.
    bool mayAsk();
    void unanswered();

    std::chrono::milliseconds m_timeout;
    Clock m_clock;
    // Shared with the reads under way, which may end after the store is replaced.
    std::shared_ptr<std::chrono::steady_clock::time_point> m_quietUntil =
        std::make_shared<std::chrono::steady_clock::time_point>();
};
