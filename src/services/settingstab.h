#pragma once
// The tabs of the settings screen, named below every part that points the user at one: a
// setup problem names the tab where it is fixed (and the place on it), and the settings route
// opens it.

#include <QString>

#include <optional>

enum class SettingsTab { General, Recording, Summary, Glossary, Extension, Permissions, About };

// A place on a tab that a problem names, brought into view when the tab opens for it: the
// engine's tools (uv, ffmpeg, the engine's environment) low on "О программе".
enum class SettingsSpot { EngineTools };

namespace SettingsTabInfo {
QString storedName(SettingsTab tab);
std::optional<SettingsTab> fromStoredName(const QString &name);
} // namespace SettingsTabInfo
