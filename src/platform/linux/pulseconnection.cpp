/*
 * Runs a PulseAudio context on a threaded main loop and turns its asynchronous answers into waits
 * with a deadline. The constructor prepares loop and context, connect() starts the thread and
 * waits for the ready state, and the destructor takes both down again. Callbacks report through
 * signal(), which wakes the thread sleeping in waitUntil() so that it tests its condition again.
 */
#include "platform/linux/pulseconnection.h"

#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

namespace {

void wake(pa_context *, void *connection)
{
    static_cast<PulseConnection *>(connection)->signal();
}

} // namespace

PulseConnection::PulseConnection()
    : m_loop(pa_threaded_mainloop_new())
{
    // A loop or context that could not be made leaves m_context null; connect() then returns false
    // and error() gives PA_ERR_INTERNAL.
    if (!m_loop)
        return;
    pa_proplist *props = pa_proplist_new();
    // Our record streams are ours: the client list must never take them for a meeting
    // application's, whatever the executable is called.
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Talvoren");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.brenholt.talvoren");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Talvoren", props);
    pa_proplist_free(props);
    if (m_context)
        pa_context_set_state_callback(m_context, wake, this);
}

PulseConnection::~PulseConnection()
{
    if (m_context) {
        {
            if (m_running)
                pa_threaded_mainloop_lock(m_loop);
            // Cleared before the disconnect, which changes the state and would otherwise call
            // wake() on an object being destroyed.
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            if (m_running)
                pa_threaded_mainloop_unlock(m_loop);
        }
    }
    if (m_loop) {
        // Stopping joins the loop's thread, which needs the lock to finish, so the lock has to be
        // released by now.
        if (m_running)
            pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
}

bool PulseConnection::connect(Clock::time_point deadline)
{
    if (!m_context)
        return false;
    if (pa_threaded_mainloop_start(m_loop) < 0)
        return false;
    m_running = true;
    Locker lock(*this);
    // Autospawn would start a server on a machine that runs none, and wait for it.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    return waitUntil([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }, deadline);
}

bool PulseConnection::ready() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

int PulseConnection::error() const
{
    // A time-out is decided by waitUntil(), not by the context, whose own error number may still
    // report success.
    if (m_timedOut)
        return PA_ERR_TIMEOUT;
    const int error = m_context ? pa_context_errno(m_context) : PA_ERR_INTERNAL;
    return error ? error : PA_ERR_UNKNOWN;
}

void PulseConnection::signal()
{
    pa_threaded_mainloop_signal(m_loop, 0);
}

bool PulseConnection::waitUntil(const std::function<bool()> &done, Clock::time_point deadline)
{
    m_timedOut = false;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    // The wait below has no time limit of its own, so this timer signals when the deadline is due.
    // With 400 ms left it is set 400000 µs ahead; a deadline already past counts as 0.
    pa_time_event *alarm =
        pa_context_rttime_new(m_context, pa_rtclock_now() + pa_usec_t(std::max<long long>(left.count(), 0)),
                              [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *connection) {
                                  static_cast<PulseConnection *>(connection)->signal();
                              },
                              this);
    bool ok = false;
    for (;;) {
        // Tested before the state and the clock, so a condition met just as the deadline passes
        // still counts as success.
        if (done()) {
            ok = true;
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            break;
        if (Clock::now() >= deadline) {
            m_timedOut = true;
            break;
        }
        // Waiting releases the lock, which lets the callbacks run, and takes it again before
        // returning. The signal may have been for something else, hence the loop.
        pa_threaded_mainloop_wait(m_loop);
    }
    if (alarm)
        pa_threaded_mainloop_get_api(m_loop)->time_free(alarm);
    return ok;
}
