#pragma once
// Whether the program may record the microphone. Linux has no consent to ask for: the sound
// server decides, so access means the server answers and its default source exists and is a
// real input, not a sink's monitor (recording a monitor as the microphone would record the
// call's sound as the user's voice). The recorder asks before every start; the permission
// model reads the same rule for its microphone row.

#include <optional>

class AudioSystem;
struct AudioDevices;

namespace MicrophoneAccess {

// The rule on an answer of the server; none: the server did not answer.
bool allows(const std::optional<AudioDevices> &devices);

enum class Answer {
    Allowed,
    // The server answered without a real microphone.
    NoMicrophone,
    // No server answered: there is nothing to choose a microphone in until one runs.
    NoServer,
};

// Asks the server now, and notes a server that does not answer (SoundServer::heard). Blocks up
// to the audio system's timeout (a second or two when the server hangs, nothing when there is
// none): call it off the GUI thread.
Answer check(AudioSystem &audio);

} // namespace MicrophoneAccess
