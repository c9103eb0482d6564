#pragma once
// The audio client and device lists read from a PulseAudio server (or PipeWire's
// pipewire-pulse), and a watch of its devices.
//
// Thread: `clients()` and `devices()` are synchronous and block their caller until the server
// has answered, which takes a few milliseconds, or until the timeout when the server hangs.
// Call them from a worker thread (QtConcurrent), never from the GUI thread. Each call opens its own connection
// and event loop and closes them before it returns, so calls from several threads at once are
// safe and nothing runs between calls.
//
// No server: the connection is made without autospawn, so an absent server answers none at
// once instead of starting a daemon; a server that accepts the connection but never answers
// costs at most the timeout.

#include "platform/linux/pulsesnapshot.h"
#include "recording/detect/audiosystem.h"

#include <chrono>

class PulseAudioSystem : public AudioSystem {
public:
    // `server` is a PulseAudio server address ("unix:/path", "tcp:host"); empty means the
    // usual lookup ($PULSE_SERVER, then the user's runtime folder).
    explicit PulseAudioSystem(std::chrono::milliseconds timeout = std::chrono::milliseconds(1500),
                              const QString &server = {});

    std::optional<QList<AudioClient>> clients(QString *failure = nullptr) override;
    std::optional<AudioDevices> devices(QString *failure = nullptr) override;
    // The watch keeps a connection of its own on a thread of its own, and connects again when
    // the server comes back after going away.
    std::unique_ptr<AudioWatch> watch(std::function<void()> changed) override;

private:
    std::optional<Pulse::Snapshot> snapshot(int parts, QString *failure);

    std::chrono::milliseconds m_timeout;
    QString m_server;
};
