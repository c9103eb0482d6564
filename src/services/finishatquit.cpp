#include "services/finishatquit.h"

#include "services/quitting.h"

#include <QList>
#include <QSemaphore>

#include <algorithm>
#include <utility>

namespace {

QList<std::shared_ptr<FinishAtQuit::detail::Pending>> &pendings()
{
    // Never destroyed: what is left when the process ends may hold objects of libraries that
    // went before it.
    static auto *list = new QList<std::shared_ptr<FinishAtQuit::detail::Pending>>;
    return *list;
}

// One release for each future that ended: settle() sleeps on it, never past its deadline.
QSemaphore &endings()
{
    static QSemaphore semaphore;
    return semaphore;
}

} // namespace

namespace FinishAtQuit {

namespace detail {

std::shared_ptr<Pending> add(QObject *context, std::function<void()> follow)
{
    // Those whose context went before their future ended are never followed: they go now, and
    // what they hold (a meeting's turns) with them.
    pendings().removeIf([](const std::shared_ptr<Pending> &pending) { return !pending->context; });
    auto pending = std::make_shared<Pending>();
    pending->context = context;
    pending->follow = std::move(follow);
    pendings().append(pending);
    return pending;
}

void ended(std::atomic<bool> &ended)
{
    ended.store(true);
    endings().release();
}

void follow(const std::shared_ptr<Pending> &pending)
{
    if (std::exchange(pending->followed, true))
        return;
    pendings().removeOne(pending);
    // What follows may hand on more work, which joins the list.
    std::exchange(pending->follow, {})();
}

} // namespace detail

bool settle()
{
    const QDeadlineTimer by = Quitting::finishBy();
    // What ended before now is seen in the list's own marks; the count is for what ends later.
    endings().tryAcquire(endings().available());
    for (;;) {
        QList<std::shared_ptr<detail::Pending>> &list = pendings();
        list.removeIf([](const std::shared_ptr<detail::Pending> &pending) { return !pending->context; });
        if (list.isEmpty())
            return true;
        const auto next = std::find_if(list.cbegin(), list.cend(),
                                       [](const std::shared_ptr<detail::Pending> &pending) { return pending->ended->load(); });
        if (next != list.cend()) {
            // A copy: following it takes it off the list.
            const std::shared_ptr<detail::Pending> ended = *next;
            detail::follow(ended);
            continue;
        }
        if (!endings().tryAcquire(1, Quitting::millisecondsLeft(by))) {
            Quitting::stopFinishing();
            return false;
        }
    }
}

} // namespace FinishAtQuit
