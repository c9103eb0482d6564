#pragma once
// What the captures need of the sound server, as two small interfaces that the platform layer
// implements (platform/linux/pulsecallsound.h, pulsemicrophone.h) and tests script
// (tests/support/fakecapturefactory.h). A source calls its receiver on a thread of its own;
// the receiver never waits there on anything slower than a short lock, so the server's thread
// never waits on the disk.
//
// Samples are 32-bit floats, interleaved. A buffer's time is the moment its first frame was
// heard, in seconds of CLOCK_MONOTONIC (captureclock.h).

#include <QString>

#include <optional>

struct SoundFormat {
    int rate = 0;
    int channels = 0;

    bool operator==(const SoundFormat &) const = default;
};

// Hears the call's sound: one stream per playback stream of the call's application, or one
// stream of everything the default output plays.
class CallSoundReceiver {
public:
    virtual ~CallSoundReceiver() = default;
    virtual void began(int stream) = 0;
    // `frames` frames of the source's format; `deviceRate` is the rate of the output device the
    // stream listens to, which the server converts from.
    virtual void heard(int stream, double time, const float *samples, qint64 frames, int deviceRate) = 0;
    // No more buffers come from `stream`.
    virtual void ended(int stream) = 0;
};

class CallSoundSource {
public:
    virtual ~CallSoundSource() = default;
    // Starts hearing `app`'s playback streams (a meeting application's name), those that play
    // now and those that appear later, or, without an application, everything the default
    // output plays, following a change of the default output. Buffers come in `format`.
    // Throws `CaptureError`; whatever was started is taken down by close().
    virtual void open(const std::optional<QString> &app, SoundFormat format, CallSoundReceiver &receiver) = 0;
    // After it returns the receiver is not called again. Safe before open and more than once.
    virtual void close() = 0;
};

class MicrophoneReceiver {
public:
    virtual ~MicrophoneReceiver() = default;
    virtual void heard(double time, const float *samples, qint64 frames) = 0;
    // The default microphone changed, or the server moved or ended the stream: listening should
    // start again. Called on the source's thread, which must not be waited on here.
    virtual void changed() = 0;
};

class MicrophoneSource {
public:
    virtual ~MicrophoneSource() = default;
    // The default microphone's own format. Throws `CaptureError` "нет микрофона" when there is
    // no source or the default source is a sink's monitor.
    virtual SoundFormat microphone() = 0;
    // Starts hearing the default microphone, whichever it is when the stream starts, with
    // buffers in `format` (the server converts); answers the microphone's own format. Throws
    // `CaptureError`.
    virtual SoundFormat listen(SoundFormat format, MicrophoneReceiver &receiver) = 0;
    // After it returns the receiver is not called again. Safe without listen and more than once.
    virtual void stopListening() = 0;
};
