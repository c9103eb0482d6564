#pragma once
// Waiting for a QFuture without blocking: the continuation runs on the GUI thread (or whichever
// thread owns the context object) once the future has finished, and never after the context is
// gone. Work that runs off the GUI thread reports back this way before it touches a model.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <type_traits>

// Runs `then` on `context`'s thread once `future` has finished, with the future when it takes
// one; never after `context` is gone.
template<typename T, typename Then>
void whenFinished(QObject *context, const QFuture<T> &future, Then then)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then = std::move(then)]() mutable {
        watcher->deleteLater();
        if constexpr (std::is_invocable_v<Then &, QFuture<T>>)
            then(watcher->future());
        else
            then();
    });
    watcher->setFuture(future);
}
