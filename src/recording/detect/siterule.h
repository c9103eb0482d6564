#pragma once
// Whether an address lies on a site. One rule serves both the fixed meeting sites
// (webplatform.h) and the user's own auto-record sites, so the two can never disagree about
// what counts as "on zoom.us". Pure functions, callable from any thread.
//
// A site is a lower-case host without scheme and without "www.", optionally followed by "/"
// and a path ("meet.google.com", "vk.com/call"), or "*" for every site.

#include <QString>
#include <QUrl>

#include <optional>

namespace SiteRule {

// The parts of an address that the rule looks at, both lower-cased and percent-encoded.
struct Location {
    QString host;
    QString path;

    bool operator==(const Location &) const = default;
};

// The location of `url`; none when the URL is invalid or has no host.
std::optional<Location> location(const QUrl &url);

// The location of what a user or the extension calls an address: a link with its scheme, a
// bare host with an optional path (read as an https link), or a match pattern of the
// extension's manifest such as "https://*.zoom.us/*".
std::optional<Location> locationOfAddress(const QString &address);

// A site without a path covers every page of its host and of its subdomains at any depth
// ("zoom.us" covers "us05web.zoom.us" but not "evilzoom.us"). A site with a path covers that
// path and everything below it ("vk.com/call" covers "/call" and "/call/x", not "/calls").
// A site whose host is empty covers nothing.
bool matches(const QString &site, const Location &location);

} // namespace SiteRule
