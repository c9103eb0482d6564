/*
 * Gathers the state of the desktop into a set of statuses and keeps them for the views. A refresh
 * has two halves, a reading made on a worker and the answer of the notification service; whichever
 * arrives last hands both to write(), which stores the values and emits a signal for each one that
 * changed. The request methods and the autostart switch end in a refresh instead of setting a
 * status themselves, while requestAutomation() updates its one browser directly. Opening a pane is
 * a separate path: it searches for a settings program on a worker and falls back to
 * settingsRequested.
 */
#include "permissions/permissions.h"

#include "permissions/autostart.h"
#include "permissions/installedapps.h"
#include "permissions/microphoneaccess.h"
#include "permissions/soundserver.h"
#include "recording/bridge/extensionlink.h"
#include "recording/detect/audiosystem.h"
#include "recording/detect/browsertabs.h"
#include "recording/detect/meetingapp.h"
#include "services/futures.h"
#include "services/notificationcenter.h"
#include "services/paths.h"
#include "services/workpools.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// A future that finishes with the one `next` makes, which it makes once `first` has finished.
QFuture<void> followedBy(QObject *context, const QFuture<void> &first, std::function<QFuture<void>()> next)
{
    // QPromise can only be moved, so it is held by a shared pointer that both nested callbacks can
    // copy. It finishes in the inner one, after the future made by `next`, so a caller waiting on
    // the answer waits for both steps.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> answer = promise->future();
    whenFinished(context, first, [context, promise, next = std::move(next)] {
        whenFinished(context, next(), [promise] { promise->finish(); });
    });
    return answer;
}

} // namespace

// What one refresh reads off the GUI thread.
struct Permissions::Reading {
    std::optional<AudioDevices> devices;
    QList<Pane> openable;
    Autostart::State autostart = Autostart::State::Missing;
    QList<Browser> browsers;
};

// Hashes the same two fields that operator== compares. A field added to Browser has to be added
// here only if equality still implies an equal hash; two equal browsers must never hash
// differently, or m_automation would miss its entries.
size_t qHash(const Permissions::Browser &browser, size_t seed) noexcept
{
    return qHashMulti(seed, browser.name, browser.bundleID);
}

Permissions::Permissions(PermissionSources sources, QObject *parent)
    : QObject(parent), m_sources(std::move(sources))
{
    // Empty sources are filled in once here, so the rest of the class uses the file, the program
    // and `launch` without checking them. The extension is the exception: extension() picks its
    // fallback on each call.
    if (m_sources.autostartFile.isEmpty())
        m_sources.autostartFile = Paths::autostartFile();
    if (m_sources.program.isEmpty())
        m_sources.program = QCoreApplication::applicationFilePath();
    if (!m_sources.launch)
        m_sources.launch = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
}

Permissions::~Permissions() = default;

ExtensionLink &Permissions::extension() const
{
    return m_sources.extension ? *m_sources.extension : ExtensionLink::shared();
}

Permissions::Status Permissions::automation(const Browser &browser) const
{
    return m_automation.value(browser, Status::notDetermined());
}

// No answer and no microphone are kept apart: the first is unavailable with a reason, the second
// is denied. soundServerMissing() later recognises the first by that same reason text, so both
// places must use SoundServer::notRunning().
Permissions::Status Permissions::microphoneStatus(const std::optional<AudioDevices> &devices)
{
    if (!devices)
        return Status::unavailable(SoundServer::notRunning());
    return MicrophoneAccess::allows(devices) ? Status::granted() : Status::denied();
}

Permissions::Status Permissions::systemAudioStatus(const std::optional<AudioDevices> &devices)
{
    if (!devices)
        return Status::unavailable(SoundServer::notRunning());
    // An empty monitor name means the server answered but has no default output to record from,
    // which counts as denied.
    return !devices->defaultSinkMonitor.isEmpty() ? Status::granted() : Status::denied();
}

Permissions::Status Permissions::automationNow() const
{
    // The extension cannot say which browser it runs in: one contact counts for all of them.
    return extension().lastSeen() ? Status::granted() : Status::notDetermined();
}

