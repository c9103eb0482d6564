/*
 * Reads CLOCK_MONOTONIC and runs repeating ticks, one thread per ticker. That thread sleeps until
 * its deadline, a poke or destruction, whichever comes first. The two wake flags are guarded by
 * one mutex, which is released while the callback runs.
 */
#include "recording/capture/captureclock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <time.h>

namespace Capture {

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace Capture

namespace {

class ThreadTicker : public Ticker {
public:
    ThreadTicker(std::chrono::nanoseconds period, std::function<void()> tick)
        : m_period(period)
        , m_tick(std::move(tick))
        , m_thread([this] { run(); })
    {
    }

    ~ThreadTicker() override
    {
        {
            // Setting the flag under the mutex keeps the wake-up from falling between the thread's
            // test of the flag and its sleep.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void poke() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_poked = true;
        }
        m_wake.notify_all();
    }

private:
    void run()
    {
        auto next = std::chrono::steady_clock::now() + m_period;
        std::unique_lock lock(m_mutex);
        for (;;) {
            // A flag set while a tick was running is seen here at once, without sleeping.
            m_wake.wait_until(lock, next, [this] { return m_stopping || m_poked; });
            if (m_stopping)
                return;
            if (m_poked) {
                // Pokes that arrive before this point merge into one tick, and the regular
                // deadline stays where it was.
                m_poked = false;
            } else {
                // Counting from the old deadline prevents drift: with a 1 s period, a deadline of
                // 10 s met at 10.2 s becomes 11 s, but met at 15 s it becomes 16 s.
                next += m_period;
                // A machine that slept skips the firings it missed instead of catching up.
                if (next < std::chrono::steady_clock::now())
                    next = std::chrono::steady_clock::now() + m_period;
            }
            // Released so that the callback, or another thread meanwhile, can call poke without
            // blocking on this mutex.
            lock.unlock();
            m_tick();
            lock.lock();
        }
    }

    std::chrono::nanoseconds m_period;
    std::function<void()> m_tick;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_poked = false;
    std::thread m_thread; // last: it starts running in the constructor
};

class SystemClock : public CaptureClock {
public:
    std::chrono::nanoseconds now() const override
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    std::unique_ptr<Ticker> every(std::chrono::nanoseconds period, std::function<void()> tick) override
    {
        return std::make_unique<ThreadTicker>(period, std::move(tick));
    }
};

} // namespace

std::shared_ptr<CaptureClock> CaptureClock::system()
{
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}
