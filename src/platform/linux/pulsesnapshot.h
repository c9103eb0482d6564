#pragma once
// One look at a PulseAudio server: its defaults, clients, devices and streams, asked for with
// requests that go out together and are answered in order, so the lists describe nearly the
// same moment. Shared by the client list, the device list and the captures, which all need the
// same reading of who a stream belongs to.
//
// Thread: a snapshot is filled by callbacks on the thread that runs its context's event loop;
// its owner reads it once `pending` is back to 0 (and `done` has been called). The owner keeps
// it alive until then or until the context is disconnected.

#include "recording/detect/audiosystem.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

#include <pulse/context.h>
#include <pulse/proplist.h>

namespace Pulse {

// A property of a proplist as text; empty when absent.
QString property(const pa_proplist *props, const char *key);

// How an application describes itself. A client's properties stand in for those its stream
// lacks: PulseAudio copies them into every stream anyway, but a server that keeps some only on
// the client (pipewire-pulse with the portal's Flatpak id) would otherwise lose them.
struct Identity {
    QString binary;
    QString pid;
    QString name;
    QString appId;
    QString flatpakId;

    static Identity of(const pa_proplist *props);
    void fillFrom(const Identity &other);
};

struct Device {
    QString name;
    QString description;
    QString monitorSource; // of a sink
    bool isMonitor = false; // a source that is a sink's monitor
    int rate = 0;
    int channels = 0;
};

struct Stream {
    AudioClient client;
    quint32 owner = PA_INVALID_INDEX;
    quint32 deviceIndex = PA_INVALID_INDEX;
    Identity identity;
};

struct Snapshot {
    enum Part {
        Server = 1,
        Clients = 2,
        Sinks = 4,
        Sources = 8,
        Playback = 16,
        Recording = 32,
        Everything = 63,
    };

    int pending = 0;
    QString error;
    QString defaultSink;
    QString defaultSource;
    QHash<quint32, Identity> owners;
    QHash<quint32, Device> sinks;
    QHash<quint32, Device> sources;
    QList<Stream> playback;
    QList<Stream> recording;
    // Called on the loop's thread when the last answer has come.
    std::function<void()> done;

    // Sends the requests for `parts`; false when one could not be sent (the context is gone).
    // Requests that went out are still answered and counted.
    bool request(pa_context *context, int parts);

    // A stream with its owner's identity and its device filled in.
    AudioClient client(const Stream &stream) const;
    // Every playback stream, then every recording stream, in the server's order.
    QList<AudioClient> clients() const;
    AudioDevices devices() const;
    const Device *sinkNamed(const QString &name) const;

    // Called by the answers; true when the list has ended (the callback carries no entry then).
    bool ended(pa_context *context, int eol, const char *what);
    void answered();
};

} // namespace Pulse
