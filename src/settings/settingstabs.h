#pragma once
// How the seven tabs of the settings screen present themselves: the title over the page and in
// the sidebar, the icon and the colour of its tile, and the sidebar's grouping and order.

#include "services/settingstab.h"
#include "ui/theme.h"

#include <QList>
#include <QString>

namespace SettingsTabs {

// The tabs in the sidebar's order, which is also the order the arrow keys move along.
const QList<SettingsTab> &order();
// The sidebar's groups, top to bottom.
const QList<QList<SettingsTab>> &groups();

QString title(SettingsTab tab);
// The icon of the tab's tile, a name of the asset catalogue.
QString iconName(SettingsTab tab);
ThemeColor tint(SettingsTab tab);

} // namespace SettingsTabs
