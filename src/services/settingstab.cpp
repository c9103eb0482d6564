#include "services/settingstab.h"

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
