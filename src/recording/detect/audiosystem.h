#pragma once
// The sound server as call detection and the captures see it: its list of audio clients (which
// applications play sound and which record) and its devices (the default output and its
// monitor, the default microphone, the sources), read fresh on every call so that callers see
// the system as it is now, and a watch that tells when the devices change. The program uses
// the PulseAudio implementation (platform/linux/pulseaudiosystem.h), which also serves PipeWire
// desktops through pipewire-pulse; tests use a fake (tests/support/fakeaudiosystem.h).
//
// One client entry is one stream, not one process: an application with two playback streams,
// or one that plays and records, appears once per stream. `AudioProcess` (audioprocess.h)
// groups them by process. Nothing here keeps state between calls.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

struct AudioClient {
    enum class Direction {
        Playback,  // a sink-input: the application plays into a sink (speakers)
        Recording, // a source-output: the application records from a source
    };

    Direction direction = Direction::Playback;
    // The stream's index on the server (sink-input or source-output). For a playback stream
    // this is what a per-application capture of the sink's monitor restricts itself to.
    quint32 index = 0;
    // The sink a playback stream plays into, or the source a recording stream reads; empty
    // when the device went away between the server's answers.
    QString device;
    // For a playback stream, the monitor source of its sink ("<sink>.monitor" on PulseAudio):
    // where its sound can be recorded from. Empty for recording streams.
    QString monitorSource;
    // A recording stream whose source is a sink's monitor records system sound, not a
    // microphone (our own system-audio capture is one), so it never counts as microphone use.
    bool fromMonitor = false;
    // A corked stream is paused by its application: it holds the device but moves no sound.
    bool corked = false;

    // The application's own description of itself. Streams that the server's modules make
    // (loopbacks, remapped devices) have none of these. `application.name` is free text that
    // applications change at will, so identify an application by `binary` or `pid`.
    QString binary;    // application.process.binary, e.g. "pacat" for paplay and parecord
    qint64 pid = 0;    // application.process.id; 0 when not given. Inside a Flatpak sandbox
                       // this is the sandbox's own process id, not one seen from outside
    QString name;      // application.name
    QString appId;     // application.id, the reverse-DNS id some applications set
    QString flatpakId; // the Flatpak application id PipeWire's portal check records
                       // (pipewire.access.portal.app_id); empty elsewhere
    QString mediaName; // media.name, what the stream is about ("Playback", a file name, ...)

    bool isPlayback() const { return direction == Direction::Playback; }
    bool isRecording() const { return direction == Direction::Recording; }
    // The application is taking the microphone right now.
    bool capturesMicrophone() const { return isRecording() && !fromMonitor && !corked; }
    // The application is playing sound right now.
    bool playsSound() const { return isPlayback() && !corked; }

    bool operator==(const AudioClient &) const = default;
};

// A source: a device that can be recorded, a microphone or a sink's monitor.
struct AudioSource {
    QString name;
    QString description;
    // The monitor of a sink: recording it records what plays there, not a voice.
    bool isMonitor = false;
    int rate = 0;
    int channels = 0;

    bool operator==(const AudioSource &) const = default;
};

struct AudioDevices {
    // The default sink's name; empty when the server has none.
    QString defaultSink;
    // The monitor source of the default sink, found by the sink's name in the server's sink
    // list; empty when that sink is unknown. (The alias "@DEFAULT_MONITOR@" cannot stand in:
    // pipewire-pulse resolves it to the microphone.)
    QString defaultSinkMonitor;
    // The default source's name; empty when the server has none.
    QString defaultSource;
    QList<AudioSource> sources;

    // The default source as listed, or null when it is not in the list.
    const AudioSource *defaultSourceEntry() const;
    // The default source is some sink's monitor: recording it as the microphone would record
    // the call's sound as the user's voice.
    bool defaultSourceIsMonitor() const;
    // A default source exists and is a real input, not a monitor.
    bool hasMicrophone() const;

    bool operator==(const AudioDevices &) const = default;
};

// Keeps a device watch alive; destroying it ends the watch, and no call comes after that.
class AudioWatch {
public:
    virtual ~AudioWatch() = default;
};

class AudioSystem {
public:
    virtual ~AudioSystem() = default;

    // Every playback stream and then every recording stream, each group in the server's own
    // order (oldest first). None when the server could not be asked or did not answer in
    // time; `failure`, when given, then receives a sentence for the log saying why. An empty
    // list is a real answer: nothing plays and nothing records.
    virtual std::optional<QList<AudioClient>> clients(QString *failure = nullptr) = 0;

    // The devices, or none (with `failure` as above) when the server could not be asked.
    virtual std::optional<AudioDevices> devices(QString *failure = nullptr) = 0;

    // Calls `changed`, on a thread of the implementation's, whenever the default sink, the
    // default source or the sources change, and when the server comes or goes. The callback
    // reads nothing itself: callers ask `devices()` again. It never blocks the caller.
    virtual std::unique_ptr<AudioWatch> watch(std::function<void()> changed) = 0;
};

inline const AudioSource *AudioDevices::defaultSourceEntry() const
{
    if (defaultSource.isEmpty())
        return nullptr;
    for (const AudioSource &source : sources) {
        if (source.name == defaultSource)
            return &source;
    }
    return nullptr;
}

inline bool AudioDevices::defaultSourceIsMonitor() const
{
    const AudioSource *source = defaultSourceEntry();
    return source && source->isMonitor;
}

inline bool AudioDevices::hasMicrophone() const
{
    const AudioSource *source = defaultSourceEntry();
    return source && !source->isMonitor && source->channels > 0;
}
