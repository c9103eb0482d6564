#include "services/quitting.h"

#include "services/quitpools.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace {

QMutex quitMutex;
std::stop_source &source()
{
    static std::stop_source stops;
    return stops;
}
QDeadlineTimer ends(QDeadlineTimer::Forever);
QList<QPointer<QThreadPool>> ownPools;

int millisecondsLeft(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return -1;
    return int(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace

namespace Quitting {

void begin()
{
    {
        const QMutexLocker lock(&quitMutex);
        if (!ends.isForever())
            return;
        ends = QDeadlineTimer(allowance);
    }
    source().request_stop();
}

bool hasBegun()
{
    return source().stop_requested();
}

std::stop_token token()
{
    return source().get_token();
}

QDeadlineTimer deadline()
{
    const QMutexLocker lock(&quitMutex);
    return ends;
}

std::chrono::milliseconds atMost(std::chrono::milliseconds wanted)
{
    const QDeadlineTimer left = deadline();
    if (left.isForever())
        return wanted;
    return std::min(wanted, std::chrono::milliseconds(std::max<qint64>(0, left.remainingTime())));
}

void awaitPool(QThreadPool *pool)
{
    const QMutexLocker lock(&quitMutex);
    if (!ownPools.contains(pool))
        ownPools.append(pool);
}

bool awaitWorkers(QDeadlineTimer deadline)
{
    bool done = QThreadPool::globalInstance()->waitForDone(millisecondsLeft(deadline));
    QList<QPointer<QThreadPool>> pools;
    {
        const QMutexLocker lock(&quitMutex);
        pools = ownPools;
    }
    for (const QPointer<QThreadPool> &pool : pools)
        done = (!pool || pool->waitForDone(millisecondsLeft(deadline))) && done;
    return done;
}

} // namespace Quitting
