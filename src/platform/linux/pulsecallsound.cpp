#include "platform/linux/pulsecallsound.h"

#include "platform/linux/pulseconnection.h"
#include "platform/linux/pulserecordstream.h"
#include "platform/linux/pulsesnapshot.h"
#include "recording/capture/capturecheck.h"
#include "recording/detect/meetingapp.h"
#include "services/log.h"

#include <pulse/error.h>
#include <pulse/subscribe.h>

namespace {

// The key of the one stream of a recording by hand.
constexpr qint64 everything = -1;

} // namespace

PulseCallSoundSource::PulseCallSoundSource() = default;

PulseCallSoundSource::~PulseCallSoundSource()
{
    close();
}

void PulseCallSoundSource::open(const std::optional<QString> &app, SoundFormat format, CallSoundReceiver &receiver)
{
    m_app = app;
    m_format = format;
    m_receiver = &receiver;
    const auto deadline = PulseConnection::Clock::now() + PulseConnection::timeout;
    m_connection = std::make_unique<PulseConnection>();
    if (!m_connection->connect(deadline))
        throw Capture::failure(m_connection->error(), Capture::noConnection());

    PulseConnection::Locker lock(*m_connection);
    pa_context *context = m_connection->context();
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_connection->loop());
    m_work = api->defer_new(api, [](pa_mainloop_api *, pa_defer_event *, void *self) {
        static_cast<PulseCallSoundSource *>(self)->work();
    }, this);
    api->defer_enable(m_work, 0);
    pa_context_set_subscribe_callback(context, &PulseCallSoundSource::event, this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SINK
                                             | PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_CLIENT);
    if (pa_operation *op = pa_context_subscribe(context, mask, nullptr, nullptr))
        pa_operation_unref(op);

    Pulse::Snapshot snapshot;
    snapshot.done = [this] { m_connection->signal(); };
    const int parts = m_app ? Pulse::Snapshot::Clients | Pulse::Snapshot::Sinks | Pulse::Snapshot::Playback
                            : Pulse::Snapshot::Server | Pulse::Snapshot::Sinks;
    const bool sent = snapshot.request(context, parts);
    const bool answered = m_connection->waitUntil([&] { return snapshot.pending == 0; }, deadline);
    if (!sent || !answered || !snapshot.error.isEmpty()) {
        const int error = m_connection->error();
        // Nothing may write into the snapshot once this returns.
        pa_context_disconnect(context);
        throw Capture::failure(error, m_app ? Capture::noConnection() : Capture::noOutputDevice());
    }
    if (!m_app) {
        if (snapshot.defaultSink.isEmpty())
            throw Capture::failure(PA_ERR_NOENTITY, Capture::noOutputDevice());
        const Pulse::Device *sink = snapshot.sinkNamed(snapshot.defaultSink);
        if (!sink || sink->monitorSource.isEmpty())
            throw CaptureError(Capture::unknownOutputDevice());
    }

    // Kept alive until open() returns: the deferred run that destroys ended streams waits for
    // m_opened, and streams that end while this waits only leave m_attached.
    std::vector<PulseRecordStream *> started;
    for (const auto &[key, w] : wanted(snapshot)) {
        if (auto failed = attach(key, w))
            throw *failed;
        started.push_back(m_attached[key].stream.get());
    }
    for (PulseRecordStream *stream : started) {
        if (auto failed = stream->waitReady(deadline))
            throw *failed;
    }
    m_opened = true;
    schedule();
}

void PulseCallSoundSource::close()
{
    if (!m_connection)
        return;
    {
        PulseConnection::Locker lock(*m_connection);
        pa_context_set_subscribe_callback(m_connection->context(), nullptr, nullptr);
        if (m_work) {
            pa_threaded_mainloop_get_api(m_connection->loop())->defer_free(m_work);
            m_work = nullptr;
        }
        m_attached.clear();
        m_ended.clear();
    }
    // Disconnecting cancels the answers still due, so the snapshot can go after it.
    m_connection.reset();
    m_snapshot.reset();
}