// Joins two tables: each browser of the tab table is looked up among the meeting applications by
// the first of their bundle ids, and is kept only if that application is located on this computer.
// A browser without a matching row is left out, even if it is installed.
QList<Permissions::Browser> Permissions::installedBrowsers(const ProgramSearch &programs)
{
    QList<Browser> installed;
    // Only the first id of a row is compared, so a browser listed under a later id of a row is not
    // matched by it. value(0) also copes with a row that has no ids, where first() would not.
    for (const auto &[name, bundleID] : BrowserTabs::bundles()) {
        const auto app = std::find_if(MeetingApp::all().cbegin(), MeetingApp::all().cend(),
                                      [&](const MeetingApp &row) { return row.bundleIDs.value(0) == bundleID; });
        if (app != MeetingApp::all().cend() && InstalledApps::locate(*app, programs))
            installed.append({name, bundleID});
    }
    // By code point after canonical composition, so Latin names come before Cyrillic ones
    // whatever the locale.
    std::stable_sort(installed.begin(), installed.end(), [](const Browser &a, const Browser &b) {
        return a.name.normalized(QString::NormalizationForm_C) < b.name.normalized(QString::NormalizationForm_C);
    });
    return installed;
}

QFuture<QList<InstalledApp>> Permissions::installedApps() const
{
    // Copied so that the worker never reaches into this object, which may be gone before the
    // search ends.
    const ProgramSearch programs = m_sources.programs;
    return QtConcurrent::run(WorkPools::brief(), [programs] { return InstalledApps::find(programs); });
}

QFuture<void> Permissions::refresh()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> answer = promise->future();

    // The two halves of a refresh. Each stays empty until its side has answered, so a notification
    // answer of false is still told apart from no answer yet.
    struct Pending {
        std::optional<Reading> reading;
        std::optional<bool> notifications;
    };
    auto pending = std::make_shared<Pending>();
    // Numbers the refreshes in the order they start. Say 1 and 2 overlap and 2 comes back first:
    // it is written and m_refreshWritten becomes 2. When 1 arrives, 1 > 2 fails, so its values are
    // dropped.
    const quint64 number = ++m_refreshesStarted;
    const auto finishWhenComplete = [this, pending, promise, number] {
        if (!pending->reading || !pending->notifications)
            return;
        // An older reading that arrives late would put back what a newer one replaced.
        if (number > m_refreshWritten) {
            m_refreshWritten = number;
            write(*pending->reading, *pending->notifications);
        }
        // Reached for a dropped reading as well, so whoever waits on an overtaken refresh is still
        // released, with the newer values already in place.
        promise->finish();
    };

    // The worker gets copies and no `this`. The shared pointer keeps the audio system alive until
    // the reading is done, even if the model is destroyed meanwhile.
    const std::shared_ptr<AudioSystem> audio = m_sources.audio;
    const QString autostartFile = m_sources.autostartFile;
    const ProgramSearch programs = m_sources.programs;
    whenFinished(this, QtConcurrent::run(WorkPools::brief(), [audio, autostartFile, programs] {
        Reading reading;
        // This text stands when there is no audio system at all, because devices() is then not
        // called to replace it.
        QString failure = QStringLiteral("no sound server is known to the program");
        if (audio)
            reading.devices = audio->devices(&failure);
        SoundServer::heard(reading.devices, failure);
        // The other two panes have no settings programs, and canOpen() answers for them without
        // this list. One program found is enough for a pane to count as openable.
        for (const Pane pane : {Pane::Microphone, Pane::SystemAudio, Pane::Notifications}) {
            const QList<QStringList> commands = paneCommands(pane);
            if (std::any_of(commands.cbegin(), commands.cend(),
                            [&](const QStringList &command) { return !programs.find(command.first()).isEmpty(); }))
                reading.openable.append(pane);
        }
        reading.autostart = Autostart::state(autostartFile);
        reading.browsers = installedBrowsers(programs);
        return reading;
    }), [pending, finishWhenComplete](const QFuture<Reading> &read) {
        pending->reading = read.result();
        finishWhenComplete();
    });

    if (m_sources.notifications) {
        m_sources.notifications->requestAuthorization(
            [self = QPointer<Permissions>(this), pending, finishWhenComplete](bool ok) {
                // finishWhenComplete holds a plain `this`, so it must not run once the model is
                // gone; the guarded pointer is checked before it is called.
                if (!self)
                    return;
                pending->notifications = ok;
                finishWhenComplete();
            });
    } else {
        // With no service there is nobody to call back, so this half is settled at once and shows
        // as denied.
        pending->notifications = false;
    }
    return answer;
}

