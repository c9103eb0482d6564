/*
 * Keeps the state of the settings screen in one object and tells of changes by signals, so callers
 * need not know the screen. Opening sets tab, spot and shown in that order; a separate check
 * decides which tabs carry a warning.
 */
#include "settings/settingsroute.h"

#include "engine/setup.h"
#include "permissions/permissions.h"
#include "services/windowhandoff.h"

#include <algorithm>
#include <utility>

SettingsRoute &SettingsRoute::shared()
{
    // Created on first use and never deleted, so it outlives static destruction at exit.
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

void SettingsRoute::setSpot(SettingsSpot spot)
{
    // Signals even for the same spot, since asking again must scroll again. takeSpot() empties it,
    // so each request is served once.
    m_spot = spot;
    Q_EMIT spotRequested();
}

std::optional<SettingsSpot> SettingsRoute::takeSpot()
{
    return std::exchange(m_spot, std::nullopt);
}

namespace SettingsView {

void open(std::optional<SettingsTab> tab, std::optional<SettingsSpot> spot)
{
    // The tab goes first: the screen takes a spot only while it shows the route's tab.
    if (tab)
        SettingsRoute::shared().setTab(*tab);
    if (spot)
        SettingsRoute::shared().setSpot(*spot);
    WindowHandOff::setPending(QStringLiteral("main"));
    SettingsRoute::shared().setShown(true);
}

bool needsAttention(SettingsTab tab, const Setup &setup, const Permissions &permissions)
{
    if (tab == SettingsTab::Permissions) {
        // Before the first reading every status is still undetermined, which is no news.
        if (!permissions.isLoaded())
            return false;
        const auto granted = [](const PermissionStatus &status) { return status.kind == PermissionStatus::Kind::Granted; };
        return !granted(permissions.microphone()) || !granted(permissions.systemAudio());
    }
    const QList<Setup::Problem> problems = setup.problems();
    return std::any_of(problems.cbegin(), problems.cend(), [tab](const Setup::Problem &p) { return p.tab == tab; });
}

} // namespace SettingsView
