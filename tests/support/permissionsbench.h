#pragma once
// A permission model over stand-ins in a folder of its own, for the tests and the gallery of
// the permission rows: a hand-set sound server and notification server, an extension record,
// an autostart entry, browsers "installed" as empty programs and applications as desktop entries
// in the folder. The desktop's
// settings programs are never started: `launched` records what would have been.

#include "fakeaudiosystem.h"
#include "fakenotificationcenter.h"
#include "permissions/permissions.h"

#include <QStringList>

#include <memory>

class Defaults;
class ExtensionLink;

class PermissionsBench {
public:
    // `folder` must exist and outlive the bench. Starts with a microphone, a recordable
    // output, a notification server, the desktop's sound settings (pavucontrol), no autostart
    // entry and no browser.
    explicit PermissionsBench(const QString &folder);
    ~PermissionsBench();

    PermissionsBench(const PermissionsBench &) = delete;
    PermissionsBench &operator=(const PermissionsBench &) = delete;

    Permissions &permissions() { return *m_permissions; }
    FakeAudioSystem &audio() { return *m_audio; }
    FakeNotificationCenter &notifications() { return *m_notifications; }
    ExtensionLink &extension() { return *m_extension; }

    void setMicrophone(bool present);
    void setSystemAudio(bool present);
    // No sound server answers at all.
    void setSoundServer(bool running);
    // Whether pavucontrol is in the searched PATH folder.
    bool setSoundSettings(bool installed);
    // Puts these launchers (e.g. "google-chrome") into the searched PATH folder.
    bool installBrowsers(const QStringList &launchers);
    // The searched folders of desktop entries, first one first: the user's, the system's and
    // Flatpak's exports.
    enum class AppPlace { User, System, Flatpak };
    QString applicationsFolder(AppPlace place) const;
    // Writes a desktop entry "<desktopId>.desktop" into one of them, with `icon` as its
    // "Icon=" value when given; `hidden` marks it removed by the user.
    bool installApp(const QString &desktopId, const QString &icon = {}, AppPlace place = AppPlace::System,
                    bool hidden = false);
    // The extension reports in, so every browser counts as granted.
    void extensionSeen();
    QString autostartFile() const;

    // Refreshes and waits (up to five seconds) until it has finished.
    bool refresh();

    QList<QStringList> launched;

private:
    void applyDevices();

    QString m_folder;
    bool m_microphone = true;
    bool m_systemAudio = true;
    std::unique_ptr<Defaults> m_store;
    std::unique_ptr<ExtensionLink> m_extension;
    std::shared_ptr<FakeAudioSystem> m_audio;
    std::shared_ptr<FakeNotificationCenter> m_notifications;
    std::unique_ptr<Permissions> m_permissions;
};
