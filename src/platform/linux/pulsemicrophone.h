#pragma once
// The default microphone of a PulseAudio server (or pipewire-pulse), for the microphone
// capture. The record stream names no device, so the server keeps it on the default source;
// the receiver is told when the default source changes, or the server moves or ends the
// stream, and the capture then listens anew. A default source that is a sink's monitor is no
// microphone: recording it would put the call's sound in the user's voice track.
//
// Thread: microphone(), listen() and stopListening() on the capture's threads (never two at
// once: the capture's lock orders them); the receiver is called on the connection's loop
// thread. Each listening has a connection of its own, so a server that went away and came back
// is found again by the next listening.

#include "recording/capture/soundsource.h"

#include <QString>

#include <chrono>
#include <memory>

class PulseConnection;
class PulseRecordStream;

class PulseMicrophoneSource : public MicrophoneSource {
public:
    PulseMicrophoneSource();
    ~PulseMicrophoneSource() override;

    SoundFormat microphone() override;
    SoundFormat listen(SoundFormat format, MicrophoneReceiver &receiver) override;
    void stopListening() override;

private:
    struct Microphone {
        QString name;
        SoundFormat format;
    };

    void connect(std::chrono::steady_clock::time_point deadline);
    // With the lock held; throws.
    Microphone defaultMicrophone(std::chrono::steady_clock::time_point deadline);
    void checkDefault();
    void tell();

    std::unique_ptr<PulseConnection> m_connection;
    std::unique_ptr<PulseRecordStream> m_stream;
    MicrophoneReceiver *m_receiver = nullptr;
    QString m_source;
    bool m_told = false;
};
