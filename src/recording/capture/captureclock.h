#pragma once
// The clock the captures place sound on and the timer of the microphone's watchdog. Buffer
// times and a recording's origin are seconds of CLOCK_MONOTONIC, which setting the wall clock
// does not move and which every process on the machine shares. Tests give their own clock and
// fire the timer themselves.

#include <chrono>
#include <functional>
#include <memory>

namespace Capture {
// Now, in seconds of CLOCK_MONOTONIC: the clock of a recording's origin.
double monotonicSeconds();
} // namespace Capture

// A repeating timer. Destroying it stops it and waits for a tick that is running, so it must
// not be destroyed from its own tick or while holding a lock that a tick takes.
class Ticker {
public:
    virtual ~Ticker() = default;
    // Asks for one extra tick soon, on the ticker's own thread.
    virtual void poke() = 0;
};

class CaptureClock {
public:
    virtual ~CaptureClock() = default;
    // Time since the clock's own origin; for the system clock, CLOCK_MONOTONIC.
    virtual std::chrono::nanoseconds now() const = 0;
    // Calls `tick` every `period`, the first time one period from now, and once more after each
    // poke. Ticks never overlap.
    virtual std::unique_ptr<Ticker> every(std::chrono::nanoseconds period, std::function<void()> tick) = 0;

    static std::shared_ptr<CaptureClock> system();
};