std::map<qint64, PulseCallSoundSource::Wanted> PulseCallSoundSource::wanted(const Pulse::Snapshot &snapshot) const
{
    std::map<qint64, Wanted> result;
    if (!m_app) {
        if (const Pulse::Device *sink = snapshot.sinkNamed(snapshot.defaultSink); sink && !sink->monitorSource.isEmpty())
            result[everything] = {sink->monitorSource, std::nullopt, sink->rate};
        return result;
    }
    for (const Pulse::Stream &stream : snapshot.playback) {
        const AudioClient client = snapshot.client(stream);
        const MeetingApp *app = MeetingApp::forProcess(client.binary, client.flatpakId);
        if (!app || app->name != *m_app || client.monitorSource.isEmpty())
            continue;
        result[client.index] = {client.monitorSource, client.index, snapshot.sinks.value(stream.deviceIndex).rate};
    }
    return result;
}

std::optional<CaptureError> PulseCallSoundSource::attach(qint64 key, const Wanted &wanted)
{
    Attached attached{++m_nextId, wanted, nullptr};
    attached.stream = std::make_unique<PulseRecordStream>(
        *m_connection, QStringLiteral("Talvoren: звук созвона"), m_format,
        [this, id = attached.id, rate = wanted.deviceRate](double time, const float *samples, qint64 frames) {
            m_receiver->heard(id, time, samples, frames, rate);
        });
    attached.stream->onEnded = [this, key] {
        detach(key);
        // The sink-input moved or the device went: look again.
        m_scanWanted = true;
        schedule();
    };
    m_receiver->began(attached.id);
    if (auto failed = attached.stream->connect(wanted.source, wanted.sinkInput)) {
        m_receiver->ended(attached.id);
        return failed;
    }
    m_attached[key] = std::move(attached);
    return std::nullopt;
}

void PulseCallSoundSource::detach(qint64 key)
{
    auto it = m_attached.find(key);
    if (it == m_attached.end())
        return;
    m_receiver->ended(it->second.id);
    // This may run inside the stream's own callback: it is destroyed at the next deferred run.
    m_ended.push_back(std::move(it->second.stream));
    m_attached.erase(it);
}

void PulseCallSoundSource::reconcile(const Pulse::Snapshot &snapshot)
{
    if (!snapshot.error.isEmpty())
        return;
    const auto wantedNow = wanted(snapshot);
    for (auto it = m_attached.begin(); it != m_attached.end();) {
        const auto w = wantedNow.find(it->first);
        const bool same = w != wantedNow.end() && w->second.source == it->second.wanted.source
            && w->second.deviceRate == it->second.wanted.deviceRate;
        const qint64 key = it->first;
        ++it;
        if (!same)
            detach(key);
    }
    for (const auto &[key, w] : wantedNow) {
        if (m_attached.count(key))
            continue;
        if (auto failed = attach(key, w))
            Log::write(QStringLiteral("звук созвона: не записать %1: %2").arg(w.source, failed->description()));
    }
}

void PulseCallSoundSource::scan()
{
    if (m_snapshot) { // one at a time; the one running asks again when it is done
        m_scanWanted = true;
        return;
    }
    m_scanWanted = false;
    m_snapshot = std::make_unique<Pulse::Snapshot>();
    m_snapshot->done = [this] { schedule(); };
    const int parts = m_app ? Pulse::Snapshot::Clients | Pulse::Snapshot::Sinks | Pulse::Snapshot::Playback
                            : Pulse::Snapshot::Server | Pulse::Snapshot::Sinks;
    if (!m_snapshot->request(m_connection->context(), parts) && m_snapshot->pending == 0)
        m_snapshot.reset();
}

void PulseCallSoundSource::schedule()
{
    if (m_work)
        pa_threaded_mainloop_get_api(m_connection->loop())->defer_enable(m_work, 1);
}

void PulseCallSoundSource::work()
{
    pa_threaded_mainloop_get_api(m_connection->loop())->defer_enable(m_work, 0);
    if (!m_opened)
        return;
    m_ended.clear();
    if (m_snapshot && m_snapshot->pending == 0) {
        const auto done = std::move(m_snapshot);
        reconcile(*done);
    }
    if (m_scanWanted && !m_snapshot)
        scan();
}

void PulseCallSoundSource::event(pa_context *, pa_subscription_event_type_t, quint32, void *data)
{
    auto *self = static_cast<PulseCallSoundSource *>(data);
    self->m_scanWanted = true;
    self->schedule();
}
