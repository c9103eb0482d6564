#pragma once
// The summary notification: when a meeting has been processed the user is told so through
// the desktop's notifications, with the summary's first point, and may open the meeting or
// copy its summary from there. The one Notifier is created by the application object and
// lives on the GUI thread for the whole run; it owns the notification centre it posts
// through, which the application object hands it (services/notificationcenter.h). Opening a
// meeting is asked for with a signal, which the application object connects to the window
// hand-off and the selection. Nothing here reports a failure: a notification that cannot be
// shown is simply not shown.

#include "services/notificationcenter.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class Meeting;

class Notifier : public QObject {
    Q_OBJECT
public:
    static inline const QString categoryIdentifier = QStringLiteral("summary");
    static inline const QString openAction = QStringLiteral("open");
    static inline const QString copyAction = QStringLiteral("copy");
    static inline const QString meetingKey = QStringLiteral("meeting");
    static inline const QString copyKey = QStringLiteral("copy");

    // Posts through `center`; without one nothing is ever shown. The newest Notifier is the one
    // that `summaryReady` posts through.
    explicit Notifier(std::shared_ptr<NotificationCenter> center, QObject *parent = nullptr);
    ~Notifier() override;

    static Notifier *current();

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

Q_SIGNALS:
    // The user asked to open the meeting in `folder` (a click on the notification or its
    // "open" action). Nobody listens until the tray's start-up task connects it.
    void openMeetingRequested(const QString &folder);

private:
    QFuture<void> announce(Meeting *meeting);
    void respond(const QMap<QString, QString> &userInfo, const QString &action);

    std::shared_ptr<NotificationCenter> m_center;
};
