#include "services/locale.h"

namespace Locale {

QStringList shippedLocalizations()
{
    return {QStringLiteral("ru")};
}

QString preferredLocalization(const QStringList &shipped, const QStringList &preferred)
{
    for (const QString &want : preferred) {
        const QString language = want.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        for (const QString &have : shipped)
            if (have.compare(want, Qt::CaseInsensitive) == 0 || have.compare(language, Qt::CaseInsensitive) == 0)
                return have;
    }
    return shipped.isEmpty() ? QStringLiteral("ru") : shipped.first();
}

QLocale app()
{
    static const QLocale locale(preferredLocalization(shippedLocalizations(), QLocale::system().uiLanguages()));
    return locale;
}

} // namespace Locale
