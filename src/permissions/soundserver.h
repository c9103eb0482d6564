#pragma once
// What is said when the sound server cannot be reached at all (no PulseAudio, no
// pipewire-pulse): the permission rows, the recorder's error line and the log say that the
// server is not running and how a person starts it, rather than sending them to sound settings
// that would have no server to show either. Callable from any thread.

#include <QString>

#include <optional>

struct AudioDevices;

namespace SoundServer {

// The short statement, for a row's place of a reason.
QString notRunning();
// How a person starts it, one line.
QString howToStart();
// Both together: the recorder's error line.
QString startFailure();

// Notes what a reading of the devices found: the first reading that finds no server after one
// that did (or at the start of the run) writes one log line with `failure`; an answer ends the
// outage. Readings come once a second from every shown list, so an outage is logged once.
void heard(const std::optional<AudioDevices> &devices, const QString &failure);

} // namespace SoundServer
