#include "recording/detect/browsertabs.h"

#include <QCoreApplication>

#include <algorithm>

namespace BrowserTabs {

const QList<QPair<QString, QString>> &bundles()
{
    static const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Arc"), QStringLiteral("company.thebrowser.Browser")},
        {QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("Safari"), QStringLiteral("com.apple.Safari")},
        {QCoreApplication::translate("MeetingApp", "Яндекс Браузер"),
         QStringLiteral("ru.yandex.desktop.yandex-browser")},
        {QStringLiteral("Edge"), QStringLiteral("com.microsoft.edgemac")},
    };
    return rows;
}

std::optional<QStringList> urls(const QString &browser, const TabSource &source)
{
    const auto &rows = bundles();
    const bool known = std::any_of(rows.cbegin(), rows.cend(),
                                   [&](const auto &row) { return row.first == browser; });
    // Arc and Safari are macOS browsers: a process that claims their name is not one the
    // extension can run in.
    if (!known || browser == QLatin1String("Arc") || browser == QLatin1String("Safari"))
        return std::nullopt;
    if (!source.contactWithin(contactWindow))
        return std::nullopt;
    return source.addressesWithin(reportWindow);
}

} // namespace BrowserTabs
