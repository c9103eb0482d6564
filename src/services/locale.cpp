/*
 * Puts dates, percentages, lists, sizes, durations, plurals and language names into words for the
 * interface language, mostly through ICU. app() picks that language once from the shipped ones and
 * the system's preferences, and icuLocale() passes the same choice to ICU, so both libraries
 * format alike. ICU formatters are costly to build, so they are made on first use and kept per
 * thread, which also spares them any locking. An ICU failure ends in plainer text or an empty
 * string, not in an error for the caller.
 */
#include "services/locale.h"

#include <unicode/brkiter.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numfmt.h>
#include <unicode/plurrule.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <QCoreApplication>
#include <QHash>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Both libraries hold UTF-16, so the units are copied without conversion. The length is passed
// along, so a NUL inside the text does not end it.
icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Fixed at first use, like app() itself. A QLocale name such as "ru_RU" is a form ICU reads
// directly.
const icu::Locale &icuLocale()
{
    static const icu::Locale locale(Locale::app().name().toUtf8().constData());
    return locale;
}

// The date formats of one thread, by skeleton.
icu::SimpleDateFormat *dateFormat(const QString &skeleton)
{
    thread_local std::unique_ptr<icu::DateTimePatternGenerator> generator;
    // The cache owns the formats: a returned pointer must not be deleted or handed to another
    // thread.
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formats;
    if (const auto found = formats.constFind(skeleton); found != formats.cend())
        return found->get();
    UErrorCode status = U_ZERO_ERROR;
    if (!generator)
        generator.reset(icu::DateTimePatternGenerator::createInstance(icuLocale(), status));
    // Nothing is stored on failure, so the next call with this skeleton tries again.
    if (U_FAILURE(status) || !generator)
        return nullptr;
    // A skeleton only names the wanted fields; the generator picks their order and punctuation.
    // "MMMMd" puts the day before the month in Russian, although the skeleton has it last.
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    auto format = std::make_shared<icu::SimpleDateFormat>(pattern, icuLocale(), status);
    if (U_FAILURE(status))
        return nullptr;
    formats.insert(skeleton, format);
    return format.get();
}

} // namespace

