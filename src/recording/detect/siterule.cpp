#include "recording/detect/siterule.h"

namespace {

// The extension's match patterns name "every subdomain of" with a leading "*." label, which
// URL syntax allows but QUrl refuses. Dropping the label changes no answer of the rule: a
// host "*.h" lies on a site exactly when "h" does.
QString withoutWildcardLabel(QString link)
{
    const qsizetype scheme = link.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return link;
    const qsizetype start = scheme + 3;
    qsizetype end = start;
    while (end < link.size() && !QStringView(u"/?#").contains(link.at(end)))
        ++end;
    const qsizetype at = link.lastIndexOf(QLatin1Char('@'), end - 1);
    const qsizetype host = at >= start ? at + 1 : start;
    if (QStringView(link).mid(host).startsWith(QLatin1String("*.")))
        link.remove(host, 2);
    return link;
}

} // namespace

namespace SiteRule {

std::optional<Location> location(const QUrl &url)
{
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    return Location{host, url.path(QUrl::FullyEncoded).toLower()};
}

std::optional<Location> locationOfAddress(const QString &address)
{
    const QString link = address.contains(QLatin1String("://")) ? address
                                                                : QStringLiteral("https://") + address;
    return location(QUrl(withoutWildcardLabel(link)));
}

bool matches(const QString &site, const Location &location)
{
    if (site == QLatin1String("*"))
        return !location.host.isEmpty();

    // Split once at the first "/" with empty pieces dropped: leading slashes are ignored and
    // a trailing one leaves no path, as a hand-typed site would mean.
    qsizetype start = 0;
    while (start < site.size() && site.at(start) == QLatin1Char('/'))
        ++start;
    const qsizetype slash = site.indexOf(QLatin1Char('/'), start);
    const QStringView host = slash < 0 ? QStringView(site).mid(start)
                                       : QStringView(site).mid(start, slash - start);
    const QStringView path = slash < 0 ? QStringView() : QStringView(site).mid(slash + 1);
    if (host.isEmpty())
        return false;

    const bool onHost = location.host == host
        || (location.host.size() > host.size() && location.host.endsWith(host)
            && location.host.at(location.host.size() - host.size() - 1) == QLatin1Char('.'));
    if (!onHost)
        return false;
    if (path.isEmpty())
        return true;

    const QString prefix = QLatin1Char('/') + path.toString();
    return location.path == prefix || location.path.startsWith(prefix + QLatin1Char('/'));
}

} // namespace SiteRule
