#pragma once
// Privacy permissions: what recording and its surroundings need from the desktop, read afresh
// on request and shown as rows by the settings window and the onboarding (views/).
//
// When no sound server answers at all, the microphone and the system sound are unavailable
// with the reason SoundServer::notRunning(), and their rows say how to start one: there is
// nothing to switch on in sound settings then.
//
// Linux has no consent service, so a status says what the desktop offers now: a sound server
// with a real microphone, a default output whose sound can be recorded, a notification server,
// an autostart entry that is switched on, and contact with the Talvoren browser extension. A
// status is "not determined" only before the first reading, except for the login item without
// an autostart entry and the browsers the extension has not been heard from.
//
// `Permissions` is created once by the application object and lent to the windows. It lives on
// the GUI thread and every property is written there; every reading of the system (the sound
// server, files, PATH) runs on a worker thread. Refreshes may overlap: each writes what it
// read when it comes back, and observers hear only of values that changed.

#include "permissions/installedapps.h"
#include "permissions/programsearch.h"
#include "services/settingstab.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AudioSystem;
class ExtensionLink;
class NotificationCenter;
struct AudioDevices;

struct PermissionStatus {
    enum class Kind { Unavailable, Granted, Denied, NotDetermined };
    Kind kind = Kind::NotDetermined;
    QString reason; // shown to the user when unavailable

    static PermissionStatus notDetermined() { return {}; }
    static PermissionStatus granted() { return {Kind::Granted, {}}; }
    static PermissionStatus denied() { return {Kind::Denied, {}}; }
    static PermissionStatus unavailable(const QString &reason) { return {Kind::Unavailable, reason}; }
    bool operator==(const PermissionStatus &) const = default;
};

// The desktop settings where a permission is switched on, or the program's own settings tab
// where the desktop has no such place.
enum class PermissionPane { Microphone, SystemAudio, Notifications, Automation, LoginItems };

// What the permission model reads and how it opens things; the defaults are the desktop's.
struct PermissionSources {
    // The sound server (none: as if there were no server).
    std::shared_ptr<AudioSystem> audio;
    // The notification service (none: as if there were no server).
    std::shared_ptr<NotificationCenter> notifications;
    // The browser extension's record (none: ExtensionLink::shared()).
    ExtensionLink *extension = nullptr;
    // The autostart entry (empty: Paths::autostartFile()) and the program it starts (empty:
    // the running program).
    QString autostartFile;
    QString program;
    // Where browsers, the other meeting applications and the desktop's settings programs are
    // looked for.
    ProgramSearch programs;
    // Starts a settings program detached (none: QProcess::startDetached); false when it
    // could not be started.
    std::function<bool(const QString &program, const QStringList &arguments)> launch;
};

class Permissions : public QObject {
    Q_OBJECT
public:
    using Status = PermissionStatus;
    using Pane = PermissionPane;

    // A browser the extension can run in, as the browser tab table names it.
    struct Browser {
        QString name;
        QString bundleID;
        bool operator==(const Browser &) const = default;
    };

    explicit Permissions(PermissionSources sources = {}, QObject *parent = nullptr);
    ~Permissions() override;

    Status microphone() const { return m_microphone; }
    Status systemAudio() const { return m_systemAudio; }
    Status notifications() const { return m_notifications; }
    Status launchAtLogin() const { return m_launchAtLogin; }
    const QHash<Browser, Status> &automation() const { return m_automation; }
    // A browser's entry; not determined when it has none.
    Status automation(const Browser &browser) const;
    // A first refresh has completed; never false again after that.
    bool isLoaded() const { return m_isLoaded; }
    // The installed browsers, by name, as the last refresh found them.
    const QList<Browser> &browsers() const { return m_browsers; }

    // Reads every permission again without asking the user, writes what changed, then marks
    // the model loaded. The future finishes once this refresh's values are written, or once a
    // refresh started after it has written newer ones.
    QFuture<void> refresh();
    // Nothing on Linux asks the user for the microphone, the system sound or notifications:
    // each reads again, then refreshes.
    QFuture<void> requestMicrophone();
    QFuture<void> requestSystemAudio();
    QFuture<void> requestNotifications();
    // Opens the settings' browser-extension tab, whose steps install the extension, and
    // stores that browser's status read again; observers are told even when it is unchanged.
    void requestAutomation(const Browser &browser);
    // Writes or removes the autostart entry, then refreshes; a failure shows only in the
    // status the refresh reads.
    QFuture<void> setLaunchAtLogin(bool on);

    // Opens where the permission is switched on: the first installed of the desktop's settings
    // programs for it, else the program's own settings tab (through settingsRequested).
    void openPane(Pane pane);
    // Whether openPane leads anywhere but the permissions tab, where the rows already stand:
    // the pane's own tab is another one, or the last refresh found one of its settings programs.
    bool canOpen(Pane pane) const;
    // One line on what to do while the permission is refused.
    static QString hint(Pane pane);
    // The line a row shows under its explanation for `status` as things are now: how to start
    // the sound server while there is none, what to install while no settings program is there
    // to open, else hint(pane).
    QString instruction(Pane pane, const Status &status) const;
    // Whether a row with `status` shows that line: while refused, and while the sound server
    // is not running.
    static bool showsInstruction(Pane pane, const Status &status);
    // Whether `status` (the microphone's or the system sound's) is missing because no sound
    // server answers at all.
    static bool soundServerMissing(const Status &status);
    // Whether neither the microphone nor the system sound is there because no sound server
    // answers at all: that is what to fix first.
    bool soundServerMissing() const;

    // The installed browsers of the browser tab table, sorted by name (code points, no locale).
    static QList<Browser> installedBrowsers(const ProgramSearch &programs);
    // The installed meeting applications with their icons, in table order, read off the GUI
    // thread in the places this model looks in (InstalledApps::find).
    QFuture<QList<InstalledApp>> installedApps() const;
    // The programs tried for a pane, first choice first, each with its arguments; empty for
    // the panes only the program's own settings have.
    static QList<QStringList> paneCommands(Pane pane);
    // The settings tab shown when no settings program is installed.
    static SettingsTab paneTab(Pane pane);
    static Status microphoneStatus(const std::optional<AudioDevices> &devices);
    static Status systemAudioStatus(const std::optional<AudioDevices> &devices);

Q_SIGNALS:
    void microphoneChanged();
    void systemAudioChanged();
    void notificationsChanged();
    void launchAtLoginChanged();
    void automationChanged();
    void isLoadedChanged();
    void browsersChanged();
    // canOpen changed for some pane.
    void openableChanged();
    // A permission is fixed in the program's own settings: the application object opens the
    // settings screen on this tab.
    void settingsRequested(SettingsTab tab);

private:
    struct Reading;
    void write(const Reading &reading, bool notificationServer);
    Status automationNow() const;
    ExtensionLink &extension() const;

    PermissionSources m_sources;
    Status m_microphone;
    Status m_systemAudio;
    Status m_notifications;
    Status m_launchAtLogin;
    QHash<Browser, Status> m_automation;
    QList<Browser> m_browsers;
    // The panes with an installed settings program, as the last refresh found them.
    QList<Pane> m_openable;
    bool m_isLoaded = false;
    // Refreshes overlap; the one started last is the truth, whichever finishes first.
    quint64 m_refreshesStarted = 0;
    quint64 m_refreshWritten = 0;
};

size_t qHash(const Permissions::Browser &browser, size_t seed = 0) noexcept;
