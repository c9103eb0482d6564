/*
 * Builds the onboarding's sentences about the cloud service, asking for the usable address anew at
 * each call, so a sentence is as fresh as the call that made it.
 */
#include "onboarding/cloudtexts.h"

#include "services/cloudaddress.h"

#include <QCoreApplication>

namespace CloudTexts {

std::optional<QString> host()
{
    const std::optional<QUrl> address = CloudAddress::usable();
    if (!address)
        return std::nullopt;
    return CloudAddress::server(*address);
}

QString notConfigured()
{
    return QCoreApplication::translate("Onboarding", "Облачный сервис не настроен: укажи адрес своего сервиса");
}

QString recognition()
{
    // With no usable address both sentences fall back to this same text, so %1 is never left
    // unfilled.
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
