#pragma once
// An audio system whose clients and devices a test sets by hand, and which can play an absent
// or silent sound server. It counts the calls, so a test can also check that nothing asked it;
// `notify()` plays a device change to every live watch.

#include "recording/detect/audiosystem.h"

class FakeAudioSystem : public AudioSystem {
public:
    std::optional<QList<AudioClient>> clients(QString *failure = nullptr) override;
    std::optional<AudioDevices> devices(QString *failure = nullptr) override;
    std::unique_ptr<AudioWatch> watch(std::function<void()> changed) override;

    // Calls every watch that is still alive, on the caller's thread.
    void notify();

    // A stream of an application that plays sound (`corked` pauses it).
    static AudioClient player(const QString &binary, qint64 pid, quint32 index = 0, bool corked = false);
    // A stream of an application that records from the microphone.
    static AudioClient microphoneUser(const QString &binary, qint64 pid, quint32 index = 0, bool corked = false);

    QList<AudioClient> list;
    AudioDevices deviceList;
    // When set, `clients()` answers none with this reason, as with no sound server.
    std::optional<QString> unavailable;
    int calls = 0;

private:
    class Watch;
    QList<Watch *> m_watches;
};
