#pragma once
// The application's locale: the first of its own translations that the user's preferred
// languages pick. Russian is the source language and the only one shipped, so it is "ru"
// until another translation ships. Dates, numbers and the recordings folder follow it.
//
// The formatters below write in that locale through ICU. Each thread makes its formatters once
// and keeps them, so a list that formats a thousand dates builds no formatter per row.

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace Locale {

QLocale app();

// The languages the application ships texts in, source language first.
QStringList shippedLocalizations();

// The first of `shipped` that `preferred` (best first, such as "en-GB") picks; the first
// shipped one when none matches; "ru" when nothing ships.
QString preferredLocalization(const QStringList &shipped, const QStringList &preferred);

// `date` in local time by the pattern that the locale's data gives for the CLDR `skeleton`
// ("jm" for hour and minute, "dMMM" for day and short month, "EEEE" for the weekday, "MMMM"
// for the month as it stands alone).
QString formatSkeleton(const QDateTime &date, const QString &skeleton);

// `fraction` (1 is 100 %) as a whole percentage in the locale's own form ("50 %" in Russian,
// with a no-break space).
QString percent(double fraction);
// The same in another locale's form, such as the system's for the few figures that follow it.
QString percent(double fraction, const QLocale &locale);

// The items joined as the locale joins a list of things that all hold ("a, b и c" in
// Russian); empty for no items.
QString list(const QStringList &items);

// A length in abbreviated units ("1 ч 30 мин", "45 с"), units that are 0 left out; all three
// 0 give "0 с".
QString units(qint64 hours, qint64 minutes, qint64 seconds);

// A size on disk in decimal units, as file managers show it (1 КБ is 1000 bytes): bytes as a
// whole number with their plural form ("1 байт", "2 байта", "5 байт"), КБ whole, МБ with one
// decimal, ГБ and larger with two, trailing zeros left out, the locale's decimal comma and a
// no-break space before the unit; nothing at all as "Ноль КБ". A value that would round to
// 1000 of a unit is given in the next one ("1 МБ", not "1000 КБ").
QString byteCount(qint64 bytes);

// The plural category of the count `n` by the locale's rules: "one", "few", "many", "other"
// (and "zero", "two" in the languages that have them). In Russian 1 and 21 are "one", 2 and 22
// "few", 5, 11 and 25 "many".
QString pluralCategory(qint64 n);

// The forms of one text that carries a count, by plural category, each with "%1" where the
// count goes: {"%1 реплика", "%1 реплики", "%1 реплик"}. Russian whole numbers take only the
// first three; `other` (fractions, and the categories a language has beyond these) falls back
// to `many` when it is empty.
struct PluralForms {
    QString one;
    QString few;
    QString many;
    QString other = {};
};

// The form that the category of `n` takes, with `n` in decimal digits in place of "%1": 1
// реплика, 2 реплики, 5 реплик, 21 реплика. Placeholders from "%2" on stay for the caller.
QString plural(qint64 n, const PluralForms &forms);

// Every word of `text` with a capital first letter and the rest in lower case, by the
// locale's rules.
QString capitalized(const QString &text);

// How long ago (or how far ahead) `date` lies from `now`, in words of the locale: the largest
// whole calendar unit of the difference (years, months, weeks, days, hours, minutes, seconds),
// spelled out, with the language's own word where it has one ("вчера", "на прошлой неделе",
// "5 минут назад").
QString relativeDate(const QDateTime &date, const QDateTime &now);
// The name of the language `code` ("de") in the locale, capitalised ("Немецкий"); the code
// itself when the locale has no name for it.
QString languageName(const QString &code);

} // namespace Locale
