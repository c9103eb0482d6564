#pragma once
// The one route of the settings screen: whether it shows over the main window, and on which
// tab. Every part that needs the user to fix something opens it through SettingsView::open.
// GUI thread only.

#include "services/settingstab.h"

#include <QObject>
#include <QString>

#include <optional>

class Permissions;
class Setup;

class SettingsRoute : public QObject {
    Q_OBJECT
public:
    static SettingsRoute &shared();

    bool shown() const { return m_shown; }
    void setShown(bool shown);
    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab);
    // The place of the tab to bring into view, asked for once: the screen takes it as it shows
    // the tab, or at once when it shows it already.
    void setSpot(SettingsSpot spot);
    std::optional<SettingsSpot> takeSpot();

Q_SIGNALS:
    void shownChanged(bool shown);
    void tabChanged(SettingsTab tab);
    void spotRequested();

private:
    bool m_shown = false;
    SettingsTab m_tab = SettingsTab::General;
    std::optional<SettingsSpot> m_spot;
};

namespace SettingsView {
// Selects `tab` (none keeps the one last shown), asks for the main window and shows the
// settings screen over it, with `spot` of the tab in view.
void open(std::optional<SettingsTab> tab = std::nullopt, std::optional<SettingsSpot> spot = std::nullopt);

// Whether the tab carries the sidebar's warning mark: the permissions tab once the first
// reading of the permissions is in and the microphone or the system sound is not granted;
// any other tab while a setup problem names it.
bool needsAttention(SettingsTab tab, const Setup &setup, const Permissions &permissions);
} // namespace SettingsView
