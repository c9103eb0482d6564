#include "platform/linux/freedesktopnotifications.h"

#include "platform/linux/dbuscall.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

// Servers with "body-markup" read the body as a small XML-like markup, where these three
// characters would start tags and entities.
QString escapedMarkup(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QDBusConnection bus, std::chrono::milliseconds timeout,
                                                             QObject *parent)
    : NotificationCenter(parent), m_bus(std::move(bus)), m_timeout(int(timeout.count()))
{
    if (!m_bus.isConnected())
        return;
    // No sender in the match rule: naming the service would make Qt look its owner up with a
    // blocking call. The sender is checked on arrival instead.
    m_bus.connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_bus.connect(QString(), path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

void FreedesktopNotificationCenter::setCategories(const QList<NotificationCategory> &categories)
{
    m_categories.clear();
    for (const NotificationCategory &category : categories)
        m_categories.insert(category.identifier, category.actions);
}

void FreedesktopNotificationCenter::requestAuthorization(Done done)
{
    if (!m_bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("NameHasOwner"));
    ask << service;
    call(ask, [done](const QDBusMessage &reply) {
        done(reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
             && reply.arguments().constFirst().toBool());
    });
}

void FreedesktopNotificationCenter::add(const NotificationRequest &request, Done done)
{
    if (!m_bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    ask.setAutoStartService(false);
    call(ask, [this, request, done](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            done(false);
            return;
        }
        const QStringList capabilities =
            reply.arguments().isEmpty() ? QStringList() : reply.arguments().constFirst().toStringList();
        // The server that answered is the one the notification goes to, by its unique name,
        // so that the kept ids and the new one belong to the same server.
        notify(request, reply.service(), capabilities.contains(QStringLiteral("body-markup")), done);
    });
}

QString FreedesktopNotificationCenter::body(const NotificationRequest &request, bool markup)
{
    // A subtitle with nothing under it would end in a stray empty line.
    const QString text =
        request.body.isEmpty() ? request.subtitle : request.subtitle + QLatin1Char('\n') + request.body;
    return markup ? escapedMarkup(text) : text;
}

void FreedesktopNotificationCenter::notify(const NotificationRequest &request, const QString &server, bool markup,
                                           Done done)
{
    if (server != m_server)
        forgetServer(server);

    // A click opens what the notification tells about; servers that list the default action
    // among the buttons show this label.
    QStringList actions{defaultAction, tr("Открыть")};
    QStringList keys{defaultAction};
    QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry}};
    if (request.category) {
        for (const NotificationAction &action : m_categories.value(*request.category)) {
            actions << action.identifier << action.title;
            keys << action.identifier;
        }
        hints.insert(QStringLiteral("category"), *request.category);
    }

    const uint replaces = m_ids.value(request.identifier, 0);
    QDBusMessage message = QDBusMessage::createMethodCall(server, path, interface, QStringLiteral("Notify"));
    message.setAutoStartService(false);
    message << appName << replaces << desktopEntry << request.title << body(request, markup) << actions << hints
            << qint32(-1);
    const Shown shown{request.identifier, request.userInfo, keys};
    call(message, [this, server, replaces, shown, done](const QDBusMessage &reply) {
        const bool ok = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        if (!ok || server != m_server) {
            done(false);
            return;
        }
        const uint id = reply.arguments().constFirst().toUInt();
        if (replaces != 0 && replaces != id)
            m_shown.remove(replaces);
        m_ids.insert(shown.identifier, id);
        m_shown.insert(id, shown);
        done(true);
    });
}

void FreedesktopNotificationCenter::forgetServer(const QString &server)
{
    m_server = server;
    m_ids.clear();
    m_shown.clear();
}

void FreedesktopNotificationCenter::call(const QDBusMessage &message,
                                         std::function<void(const QDBusMessage &reply)> then)
{
    callAsync(m_bus, message, m_timeout, this, [then](const QDBusPendingCall &finished) { then(finished.reply()); });
}

void FreedesktopNotificationCenter::onActionInvoked(uint id, const QString &action, const QDBusMessage &message)
{
    if (message.service() != m_server || m_server.isEmpty())
        return;
    const auto shown = m_shown.constFind(id);
    if (shown == m_shown.cend() || !shown->actions.contains(action))
        return;
    // A copy, because a handler may post again and so change what is kept.
    const QMap<QString, QString> userInfo = shown->userInfo;
    Q_EMIT responded(userInfo, action);
}

void FreedesktopNotificationCenter::onNotificationClosed(uint id, uint, const QDBusMessage &message)
{
    if (message.service() != m_server || m_server.isEmpty())
        return;
    const auto shown = m_shown.constFind(id);
    if (shown == m_shown.cend())
        return;
    // A closed notification can no longer be replaced, and a reused id would replace another's.
    if (m_ids.value(shown->identifier) == id)
        m_ids.remove(shown->identifier);
    m_shown.erase(shown);
}
