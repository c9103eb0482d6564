/*
 * Turns a settings text with one site rule per line into a list of sites, and decides from a
 * browser's open pages whether a recording is to be skipped. Each line passes through site(),
 * whose uniform spelling lets the other functions compare sites by plain equality. The editing
 * functions store nothing: they take a text and return the changed one. skipReason() expands the
 * parsed sites by platform before matching them, and returns no value when nothing speaks against
 * recording.
 */
#include "recording/detect/autorecordsites.h"

#include "recording/detect/browsertabs.h"
#include "recording/detect/meetingapp.h"
#include "recording/detect/siterule.h"
#include "recording/detect/webplatform.h"
#include "services/settings.h"

#include <QUrl>

#include <algorithm>

namespace {

bool isSiteLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isSiteBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimmedBlanks(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isSiteBlank(text.at(start)))
        ++start;
    while (end > start && isSiteBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// The last line gets its newline too, so more lines can be appended directly; an empty list gives
// an empty text.
QString joinedLines(const QStringList &lines)
{
    QString out;
    for (const QString &line : lines)
        out += line + QLatin1Char('\n');
    return out;
}

// The comparison is exact, so a site with a path does not count as its bare host: example.com/room
// is not found under example.com.
const WebPlatform *platformOfSite(const QString &site)
{
    for (const WebPlatform &platform : WebPlatform::all()) {
        if (platform.sites.contains(site))
            return &platform;
    }
    return nullptr;
}

} // namespace

namespace AutoRecordSites {

const QString &defaults()
{
    static const QString text = [] {
        QStringList sites;
        for (const WebPlatform &platform : WebPlatform::all())
            sites += platform.sites;
        return joinedLines(sites);
    }();
    return text;
}

QString text()
{
    // Defaults stand in only for a missing setting. A stored text that is empty stays empty and
    // selects no sites.
    return Settings::autoRecordSites().value_or(defaults());
}

std::optional<QString> site(QStringView line)
{
    const qsizetype hash = line.indexOf(QLatin1Char('#'));
    const QString rule = trimmedBlanks(hash < 0 ? line : line.left(hash)).toString().toLower();
    if (rule.isEmpty())
        return std::nullopt;
    if (rule == QLatin1String("*"))
        return rule;

    const bool isLink = rule.contains(QLatin1String("://"));
    // Without a scheme QUrl would read example.com/room as a relative path and find no host.
    const QUrl url(isLink ? rule : QStringLiteral("https://") + rule);
    const bool hasUrl = url.isValid();
    QString host = hasUrl ? url.host(QUrl::FullyEncoded) : QString();
    if (host.isEmpty())
        host = rule;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);

