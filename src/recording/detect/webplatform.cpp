#include "recording/detect/webplatform.h"

#include "recording/detect/siterule.h"

#include <QCoreApplication>
#include <QHash>

const QList<WebPlatform> &WebPlatform::all()
{
    static const QList<WebPlatform> platforms = {
        {QStringLiteral("meet"), QStringLiteral("Google Meet"), {QStringLiteral("meet.google.com")}},
        {QStringLiteral("teams"),
         QStringLiteral("Microsoft Teams"),
         {QStringLiteral("teams.microsoft.com"), QStringLiteral("teams.live.com"),
          QStringLiteral("teams.cloud.microsoft")}},
        {QStringLiteral("zoom"), QStringLiteral("Zoom"), {QStringLiteral("zoom.us")}},
        {QStringLiteral("webex"), QStringLiteral("Webex"), {QStringLiteral("webex.com")}},
        {QStringLiteral("whereby"), QStringLiteral("Whereby"), {QStringLiteral("whereby.com")}},
        {QStringLiteral("jitsi"),
         QStringLiteral("Jitsi Meet"),
         {QStringLiteral("meet.jit.si"), QStringLiteral("8x8.vc")}},
        {QStringLiteral("telemost"),
         QCoreApplication::translate("WebPlatform", "Яндекс Телемост"),
         {QStringLiteral("telemost.yandex.ru"), QStringLiteral("telemost.360.yandex.ru")}},
        {QStringLiteral("jazz"),
         QStringLiteral("SaluteJazz"),
         {QStringLiteral("salutejazz.ru"), QStringLiteral("jazz.sber.ru")}},
        // VK's calls also live under the main domains' /call pages, which is why these two
        // sites carry a path: the rest of vk.com is the social network, not a call.
        {QStringLiteral("vk"),
         QCoreApplication::translate("WebPlatform", "VK Звонки"),
         {QStringLiteral("calls.vk.com"), QStringLiteral("calls.vk.ru"),
          QStringLiteral("vk.com/call"), QStringLiteral("vk.ru/call")}},
        {QStringLiteral("ktalk"),
         QCoreApplication::translate("WebPlatform", "Контур.Толк"),
         {QStringLiteral("ktalk.ru")}},
        // The service was Webinar.ru before it became MTS Link, and still answers there.
        {QStringLiteral("mtslink"),
         QCoreApplication::translate("WebPlatform", "МТС Линк"),
         {QStringLiteral("mts-link.ru"), QStringLiteral("webinar.ru")}},
    };
    return platforms;
}

const WebPlatform *WebPlatform::of(const QString &address)
{
    const auto location = SiteRule::locationOfAddress(address);
    if (!location)
        return nullptr;
    for (const WebPlatform &platform : all()) {
        for (const QString &site : platform.sites) {
            if (SiteRule::matches(site, *location))
                return &platform;
        }
    }
    return nullptr;
}

QString WebPlatform::icon() const
{
    static const QHash<QString, QString> icons = {
        {QStringLiteral("telemost"), QStringLiteral("telemost")},
        {QStringLiteral("meet"), QStringLiteral("google")},
        {QStringLiteral("zoom"), QStringLiteral("zoom")},
        {QStringLiteral("teams"), QStringLiteral("microsoft-teams")},
        {QStringLiteral("vk"), QStringLiteral("vk")},
    };
    return icons.value(id, QStringLiteral("computer-video-call"));
}

std::optional<quint32> WebPlatform::tint() const
{
    static const QHash<QString, quint32> tints = {
        {QStringLiteral("telemost"), 0x55EDA0},
        {QStringLiteral("meet"), 0x1E8E3E},
        {QStringLiteral("zoom"), 0x0B5CFF},
        {QStringLiteral("teams"), 0x5B5FC7},
        {QStringLiteral("vk"), 0x0077FF},
        {QStringLiteral("jazz"), 0x21A038},
        {QStringLiteral("mtslink"), 0xE30611},
    };
    if (const auto it = tints.constFind(id); it != tints.cend())
        return *it;
    return std::nullopt;
}
