#pragma once
// The tabs of the settings screen, named below every part that points the user at one: a
// setup problem names the tab where it is fixed, and the settings route opens it.

#include <QString>

#include <optional>

enum class SettingsTab { General, Recording, Summary, Glossary, Extension, Permissions, About };

namespace SettingsTabInfo {
QString storedName(SettingsTab tab);
std::optional<SettingsTab> fromStoredName(const QString &name);
} // namespace SettingsTabInfo
