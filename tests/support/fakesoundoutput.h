#pragma once
// A sound output that plays nothing and notes every sound it was asked to start, for tests that
// check which interface sound plays and when.

#include "services/assetdata.h"
#include "services/sound.h"

#include <QList>

class FakeSoundOutput : public SoundOutput {
public:
    std::unique_ptr<PlayingSound> start(const QByteArray &data, float volume) override
    {
        starts.append({data, volume});
        return std::make_unique<PlayingSound>();
    }

    // How many times `sound` was started.
    int count(Sound sound) const
    {
        const QByteArray data = AssetData::named(sound.asset()).value_or(QByteArray());
        int n = 0;
        for (const auto &start : starts)
            if (!data.isEmpty() && start.first == data)
                ++n;
        return n;
    }

    QList<std::pair<QByteArray, float>> starts;
};
