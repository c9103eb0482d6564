#include "platform/linux/pulseaudiosystem.h"

#include "platform/linux/pulsedevicewatch.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>

namespace {

using Clock = std::chrono::steady_clock;

// One connection and its event loop, owned by one call and gone when it returns.
class Connection {
public:
    explicit Connection(Clock::time_point deadline)
        : m_deadline(deadline)
        , m_loop(pa_mainloop_new())
    {
        if (m_loop)
            m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Talvoren");
    }

    ~Connection()
    {
        // Disconnecting cancels whatever is still pending, so no callback outlives this call's
        // snapshot.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    pa_context *context() const { return m_context; }

    QString errorText() const { return QString::fromUtf8(pa_strerror(pa_context_errno(m_context))); }

    // Runs the loop until `done` holds, the connection fails or the deadline passes; true only
    // in the first case.
    template <typename Done>
    bool runUntil(Done done)
    {
        while (!done()) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(m_deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            if (pa_mainloop_prepare(m_loop, int(left.count())) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

private:
    Clock::time_point m_deadline;
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

} // namespace

PulseAudioSystem::PulseAudioSystem(std::chrono::milliseconds timeout, const QString &server)
    : m_timeout(timeout)
    , m_server(server)
{
}

std::optional<Pulse::Snapshot> PulseAudioSystem::snapshot(int parts, QString *failure)
{
    auto fail = [failure](const QString &why) -> std::optional<Pulse::Snapshot> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    const QString timedOut =
        QStringLiteral("the sound server did not answer within %1 ms").arg(qint64(m_timeout.count()));

    Connection connection(Clock::now() + m_timeout);
    pa_context *context = connection.context();
    if (!context)
        return fail(QStringLiteral("could not set up a sound server connection"));

    // Autospawn would start a daemon on a machine that runs none, and wait for it.
    const QByteArray server = m_server.toUtf8();
    if (pa_context_connect(context, m_server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
        < 0)
        return fail(QStringLiteral("no sound server: %1").arg(connection.errorText()));
    const bool ready = connection.runUntil([context] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
    if (!ready) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            return fail(QStringLiteral("no sound server: %1").arg(connection.errorText()));
        return fail(timedOut);
    }

    Pulse::Snapshot snapshot;
    if (!snapshot.request(context, parts))
        return fail(snapshot.error);
    if (!connection.runUntil([&snapshot] { return snapshot.pending == 0; })) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            return fail(QStringLiteral("the sound server closed the connection: %1").arg(connection.errorText()));
        return fail(timedOut);
    }
    if (!snapshot.error.isEmpty())
        return fail(snapshot.error);
    snapshot.done = nullptr;
    return snapshot;
}

std::optional<QList<AudioClient>> PulseAudioSystem::clients(QString *failure)
{
    using S = Pulse::Snapshot;
    const auto s = snapshot(S::Clients | S::Sinks | S::Sources | S::Playback | S::Recording, failure);
    if (!s)
        return std::nullopt;
    return s->clients();
}

std::optional<AudioDevices> PulseAudioSystem::devices(QString *failure)
{
    using S = Pulse::Snapshot;
    const auto s = snapshot(S::Server | S::Sinks | S::Sources, failure);
    if (!s)
        return std::nullopt;
    return s->devices();
}

std::unique_ptr<AudioWatch> PulseAudioSystem::watch(std::function<void()> changed)
{
    return std::make_unique<PulseDeviceWatch>(m_server, std::move(changed));
}
