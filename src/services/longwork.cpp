#include "services/longwork.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThreadPool>

#include <utility>

namespace {

QMutex mutex;
QThreadPool *shared = nullptr;

// Runs as the application object goes: waits for the runs still going, as for the shared pool.
void release()
{
    const QMutexLocker lock(&mutex);
    delete std::exchange(shared, nullptr);
}

} // namespace

namespace LongWork {

QThreadPool *pool()
{
    const QMutexLocker lock(&mutex);
    if (!shared) {
        shared = new QThreadPool;
        shared->setObjectName(QStringLiteral("talvoren.long-work"));
        // A mix and a level read of one hand-over, or a recovery's beside them, at a time.
        shared->setMaxThreadCount(2);
        qAddPostRoutine(release);
    }
    return shared;
}

bool waitForDone(int msecs)
{
    QThreadPool *made = nullptr;
    {
        const QMutexLocker lock(&mutex);
        made = shared;
    }
    return !made || made->waitForDone(msecs);
}

} // namespace LongWork
