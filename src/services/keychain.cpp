#include "services/keychain.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace {

// Before the application object installs the desktop's store (and in tests that install none)
// nothing is kept: every read finds no secret and every write is refused.
class NoSecretStore : public SecretStore {
public:
    std::optional<QByteArray> read(const QString &, const QString &) override { return std::nullopt; }
    bool store(const QString &, const QString &, const QByteArray &) override { return false; }
    bool remove(const QString &, const QString &) override { return false; }
};

std::shared_ptr<SecretStore> &slot()
{
    static std::shared_ptr<SecretStore> s;
    return s;
}

} // namespace

namespace Keychain {

QString notKeptText()
{
    return QCoreApplication::translate("Keychain", "Ключ не сохранился\u00A0— нет доступа к хранилищу паролей");
}

SecretStore &store()
{
    auto &s = slot();
    if (!s)
        s = std::make_shared<NoSecretStore>();
    return *s;
}

void setStore(std::shared_ptr<SecretStore> store)
{
    slot() = std::move(store);
}

namespace {

std::optional<QString> decoded(const std::optional<QByteArray> &data)
{
    if (!data || data->isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*data);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> read(const QString &account)
{
    return decoded(store().read(QString::fromLatin1(service), account));
}

void readLater(const QString &account, QObject *context, std::function<void(std::optional<QString>)> done)
{
    store().readLater(QString::fromLatin1(service), account, context,
                      [done = std::move(done)](const std::optional<QByteArray> &data) { done(decoded(data)); });
}

bool write(const QString &account, const QString &value)
{
    const QString trimmed = value.trimmed();
    const QString svc = QString::fromLatin1(service);
    if (trimmed.isEmpty()) {
        store().remove(svc, account);
        return !read(account);
    }
    // The value is replaced in place, never deleted first: a refused write keeps the old secret.
    store().store(svc, account, trimmed.toUtf8());
    return read(account) == std::optional<QString>(trimmed);
}

} // namespace Keychain
