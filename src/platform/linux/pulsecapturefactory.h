#pragma once
// The captures of a recording on the PulseAudio server (or pipewire-pulse): the application
// object hands this factory to the recorder.

#include "recording/capture/capturefactory.h"

class PulseCaptureFactory : public CaptureFactory {
public:
    std::unique_ptr<SystemAudioCapture> systemAudio() override;
    std::unique_ptr<MicCapture> microphone() override;
};
