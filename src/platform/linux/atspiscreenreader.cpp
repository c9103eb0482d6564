/*
 * Follows one boolean property over D-Bus and reports its changes through set(). Values arrive by
 * two ways, the answer to ask() and the property's change signal, while the service watcher asks
 * again or resets to false. The counter m_asked orders them: raising it makes answers still on
 * their way void.
 */
#include "platform/linux/atspiscreenreader.h"

#include "platform/linux/dbuscall.h"

#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int askTimeout = 3000;

// A property's value as it comes in a reply or a change: possibly wrapped in variants.
QVariant bare(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

AtSpiScreenReader::AtSpiScreenReader(QDBusConnection bus, QObject *parent)
    : ScreenReaderSource(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(service, path, properties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    m_watcher = new QDBusServiceWatcher(service, m_bus,
                                        QDBusServiceWatcher::WatchForRegistration
                                            | QDBusServiceWatcher::WatchForUnregistration,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &AtSpiScreenReader::ask);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // Without this, a late answer from the service that has gone could set the state back to
        // true.
        ++m_asked;
        set(false);
    });
    // Asked only once the signal and the watcher are connected, so that a change after the answer
    // is not missed.
    ask();
}

void AtSpiScreenReader::ask()
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
    call << interface << property;
    // The accessibility bus is started by the desktop (or by a screen reader), never by us.
    call.setAutoStartService(false);
    const quint64 asked = ++m_asked;
    callAsync(m_bus, call, askTimeout, this, [this, asked](const QDBusPendingCall &finished) {
        const QDBusPendingReply<QVariant> reply = finished;
        // If question 2 was sent before answer 1 came, 1 no longer equals m_asked and the answer
        // is dropped. An error leaves the state as it was.
        if (asked != m_asked || reply.isError())
            return;
        const QVariant value = bare(reply.value());
        if (value.metaType().id() == QMetaType::Bool)
            set(value.toBool());
    });
}

void AtSpiScreenReader::propertiesChanged(const QString &changedInterface, const QVariantMap &changed,
                                          const QStringList &invalidated)
{
    if (changedInterface != interface)
        return;
    if (const auto it = changed.constFind(property); it != changed.cend()) {
        const QVariant value = bare(*it);
        if (value.metaType().id() == QMetaType::Bool) {
            // Newer than any answer still on its way.
            ++m_asked;
            set(value.toBool());
        }
    } else if (invalidated.contains(property)) {
        // An invalidated property is named without its new value, so it has to be asked for.
        ask();
    }
}

void AtSpiScreenReader::set(bool running)
{
    if (running == m_running)
        return;
    // Stored before the signal, so that a receiver calling running() sees the new state.
    m_running = running;
    Q_EMIT changed(running);
}
