#pragma once
// Secrets in the desktop's Secret Service (gnome-keyring, KWallet) through QtKeychain.
// Each call waits for its job with a bounded local event loop. Without a session bus, or
// with no Secret Service on it that could answer, every call fails at once instead of
// waiting for a prompt that never comes.

#include "services/keychain.h"

#include <chrono>

class SecretServiceStore : public SecretStore {
public:
    explicit SecretServiceStore(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    std::optional<QByteArray> read(const QString &service, const QString &account) override;
    bool store(const QString &service, const QString &account, const QByteArray &value) override;
    bool remove(const QString &service, const QString &account) override;

    // Whether a Secret Service owns its bus name or can be started by the bus.
    static bool serviceReachable();

private:
    std::chrono::milliseconds m_timeout;
};
