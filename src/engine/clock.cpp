/*
 * Holds one replaceable clock behind a mutex; while none is set, or after setting null, callers
 * get the steady one.
 */
#include "engine/clock.h"

#include <QMutex>

namespace {

QMutex clockMutex;

std::shared_ptr<Clock> &slot()
{
    static std::shared_ptr<Clock> s;
    return s;
}

} // namespace

namespace Engine {

std::shared_ptr<Clock> clock()
{
    QMutexLocker lock(&clockMutex);
    return slot() ? slot() : Clock::steady();
}

void setClock(std::shared_ptr<Clock> clock)
{
    QMutexLocker lock(&clockMutex);
    slot() = std::move(clock);
}

} // namespace Engine
