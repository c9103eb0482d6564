#pragma once
// Work that a quit lets finish rather than stops: the person's edits on their way to their
// files, from a correction worked out on a pool to the file replaced. Its result comes back to
// the GUI thread through whenFinished() here, futures.h's whenFinished() as far as the event
// loop goes. Once a quit has ended the loop nothing is handed back that way any more, so
// settle(), run as the quit begins, waits for those futures in its stead and runs what follows
// each there, the work that this hands on included (the next rewrite of the same file), until
// Quitting::finishBy(). What still runs then is told to give up (Quitting::finishing()).
//
// GUI thread, but for the futures' own threads.

#include "services/futures.h"

#include <QFuture>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

namespace FinishAtQuit {

namespace detail {
// A future handed over and what follows it, which runs once: from the event loop or from settle().
struct Pending {
    QPointer<QObject> context;
    std::function<void()> follow;
    // Set on the future's own thread once it has ended.
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    bool followed = false;
};
std::shared_ptr<Pending> add(QObject *context, std::function<void()> follow);
// Any thread.
void ended(std::atomic<bool> &ended);
void follow(const std::shared_ptr<Pending> &pending);
} // namespace detail

// Runs `then` on the GUI thread once `future` has finished, with the future when it takes one,
// never after `context` is gone; at the quit, settle() runs it. `future` has no continuation of
// its own (a future takes one).
template<typename T, typename Then>
void whenFinished(QObject *context, QFuture<T> future, Then then)
{
    const std::shared_ptr<detail::Pending> pending =
        detail::add(context, [future, then = std::move(then)]() mutable {
            if constexpr (std::is_invocable_v<Then &, QFuture<T>>)
                then(future);
            else
                then();
        });
    // Told on the thread that ends the future: settle() waits for that, not for the event loop.
    future
        .then(QtFuture::Launch::Sync, [ended = pending->ended](const QFuture<T> &) { detail::ended(*ended); })
        .onCanceled([ended = pending->ended] { detail::ended(*ended); });
    ::whenFinished(context, future, [pending] { detail::follow(pending); });
}

// As the quit begins, while the objects that wait still exist: runs what follows each future
// handed to whenFinished() as soon as it has finished, in the order they were handed over,
// until none is left or Quitting::finishBy() has passed. Past that, the work that still runs is
// told to give up (Quitting::stopFinishing()). Whether none was left.
bool settle();

} // namespace FinishAtQuit