namespace Locale {

QStringList shippedLocalizations()
{
    return {QStringLiteral("ru")};
}

// The user's order decides, not the shipped one. Each wish is compared whole and by its bare
// language: with "ru" shipped and "en-US", "ru-RU" preferred, "en-US" and "en" match nothing, then
// "ru-RU" is cut to "ru" and matches.
QString preferredLocalization(const QStringList &shipped, const QStringList &preferred)
{
    for (const QString &want : preferred) {
        const QString language = want.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
        for (const QString &have : shipped)
            if (have.compare(want, Qt::CaseInsensitive) == 0 || have.compare(language, Qt::CaseInsensitive) == 0)
                return have;
    }
    // With no match the first shipped language wins, so the order of the shipped list matters.
    return shipped.isEmpty() ? QStringLiteral("ru") : shipped.first();
}

// Chosen once per process; a change of the system's language shows only after a restart.
QLocale app()
{
    static const QLocale locale(preferredLocalization(shippedLocalizations(), QLocale::system().uiLanguages()));
    return locale;
}

// Empty when the date is invalid or no format could be made for the skeleton.
QString formatSkeleton(const QDateTime &date, const QString &skeleton)
{
    icu::SimpleDateFormat *format = dateFormat(skeleton);
    if (!format || !date.isValid())
        return QString();
    // ICU reads the moment in the process's time zone, which is the local time of QDateTime.
    icu::UnicodeString out;
    format->format(UDate(date.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString percent(double fraction)
{
    return percent(fraction, app());
}

QString percent(double fraction, const QLocale &locale)
{
    // One formatter per locale and thread, made on first use (a failed one is not tried again):
    // a status line formats its percentage on every paint and every height check.
    thread_local QHash<QString, std::shared_ptr<icu::NumberFormat>> formats;
    const QString name = locale.name();
    auto found = formats.find(name);
    if (found == formats.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::shared_ptr<icu::NumberFormat> made(
            icu::NumberFormat::createPercentInstance(icu::Locale(name.toUtf8().constData()), status));
        if (U_FAILURE(status))
            made.reset();
        else if (made)
            made->setMaximumFractionDigits(0);
        found = formats.insert(name, made);
    }
    // `fraction` is a ratio, not a percentage: 0.256 becomes 25.6 and is shown as "26%".
    if (!*found)
        return QString::number(std::lround(fraction * 100)) + QLatin1Char('%');
    icu::UnicodeString out;
    (*found)->format(fraction, out);
    return fromIcu(out);
}

QString list(const QStringList &items)
{
    // Unlike in percent(), a failed formatter is not remembered, so each call tries again and
    // joins with commas meanwhile.
    thread_local std::unique_ptr<icu::ListFormatter> format;
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        format.reset(icu::ListFormatter::createInstance(icuLocale(), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
        if (U_FAILURE(status))
            format.reset();
    }
    if (!format)
        return items.join(QStringLiteral(", "));
    std::vector<icu::UnicodeString> parts;
    parts.reserve(size_t(items.size()));
    for (const QString &item : items)
        parts.push_back(toIcu(item));
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out;
    format->format(parts.data(), int32_t(parts.size()), out, status);
    if (U_FAILURE(status))
        return items.join(QStringLiteral(", "));
    return fromIcu(out);
}

// Counts in decimal units, 1000 bytes to the first one, and joins number and unit with a no-break
// space so that they stay on one line. Zero and negative counts share one text.
QString byteCount(qint64 bytes)
{
    const auto text = [](const char *source) { return QCoreApplication::translate("Locale", source); };
    const QChar space(0x00A0);
    if (bytes <= 0)
        return text("Ноль КБ");
    // No fourth form is given, so plural() uses the third wherever it would need it.
    if (bytes < 1000)
        return plural(bytes, {text("%1\u00A0байт"), text("%1\u00A0байта"), text("%1\u00A0байт")});
    struct Unit {
        const char *name;
        double size;
        int decimals;
    };
    static const Unit units[] = {{"КБ", 1e3, 0}, {"МБ", 1e6, 1}, {"ГБ", 1e9, 2},
                                 {"ТБ", 1e12, 2}, {"ПБ", 1e15, 2}, {"ЭБ", 1e18, 2}};
    constexpr int count = int(std::size(units));
    int unit = 0;
    // Finds the largest unit that fits; counts below 1000 have already returned, so the first unit
    // is a valid start.
    while (unit + 1 < count && double(bytes) >= units[unit + 1].size)
        ++unit;
    double shown = 0;
    // Rounding can reach 1000, which belongs to the next unit. 999999 bytes start as 999.999 КБ,
    // round to 1000 and move on to МБ, where 0.999999 rounds to 1.0 and is shown as "1". The last
    // unit has no successor and ends the loop whatever the value.
    for (;; ++unit) {
        const double scale = std::pow(10.0, units[unit].decimals);
        shown = std::round(double(bytes) / units[unit].size * scale) / scale;
        if (shown < 1000 || unit + 1 == count)
            break;
    }
    const QLocale locale = app();
    QString number = locale.toString(shown, 'f', units[unit].decimals);
    const QString point = locale.decimalPoint();
    // Zeros are cut only after a decimal point: "1,50" becomes "1,5" and "2,00" becomes "2". A
    // unit without decimals is left alone, or "100" would shrink to "1".
    if (units[unit].decimals > 0 && number.contains(point)) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(point))
            number.chop(point.size());
    }
    return number + space + text(units[unit].name);
}

// Parts that are zero are left out, and seconds stand in when all of them are, so the text has at
// least one part. Nothing is carried over: 90 minutes stay 90 minutes.
QString units(qint64 hours, qint64 minutes, qint64 seconds)
{
    thread_local std::unique_ptr<icu::MeasureFormat> format;
    UErrorCode status = U_ZERO_ERROR;
    if (!format) {
        format = std::make_unique<icu::MeasureFormat>(icuLocale(), UMEASFMT_WIDTH_SHORT, status);
        if (U_FAILURE(status))
            format.reset();
    }
    QList<icu::Measure> measures;
    // ICU calls do nothing when handed a failed status, so the failure of the formatter must not
    // reach the measures. The empty `format` still records it.
    status = U_ZERO_ERROR;
    if (hours != 0)
        measures.append(icu::Measure(double(hours), icu::MeasureUnit::createHour(status), status));
    if (minutes != 0)
        measures.append(icu::Measure(double(minutes), icu::MeasureUnit::createMinute(status), status));
    if (seconds != 0 || measures.isEmpty())
        measures.append(icu::Measure(double(seconds), icu::MeasureUnit::createSecond(status), status));
    // Without ICU the same parts are written with fixed Latin abbreviations, under the same rule
    // for zeros.
    if (!format || U_FAILURE(status)) {
        QStringList parts;
        if (hours != 0)
            parts << QString::number(hours) + QStringLiteral(" h");
        if (minutes != 0)
            parts << QString::number(minutes) + QStringLiteral(" min");
        if (seconds != 0 || parts.isEmpty())
            parts << QString::number(seconds) + QStringLiteral(" s");
        return parts.join(QLatin1Char(' '));
    }
    icu::UnicodeString out;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    format->formatMeasures(measures.constData(), int32_t(measures.size()), out, position, status);
    return U_FAILURE(status) ? QString() : fromIcu(out);
}

// The CLDR category that decides the word form. In Russian 1 and 21 are "one", 2 and 24 are "few",
// 5 and 11 are "many". Without rules the answer is "other".
QString pluralCategory(qint64 n)
{
    thread_local std::unique_ptr<icu::PluralRules> rules;
    if (!rules) {
        UErrorCode status = U_ZERO_ERROR;
        rules.reset(icu::PluralRules::forLocale(icuLocale(), status));
        if (U_FAILURE(status))
            rules.reset();
    }
    if (!rules)
        return QStringLiteral("other");
    return fromIcu(rules->select(double(n)));
}

QString plural(qint64 n, const PluralForms &forms)
{
    const QString category = pluralCategory(n);
    // An empty `other` falls back to `many`, which also covers the "other" that pluralCategory()
    // gives when it has no rules.
    const QString &form = category == QLatin1String("one") ? forms.one
        : category == QLatin1String("few")                 ? forms.few
        : category == QLatin1String("many") || forms.other.isEmpty() ? forms.many
                                                                      : forms.other;
    return form.arg(n);
}

// Reports only the largest whole unit between the two moments, rounded down: ten days are one
// week. A date before `now` gives a negative offset, a later one a positive offset, and an invalid
// date an empty string.
QString relativeDate(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return QString();
    // The units are counted from the earlier moment on in local time, as a calendar counts
    // them: a month from 31 January ends on the last day of February.
    const bool past = date < now;
    const QDateTime from = (past ? date : now).toLocalTime();
    const QDateTime to = (past ? now : date).toLocalTime();
    // The count is negated while still an integer, so a past of less than a second gives plain 0
    // and not a negative zero.
    const auto signedOffset = [past](qint64 count) { return double(past ? -count : count); };

    double offset = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // The difference in year numbers may be one too many, so it is lowered until it no longer
    // passes `to`; months work the same way. From 31 December to 1 January, at the same hour, both
    // start at 1 and drop to 0, which leaves 86400 seconds, or one day.
    qint64 years = to.date().year() - from.date().year();
    while (years > 0 && from.addYears(int(years)) > to)
        --years;
    const QDateTime afterYears = from.addYears(int(years));
    qint64 months = (to.date().year() - afterYears.date().year()) * 12 + to.date().month() - afterYears.date().month();
    while (months > 0 && afterYears.addMonths(int(months)) > to)
        --months;
    // What is left after whole years and months. The branches for weeks and below run only when
    // both are zero, so there it is the entire distance.
    const qint64 seconds = afterYears.addMonths(int(months)).secsTo(to);
    if (years > 0) {
        offset = signedOffset(years);
        unit = UDAT_REL_UNIT_YEAR;
    } else if (months > 0) {
        offset = signedOffset(months);
        unit = UDAT_REL_UNIT_MONTH;
    } else if (seconds >= 7 * 86400) {
        offset = signedOffset(seconds / (7 * 86400));
        unit = UDAT_REL_UNIT_WEEK;
    } else if (seconds >= 86400) {
        offset = signedOffset(seconds / 86400);
        unit = UDAT_REL_UNIT_DAY;
    } else if (seconds >= 3600) {
        offset = signedOffset(seconds / 3600);
        unit = UDAT_REL_UNIT_HOUR;
    } else if (seconds >= 60) {
        offset = signedOffset(seconds / 60);
        unit = UDAT_REL_UNIT_MINUTE;
    } else {
        offset = signedOffset(seconds);
    }

    thread_local std::unique_ptr<icu::RelativeDateTimeFormatter> format;
    UErrorCode status = U_ZERO_ERROR;
    if (!format) {
        format = std::make_unique<icu::RelativeDateTimeFormatter>(icuLocale(), nullptr, UDAT_STYLE_LONG,
                                                                  UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            format.reset();
    }
    // The formatter is not kept after a failure, so a later call tries to make it again.
    if (!format)
        return QString();
    icu::UnicodeString out;
    status = U_ZERO_ERROR;
    // format(), unlike formatNumeric(), takes the named form where the language has one.
    format->format(offset, unit, out, status);
    return U_FAILURE(status) ? QString() : fromIcu(out);
}

// Title case by ICU's word rules: each word gets a capital and its other letters become lower
// case, not just the first word of the text.
QString capitalized(const QString &text)
{
    icu::UnicodeString out = toIcu(text);
    out.toTitle(nullptr, icuLocale());
    return fromIcu(out);
}

// Names the language alone, in the interface language: "pt-BR" gives the name of Portuguese
// without the region. A code ICU has no name for comes back unchanged.
QString languageName(const QString &code)
{
    const icu::Locale language(code.toLatin1().constData());
    icu::UnicodeString name;
    language.getDisplayLanguage(icuLocale(), name);
    const QString found = fromIcu(name);
    // ICU hands back the code itself when it knows no name.
    if (found.isEmpty() || found.compare(code, Qt::CaseInsensitive) == 0)
        return code;
    return capitalized(found);
}

} // namespace Locale