// Stores one complete reading and tells observers about the differences. Signals go out one by one
// during the call, so a slot on an early signal can still see older values in the fields that
// follow.
void Permissions::write(const Reading &reading, bool notificationServer)
{
    const auto set = [this](Status &field, const Status &value, void (Permissions::*changed)()) {
        if (field == value)
            return;
        // The field is stored before the signal, so a slot that reads the property back gets the
        // new value.
        field = value;
        Q_EMIT(this->*changed)();
    };
    set(m_microphone, microphoneStatus(reading.devices), &Permissions::microphoneChanged);
    set(m_systemAudio, systemAudioStatus(reading.devices), &Permissions::systemAudioChanged);
    set(m_notifications, notificationServer ? Status::granted() : Status::denied(), &Permissions::notificationsChanged);
    // A missing entry is not determined, while an entry that exists but is switched off is denied;
    // only the second makes showsInstruction() true.
    switch (reading.autostart) {
    case Autostart::State::Missing:
        set(m_launchAtLogin, Status::notDetermined(), &Permissions::launchAtLoginChanged);
        break;
    case Autostart::State::On:
        set(m_launchAtLogin, Status::granted(), &Permissions::launchAtLoginChanged);
        break;
    case Autostart::State::Off:
        set(m_launchAtLogin, Status::denied(), &Permissions::launchAtLoginChanged);
        break;
    }
    if (m_openable != reading.openable) {
        m_openable = reading.openable;
        Q_EMIT openableChanged();
    }
    if (m_browsers != reading.browsers) {
        m_browsers = reading.browsers;
        Q_EMIT browsersChanged();
    }
    // Built afresh instead of updated in place, so browsers that are no longer installed drop out.
    // All entries get the same status, since the extension's contact is not tied to one browser.
    QHash<Browser, Status> automation;
    const Status shared = automationNow();
    for (const Browser &browser : reading.browsers)
        automation.insert(browser, shared);
    if (m_automation != automation) {
        m_automation = automation;
        Q_EMIT automationChanged();
    }
    // Comes last, so that a slot on isLoadedChanged finds the whole first reading in place.
    if (!m_isLoaded) {
        m_isLoaded = true;
        Q_EMIT isLoadedChanged();
    }
}

QFuture<void> Permissions::requestMicrophone()
{
    return refresh();
}

QFuture<void> Permissions::requestSystemAudio()
{
    return refresh();
}

QFuture<void> Permissions::requestNotifications()
{
    return refresh();
}

void Permissions::requestAutomation(const Browser &browser)
{
    // The browser may be held by the row that asked, which the switch of tab takes away.
    const Browser asked = browser;
    Q_EMIT settingsRequested(SettingsTab::Extension);
    // This can also add a browser the last refresh did not list; the next write() rebuilds the
    // table from its own reading.
    m_automation.insert(asked, automationNow());
    Q_EMIT automationChanged();
}

// The file is changed on a worker, and the refresh starts only after that. Run side by side, the
// reading could see the old file and report the state from before the switch.
QFuture<void> Permissions::setLaunchAtLogin(bool on)
{
    const QString file = m_sources.autostartFile;
    const QString program = m_sources.program;
    const QFuture<void> change = QtConcurrent::run(WorkPools::brief(), [on, file, program] {
        if (on)
            Autostart::write(file, program);
        else
            Autostart::remove(file);
    });
    return followedBy(this, change, [this] { return refresh(); });
}

