#include "services/workpools.h"

#include "services/quitpools.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <utility>

namespace {

QMutex mutex;
QThreadPool *bulkPool = nullptr;
QThreadPool *briefPool = nullptr;
QThreadPool *searchPool = nullptr;
QThreadPool *longPool = nullptr;

// Runs as the application object goes: waits for the runs still going, as for the shared pool.
// A run may make a pool while it is waited for, which takes the lock: the pools are taken out
// under it and deleted after.
void release()
{
    std::array<QThreadPool *, 4> pools{};
    {
        const QMutexLocker lock(&mutex);
        pools = {std::exchange(bulkPool, nullptr), std::exchange(briefPool, nullptr),
                 std::exchange(searchPool, nullptr), std::exchange(longPool, nullptr)};
    }
    for (QThreadPool *pool : pools)
        delete pool;
}

QThreadPool *made(QThreadPool *&pool, const char *name, int threads)
{
    const QMutexLocker lock(&mutex);
    if (!pool) {
        if (!bulkPool && !briefPool && !searchPool && !longPool)
            qAddPostRoutine(release);
        pool = new QThreadPool;
        pool->setObjectName(QString::fromLatin1(name));
        pool->setMaxThreadCount(threads);
        Quitting::awaitPool(pool);
    }
    return pool;
}

} // namespace

namespace WorkPools {

QThreadPool *bulk()
{
    return made(bulkPool, "talvoren.bulk", std::max(1, QThread::idealThreadCount() - 1));
}

QThreadPool *brief()
{
    // Mostly waiting on a device, a D-Bus answer or a small file, seldom on the processor.
    return made(briefPool, "talvoren.brief", 4);
}

QThreadPool *search()
{
    return made(searchPool, "talvoren.search", std::max(1, QThread::idealThreadCount() - 1));
}

QThreadPool *longWork()
{
    // A mix and a level read of one hand-over, or a recovery's beside them, at a time.
    return made(longPool, "talvoren.long-work", 2);
}

} // namespace WorkPools
