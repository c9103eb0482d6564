#include "platform/linux/portalsettings.h"

#include "platform/linux/dbuscall.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");

} // namespace

QVariant portalSettingValue(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

void watchPortalSetting(QObject *receiver, const char *slot, const QString &group, const QString &key,
                        std::function<void(const QVariant &value)> read)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), receiver, slot);
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                       QStringLiteral("Read"));
    call << group << key;
    callAsync(bus, call, 3000, receiver, [read = std::move(read)](const QDBusPendingCall &finished) {
        const QDBusPendingReply<QVariant> reply = finished;
        if (!reply.isError())
            read(portalSettingValue(reply.value()));
    });
}
