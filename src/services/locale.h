#pragma once
// The application's locale: the first of its own translations that the user's preferred
// languages pick. Russian is the source language and the only one shipped, so it is "ru"
// until another translation ships. Dates, numbers and the recordings folder follow it.

#include <QLocale>
#include <QStringList>

namespace Locale {

QLocale app();

// The languages the application ships texts in, source language first.
QStringList shippedLocalizations();

// The first of `shipped` that `preferred` (best first, such as "en-GB") picks; the first
// shipped one when none matches; "ru" when nothing ships.
QString preferredLocalization(const QStringList &shipped, const QStringList &preferred);

} // namespace Locale
