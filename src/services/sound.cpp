#include "services/sound.h"

#include "services/assetdata.h"
#include "services/settings.h"

#include <array>

namespace {

constexpr std::array<float, 5> gains = {0.45f, 0.40f, 0.45f, 0.35f, 0.35f};

std::shared_ptr<SoundOutput> &output()
{
    static std::shared_ptr<SoundOutput> current;
    return current;
}

// The last sound started for each case, kept so that it is not dropped while it plays.
QHash<int, std::shared_ptr<PlayingSound>> &players()
{
    static QHash<int, std::shared_ptr<PlayingSound>> map;
    return map;
}

} // namespace

QList<Sound> Sound::allCases()
{
    return {Welcome, Granted, Done, RecordStart, RecordStop};
}

std::optional<Sound> Sound::fromRaw(const QString &raw)
{
    for (Sound sound : allCases())
        if (sound.rawValue() == raw)
            return sound;
    return std::nullopt;
}

QString Sound::rawValue() const
{
    switch (m_value) {
    case Welcome: return QStringLiteral("welcome");
    case Granted: return QStringLiteral("granted");
    case Done: return QStringLiteral("done");
    case RecordStart: return QStringLiteral("recordStart");
    case RecordStop: return QStringLiteral("recordStop");
    }
    return {};
}

QString Sound::asset() const
{
    return QStringLiteral("Sounds/") + rawValue();
}

float Sound::gain() const
{
    return gains[size_t(m_value)];
}

bool Sound::isEnabled()
{
    return Settings::uiSounds();
}

std::shared_ptr<SoundOutput> Sound::installedOutput()
{
    return output();
}

void Sound::setOutput(std::shared_ptr<SoundOutput> out)
{
    players().clear();
    output() = std::move(out);
}

void Sound::play(float volume) const
{
    if (!isEnabled())
        return;
    const std::optional<QByteArray> data = AssetData::named(asset());
    if (!data || !output())
        return;
    std::unique_ptr<PlayingSound> player = output()->start(*data, gain() * volume);
    if (!player)
        return;
    players().insert(int(m_value), std::shared_ptr<PlayingSound>(std::move(player)));
}
