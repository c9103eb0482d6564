#include "platform/linux/portalcolorscheme.h"

#include "platform/linux/dbuscall.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
uint unwrap(QVariant v)
{
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v.toUInt();
}

} // namespace

PortalColorScheme::PortalColorScheme(QObject *parent)
    : ColorSchemeWatcher(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                       QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    callAsync(bus, call, 3000, this, [this](const QDBusPendingCall &finished) {
        const QDBusPendingReply<QVariant> reply = finished;
        if (!reply.isError())
            setPortalValue(unwrap(reply.value()));
    });
}

std::optional<bool> PortalColorScheme::darkFromPortal(uint value)
{
    switch (value) {
    case 1: return true;
    case 2: return false;
    default: return std::nullopt;
    }
}

void PortalColorScheme::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == appearanceGroup && key == colorSchemeKey)
        setPortalValue(unwrap(value.variant()));
}

void PortalColorScheme::setPortalValue(uint value)
{
    const std::optional<bool> dark = darkFromPortal(value);
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}
