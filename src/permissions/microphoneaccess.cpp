#include "permissions/microphoneaccess.h"

#include "recording/detect/audiosystem.h"

namespace MicrophoneAccess {

bool allows(const std::optional<AudioDevices> &devices)
{
    return devices && devices->hasMicrophone();
}

bool check(AudioSystem &audio)
{
    return allows(audio.devices());
}

} // namespace MicrophoneAccess
