#pragma once
// The user's auto-record sites: a browser takes the microphone for many things besides calls,
// so a browser is recorded automatically only while it shows a page on one of these sites.
// The list is one stored text ("autoRecordSites"), one rule per line: a site, a pasted link or
// "*" (every site), with "#" starting a comment. These functions read and edit that text for
// the settings screen and the menu panel, and decide for the watch loop whether a browser
// may be recorded. Whether an address lies on a site is siterule.h's one rule.
//
// Everything is pure except `text` and `skipReason`, which read the setting. GUI thread.

#include <QString>
#include <QStringList>

#include <optional>

class TabSource;
struct WebPlatform;

namespace AutoRecordSites {

// Every site of every meeting platform, in table order, each followed by "\n". Stands in for
// the setting while nothing is stored.
const QString &defaults();

// The stored rules, or `defaults` when nothing is stored.
QString text();

// The site one line names: the host in lower case without "www.", with the path when the rule
// was typed without a scheme ("zoom.us/rooms/" gives "zoom.us/rooms"); a pasted link keeps
// only its host. "*" stays "*". None for a blank or comment-only line.
std::optional<QString> site(QStringView line);

// The lines of `text`: split at every kind of line break (CR LF counting as one), empty lines
// dropped, each line as written.
QStringList lines(const QString &text);

// The sites of `text` in line order, duplicates kept.
QStringList parse(const QString &text);

// `sites` followed by the missing sites of every platform that `sites` names at least one of:
// naming one host of a platform turns on all of it.
QStringList expanded(const QStringList &sites);

// The sites of `text` that belong to no platform, in line order.
QStringList custom(const QString &text);

// `text` with all of `platform`'s lines removed and, when `on`, its full set of sites appended
// at the end. Comment lines and other sites stay as they are.
QString setting(const WebPlatform &platform, bool on, const QString &text);

// `text` with the site the user typed added: a site of a platform turns the whole platform on,
// a site already listed changes nothing. None when the typed value is no site (blank) or has
// no "." and is not "*".
std::optional<QString> adding(const QString &typed, const QString &text);

// `text` without every line that names `site`.
QString removing(const QString &site, const QString &text);

// Why `app`, which has just taken the microphone, may not be recorded automatically; none
// when it may. Only browsers are ever skipped; their pages come from `tabs`.
std::optional<QString> skipReason(const QString &app, const TabSource &tabs);
// The same against a given rule text, for callers that already hold it.
std::optional<QString> skipReason(const QString &app, const QString &text, const TabSource &tabs);

} // namespace AutoRecordSites
