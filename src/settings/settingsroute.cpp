#include "settings/settingsroute.h"

#include "app/appdelegate.h"

namespace SettingsTabInfo {

QString storedName(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::General: return QStringLiteral("general");
    case SettingsTab::Recording: return QStringLiteral("recording");
    case SettingsTab::Summary: return QStringLiteral("summary");
    case SettingsTab::Glossary: return QStringLiteral("glossary");
    case SettingsTab::Extension: return QStringLiteral("extension");
    case SettingsTab::Permissions: return QStringLiteral("permissions");
    case SettingsTab::About: return QStringLiteral("about");
    }
    return {};
}

std::optional<SettingsTab> fromStoredName(const QString &name)
{
    for (auto tab : {SettingsTab::General, SettingsTab::Recording, SettingsTab::Summary, SettingsTab::Glossary,
                     SettingsTab::Extension, SettingsTab::Permissions, SettingsTab::About})
        if (storedName(tab) == name)
            return tab;
    return std::nullopt;
}

} // namespace SettingsTabInfo

SettingsRoute &SettingsRoute::shared()
{
    static SettingsRoute *route = new SettingsRoute;
    return *route;
}

void SettingsRoute::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged(shown);
}

void SettingsRoute::setTab(SettingsTab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged(tab);
}

namespace SettingsView {

void open(std::optional<SettingsTab> tab)
{
    if (tab)
        SettingsRoute::shared().setTab(*tab);
    AppDelegate::setPending(QStringLiteral("main"));
    SettingsRoute::shared().setShown(true);
}

} // namespace SettingsView
