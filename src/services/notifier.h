#pragma once
// The summary notification: when a meeting has been processed the user is told so through
// the desktop's notifications, with the summary's first point, and may open the meeting or
// copy its summary from there. The one Notifier is created by the application object and
// lives on the GUI thread for the whole run; it owns the notification centre it posts
// through, which is the desktop's (platform/linux/freedesktopnotifications.h) in the program
// and a fake (tests/support/fakenotificationcenter.h) in tests. Every answer of the centre
// arrives on the GUI thread. Nothing here reports a failure: a notification that cannot be
// shown is simply not shown.

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Library;
class Meeting;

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

class Notifier : public QObject {
    Q_OBJECT
public:
    // Opens one meeting folder in the main window.
    using OpenMeeting = std::function<void(const QString &folder)>;

    static inline const QString categoryIdentifier = QStringLiteral("summary");
    static inline const QString openAction = QStringLiteral("open");
    static inline const QString copyAction = QStringLiteral("copy");
    static inline const QString meetingKey = QStringLiteral("meeting");
    static inline const QString copyKey = QStringLiteral("copy");

    // Takes the desktop's centre when none is given. The newest Notifier is the one that
    // `summaryReady` posts through.
    explicit Notifier(std::shared_ptr<NotificationCenter> center = nullptr, QObject *parent = nullptr);
    ~Notifier() override;

    static Notifier *current();

    // Unset until the tray's start-up task installs it; an open answer before that does nothing.
    const OpenMeeting &openMeeting() const { return m_openMeeting; }
    void setOpenMeeting(OpenMeeting openMeeting);
    // The tray's start-up wiring: opening selects the library's meeting of that folder (or
    // clears the selection when none is left) and asks for the main window.
    void installOpenMeeting(Library &library);

    // Announces a meeting whose first processing has just finished. The future finishes once
    // the notification has been handed to the desktop or it is known that none can be shown;
    // it never fails. Does nothing without a Notifier.
    static QFuture<void> summaryReady(Meeting *meeting);
    // The plain text that the notification's copy action puts on the clipboard.
    static QString clipboard(const Meeting &meeting);
    // What the notification of a meeting says, as `summaryReady` posts it.
    static NotificationRequest content(const Meeting &meeting);

    // The action labels of the summary category, in the current translation.
    static QList<NotificationCategory> categories();

private:
    QFuture<void> announce(Meeting *meeting);
    void respond(const QMap<QString, QString> &userInfo, const QString &action);

    std::shared_ptr<NotificationCenter> m_center;
    OpenMeeting m_openMeeting;
};
