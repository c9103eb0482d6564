/*
 * Ties each colour scheme to a fixed word and a translated title. fromRaw() has no table of its
 * own: it searches allCases() through rawValue(), so a new scheme missing from that list would
 * have a word that never reads back.
 */
#include "services/appearance.h"

#include <QCoreApplication>

namespace AppearanceInfo {

QList<Appearance> allCases()
{
    return {Appearance::System, Appearance::Light, Appearance::Dark};
}

QString rawValue(Appearance a)
{
    switch (a) {
    case Appearance::System: return QStringLiteral("system");
    case Appearance::Light: return QStringLiteral("light");
    case Appearance::Dark: return QStringLiteral("dark");
    }
    return {};
}

// The match is exact: "dark" gives Dark, while "Dark" or " dark" gives none.
std::optional<Appearance> fromRaw(const QString &raw)
{
    for (Appearance a : allCases())
        if (rawValue(a) == raw)
            return a;
    return std::nullopt;
}

QString title(Appearance a)
{
    switch (a) {
    case Appearance::System: return QCoreApplication::translate("Appearance", "Как в системе");
    case Appearance::Light: return QCoreApplication::translate("Appearance", "Светлая");
    case Appearance::Dark: return QCoreApplication::translate("Appearance", "Тёмная");
    }
    return {};
}

} // namespace AppearanceInfo
