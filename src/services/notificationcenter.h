#pragma once
// The desktop's notification service as the program needs it: one notification as the program
// asks for it, the categories of actions, and the centre that shows them. The application
// object installs the desktop's centre (platform/linux/freedesktopnotifications.h); tests give
// a fake (tests/support/fakenotificationcenter.h). Every answer arrives on the GUI thread.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// One notification as the program asks for it; the centre decides how it looks.
struct NotificationRequest {
    // A newer request with the same identifier replaces the older notification.
    QString identifier;
    QString title;
    QString subtitle;
    QString body;
    // Names a registered category, whose actions the notification offers; none offers no
    // actions, though a click on the notification itself still answers.
    std::optional<QString> category;
    // Handed back with the user's answer, exactly as posted.
    QMap<QString, QString> userInfo;

    bool operator==(const NotificationRequest &) const = default;
};

struct NotificationAction {
    QString identifier;
    QString title;

    bool operator==(const NotificationAction &) const = default;
};

struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;

    bool operator==(const NotificationCategory &) const = default;
};

// The desktop's notification service as the notifier needs it. Answers come back through
// the given operations on the GUI thread, possibly before the call returns when the answer
// is known at once (no bus, no server).
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    // The answer of a click on the notification itself rather than on one of its actions.
    static inline const QString defaultAction = QStringLiteral("default");

    using Done = std::function<void(bool ok)>;

    explicit NotificationCenter(QObject *parent = nullptr) : QObject(parent) {}

    // The categories that requests may name; replaces any set before.
    virtual void setCategories(const QList<NotificationCategory> &categories) = 0;
    // Whether notifications may be shown now.
    virtual void requestAuthorization(Done done) = 0;
    // Shows the notification at once; `done` says whether the service took it.
    virtual void add(const NotificationRequest &request, Done done) = 0;

Q_SIGNALS:
    // The user answered a notification this centre showed: `action` is the identifier of one
    // of its category's actions, or `defaultAction`.
    void responded(const QMap<QString, QString> &userInfo, const QString &action);
};
