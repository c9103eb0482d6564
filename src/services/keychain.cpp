#include "services/keychain.h"

#include "platform/linux/secretservicestore.h"

#include <QStringDecoder>

namespace {

std::shared_ptr<SecretStore> &slot()
{
    static std::shared_ptr<SecretStore> s;
    return s;
}

} // namespace

namespace Keychain {

SecretStore &store()
{
    auto &s = slot();
    if (!s)
        s = std::make_shared<SecretServiceStore>();
    return *s;
}

void setStore(std::shared_ptr<SecretStore> store)
{
    slot() = std::move(store);
}

std::optional<QString> read(const QString &account)
{
    const auto data = store().read(QString::fromLatin1(service), account);
    if (!data || data->isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*data);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

void write(const QString &account, const QString &value)
{
    const QString trimmed = value.trimmed();
    const QString svc = QString::fromLatin1(service);
    if (trimmed.isEmpty()) {
        store().remove(svc, account);
        return;
    }
    // The value is replaced in place, never deleted first: a refused write keeps the old secret.
    store().store(svc, account, trimmed.toUtf8());
}

} // namespace Keychain
