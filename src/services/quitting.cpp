#include "services/quitting.h"

#include "services/log.h"
#include "services/quitpools.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <map>

namespace {

QMutex quitMutex;
std::stop_source &source()
{
    static std::stop_source stops;
    return stops;
}
QDeadlineTimer ends(QDeadlineTimer::Forever);
QList<QPointer<QThreadPool>> ownPools;

std::stop_source &finishingSource()
{
    static std::stop_source stops;
    return stops;
}

// The lines of the work held, by its number.
QMutex heldMutex;
quint64 lastHeld = 0;
std::map<quint64, QString> &held()
{
    static std::map<quint64, QString> lines;
    return lines;
}

} // namespace

namespace Quitting {

int millisecondsLeft(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return -1;
    return int(std::max<qint64>(0, deadline.remainingTime()));
}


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

QDeadlineTimer finishBy()
{
    const QDeadlineTimer end = deadline();
    if (end.isForever())
        return end;
    return end - qint64(givingUp.count());
}

std::stop_token finishing()
{
    return finishingSource().get_token();
}

void stopFinishing()
{
    finishingSource().request_stop();
}

quint64 hold(const QString &lost)
{
    const QMutexLocker lock(&heldMutex);
    held().emplace(++lastHeld, lost);
    return lastHeld;
}

void release(quint64 number)
{
    const QMutexLocker lock(&heldMutex);
    held().erase(number);
}

void logLost()
{
    std::map<quint64, QString> lost;
    {
        const QMutexLocker lock(&heldMutex);
        lost = std::exchange(held(), {});
    }
    for (const auto &entry : lost)
        Log::write(entry.second);
}

bool awaitWorkers(QDeadlineTimer deadline)
{
    QList<QPointer<QThreadPool>> pools;
    {
        const QMutexLocker lock(&quitMutex);
        pools = ownPools;
    }
    const auto waitUntil = [&pools](const QDeadlineTimer &until) {
        bool done = QThreadPool::globalInstance()->waitForDone(millisecondsLeft(until));
        for (const QPointer<QThreadPool> &pool : pools)
            done = (!pool || pool->waitForDone(millisecondsLeft(until))) && done;
        return done;
    };
    const QDeadlineTimer finishing = finishBy();
    if (waitUntil(finishing < deadline ? finishing : deadline))
        return true;
    stopFinishing();
    return waitUntil(deadline);
}

} // namespace Quitting
