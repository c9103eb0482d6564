#include "onboarding/cloudtexts.h"

#include "services/settings.h"

#include <QCoreApplication>

namespace CloudTexts {

std::optional<QString> host()
{
    if (!Settings::hasCloudURL())
        return std::nullopt;
    const QString name = QUrl(Settings::cloudURL()).host();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

QString notConfigured()
{
    return QCoreApplication::translate("Onboarding", "Облачный сервис не настроен: укажите его адрес в настройке cloudURL");
}

QString recognition()
{
    const auto name = host();
    return name ? QCoreApplication::translate("Onboarding", "Звук распознаётся на сервере %1").arg(*name) : notConfigured();
}

QString summaries()
{
    const auto name = host();
    return name ? QCoreApplication::translate("Onboarding", "Резюме и чат пишет сервер %1\u00A0— своего ключа не нужно")
                      .arg(*name)
                : notConfigured();
}

} // namespace CloudTexts
