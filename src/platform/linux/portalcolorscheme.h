#pragma once
// The desktop's colour-scheme preference from the freedesktop portal: the "color-scheme"
// setting of org.freedesktop.appearance, read and watched over the session bus without ever
// waiting on it. Without a bus or a portal it never knows a preference. GUI thread only.

#include "services/colorscheme.h"

#include <QDBusVariant>

class PortalColorScheme : public ColorSchemeWatcher {
    Q_OBJECT
public:
    explicit PortalColorScheme(QObject *parent = nullptr);

    std::optional<bool> prefersDark() const override { return m_dark; }

    // Portal values: 0 no preference, 1 prefer dark, 2 prefer light.
    static std::optional<bool> darkFromPortal(uint value);

private Q_SLOTS:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void setPortalValue(uint value);

    std::optional<bool> m_dark;
};
