/*
 * Wraps a PulseAudio record stream that delivers float frames together with the time the first of
 * them was heard. The constructor makes the stream and sets its callbacks, connect() sends the
 * request to the server, and waitReady() sleeps until stateChanged() signals an outcome. After
 * that the loop's thread calls readable(), and read() empties the stream buffer by buffer into
 * m_heard. Ends and moves are passed to onEnded and onMoved, which the owner sets before
 * connecting.
 */
#include "platform/linux/pulserecordstream.h"

#include "platform/linux/pulseconnection.h"
#include "recording/capture/captureclock.h"
#include "recording/capture/capturecheck.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>

#include <pulse/error.h>
#include <pulse/timeval.h>

namespace {

// What the stream asks the server to gather before it sends: short enough that a stopped
// capture misses little, long enough to spare wake-ups where the device allows it.
constexpr double fragmentSeconds = 0.05;

} // namespace

PulseRecordStream::PulseRecordStream(PulseConnection &connection, const QString &name, SoundFormat format, Heard heard)
    : m_connection(connection)
    , m_format(format)
    , m_heard(std::move(heard))
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(format.rate), uint8_t(format.channels)};
    // The counts are checked as given, because the narrowing above can make a bad one look good:
    // 258 channels become 2 in a uint8_t. A refused format leaves m_stream null, which connect()
    // and waitReady() turn into an error.
    if (format.rate <= 0 || format.channels <= 0 || format.channels > int(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&spec))
        return;
    m_stream = pa_stream_new(connection.context(), name.toUtf8().constData(), &spec, nullptr);
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, &PulseRecordStream::stateChanged, this);
    pa_stream_set_read_callback(m_stream, &PulseRecordStream::readable, this);
    pa_stream_set_moved_callback(m_stream, &PulseRecordStream::moved, this);
}

PulseRecordStream::~PulseRecordStream()
{
    if (!m_stream)
        return;
    // The callbacks hold a pointer to this object, so they go before the disconnect, whose state
    // change would call stateChanged().
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    // A stream that was never connected, has failed or has ended has nothing to disconnect; its
    // reference is released all the same.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)) && pa_stream_get_state(m_stream) != PA_STREAM_UNCONNECTED)
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

std::optional<CaptureError> PulseRecordStream::connect(const QString &source, std::optional<quint32> sinkInput)
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(m_format.rate), uint8_t(m_format.channels)};
    if (!pa_sample_spec_valid(&spec) || m_format.channels > int(PA_CHANNELS_MAX))
        return CaptureError(Capture::strangeFormat());
    if (!m_stream)
        return Capture::failure(m_connection.error(), Capture::noStream());
    // Limiting the stream to one playback stream has to be set before it is connected.
    if (sinkInput && pa_stream_set_monitor_stream(m_stream, *sinkInput) < 0)
        return Capture::failure(m_connection.error(), Capture::noSubscription());
    pa_buffer_attr attributes;
    // The largest uint32_t asks the server for its default. The three values set together below
    // concern playback and have no effect on recording.
    attributes.maxlength = uint32_t(-1);
    // At 48000 Hz stereo, 0.05 s is 2400 frames of 8 bytes, so 19200 bytes.
    attributes.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(fragmentSeconds * PA_USEC_PER_SEC), &spec));
    attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
    // The latency flag lets the server adjust the device to the fragment size. The two timing
    // flags keep latency figures refreshed and estimated in between, so read() can ask for one
    // without waiting for the server.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                         | PA_STREAM_AUTO_TIMING_UPDATE);
    // Held in a variable because the call below takes a pointer into it.
    const QByteArray device = source.toUtf8();
    if (pa_stream_connect_record(m_stream, source.isEmpty() ? nullptr : device.constData(), &attributes, flags) < 0)
        return Capture::failure(m_connection.error(), Capture::noSubscription());
    return std::nullopt;
}

std::optional<CaptureError> PulseRecordStream::waitReady(std::chrono::steady_clock::time_point deadline)
{
    if (!m_stream)
        return Capture::failure(m_connection.error(), Capture::noStream());
    // A stream that fails also ends the wait, instead of using up the deadline; readiness is
    // therefore tested again afterwards. Called before connect(), this returns an error at once,
    // as an unconnected stream does not count as good.
    const bool ready = m_connection.waitUntil(
        [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)) || isReady(); }, deadline);
    if (ready && isReady())
        return std::nullopt;
    return Capture::failure(m_connection.error(), Capture::notStarted());
}

bool PulseRecordStream::isReady() const
{
    return m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

bool PulseRecordStream::hasEnded() const
{
    return m_ended;
}

void PulseRecordStream::stateChanged(pa_stream *stream, void *data)
{
    auto *self = static_cast<PulseRecordStream *>(data);
    // Wakes waitReady(), which tests the new state itself.
    self->m_connection.signal();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !self->m_ended) {
        // Set before the call, so hasEnded() is already true inside onEnded and a further state
        // change does not report the end twice.
        self->m_ended = true;
        if (self->onEnded)
            self->onEnded(); // may hand this stream over for destruction: nothing after it
    }
}

void PulseRecordStream::moved(pa_stream *, void *data)
{
    auto *self = static_cast<PulseRecordStream *>(data);
    if (self->onMoved)
        self->onMoved();
}

void PulseRecordStream::readable(pa_stream *, size_t, void *data)
{
    static_cast<PulseRecordStream *>(data)->read();
}

void PulseRecordStream::read()
{
    const std::size_t frameBytes = sizeof(float) * std::size_t(m_format.channels);
    // One call may find several buffers waiting, so they are taken until none is left.
    while (pa_stream_readable_size(m_stream) > 0) {
        const void *data = nullptr;
        std::size_t bytes = 0;
        // Zero bytes means there is nothing to take, and then nothing may be dropped either. A
        // hole has a length but no data, and is dropped below like a buffer.
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // A hole (no data) is sound the server lost; the next buffer's time places it.
        if (data) {
            const double now = Capture::monotonicSeconds();
            // The read index is this buffer's first frame until it is dropped, so the latency
            // is how long ago that frame was heard: the read's time minus the latency of the
            // frames after it and the buffer's own length.
            pa_usec_t latency = 0;
            int negative = 0;
            // With now at 100.0 s and a latency of 30000 µs, the first frame was heard at 99.97 s;
            // a negative latency is added instead. While no timing is known yet, the buffer's
            // length stands in: 2400 frames at 48000 Hz give 99.95 s.
            double time = now;
            if (pa_stream_get_latency(m_stream, &latency, &negative) == 0)
                time += (negative ? 1.0 : -1.0) * double(latency) / PA_USEC_PER_SEC;
            else
                time -= double(bytes / frameBytes) / m_format.rate;
            const qint64 frames = qint64(bytes / frameBytes);
            const float *samples = static_cast<const float *>(data);
            // Reading floats from a misaligned address is undefined, so such a buffer is copied
            // first. m_aligned keeps its capacity between buffers, which spares an allocation for
            // each.
            if (reinterpret_cast<std::uintptr_t>(data) % alignof(float) != 0) {
                m_aligned.resize(std::size_t(frames) * std::size_t(m_format.channels));
                std::memcpy(m_aligned.data(), data, std::size_t(frames) * frameBytes);
                samples = m_aligned.data();
            }
            if (frames > 0)
                m_heard(time, samples, frames);
        }
        // This gives the memory back to the stream and moves the read index on, so it follows both
        // the latency query and m_heard. The receiver must copy samples it wants to keep.
        pa_stream_drop(m_stream);
    }
}
