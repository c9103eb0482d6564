#pragma once
// The writer of one track: a thread of its own that places the buffers a capture hears (with
// TrackMixer's silence rule) and encodes them into the track's output, so the sound server's
// thread never waits on the disk. It takes what is queued ten times a second.
//
// Buffers pass through a bounded queue: a capture thread copies a buffer in and returns at
// once; when the queue is full (the disk stalls for seconds) the buffer is lost and capturing
// goes on, and the silence rule covers the gap with the next buffer that fits. The file is
// flushed whenever half a second of sound has been written since the last flush, and half a
// second after sound stops, so a killed program loses well under a second of either track.
//
// Thread: write(), begin() and end() from any one capture thread at a time; finish() from the
// owner. finish() writes everything queued before it, whole, then closes the output.

#include "recording/capture/levelmeter.h"
#include "recording/capture/trackmixer.h"

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TrackWriter {
public:
    struct Options {
        int rate = 48000;
        int channels = 2;
        std::optional<double> origin;
        LevelMeter *meter = nullptr;
        // At most this many seconds of sound wait in the queue.
        double queueSeconds = 10;
        // Written sound is flushed once this much of it has come since the last flush…
        std::chrono::milliseconds flushEvery{500};
        // …and after this long without new sound.
        std::chrono::milliseconds idleFlush{500};
        // How often the writer takes what is queued: often enough for a lively level meter,
        // seldom enough to cost little.
        std::chrono::milliseconds period{100};
        // Told of every placement, on the writer's thread.
        std::function<void(const TrackMixer::Placement &)> placed;
    };

    TrackWriter(std::unique_ptr<TrackOutput> output, const Options &options);
    ~TrackWriter();

    void begin(int stream);
    // Copies the buffer into the queue; false when it was lost because the queue is full.
    bool write(int stream, double time, const float *samples, qint64 frames);
    void end(int stream);

    // Writes what is queued, ends the track and stops the thread. Safe more than once.
    void finish();

    // Frames waiting in the queue.
    qint64 queued() const;
    // Frames handed to the output (known on the writer's thread; exact once finished).
    qint64 length() const;
    // Buffers lost to a full queue.
    qint64 dropped() const;

private:
    struct Item {
        enum class Kind { Begin, Sound, End } kind = Kind::Sound;
        int stream = 0;
        double time = 0;
        qint64 frames = 0;
        std::vector<float> samples;
    };

    void run();

    std::unique_ptr<TrackOutput> m_output;
    TrackMixer m_mixer;
    int m_channels;
    qint64 m_capacity;
    std::chrono::milliseconds m_flushEvery;
    std::chrono::milliseconds m_idleFlush;
    std::chrono::milliseconds m_period;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    // Sample buffers the writer has used, for write() to fill again.
    std::vector<std::vector<float>> m_spare;
    qint64 m_queued = 0;
    qint64 m_dropped = 0;
    qint64 m_length = 0;
    bool m_finishing = false;
    std::thread m_thread;
};
