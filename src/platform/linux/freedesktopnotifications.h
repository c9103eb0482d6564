#pragma once
// Notifications through the desktop's notification server (org.freedesktop.Notifications on
// the session bus). Every call is asynchronous: the GUI thread never waits for the server,
// and a server that lives in this very process (as in tests) cannot deadlock it. Without a
// session bus, or with no server owning the name, nothing is shown and the answer comes at
// once; a server that is only activatable is never started, since it would not count as a
// permission the user gave.
//
// How a request looks on the desktop: the summary is the title; the body is the subtitle, a
// line break and the body; every notification offers the "default" action (a click on it),
// followed by the actions of its category; hints name the desktop entry and the category.
// The server's id of each identifier's notification is kept, so that a newer request
// replaces it in place. GUI thread only.

#include "services/notificationcenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QStringList>

#include <chrono>

class QDBusMessage;

class FreedesktopNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString appName = QStringLiteral("Talvoren");
    static inline const QString desktopEntry = QStringLiteral("talvoren");

    explicit FreedesktopNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(),
                                           std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                           QObject *parent = nullptr);

    void setCategories(const QList<NotificationCategory> &categories) override;
    void requestAuthorization(Done done) override;
    void add(const NotificationRequest &request, Done done) override;

    // The notification's body text; `markup` when the server reads the body as markup, so
    // that text from outside shows as written.
    static QString body(const NotificationRequest &request, bool markup);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action, const QDBusMessage &message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage &message);

private:
    struct Shown {
        QString identifier;
        QMap<QString, QString> userInfo;
        QStringList actions;  // the action keys it offers
    };

    void call(const QDBusMessage &message, std::function<void(const QDBusMessage &reply)> then);
    void notify(const NotificationRequest &request, const QString &server, bool markup, Done done);
    void forgetServer(const QString &server);

    QDBusConnection m_bus;
    int m_timeout;
    QHash<QString, QList<NotificationAction>> m_categories;
    // Notification ids belong to one server instance; a server that took over the name
    // knows none of them.
    QString m_server;
    QHash<QString, uint> m_ids;  // identifier -> the server's id
    QHash<uint, Shown> m_shown;
};