    QString result = host;
    if (!isLink) {
        const QString encoded = hasUrl ? url.path(QUrl::FullyEncoded) : QString();
        QStringView path(encoded);
        while (path.startsWith(QLatin1Char('/')))
            path = path.mid(1);
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        // A site is lower case throughout; percent escapes come out in capitals, and the
        // pages it is matched against are lower-cased whole.
        if (!path.isEmpty())
            result += QLatin1Char('/') + path.toString().toLower();
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

QStringList lines(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    // Runs one step past the last character so that a final line without a break is still taken.
    // Empty lines are dropped, so "a\r\n\nb" gives "a" and "b", and texts rebuilt from these lines
    // lose their empty ones.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSiteLineBreak(text.at(i)))
            continue;
        if (i > start)
            out.append(text.mid(start, i - start));
        if (i + 1 < text.size() && text.at(i) == QLatin1Char('\r') && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    return out;
}

QStringList parse(const QString &text)
{
    QStringList sites;
    for (const QString &line : lines(text)) {
        if (std::optional<QString> s = site(line))
            sites.append(*s);
    }
    return sites;
}

QStringList expanded(const QStringList &sites)
{
    QStringList out = sites;
    for (const WebPlatform &platform : WebPlatform::all()) {
        // Looks in the sites passed in, not in the growing result, so a site added for one
        // platform cannot pull in another platform.
        const bool named = std::any_of(platform.sites.cbegin(), platform.sites.cend(),
                                       [&](const QString &s) { return sites.contains(s); });
        if (!named)
            continue;
        for (const QString &s : platform.sites) {
            if (!sites.contains(s))
                out.append(s);
        }
    }
    return out;
}

QStringList custom(const QString &text)
{
    QStringList out;
    for (const QString &s : parse(text)) {
        if (!platformOfSite(s))
            out.append(s);
    }
    return out;
}

QString setting(const WebPlatform &platform, bool on, const QString &text)
{
    QStringList kept;
    for (const QString &line : lines(text)) {
        const std::optional<QString> s = site(line);
        // Lines that give no site, such as comments, are kept. The platform's own lines go even
        // when it is being switched on, so that appending its full list below creates no
        // duplicates.
        if (!s || !platform.sites.contains(*s))
            kept.append(line);
    }
    if (on)
        kept += platform.sites;
    return joinedLines(kept);
}

std::optional<QString> adding(const QString &typed, const QString &text)
{
    const std::optional<QString> s = site(typed);
    if (!s)
        return std::nullopt;
    // Refuses a bare word such as "example", which has no dot; the lone star is the exception.
    if (*s != QLatin1String("*") && !s->contains(QLatin1Char('.')))
        return std::nullopt;
    // One known site switches on its whole platform.
    if (const WebPlatform *platform = platformOfSite(*s))
        return setting(*platform, true, text);
    if (parse(text).contains(*s))
        return text;
    QString out = text;
    // Without this break, adding b.com to "a.com" would give the single line "a.comb.com".
    if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
        out += QLatin1Char('\n');
    return out + *s + QLatin1Char('\n');
}

QString removing(const QString &site, const QString &text)
{
    QStringList kept;
    for (const QString &line : lines(text)) {
        // The parameter hides the function of the same name, hence the qualified call. A comment
        // line gives no value, which equals no site, so it stays. The argument must already be in
        // the form site() returns.
        if (AutoRecordSites::site(line) != site)
            kept.append(line);
    }
    return joinedLines(kept);
}

std::optional<QString> skipReason(const QString &app, const TabSource &tabs)
{
    return skipReason(app, text(), tabs);
}

std::optional<QString> skipReason(const QString &app, const QString &text, const TabSource &tabs)
{
    const MeetingApp *meetingApp = MeetingApp::named(app);
    // Site rules concern browsers only; for an unknown application or another kind there is no
    // reason to skip.
    if (!meetingApp || meetingApp->kind != MeetingApp::Kind::Browser)
        return std::nullopt;
    const QStringList sites = expanded(parse(text));
    // Checked before the tabs are asked for, so the star works even when the browser cannot be
    // queried.
    if (sites.contains(QLatin1String("*")))
        return std::nullopt;
    if (sites.isEmpty())
        return QStringLiteral("микрофон у %1, но сайтов автозаписи не выбрано — не пишем").arg(app);

    const std::optional<QStringList> pages = BrowserTabs::urls(app, tabs);
    // No value means the tabs could not be read. An empty list is an answer, and falls through to
    // the last reason below.
    if (!pages) {
        return QStringLiteral("микрофон у %1, но вкладки у него не спросить (нет связи с расширением "
                              "Talvoren) — не пишем")
            .arg(app);
    }
    for (const QString &page : *pages) {
        const std::optional<SiteRule::Location> location = SiteRule::location(QUrl(page));
        if (!location)
            continue;
        // One matching page among the open tabs is enough to record.
        for (const QString &s : sites) {
            if (SiteRule::matches(s, *location))
                return std::nullopt;
        }
    }
    return QStringLiteral("микрофон у %1, но сайтов автозаписи во вкладках нет — не пишем").arg(app);
}

} // namespace AutoRecordSites
