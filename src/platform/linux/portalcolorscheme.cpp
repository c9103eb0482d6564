/*
 * Keeps the desktop's dark or light preference up to date from a portal setting. The value read at
 * the start and later change signals both end in setPortalValue(), which stores the preference and
 * announces it only when it differs.
 */
#include "platform/linux/portalcolorscheme.h"

#include "platform/linux/portalsettings.h"

namespace {

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

PortalColorScheme::PortalColorScheme(QObject *parent)
    : ColorSchemeWatcher(parent)
{
    watchPortalSetting(this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)), appearanceGroup,
                       colorSchemeKey, [this](const QVariant &value) { setPortalValue(value.toUInt()); });
}

std::optional<bool> PortalColorScheme::darkFromPortal(uint value)
{
    switch (value) {
    case 1: return true;
    case 2: return false;
    // 0 and unknown numbers mean no preference, as does a value that toUInt() cannot convert.
    default: return std::nullopt;
    }
}

void PortalColorScheme::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == appearanceGroup && key == colorSchemeKey)
        setPortalValue(portalSettingValue(value.variant()).toUInt());
}

void PortalColorScheme::setPortalValue(uint value)
{
    const std::optional<bool> dark = darkFromPortal(value);
    // The preference starts empty, so a first answer of 0 emits nothing.
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}
