/*
 * Turns one query of the audio system into an answer about the microphone, reporting the outcome
 * to SoundServer::heard on the way.
 */
#include "permissions/microphoneaccess.h"

#include "permissions/soundserver.h"
#include "recording/detect/audiosystem.h"

namespace MicrophoneAccess {

bool allows(const std::optional<AudioDevices> &devices)
{
    return devices && devices->hasMicrophone();
}

Answer check(AudioSystem &audio)
{
    QString failure;
    const std::optional<AudioDevices> devices = audio.devices(&failure);
    SoundServer::heard(devices, failure);
    // allows() is false without an answer too, so a silent server has to be split off first.
    if (!devices)
        return Answer::NoServer;
    return allows(devices) ? Answer::Allowed : Answer::NoMicrophone;
}

} // namespace MicrophoneAccess
