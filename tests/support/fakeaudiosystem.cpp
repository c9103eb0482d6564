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

class FakeAudioSystem::Watch : public AudioWatch {
public:
    Watch(FakeAudioSystem &audio, std::function<void()> changed)
        : m_audio(audio)
        , changed(std::move(changed))
    {
        m_audio.m_watches.append(this);
    }
    ~Watch() override { m_audio.m_watches.removeOne(this); }

private:
    FakeAudioSystem &m_audio;

public:
    std::function<void()> changed;
};

std::optional<AudioDevices> FakeAudioSystem::devices(QString *failure)
{
    ++calls;
    if (unavailable) {
        if (failure)
            *failure = *unavailable;
        return std::nullopt;
    }
    return deviceList;
}

std::unique_ptr<AudioWatch> FakeAudioSystem::watch(std::function<void()> changed)
{
    return std::make_unique<Watch>(*this, std::move(changed));
}

void FakeAudioSystem::notify()
{
    const QList<Watch *> watches = m_watches;
    for (Watch *watch : watches)
        watch->changed();
}

namespace {

AudioClient stream(AudioClient::Direction direction, const QString &device, const QString &binary, qint64 pid,
                   quint32 index, bool corked)
{
    AudioClient c;
    c.direction = direction;
    c.index = index;
    c.device = device;
    c.corked = corked;
    c.binary = binary;
    c.pid = pid;
    c.name = binary;
    return c;
}

} // namespace

AudioClient FakeAudioSystem::player(const QString &binary, qint64 pid, quint32 index, bool corked)
{
    AudioClient c = stream(AudioClient::Direction::Playback, QStringLiteral("speakers"), binary, pid, index, corked);
    c.monitorSource = QStringLiteral("speakers.monitor");
    return c;
}

AudioClient FakeAudioSystem::microphoneUser(const QString &binary, qint64 pid, quint32 index, bool corked)
{
    return stream(AudioClient::Direction::Recording, QStringLiteral("microphone"), binary, pid, index, corked);
}
