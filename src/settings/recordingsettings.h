#pragma once
// The page of the tab "Запись": automatic recording on or off, a warning while the microphone or
// the system sound is missing (its button switches to the permissions tab), the record hot key
// (HotKeyRow), one switch per installed meeting application and messenger and per installed
// browser (AppRow), and the meeting sites a browser call needs (SitesSection). Everything below
// the first section is dimmed and ignores the user while automatic recording is off.
//
// The page owns no data: the first switch is the recorder's `autoRecord`, which the recorder
// stores; the others write their settings the moment they change, and nothing is written when
// the page is merely shown. Which applications are installed is read once, off the GUI thread,
// when the page is built; until that answer comes only the first section shows. When the page
// first comes on screen it asks the permission model for one fresh reading, and its warning
// follows the model from then on. GUI thread only.

#include "settings/settingsform.h"
#include "settings/settingsscreen.h"

#include <QList>

class AppRow;
class CapsuleButton;
class HotKeyRow;
class Permissions;
class Recorder;
class SitesSection;
class ToggleSwitch;
struct InstalledApp;

class RecordingSettings : public SettingsPage {
    Q_OBJECT
public:
    // `models.recorder` is required; `models.hotKey` defaults to the program's one.
    explicit RecordingSettings(const SettingsModels &models, QWidget *parent = nullptr);
    ~RecordingSettings() override;

    SettingsSection *autoRecordSection() const { return m_first; }
    ToggleSwitch *autoRecordSwitch() const { return m_autoRecord; }
    SettingsRow *permissionWarning() const { return m_warning; }
    CapsuleButton *allowButton() const { return m_allow; }
    HotKeyRow *hotKeyRow() const { return m_hotKey; }
    SettingsSection *appsSection() const { return m_apps; }
    SettingsSection *browsersSection() const { return m_browsers; }
    SitesSection *sitesSection() const { return m_sites; }
    // The rows of the applications and browsers sections, in table order.
    QList<AppRow *> appRows() const;
    QList<AppRow *> browserRows() const;
    // Whether the installed applications have been read and their rows are made.
    bool hasApps() const { return m_hasApps; }

Q_SIGNALS:
    // The installed applications have been read and their rows are made.
    void appsShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showApps(const QList<InstalledApp> &installed);
    void followAutoRecord();
    void followPermissions();

    Recorder &m_recorder;
    Permissions &m_permissions;
    SettingsSection *m_first;
    ToggleSwitch *m_autoRecord;
    SettingsRow *m_warning;
    CapsuleButton *m_allow;
    HotKeyRow *m_hotKey;
    SettingsSection *m_apps;
    SettingsSection *m_browsers;
    SitesSection *m_sites;
    bool m_hasApps = false;
    bool m_refreshed = false;
};
