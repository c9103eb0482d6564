#include "recording/detect/meetingapp.h"

#include "services/defaults.h"

#include <QCoreApplication>
#include <QHash>

using Kind = MeetingApp::Kind;

const QList<MeetingApp> &MeetingApp::all()
{
    static const QList<MeetingApp> apps = {
        // Arc has no Linux version.
        {QStringLiteral("Arc"), {QStringLiteral("company.thebrowser.Browser")}, Kind::Browser, {}, {}, {}},
        // Debian and most distributions ship Chromium rather than Chrome; it is the same
        // browser to a user in a call, and the extension works in both.
        {QStringLiteral("Chrome"),
         {QStringLiteral("com.google.Chrome")},
         Kind::Browser,
         {QStringLiteral("chrome"), QStringLiteral("chromium"), QStringLiteral("chromium-browser")},
         {QStringLiteral("com.google.Chrome"), QStringLiteral("org.chromium.Chromium")},
         {QStringLiteral("google-chrome"), QStringLiteral("chromium"), QStringLiteral("chromium-browser"),
          QStringLiteral("chromium_chromium")}},
        // Safari has no Linux version; the WebKit engine that Linux browsers share is not it.
        {QStringLiteral("Safari"),
         {QStringLiteral("com.apple.Safari"), QStringLiteral("com.apple.WebKit")},
         Kind::Browser,
         {},
         {},
         {}},
        {QCoreApplication::translate("MeetingApp", "Яндекс Браузер"),
         {QStringLiteral("ru.yandex.desktop.yandex-browser")},
         Kind::Browser,
         {QStringLiteral("yandex_browser")},
         {QStringLiteral("ru.yandex.Browser")},
         {QStringLiteral("yandex-browser"), QStringLiteral("yandex-browser-stable")}},
        {QStringLiteral("Firefox"),
         {QStringLiteral("org.mozilla.firefox")},
         Kind::Browser,
         {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin")},
         {QStringLiteral("org.mozilla.firefox")},
         {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("firefox_firefox")}},
        {QStringLiteral("Edge"),
         {QStringLiteral("com.microsoft.edgemac")},
         Kind::Browser,
         {QStringLiteral("msedge")},
         {QStringLiteral("com.microsoft.Edge")},
         {QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-beta"), QStringLiteral("microsoft-edge-dev")}},
        {QStringLiteral("Zoom"),
         {QStringLiteral("us.zoom.xos")},
         Kind::Meeting,
         {QStringLiteral("zoom")},
         {QStringLiteral("us.zoom.Zoom")},
         {QStringLiteral("Zoom"), QStringLiteral("zoom"), QStringLiteral("zoom-client_zoom-client")}},
        // Microsoft retired its own Linux client; most Linux users of Teams now run the
        // community client that wraps the web version, so both count.
        {QStringLiteral("Microsoft Teams"),
         {QStringLiteral("com.microsoft.teams2"), QStringLiteral("com.microsoft.teams")},
         Kind::Meeting,
         {QStringLiteral("teams"), QStringLiteral("teams-for-linux")},
         {QStringLiteral("com.github.IsmaelMartinez.teams_for_linux"),
          QStringLiteral("com.microsoft.Teams")},
         {QStringLiteral("teams-for-linux"), QStringLiteral("teams-for-linux_teams-for-linux"), QStringLiteral("teams")}},
        {QStringLiteral("Webex"),
         {QStringLiteral("Cisco-Systems.Spark")},
         Kind::Meeting,
         {QStringLiteral("CiscoCollabHost")},
         {},
         {QStringLiteral("webex")}},
        // FaceTime has no Linux version.
        {QStringLiteral("FaceTime"),
         {QStringLiteral("com.apple.FaceTime"), QStringLiteral("com.apple.avconferenced")},
         Kind::Meeting,
         {},
         {},
         {}},
        {QStringLiteral("Telegram"),
         {QStringLiteral("ru.keepcoder.Telegram"), QStringLiteral("com.tdesktop.Telegram"),
          QStringLiteral("org.telegram.desktop")},
         Kind::Messenger,
         {QStringLiteral("Telegram"), QStringLiteral("telegram-desktop")},
         {QStringLiteral("org.telegram.desktop")},
         {QStringLiteral("telegram-desktop"), QStringLiteral("telegramdesktop"),
          QStringLiteral("telegram-desktop_telegram-desktop")}},
        // WhatsApp has no Linux client, and the web version it could run in has no calls.
        {QStringLiteral("WhatsApp"),
         {QStringLiteral("net.whatsapp.WhatsApp"), QStringLiteral("desktop.WhatsApp")},
         Kind::Messenger,
         {},
         {},
         {}},
        {QStringLiteral("Slack"),
         {QStringLiteral("com.tinyspeck.slackmacgap")},
         Kind::Messenger,
         {QStringLiteral("slack")},
         {QStringLiteral("com.slack.Slack")},
         {QStringLiteral("slack"), QStringLiteral("slack_slack")}},
        {QStringLiteral("Discord"),
         {QStringLiteral("com.hnc.Discord")},
         Kind::Messenger,
         {QStringLiteral("Discord"), QStringLiteral("DiscordPTB"), QStringLiteral("DiscordCanary")},
         {QStringLiteral("com.discordapp.Discord"), QStringLiteral("com.discordapp.DiscordCanary")},
         {QStringLiteral("discord"), QStringLiteral("discord_discord"), QStringLiteral("discord-ptb"),
          QStringLiteral("discord-canary")}},
        // "vk" is the executable of the older client, "vk-messenger" that of the current one.
        {QCoreApplication::translate("MeetingApp", "VK Мессенджер"),
         {QStringLiteral("com.vk.messages")},
         Kind::Messenger,
         {QStringLiteral("vk-messenger"), QStringLiteral("vk")},
         {},
         {QStringLiteral("vk-messenger"), QStringLiteral("vk")}},
        {QStringLiteral("Skype"),
         {QStringLiteral("com.skype.skype")},
         Kind::Messenger,
         {QStringLiteral("skypeforlinux")},
         {QStringLiteral("com.skype.Client")},
         {QStringLiteral("skypeforlinux"), QStringLiteral("skype_skypeforlinux")}},
    };
    return apps;
}

const MeetingApp *MeetingApp::named(const QString &name)
{
    for (const MeetingApp &app : all()) {
        if (app.name == name)
            return &app;
    }
    return nullptr;
}

const MeetingApp *MeetingApp::forProcess(const QString &binary, const QString &flatpakId)
{
    if (!flatpakId.isEmpty()) {
        for (const MeetingApp &app : all()) {
            if (app.flatpakIds.contains(flatpakId))
                return &app;
        }
    }
    if (!binary.isEmpty()) {
        for (const MeetingApp &app : all()) {
            if (app.processBinaries.contains(binary))
                return &app;
        }
    }
    return nullptr;
}

QString MeetingApp::icon() const
{
    static const QHash<QString, QString> icons = {
        {QStringLiteral("Zoom"), QStringLiteral("zoom")},
        {QStringLiteral("Microsoft Teams"), QStringLiteral("microsoft-teams")},
        {QStringLiteral("Slack"), QStringLiteral("slack")},
        {QStringLiteral("Discord"), QStringLiteral("discord")},
        {QStringLiteral("Telegram"), QStringLiteral("telegram")},
        {QStringLiteral("WhatsApp"), QStringLiteral("whatsapp")},
        {QStringLiteral("Skype"), QStringLiteral("skype")},
        {QStringLiteral("FaceTime"), QStringLiteral("video-01")},
        {QStringLiteral("Chrome"), QStringLiteral("chrome")},
        {QStringLiteral("Safari"), QStringLiteral("safari")},
        {QStringLiteral("Arc"), QStringLiteral("arc-browser")},
    };
    if (const auto it = icons.constFind(name); it != icons.cend())
        return *it;
    return kind == Kind::Browser ? QStringLiteral("browser") : QStringLiteral("computer-video-call");
}

std::optional<quint32> MeetingApp::tint() const
{
    static const QHash<QString, quint32> tints = {
        {QStringLiteral("Zoom"), 0x0B5CFF},
        {QStringLiteral("Microsoft Teams"), 0x5B5FC7},
        {QStringLiteral("Slack"), 0x4A154B},
        {QStringLiteral("Discord"), 0x5865F2},
        {QStringLiteral("Telegram"), 0x2AABEE},
        {QStringLiteral("WhatsApp"), 0x25D366},
        {QStringLiteral("Skype"), 0x00AFF0},
        {QStringLiteral("FaceTime"), 0x34C759},
    };
    if (const auto it = tints.constFind(name); it != tints.cend())
        return *it;
    return std::nullopt;
}

QString MeetingApp::autoRecordKey() const
{
    return QStringLiteral("autoRecord.") + bundleIDs.value(0);
}

bool MeetingApp::isEnabled(const Defaults &in) const
{
    return in.boolean(autoRecordKey()).value_or(kind != Kind::Messenger);
}

void MeetingApp::setEnabled(bool enabled, Defaults &in) const
{
    in.setBoolean(autoRecordKey(), enabled);
}
