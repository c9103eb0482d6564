#pragma once
// Captures without a sound server, for the recorder's tests and the captures' own: the real
// SystemAudioCapture and MicCapture (real writers, real AAC files) over scripted sources that a
// test plays buffers through by hand, and a clock whose time and watchdog the test moves.

#include "recording/capture/capturefactory.h"
#include "recording/capture/captureerror.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A capture clock that stands still until the test moves it; its tickers fire only when the
// test says so, on the test's thread.
class FakeCaptureClock : public CaptureClock {
public:
    std::chrono::nanoseconds now() const override;
    std::unique_ptr<Ticker> every(std::chrono::nanoseconds period, std::function<void()> tick) override;

    void advance(std::chrono::nanoseconds by);
    void set(std::chrono::nanoseconds to);
    // Runs every live ticker's tick once; the number of tickers that ran.
    int fire();
    int pokes() const;
    int tickers() const;

private:
    class FakeTicker;
    mutable std::mutex m_mutex;
    std::chrono::nanoseconds m_now{std::chrono::seconds(1000)};
    QList<FakeTicker *> m_tickers;
    int m_pokes = 0;
};

// A sine of `frequency` at `amplitude`, `frames` frames of `channels` channels, starting at
// frame `first` of the tone.
std::vector<float> sineFrames(double frequency, int rate, int channels, long long frames, long long first = 0,
                              float amplitude = 0.5f);

class ScriptedCallSound : public CallSoundSource {
public:
    void open(const std::optional<QString> &app, SoundFormat format, CallSoundReceiver &receiver) override;
    void close() override;

    // Set before start: open() throws it.
    std::optional<CaptureError> failure;

    // Seen by open().
    std::optional<QString> app;
    SoundFormat format;
    int opens = 0;
    int closes = 0;
    bool isOpen() const { return m_receiver != nullptr; }

    // Played to the capture on the caller's thread; nothing when not open.
    void begin(int stream);
    void play(int stream, double time, const std::vector<float> &samples, int deviceRate = 48000);
    void end(int stream);

private:
    CallSoundReceiver *m_receiver = nullptr;
};

class ScriptedMicrophone : public MicrophoneSource {
public:
    SoundFormat microphone() override;
    SoundFormat listen(SoundFormat format, MicrophoneReceiver &receiver) override;
    void stopListening() override;

    // The microphone's own format; none: there is no microphone ("нет микрофона").
    std::optional<SoundFormat> own = SoundFormat{48000, 1};
    // Set: every listen() throws it.
    std::optional<CaptureError> listenFailure;
    // Runs inside stopListening(), before it returns (to hold a stop half-way).
    std::function<void()> whileStopping;

    SoundFormat asked; // the format the last listen() asked for
    int listens = 0;
    int stops = 0;
    bool isListening() const;

    void play(double time, const std::vector<float> &samples);
    // As the server would: the default changed, or the stream was moved or ended.
    void change();

private:
    mutable std::mutex m_mutex;
    MicrophoneReceiver *m_receiver = nullptr;
};

class FakeCaptureFactory : public CaptureFactory {
public:
    std::unique_ptr<SystemAudioCapture> systemAudio() override;
    std::unique_ptr<MicCapture> microphone() override;

    // Called on each new source before its capture gets it, to script it.
    std::function<void(ScriptedCallSound &)> scriptCallSound;
    std::function<void(ScriptedMicrophone &)> scriptMicrophone;

    // The sources of the captures made last; they live as long as their capture.
    ScriptedCallSound *callSound = nullptr;
    ScriptedMicrophone *microphoneSource = nullptr;
    std::shared_ptr<FakeCaptureClock> clock = std::make_shared<FakeCaptureClock>();
    int made = 0;
};
