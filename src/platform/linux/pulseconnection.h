#pragma once
// A connection to the PulseAudio server with an event loop on a thread of its own, for the
// captures: their streams live as long as a recording and their callbacks run on that thread.
//
// Thread: everything that touches the context or a stream holds the loop's lock (Locker),
// except the callbacks, which run on the loop's thread with the lock already held. Waits
// (connect, waitUntil) are bounded by a deadline, so a server that accepts the connection and
// never answers costs at most that.

#include <chrono>
#include <functional>

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

class PulseConnection {
public:
    using Clock = std::chrono::steady_clock;

    // The time any one step may wait for the server.
    static constexpr std::chrono::milliseconds timeout{1500};

    PulseConnection();
    // Disconnects and stops the loop's thread; no callback runs after it. Streams must be gone.
    ~PulseConnection();

    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // Connects without starting a server and waits until the server is ready. False on failure,
    // with error() telling why. Call without the lock.
    bool connect(Clock::time_point deadline);

    pa_context *context() const { return m_context; }
    pa_threaded_mainloop *loop() const { return m_loop; }
    bool ready() const;
    // The server's error number of the last failure (PA_ERR_TIMEOUT after a time-out).
    int error() const;

    // With the lock held, not on the loop's thread: waits until `done` holds (true), the
    // connection fails or the deadline passes (false). Callbacks that change what `done` reads
    // call signal().
    bool waitUntil(const std::function<bool()> &done, Clock::time_point deadline);
    void signal();

    class Locker {
    public:
        explicit Locker(const PulseConnection &connection)
            : m_loop(connection.loop())
        {
            pa_threaded_mainloop_lock(m_loop);
        }
        ~Locker() { pa_threaded_mainloop_unlock(m_loop); }
        Locker(const Locker &) = delete;
        Locker &operator=(const Locker &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };

private:
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    bool m_running = false;
    bool m_timedOut = false;
};
