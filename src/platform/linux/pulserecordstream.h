#pragma once
// One record stream of a capture: the default microphone, a sink's monitor, or one playback
// stream of an application heard through its sink's monitor. It hands each buffer on with the
// time its first frame was heard, on CLOCK_MONOTONIC.
//
// Thread: made, connected and destroyed with the connection's lock held; its callbacks run on
// the connection's loop thread. After destruction no callback runs.

#include "recording/capture/captureerror.h"
#include "recording/capture/soundsource.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <pulse/stream.h>

class PulseConnection;

class PulseRecordStream {
public:
    using Heard = std::function<void(double time, const float *samples, qint64 frames)>;

    // Buffers of `format`, float samples; the server converts from the device's own format.
    PulseRecordStream(PulseConnection &connection, const QString &name, SoundFormat format, Heard heard);
    ~PulseRecordStream();

    PulseRecordStream(const PulseRecordStream &) = delete;
    PulseRecordStream &operator=(const PulseRecordStream &) = delete;

    // Starts recording `source`, or the default source when empty (and then follows it), only
    // `sinkInput`'s sound when given. The error, if one, carries the user's sentence.
    std::optional<CaptureError> connect(const QString &source, std::optional<quint32> sinkInput = std::nullopt);
    // Waits, with the lock held, until the stream is ready.
    std::optional<CaptureError> waitReady(std::chrono::steady_clock::time_point deadline);

    bool isReady() const;
    bool hasEnded() const;

    // Called once when the stream fails or the server ends it after connect().
    std::function<void()> onEnded;
    // Called when the server moves the stream to another device.
    std::function<void()> onMoved;

private:
    static void stateChanged(pa_stream *stream, void *self);
    static void readable(pa_stream *stream, size_t bytes, void *self);
    static void moved(pa_stream *stream, void *self);

    void read();

    PulseConnection &m_connection;
    pa_stream *m_stream = nullptr;
    SoundFormat m_format;
    Heard m_heard;
    std::vector<float> m_aligned;
    bool m_ended = false;
};
