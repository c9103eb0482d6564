/*
 * Builds a capture around a new PulseAudio source on each call and hands ownership of the pair to
 * the caller.
 */
#include "platform/linux/pulsecapturefactory.h"

#include "platform/linux/pulsecallsound.h"
#include "platform/linux/pulsemicrophone.h"

std::unique_ptr<SystemAudioCapture> PulseCaptureFactory::systemAudio()
{
    return std::make_unique<SystemAudioCapture>(std::make_unique<PulseCallSoundSource>());
}

std::unique_ptr<MicCapture> PulseCaptureFactory::microphone()
{
    return std::make_unique<MicCapture>(std::make_unique<PulseMicrophoneSource>());
}
