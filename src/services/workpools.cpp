#include "services/workpools.h"

#include "services/quitpools.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {

QMutex mutex;
QThreadPool *bulkPool = nullptr;
QThreadPool *briefPool = nullptr;

// Runs as the application object goes: waits for the runs still going, as for the shared pool.
void release()
{
    const QMutexLocker lock(&mutex);
    delete std::exchange(bulkPool, nullptr);
    delete std::exchange(briefPool, nullptr);
}

QThreadPool *made(QThreadPool *&pool, const char *name, int threads)
{
    const QMutexLocker lock(&mutex);
    if (!pool) {
        if (!bulkPool && !briefPool)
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

} // namespace WorkPools
