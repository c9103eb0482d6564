#pragma once
// The captures of a recording: the call's sound (SystemAudioCapture, "system.aac") and the
// microphone (MicCapture, "mic.aac"), both placed on one time origin of CLOCK_MONOTONIC with
// silence across gaps (TrackMixer), each encoded by its own writer thread (TrackWriter,
// AacFile) and feeding its own LevelMeter. What they need of the sound server is in
// soundsource.h; the recorder owns the captures it makes and stops them.
//
// The factory makes the two captures of a recording. The recorder receives one factory from the
// application object: the sound server's (platform/linux/pulsecapturefactory.h) in the
// program, a scripted one in tests (tests/support/fakecapturefactory.h), so the recorder is
// tested without a sound server.

#include "recording/capture/miccapture.h"
#include "recording/capture/systemaudiocapture.h"

#include <memory>

class CaptureFactory {
public:
    virtual ~CaptureFactory() = default;
    // A new capture, not started. Each recording makes its own.
    virtual std::unique_ptr<SystemAudioCapture> systemAudio() = 0;
    virtual std::unique_ptr<MicCapture> microphone() = 0;
};
