#include "platform/linux/portalreducemotion.h"

#include "platform/linux/dbuscall.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant v)
{
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

} // namespace

PortalReduceMotion::PortalReduceMotion(QObject *parent)
    : ReduceMotionSource(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                       QStringLiteral("Read"));
    call << interfaceGroup << animationsKey;
    callAsync(bus, call, 3000, this, [this](const QDBusPendingCall &finished) {
        const QDBusPendingReply<QVariant> reply = finished;
        if (!reply.isError())
            apply(reply.value());
    });
}

std::optional<bool> PortalReduceMotion::reduceFromPortal(const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (v.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return !v.toBool();
}

void PortalReduceMotion::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == interfaceGroup && key == animationsKey)
        apply(value.variant());
}

void PortalReduceMotion::apply(const QVariant &value)
{
    const std::optional<bool> reduce = reduceFromPortal(value);
    if (!reduce || *reduce == m_reduce)
        return;
    m_reduce = *reduce;
    Q_EMIT changed(m_reduce);
}
