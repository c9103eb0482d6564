#pragma once
// A notification centre that keeps what it is given. Permission is granted or refused by
// `granted`; with `answerAtOnce` off, the answers wait in `pending` until the test calls
// `answer()`, so a test can see what happens in between. `respond()` plays the user.

#include "services/notificationcenter.h"

#include <QList>

// No Q_OBJECT: it adds no signals or slots of its own.
class FakeNotificationCenter : public NotificationCenter {
public:
    void setCategories(const QList<NotificationCategory> &categories) override;
    void requestAuthorization(Done done) override;
    void add(const NotificationRequest &request, Done done) override;

    // Runs the waiting answers in the order they were asked for, including any they ask for.
    void answer();
    // The user answers the shown notification with this identifier; false when none is shown.
    bool respond(const QString &identifier, const QString &action);

    // The notifications on show, one per identifier, as the desktop keeps them.
    const NotificationRequest *shown(const QString &identifier) const;

    bool granted = true;
    bool addSucceeds = true;
    bool answerAtOnce = true;
    QList<NotificationCategory> categories;
    QList<NotificationRequest> added;  // every request, in order
    int authorizationRequests = 0;
    QList<std::function<void()>> pending;
};