// In each command the first string is the program to search for and the rest are its arguments.
// The order is the preference openPane() follows, while refresh() only asks whether any of the
// programs exists.
QList<QStringList> Permissions::paneCommands(Pane pane)
{
    switch (pane) {
    case Pane::Microphone:
    case Pane::SystemAudio:
        // pavucontrol counts its tabs from 1: output devices are the third, input devices
        // the fourth.
        return {{QStringLiteral("gnome-control-center"), QStringLiteral("sound")},
                {QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")},
                {QStringLiteral("pavucontrol"),
                 pane == Pane::Microphone ? QStringLiteral("--tab=4") : QStringLiteral("--tab=3")}};
    case Pane::Notifications:
        return {{QStringLiteral("gnome-control-center"), QStringLiteral("notifications")},
                {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")}};
    case Pane::Automation:
    case Pane::LoginItems:
        break;
    }
    return {};
}

// Besides naming the fallback tab, this decides canOpen(): a pane mapped to a tab other than
// Permissions always counts as openable.
SettingsTab Permissions::paneTab(Pane pane)
{
    switch (pane) {
    case Pane::Microphone:
    case Pane::SystemAudio:
    case Pane::Notifications: return SettingsTab::Permissions;
    case Pane::Automation: return SettingsTab::Extension;
    case Pane::LoginItems: return SettingsTab::General;
    }
    return SettingsTab::Permissions;
}

QString Permissions::hint(Pane pane)
{
    switch (pane) {
    case Pane::Microphone: return QStringLiteral("Подключи микрофон или включи его в настройках звука");
    case Pane::SystemAudio: return QStringLiteral("Выбери устройство вывода в настройках звука");
    case Pane::Notifications: return QStringLiteral("Нужна служба уведомлений рабочего стола");
    case Pane::Automation: return QStringLiteral("Поставь расширение Talvoren в этот браузер");
    case Pane::LoginItems: return QStringLiteral("В автозапуске сеанса включи Talvoren");
    }
    return {};
}

// LoginItems maps to the General tab, so it is true at once. Microphone maps to Permissions and
// needs an entry in m_openable, which is empty until the first refresh is written.
bool Permissions::canOpen(Pane pane) const
{
    return paneTab(pane) != SettingsTab::Permissions || m_openable.contains(pane);
}

// Unavailable counts only for the two sound panes, the ones for which instruction() has a line
// about starting the server.
bool Permissions::showsInstruction(Pane pane, const Status &status)
{
    if (status.kind == Status::Kind::Denied)
        return true;
    return status.kind == Status::Kind::Unavailable && (pane == Pane::Microphone || pane == Pane::SystemAudio);
}

bool Permissions::soundServerMissing(const Status &status)
{
    return status.kind == Status::Kind::Unavailable && status.reason == SoundServer::notRunning();
}

bool Permissions::soundServerMissing() const
{
    return soundServerMissing(m_microphone) && soundServerMissing(m_systemAudio);
}

// The checks go from the most basic obstacle down: no sound server, then a pane that can be
// opened, then one with no settings program installed.
QString Permissions::instruction(Pane pane, const Status &status) const
{
    const bool sound = pane == Pane::Microphone || pane == Pane::SystemAudio;
    if (sound && status.kind == Status::Kind::Unavailable)
        return SoundServer::howToStart();
    // Before the first refresh m_openable is empty, so canOpen() is false for the sound panes
    // whatever is installed. Without the m_isLoaded check the row would ask for a package the user
    // may already have.
    if (canOpen(pane) || !m_isLoaded)
        return hint(pane);
    // Nothing to open: the line names what to install instead.
    switch (pane) {
    case Pane::Microphone: return QStringLiteral("Подключи микрофон или выбери его в pavucontrol — поставь пакет pavucontrol");
    case Pane::SystemAudio: return QStringLiteral("Выбери устройство вывода в pavucontrol — поставь пакет pavucontrol");
    case Pane::Notifications:
    case Pane::Automation:
    case Pane::LoginItems: break;
    }
    return hint(pane);
}

// Searches the disk on a worker, then launches or falls back once the result is in, so the call
// returns before anything has opened.
void Permissions::openPane(Pane pane)
{
    const QList<QStringList> commands = paneCommands(pane);
    const ProgramSearch programs = m_sources.programs;
    const QFuture<QStringList> found = QtConcurrent::run(WorkPools::brief(), [commands, programs] {
        // With only pavucontrol installed, in /usr/bin, the microphone pane skips the first two
        // commands and yields "/usr/bin/pavucontrol" and "--tab=4".
        for (const QStringList &command : commands) {
            const QString program = programs.find(command.first());
            if (!program.isEmpty())
                return QStringList{program} + command.mid(1);
        }
        return QStringList();
    });
    whenFinished(this, found, [this, pane](const QFuture<QStringList> &result) {
        const QStringList command = result.result();
        // The empty check has to come first, as first() needs an element. If the program found
        // does not start, the later commands are not tried; the settings tab opens instead.
        if (!command.isEmpty() && m_sources.launch(command.first(), command.mid(1)))
            return;
        Q_EMIT settingsRequested(paneTab(pane));
    });
}
