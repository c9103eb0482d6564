#pragma once
// The call's sound of one recording, written to its "system.aac": the sound of the call
// application's playback streams when the call was found automatically, or everything the
// default output plays when the user records by hand. Float stereo at 48 kHz from the server
// (which converts), AAC 48 kHz stereo at 96,000 bit/s in the file, placed on the recording's
// time origin by the silence rule (trackmixer.h).
//
// Thread: start() and stop() on the caller's thread (the recorder's opening task, never the
// GUI thread: start waits for the server). Buffers arrive on the source's thread and go to the
// track writer's queue; the meter is fed by the writer and read from anywhere. One capture per
// recording; a stopped capture is not started again.

#include "recording/capture/levelmeter.h"
#include "recording/capture/soundsource.h"
#include "recording/capture/trackwriter.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

class SystemAudioCapture : private CallSoundReceiver {
public:
    static constexpr SoundFormat format{48000, 2};

    explicit SystemAudioCapture(std::unique_ptr<CallSoundSource> source);
    ~SystemAudioCapture() override;

    SystemAudioCapture(const SystemAudioCapture &) = delete;
    SystemAudioCapture &operator=(const SystemAudioCapture &) = delete;

    // `app`: the meeting application whose sound to record, or none for all system sound.
    // `origin`: seconds of CLOCK_MONOTONIC; none: the first buffer's time. Throws
    // `CaptureError`; on a throw the caller calls stop().
    void start(const QString &file, const std::optional<QString> &app, std::optional<double> origin);
    // Ends capturing and closes the file, with every buffer heard before it. Safe before start,
    // after a failed start and more than once.
    void stop();

    const LevelMeter &meter() const { return m_meter; }

private:
    void began(int stream) override;
    void heard(int stream, double time, const float *samples, qint64 frames, int deviceRate) override;
    void ended(int stream) override;

    std::unique_ptr<CallSoundSource> m_source;
    LevelMeter m_meter;
    std::mutex m_control;
    std::unique_ptr<TrackWriter> m_writer;
    // Touched only on the source's thread: the device rate each stream last had, and the rate
    // the log last told.
    std::map<int, int> m_rates;
    int m_loggedRate = 0;
};
