#pragma once
// The privacy permissions the application cares about, as last read. Created once by the
// application object with every status not yet determined; GUI thread only.

#include <QHash>
#include <QObject>
#include <QString>

struct PermissionStatus {
    enum class Kind { Unavailable, Granted, Denied, NotDetermined };
    Kind kind = Kind::NotDetermined;
    QString reason; // shown to the user when unavailable

    static PermissionStatus notDetermined() { return {}; }
    bool operator==(const PermissionStatus &) const = default;
};

// A browser whose automation access is tracked; its cases arrive with the permission rows.
enum class PermissionBrowser : int {};

class Permissions : public QObject {
    Q_OBJECT
public:
    explicit Permissions(QObject *parent = nullptr) : QObject(parent) {}

    PermissionStatus microphone() const { return m_microphone; }
    PermissionStatus systemAudio() const { return m_systemAudio; }
    PermissionStatus notifications() const { return m_notifications; }
    PermissionStatus launchAtLogin() const { return m_launchAtLogin; }
    const QHash<PermissionBrowser, PermissionStatus> &automation() const { return m_automation; }
    bool isLoaded() const { return m_isLoaded; }

private:
    PermissionStatus m_microphone;
    PermissionStatus m_systemAudio;
    PermissionStatus m_notifications;
    PermissionStatus m_launchAtLogin;
    QHash<PermissionBrowser, PermissionStatus> m_automation;
    bool m_isLoaded = false;
};
