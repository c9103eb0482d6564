#include "services/settings.h"

#include "services/defaults.h"

namespace Settings {

bool onboarded()
{
    return Defaults::standard().boolean(QStringLiteral("onboarded")).value_or(false);
}

void setOnboarded(bool value)
{
    Defaults::standard().setBoolean(QStringLiteral("onboarded"), value);
}

Appearance appearance()
{
    const auto raw = Defaults::standard().string(QStringLiteral("appearance"));
    return raw ? AppearanceInfo::fromRaw(*raw).value_or(Appearance::System) : Appearance::System;
}

void setAppearance(Appearance value)
{
    Defaults::standard().set(QStringLiteral("appearance"), AppearanceInfo::rawValue(value));
}

} // namespace Settings
