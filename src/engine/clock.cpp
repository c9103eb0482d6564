#include "engine/clock.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTimer>

namespace {

class SteadyClock : public Engine::Clock {
public:
    SteadyClock() { m_origin.start(); }

    Instant now() const override { return Instant(m_origin.nsecsElapsed()); }

    void wakeAt(Instant instant, QObject *context, std::function<void()> wake) override
    {
        using namespace std::chrono;
        const auto left = std::max(instant - now(), Instant::zero());
        // Rounded up, so the wake never comes before the instant.
        const auto ms = duration_cast<milliseconds>(left + milliseconds(1) - nanoseconds(1));
        QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(wake));
    }

private:
    QElapsedTimer m_origin;
};

QMutex clockMutex;

std::shared_ptr<Engine::Clock> &slot()
{
    static std::shared_ptr<Engine::Clock> s;
    return s;
}

} // namespace

namespace Engine {

std::shared_ptr<Clock> clock()
{
    QMutexLocker lock(&clockMutex);
    if (!slot())
        slot() = std::make_shared<SteadyClock>();
    return slot();
}

void setClock(std::shared_ptr<Clock> clock)
{
    QMutexLocker lock(&clockMutex);
    slot() = std::move(clock);
}

} // namespace Engine
