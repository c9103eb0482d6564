#include "fakenotificationcenter.h"

void FakeNotificationCenter::setCategories(const QList<NotificationCategory> &list)
{
    categories = list;
}

void FakeNotificationCenter::requestAuthorization(Done done)
{
    ++authorizationRequests;
    pending << [this, done] { done(granted); };
    if (answerAtOnce)
        answer();
}

void FakeNotificationCenter::add(const NotificationRequest &request, Done done)
{
    pending << [this, request, done] {
        if (addSucceeds)
            added << request;
        done(addSucceeds);
    };
    if (answerAtOnce)
        answer();
}

void FakeNotificationCenter::answer()
{
    while (!pending.isEmpty())
        pending.takeFirst()();
}

const NotificationRequest *FakeNotificationCenter::shown(const QString &identifier) const
{
    for (auto it = added.crbegin(); it != added.crend(); ++it)
        if (it->identifier == identifier)
            return &*it;
    return nullptr;
}

bool FakeNotificationCenter::respond(const QString &identifier, const QString &action)
{
    const NotificationRequest *request = shown(identifier);
    if (!request)
        return false;
    const QMap<QString, QString> userInfo = request->userInfo;
    Q_EMIT responded(userInfo, action);
    return true;
}
