#pragma once
// One asynchronous D-Bus method call whose answer comes back on the context's thread: the
// desktop services are called this way so that the GUI thread never waits for a bus peer.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>

// Sends `message` and runs `then` with the finished call (its reply or its error); never after
// `context` is gone. Without a context the call still answers, for callers that are no QObject.
template<typename Then>
void callAsync(const QDBusConnection &bus, const QDBusMessage &message, int timeout, QObject *context, Then then)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeout), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [then = std::move(then)](QDBusPendingCallWatcher *finished) mutable {
                         finished->deleteLater();
                         then(static_cast<const QDBusPendingCall &>(*finished));
                     });
}
