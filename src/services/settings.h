#pragma once
// Typed access to the settings: the one place that spells each key and its fallback.
// Everything reads and writes Defaults::standard().

#include "ui/appearance.h"

#include <QString>
#include <optional>

namespace Settings {

// "onboarded": false when missing.
bool onboarded();
void setOnboarded(bool value);

// "appearance": `System` when missing or unknown.
Appearance appearance();
void setAppearance(Appearance value);

} // namespace Settings
