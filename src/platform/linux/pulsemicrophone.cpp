/*
 * Finds the server's default microphone, records from it and tells the receiver when that
 * microphone may no longer be the one heard. listen() connects, asks for the default source,
 * subscribes to server changes and then starts the record stream, all against one deadline. On the
 * loop's thread, samples go to the receiver until tell() reports a change; from then on they are
 * dropped. stopListening() takes the stream down before the connection it lives on.
 */
#include "platform/linux/pulsemicrophone.h"

#include "platform/linux/pulseconnection.h"
#include "platform/linux/pulserecordstream.h"
#include "platform/linux/pulsesnapshot.h"
#include "recording/capture/capturecheck.h"

#include <pulse/introspect.h>
#include <pulse/subscribe.h>

PulseMicrophoneSource::PulseMicrophoneSource() = default;

PulseMicrophoneSource::~PulseMicrophoneSource()
{
    stopListening();
}

void PulseMicrophoneSource::connect(std::chrono::steady_clock::time_point deadline)
{
    if (m_connection && m_connection->ready())
        return;
    stopListening();
    // Kept even when connecting fails: it is not ready, so the next call replaces it.
    m_connection = std::make_unique<PulseConnection>();
    if (!m_connection->connect(deadline))
        throw Capture::failure(m_connection->error(), Capture::noConnection());
}

PulseMicrophoneSource::Microphone PulseMicrophoneSource::defaultMicrophone(std::chrono::steady_clock::time_point deadline)
{
    // The answers are written into this local object from the loop's thread, so it must not go
    // away while one is outstanding.
    Pulse::Snapshot snapshot;
    snapshot.done = [this] { m_connection->signal(); };
    const bool sent = snapshot.request(m_connection->context(), Pulse::Snapshot::Server | Pulse::Snapshot::Sources);
    // The lock is released during the wait, which is when the answers arrive. If one of the two
    // requests was refused, this still waits for the other.
    const bool answered = m_connection->waitUntil([&] { return snapshot.pending == 0; }, deadline);
    if (!sent || !answered || !snapshot.error.isEmpty()) {
        // Read before the disconnect, so that it describes the failed request. Disconnecting also
        // makes ready() false, and the next connect() therefore starts afresh.
        const int error = m_connection->error();
        // Nothing may write into the snapshot once this returns.
        pa_context_disconnect(m_connection->context());
        throw Capture::failure(error, Capture::noConnection());
    }
    const AudioDevices devices = snapshot.devices();
    const AudioSource *source = devices.defaultSourceEntry();
    // A default name that matches no listed source ends here as well, as a missing microphone.
    if (!source || source->isMonitor || source->channels <= 0)
        throw CaptureError(Capture::noMicrophone());
    if (source->rate <= 0)
        throw CaptureError(Capture::strangeFormat());
    return {source->name, {source->rate, source->channels}};
}

SoundFormat PulseMicrophoneSource::microphone()
{
    // One deadline covers both connecting and asking, so together they wait about 1.5 seconds at
    // most, not that long each.
    const auto deadline = std::chrono::steady_clock::now() + PulseConnection::timeout;
    connect(deadline);
    PulseConnection::Locker lock(*m_connection);
    return defaultMicrophone(deadline).format;
}

SoundFormat PulseMicrophoneSource::listen(SoundFormat format, MicrophoneReceiver &receiver)
{
    const auto deadline = std::chrono::steady_clock::now() + PulseConnection::timeout;
    connect(deadline);
    PulseConnection::Locker lock(*m_connection);
    const Microphone microphone = defaultMicrophone(deadline);
    // Set before the waits below release the lock, since the callbacks read these three from then
    // on.
    m_receiver = &receiver;
    m_source = microphone.name;
    m_told = false;

    pa_context *context = m_connection->context();
    pa_context_set_subscribe_callback(
        context,
        [](pa_context *, pa_subscription_event_type_t type, uint32_t, void *self) {
            // An event's type also carries whether something was new, changed or removed; the mask
            // leaves just what it concerns.
            if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
                static_cast<PulseMicrophoneSource *>(self)->checkDefault();
        },
        this);
    if (pa_operation *op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
        pa_operation_unref(op);

    m_stream = std::make_unique<PulseRecordStream>(
        *m_connection, QStringLiteral("Talvoren: микрофон"), format,
        [this](double time, const float *samples, qint64 frames) {
            // Once the stream has been moved or the default has changed, what it delivers may be
            // another device (the server moves an orphaned stream to any source, often a monitor
            // of what plays): drop it until the capture has restarted on the real microphone.
            if (!m_told)
                m_receiver->heard(time, samples, frames);
        });
    // Both are set before connect(), so an end or a move during the start is not missed.
    m_stream->onEnded = [this] { tell(); };
    m_stream->onMoved = [this] { tell(); };
    // No device named: the stream stays on whatever source is the default.
    if (auto failed = m_stream->connect(QString()))
        throw *failed;
    if (auto failed = m_stream->waitReady(deadline))
        throw *failed;
    // This is the device's own format, not the one delivered. Listening in 16000 Hz mono to a
    // 48000 Hz stereo microphone returns 48000 Hz and 2 channels.
    return microphone.format;
}

void PulseMicrophoneSource::stopListening()
{
    if (!m_connection)
        return;
    {
        // The lock is held just for this block: destroying the connection takes it again, stops
        // the thread and frees the loop that the Locker would unlock.
        PulseConnection::Locker lock(*m_connection);
        pa_context_set_subscribe_callback(m_connection->context(), nullptr, nullptr);
        m_stream.reset();
    }
    m_connection.reset();
    // Cleared after the connection is gone, when no callback can still be using it.
    m_receiver = nullptr;
}

// The event says that something about the server changed, not what, so the default's name is asked
// for and compared. This runs on the loop's thread, where waiting would block the answer; the
// comparison is made when it arrives.
void PulseMicrophoneSource::checkDefault()
{
    pa_operation *op = pa_context_get_server_info(
        m_connection->context(),
        [](pa_context *, const pa_server_info *info, void *data) {
            auto *self = static_cast<PulseMicrophoneSource *>(data);
            // A failed request gives no info and is not taken for a change.
            if (info && QString::fromUtf8(info->default_source_name) != self->m_source)
                self->tell();
        },
        this);
    if (op)
        pa_operation_unref(op);
}

void PulseMicrophoneSource::tell()
{
    // One change often shows up twice, as a moved stream and as a new default; the receiver hears
    // of the first. The flag also makes the sample callback in listen() drop what follows.
    if (m_told || !m_receiver)
        return;
    m_told = true;
    m_receiver->changed();
}
