#pragma once
// Which pages a browser has open, as far as the program can know on Linux. No browser here can
// be asked for its tabs, so the only source is the Talvoren browser extension: the addresses
// of the call snapshots it posted a moment ago, and whether it is in contact at all. The
// extension runs in Chromium-based browsers only, so Firefox never has an answer.
//
// The reports come through `TabSource`, which the owner of the extension link and the call
// log (the work layer) implements and passes in; this model-layer code never reaches for
// them itself. Nothing here blocks or runs anything; GUI thread, like its source.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// What the browser extension has told the program lately.
class TabSource {
public:
    virtual ~TabSource() = default;
    // Whether the extension made contact no longer than `window` ago.
    virtual bool contactWithin(std::chrono::milliseconds window) const = 0;
    // The page addresses of the call snapshots received no longer than `window` ago, in the
    // order they first arrived, each once.
    virtual QStringList addressesWithin(std::chrono::milliseconds window) const = 0;
};

namespace BrowserTabs {

// The extension's periodic hello keeps the contact fresh well within this.
inline constexpr std::chrono::milliseconds contactWindow = std::chrono::seconds(120);
// A call page the extension sees is reported every few seconds; older reports may name a
// tab that has since been closed.
inline constexpr std::chrono::milliseconds reportWindow = std::chrono::seconds(10);

// The browsers whose tabs could be asked for, by the names of the meeting-application table,
// with their first bundle identifiers: Arc, Chrome, Safari, Яндекс Браузер, Edge. The
// permission model lists them; Firefox is not among them.
const QList<QPair<QString, QString>> &bundles();

// The addresses of the pages open in `browser`; none when they cannot be had: a name outside
// `bundles`, a browser that has no Linux version (Arc, Safari), or no contact with the
// extension within `contactWindow`. Otherwise the addresses reported within `reportWindow`,
// possibly none at all.
std::optional<QStringList> urls(const QString &browser, const TabSource &source);

} // namespace BrowserTabs
