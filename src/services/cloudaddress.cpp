/*
 * Judges the recognition service's address on its way into and out of the settings. problem()
 * holds the rules, and usable(), refusal() and storedFor() all go through it, so take() stores an
 * address by the same test that usable() applies when reading it. given() and base() look only for
 * a login and pass on other text even where problem() would object.
 */
#include "services/cloudaddress.h"

#include "services/http.h"
#include "services/settings.h"

#include <QCoreApplication>

namespace CloudAddress {

// The checks run in order and the first that fails gives the text. Blank input counts as no
// problem, so a caller that needs an address must test for blank itself.
std::optional<QString> problem(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // First, whatever else is wrong: the password would otherwise lie in the settings file in
    // the clear and go out with every request.
    if (Http::namesLogin(trimmed))
        return QCoreApplication::translate("CloudAddress",
                                           "Адрес без имени и пароля\u00A0— ключи лежат в хранилище паролей");
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return QCoreApplication::translate("CloudAddress", "Нужен адрес вида https://сервер");
    if (!Http::carriesCredential(url))
        return QCoreApplication::translate("CloudAddress", "Без https можно только к этому компьютеру");
    if (url.hasQuery() || url.hasFragment())
        return QCoreApplication::translate("CloudAddress", "Адрес без «?» и «#»\u00A0— только сервер и путь");
    return std::nullopt;
}

std::optional<QUrl> usable()
{
    if (!Settings::hasCloudURL())
        return std::nullopt;
    const QString stored = Settings::cloudURL();
    if (problem(stored))
        return std::nullopt;
    return QUrl(stored.trimmed(), QUrl::StrictMode);
}

std::optional<QString> given()
{
    if (!Settings::hasCloudURL())
        return std::nullopt;
    const QString stored = Settings::cloudURL();
    if (Http::namesLogin(stored))
        return std::nullopt;
    return stored;
}

QString base()
{
    const QString stored = Settings::cloudURL();
    return Http::namesLogin(stored) ? QString::fromLatin1(Settings::defaultCloudURL) : stored;
}

bool isSet()
{
    return usable().has_value();
}

std::optional<QString> refusal()
{
    if (!Settings::hasCloudURL())
        return std::nullopt;
    const QString stored = Settings::cloudURL();
    if (Http::namesLogin(stored))
        return QCoreApplication::translate("CloudAddress",
                                           "Адрес сервиса распознавания не принят: в нём имя или пароль\u00A0— укажи "
                                           "адрес без них на вкладке «Расшифровка» в настройках");
    const std::optional<QString> why = problem(stored);
    if (!why)
        return std::nullopt;
    // The reason goes inside brackets, so its first letter is lowered: "Нужен адрес…" becomes
    // "нужен адрес…". at(0) needs a reason that is not empty.
    return QCoreApplication::translate("CloudAddress", "Адрес сервиса распознавания не принят (%1)\u00A0— укажи "
                                                       "верный на вкладке «Расшифровка» в настройках")
        .arg(why->at(0).toLower() + why->mid(1));
}

QString server(const QUrl &address)
{
    QString name = address.host();
    if (address.port() >= 0)
        name += QLatin1Char(':') + QString::number(address.port());
    return name;
}

namespace {

// Blank and refused text both come out as none, so callers cannot tell them apart.
std::optional<QString> storedFor(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || problem(trimmed))
        return std::nullopt;
    return trimmed;
}

} // namespace

void take(const QString &text)
{
    Settings::setCloudURL(storedFor(text).value_or(QString()));
}

std::optional<QString> stored()
{
    return Settings::hasCloudURL() ? std::optional<QString>(Settings::cloudURL().trimmed()) : std::nullopt;
}

// True when take() with this text would leave the stored address as it is. Refused or blank text
// therefore matches when no address is set.
bool holds(const QString &text)
{
    return storedFor(text) == stored();
}

} // namespace CloudAddress
