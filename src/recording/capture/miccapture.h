#pragma once
// The user's microphone for one recording, written to its "mic.aac" at the microphone's own
// rate and channel count (AAC, 48,000 bit/s per channel), placed on the recording's time origin
// by the silence rule (trackmixer.h).
//
// The stream is not tied to a device: it follows the default microphone. When the default
// changes or the server moves or ends the stream, listening starts again ("сменился
// микрофон"); a watchdog firing every second starts it again when nothing was heard for more
// than 3 seconds ("микрофон молчит 3 с"). The file goes on across restarts; a new microphone
// at another rate is converted to the file's format by the server.
//
// Thread: start() and stop() on the caller's thread (not the GUI thread: start waits for the
// server); buffers arrive on the source's thread and go to the writer's queue without a lock;
// restarts run on the watchdog's thread. One lock serialises start, restarts and stop, so no
// restart runs during or after a stop.

#include "recording/capture/captureclock.h"
#include "recording/capture/levelmeter.h"
#include "recording/capture/soundsource.h"
#include "recording/capture/trackwriter.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class MicCapture : private MicrophoneReceiver {
public:
    // Longer than this without a buffer and the watchdog starts listening again.
    static constexpr std::chrono::seconds silenceLimit{3};
    static constexpr std::chrono::seconds watchdogPeriod{1};

    explicit MicCapture(std::unique_ptr<MicrophoneSource> source,
                        std::shared_ptr<CaptureClock> clock = CaptureClock::system());
    ~MicCapture() override;

    MicCapture(const MicCapture &) = delete;
    MicCapture &operator=(const MicCapture &) = delete;

    // Throws `CaptureError` ("нет микрофона", the file's or the server's own error); on a throw
    // the caller calls stop().
    void start(const QString &file, std::optional<double> origin);
    // Safe before start, after a failed start and more than once.
    void stop();

    const LevelMeter &meter() const { return m_meter; }
    // The format of the file, known once started.
    SoundFormat fileFormat() const;

private:
    void heard(double time, const float *samples, qint64 frames) override;
    void changed() override;

    void tick();
    void restart(const QString &reason);
    // With m_control held.
    void listen();

    std::unique_ptr<MicrophoneSource> m_source;
    std::shared_ptr<CaptureClock> m_clock;
    LevelMeter m_meter;

    mutable std::mutex m_control;
    std::unique_ptr<TrackWriter> m_writer;
    SoundFormat m_format;
    bool m_failing = false;
    int m_listening = 0; // numbers each listening, one stream of the track each

    // The watchdog; its own lock because the source's thread pokes it.
    std::mutex m_watchdogLock;
    std::unique_ptr<Ticker> m_watchdog;

    // Nanoseconds of the capture clock: the last buffer or the last start of listening.
    std::atomic<qint64> m_heard{0};
    std::atomic<bool> m_changed{false};
    std::atomic<int> m_stream{0};
};
