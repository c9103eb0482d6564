#pragma once
// The user's secrets (provider keys, the Hugging Face token), one item per account under the
// service "com.brenholt.talvoren". Reads and writes are synchronous, as their callers expect;
// the store behind them is installed by the application object (the desktop's Secret Service,
// platform/linux/secretservicestore.h) and by tests (a fake); with none installed nothing is
// kept.
// Nothing is cached. A failed read is a missing secret; a write tells whether it was kept.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored bytes, or none when there is no item or it cannot be read.
    virtual std::optional<QByteArray> read(const QString &service, const QString &account) = 0;
    // Replaces the item's value in one step; false when the store refused it.
    virtual bool store(const QString &service, const QString &account, const QByteArray &value) = 0;
    virtual bool remove(const QString &service, const QString &account) = 0;
    // Reads without waiting: `done` is called once with what read() gives, on the calling
    // thread, and never once `context` is gone. A store that answers at once calls it before
    // returning.
    virtual void readLater(const QString &service, const QString &account, QObject *context,
                           std::function<void(std::optional<QByteArray>)> done)
    {
        Q_UNUSED(context);
        done(read(service, account));
    }
};

namespace Keychain {

inline constexpr auto service = "com.brenholt.talvoren";

std::optional<QString> read(const QString &account);
// As read(), without waiting: what the window asks of the store at start-up, so a slow store
// never holds its input.
void readLater(const QString &account, QObject *context, std::function<void(std::optional<QString>)> done);
// Stores `value` trimmed, or removes the item when nothing is left. True when the store holds
// what was asked afterwards: a locked or missing password store may refuse without a word, so
// the answer is read back.
bool write(const QString &account, const QString &value);

// What a field says when the store did not keep what was typed into it.
QString notKeptText();

// The store in use; one that keeps nothing until a store is installed.
SecretStore &store();
// Installs `store`; none goes back to keeping nothing.
void setStore(std::shared_ptr<SecretStore> store);

} // namespace Keychain
