#pragma once
// The desktop's light-or-dark preference: the freedesktop portal's "color-scheme" setting,
// read and watched over D-Bus without ever waiting on it; until it answers (or where there is
// no portal or no bus), the lightness of the palette the desktop gave the application.

#include <QDBusVariant>
#include <QObject>
#include <optional>

class SystemScheme : public QObject {
    Q_OBJECT
public:
    static SystemScheme &instance();

    bool prefersDark() const;

    // Portal values: 0 no preference, 1 prefer dark, 2 prefer light.
    static std::optional<bool> darkFromPortal(uint value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    SystemScheme();
    void setPortalValue(uint value);

    bool m_desktopPaletteDark = false;
    std::optional<bool> m_portalDark;
};
