/*
 * Keeps a subscription to a PulseAudio server alive and calls `changed` when devices or the server
 * itself change. connect() makes a context, stateChanged() subscribes once it is ready, and a
 * failure goes through retryLater() and drop() to a timer that calls connect() again. After the
 * constructor this cycle runs on the loop's thread, so the context and timer pointers are touched
 * there or under the loop's lock.
 */
#include "platform/linux/pulsedevicewatch.h"

#include <pulse/rtclock.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

namespace {

constexpr pa_usec_t retryAfter = 2 * PA_USEC_PER_SEC;

} // namespace

PulseDeviceWatch::PulseDeviceWatch(const QString &server, std::function<void()> changed)
    : m_server(server.toUtf8())
    , m_changed(std::move(changed))
    , m_loop(pa_threaded_mainloop_new())
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    connect();
    pa_threaded_mainloop_unlock(m_loop);
    // Started last, so the first connection attempt is set up before a callback can run.
    pa_threaded_mainloop_start(m_loop);
}

PulseDeviceWatch::~PulseDeviceWatch()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    // Under the lock the loop's thread is in no callback, so the context and the timer, which both
    // point at this object, can be removed.
    drop();
    if (m_retry) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_retry);
        m_retry = nullptr;
    }
    // Released before the stop, which joins a thread that may be waiting for this lock.
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseDeviceWatch::connect()
{
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Talvoren");
    if (!m_context) {
        // Without a context the timer has to be made on the loop itself.
        retryLater(nullptr);
        return;
    }
    pa_context_set_state_callback(m_context, &PulseDeviceWatch::stateChanged, this);
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context *, pa_subscription_event_type_t, uint32_t, void *self) {
            static_cast<PulseDeviceWatch *>(self)->m_changed();
        },
        this);
    // Autospawn would start a server on a machine that runs none.
    if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : m_server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr)
        < 0) {
        // The timer is made through the context, so this comes before drop(). If the state
        // callback has already handled the failure, both calls find their work done and return.
        retryLater(m_context);
        drop();
    }
}

void PulseDeviceWatch::drop()
{
    if (!m_context)
        return;
    // The disconnect changes the state; with the callback still set, stateChanged() would run
    // again from inside drop().
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseDeviceWatch::retryLater(pa_context *context)
{
    // One timer at a time: a second would overwrite m_retry and leave the first with nobody to
    // free it.
    if (m_retry)
        return;
    const auto retry = [](pa_mainloop_api *, pa_time_event *, const timeval *, void *data) {
        auto *self = static_cast<PulseDeviceWatch *>(data);
        pa_threaded_mainloop_get_api(self->m_loop)->time_free(self->m_retry);
        // Cleared before connecting, or a failure inside connect() would find a timer still
        // pending and no further attempt would be made.
        self->m_retry = nullptr;
        self->connect();
    };
    if (context) {
        // On the monotonic clock, which only a context can ask the loop for.
        m_retry = pa_context_rttime_new(context, pa_rtclock_now() + retryAfter, retry, this);
        return;
    }
    // A timer made directly on the loop takes wall-clock time.
    timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, retryAfter);
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
    m_retry = api->time_new(api, &when, retry, this);
}

void PulseDeviceWatch::stateChanged(pa_context *context, void *data)
{
    auto *self = static_cast<PulseDeviceWatch *>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        const auto mask =
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK);
        if (pa_operation *op = pa_context_subscribe(context, mask, nullptr, nullptr))
            pa_operation_unref(op);
        self->m_wasReady = true;
        // Devices may have changed while there was no connection, so becoming ready is reported
        // too.
        self->m_changed();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        self->retryLater(context);
        self->drop();
        // Reported once per lost connection: while the server stays away, the failed attempts
        // every two seconds remain silent.
        if (self->m_wasReady) {
            self->m_wasReady = false;
            self->m_changed();
        }
        break;
    default:
        break;
    }
}
