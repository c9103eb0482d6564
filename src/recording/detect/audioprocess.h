#pragma once
// The applications that hold the sound server right now, one entry per application process:
// whether it records the microphone and whether it plays sound. Call detection reads it every
// pass; opening a recording reads it to count the call application's processes and, for a
// recording by hand, to name the meeting application that has the microphone.

#include "recording/detect/audiosystem.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

struct AudioProcess {
    // The process id the application reports; 0 when it reports none.
    qint64 id = 0;
    QString binary;
    QString flatpakId;
    // One of its streams records a microphone right now (not paused, not a sink's monitor).
    bool input = false;
    // One of its streams plays sound right now (not paused).
    bool output = false;

    // The meeting application this process belongs to, by its binary and Flatpak id.
    std::optional<QString> meetingApp() const;

    // Every application process with a stream on the server, in the order of their first
    // stream. Streams are grouped by process id, binary and Flatpak id together, since the
    // Flatpak applications in one sandbox can report the same process id; streams that the
    // server's modules make (loopbacks, remapped devices) belong to no application and are left
    // out. Empty when the server cannot be asked. Blocks up to the audio system's timeout: call
    // it off the GUI thread.
    static QList<AudioProcess> all(AudioSystem &audio);
    static QList<AudioProcess> of(const QList<AudioClient> &clients);

    bool operator==(const AudioProcess &) const = default;
};
