#pragma once
// The colour-scheme setting: follow the desktop, or always light, or always dark.

#include <QList>
#include <QString>

#include <optional>

enum class Appearance { System, Light, Dark };

namespace AppearanceInfo {

QList<Appearance> allCases();
QString rawValue(Appearance a);
std::optional<Appearance> fromRaw(const QString &raw);
// The name shown to the user.
QString title(Appearance a);

} // namespace AppearanceInfo
