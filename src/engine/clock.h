#pragma once
// The monotonic clock the engine's stage pacing reads and waits on. The application uses the
// steady clock; a test gives its own and moves time itself, so pacing is tested without sleeps.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace Engine {

class Clock {
public:
    // Time since the clock's own origin.
    using Instant = std::chrono::nanoseconds;

    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Calls `wake` on `context`'s thread once now() has reached `instant`; never after `context`
    // is gone. Never calls it before returning.
    virtual void wakeAt(Instant instant, QObject *context, std::function<void()> wake) = 0;
};

// The clock the engine's commands use: the steady clock unless a test set another.
std::shared_ptr<Clock> clock();
void setClock(std::shared_ptr<Clock> clock);

} // namespace Engine
