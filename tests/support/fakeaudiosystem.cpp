#include "fakeaudiosystem.h"

std::optional<QList<AudioClient>> FakeAudioSystem::clients(QString *failure)
{
    ++calls;
    if (unavailable) {
        if (failure)
            *failure = *unavailable;
        return std::nullopt;
    }
    return list;
}

AudioClient FakeAudioSystem::player(const QString &binary, qint64 pid, quint32 index, bool corked)
{
    AudioClient c;
    c.direction = AudioClient::Direction::Playback;
    c.index = index;
    c.device = QStringLiteral("speakers");
    c.monitorSource = QStringLiteral("speakers.monitor");
    c.corked = corked;
    c.binary = binary;
    c.pid = pid;
    c.name = binary;
    return c;
}

AudioClient FakeAudioSystem::microphoneUser(const QString &binary, qint64 pid, quint32 index, bool corked)
{
    AudioClient c;
    c.direction = AudioClient::Direction::Recording;
    c.index = index;
    c.device = QStringLiteral("microphone");
    c.corked = corked;
    c.binary = binary;
    c.pid = pid;
    c.name = binary;
    return c;
}
