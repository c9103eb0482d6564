#include "settings/settingsroute.h"

#include "services/windowhandoff.h"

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
    WindowHandOff::setPending(QStringLiteral("main"));
    SettingsRoute::shared().setShown(true);
}

} // namespace SettingsView
