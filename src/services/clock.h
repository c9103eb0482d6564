#pragma once
// The monotonic clock that timing rules read and wait on (the engine's stage pacing, the
// library's notice). The program uses the steady clock; a test gives its own and moves time
// itself, so timing is tested without sleeps.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class Clock {
public:
    // Time since the clock's own origin.
    using Instant = std::chrono::nanoseconds;

    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Calls `wake` on `context`'s thread once now() has reached `instant`; never after `context`
    // is gone. Never calls it before returning.
    virtual void wakeAt(Instant instant, QObject *context, std::function<void()> wake) = 0;

    // The one steady clock of the program, made on first use.
    static std::shared_ptr<Clock> steady();
};
