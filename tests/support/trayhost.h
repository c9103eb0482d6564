#pragma once
// A tray host on the session's X server for as long as it lives: trayer, an XEmbed tray at the
// top right of the screen. The desktop then has a tray (QSystemTrayIcon::isSystemTrayAvailable()
// turns true within a moment); without one it has none.

#include <QProcess>

class TrayHost {
public:
    TrayHost() = default;
    ~TrayHost();
    TrayHost(const TrayHost &) = delete;
    TrayHost &operator=(const TrayHost &) = delete;

    // Starts trayer; false when it could not be started.
    bool start();
    void stop();

private:
    QProcess m_trayer;
};
