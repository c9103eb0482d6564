#include "permissionsbench.h"

#include "recording/bridge/extensionlink.h"
#include "services/defaults.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The members are built in the order of their declaration: the extension link takes a raw pointer
// to the store, so the store has to come first and go last.
PermissionsBench::PermissionsBench(const QString &folder)
    : m_folder(folder)
    , m_store(std::make_unique<Defaults>(QDir(folder).filePath(QStringLiteral("settings.conf"))))
    , m_extension(std::make_unique<ExtensionLink>(m_store.get()))
    , m_audio(std::make_shared<FakeAudioSystem>())
    , m_notifications(std::make_shared<FakeNotificationCenter>())
{
    // Gives the fake sound server its starting devices before the model can ask for them.
    applyDevices();
    const QDir dir(folder);
    // setSoundSettings() and installBrowsers() write into this folder without creating it.
    dir.mkpath(QStringLiteral("bin"));
    PermissionSources sources;
    sources.audio = m_audio;
    sources.notifications = m_notifications;
    sources.extension = m_extension.get();
    sources.autostartFile = autostartFile();
    sources.program = dir.filePath(QStringLiteral("bin/talvoren"));
    sources.programs.path = QStringList{dir.filePath(QStringLiteral("bin"))};
    sources.programs.flatpakApps = QStringList{dir.filePath(QStringLiteral("flatpak"))};
    sources.programs.desktopFolders = QStringList{applicationsFolder(AppPlace::User), applicationsFolder(AppPlace::System),
                                                  applicationsFolder(AppPlace::Flatpak)};
    // Records the program followed by its arguments as one list and reports that nothing was
    // started. It captures `this`, so the bench must stay where it is; copying is deleted in the
    // class.
    sources.launch = [this](const QString &program, const QStringList &arguments) {
        launched.append(QStringList{program} + arguments);
        return false;
    };
    m_permissions = std::make_unique<Permissions>(std::move(sources));
    setSoundSettings(true);
}

PermissionsBench::~PermissionsBench() = default;

void PermissionsBench::setMicrophone(bool present)
{
    m_microphone = present;
    applyDevices();
}

void PermissionsBench::setSystemAudio(bool present)
{
    m_systemAudio = present;
    applyDevices();
}

// Leaves the device list alone: once the server is back, the microphone and output set before are
// there again.
void PermissionsBench::setSoundServer(bool running)
{
    if (running)
        m_audio->unavailable.reset();
    else
        m_audio->unavailable = QStringLiteral("no sound server: Connection refused");
}

// Removing a program that is not there counts as success, so the call can be repeated either way.
bool PermissionsBench::setSoundSettings(bool installed)
{
    const QString path = QDir(m_folder).filePath(QStringLiteral("bin/pavucontrol"));
    if (!installed)
        return !QFile::exists(path) || QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n") > 0
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Builds the whole list anew from the two flags, so that changing one device keeps the other. With
// only the microphone on, for example, the default sink and its monitor stay empty while "mic" is
// both the default source and the single entry in the sources.
void PermissionsBench::applyDevices()
{
    AudioDevices devices;
    if (m_systemAudio) {
        devices.defaultSink = QStringLiteral("speakers");
        devices.defaultSinkMonitor = QStringLiteral("speakers.monitor");
    }
    if (m_microphone) {
        devices.defaultSource = QStringLiteral("mic");
        devices.sources.append({QStringLiteral("mic"), QStringLiteral("Microphone"), false, 48000, 1});
    }
    m_audio->deviceList = devices;
}

// Stops at the first launcher that cannot be written or made executable; those before it stay
// installed. An empty list succeeds.
bool PermissionsBench::installBrowsers(const QStringList &launchers)
{
    for (const QString &launcher : launchers) {
        QFile file(QDir(m_folder).filePath(QStringLiteral("bin/") + launcher));
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n") < 0)
            return false;
        file.close();
        if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
    }
    return true;
}

QString PermissionsBench::applicationsFolder(AppPlace place) const
{
    switch (place) {
    case AppPlace::User: return QDir(m_folder).filePath(QStringLiteral("user-applications"));
    case AppPlace::System: return QDir(m_folder).filePath(QStringLiteral("applications"));
    case AppPlace::Flatpak: return QDir(m_folder).filePath(QStringLiteral("flatpak-applications"));
    }
    return {};
}

// Makes the folder when needed and replaces an entry of the same id. For the id "firefox" with no
// icon and not hidden, the file has the header, Type=Application, Name=firefox and Exec=firefox,
// with no Icon or Hidden line.
bool PermissionsBench::installApp(const QString &desktopId, const QString &icon, AppPlace place, bool hidden)
{
    const QString folder = applicationsFolder(place);
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(desktopId + QStringLiteral(".desktop")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray entry = "[Desktop Entry]\nType=Application\nName=" + desktopId.toUtf8() + "\nExec=" + desktopId.toUtf8()
        + "\n";
    if (!icon.isEmpty())
        entry += "Icon=" + icon.toUtf8() + "\n";
    if (hidden)
        entry += "Hidden=true\n";
    return file.write(entry) == entry.size();
}

void PermissionsBench::extensionSeen()
{
    m_extension->saw(QStringLiteral("linux"), QStringLiteral("1.0"));
}

// Gives the path alone; neither the file nor its folder is created by the bench.
QString PermissionsBench::autostartFile() const
{
    return QDir(m_folder).filePath(QStringLiteral("autostart/talvoren.desktop"));
}

// qWaitFor keeps the event loop running, so a refresh that needs this thread's events can finish.
// False means that it was still going after five seconds.
bool PermissionsBench::refresh()
{
    const QFuture<void> done = m_permissions->refresh();
    return QTest::qWaitFor([&] { return done.isFinished(); }, 5000);
}
