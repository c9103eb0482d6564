/*
 * Measures time from one QElapsedTimer and wakes callers through single-shot timers. Callers of
 * steady() share one instance, so their instants have the same origin and can be compared.
 */
#include "services/clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class SteadyClock : public Clock {
public:
    SteadyClock() { m_origin.start(); }

    Instant now() const override { return Instant(m_origin.nsecsElapsed()); }

    void wakeAt(Instant instant, QObject *context, std::function<void()> wake) override
    {
        using namespace std::chrono;
        const auto left = std::max(instant - now(), Instant::zero());
        // Rounded up, so the wake never comes before the instant.
        const auto ms = duration_cast<milliseconds>(left + milliseconds(1) - nanoseconds(1));
        // With 1.2 ms left this waits 2 ms; with exactly 3 ms, 3.
        QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(wake));
    }

private:
    QElapsedTimer m_origin;
};

} // namespace

std::shared_ptr<Clock> Clock::steady()
{
    static const std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
    return clock;
}
