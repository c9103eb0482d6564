#pragma once
// The five interface sounds (welcome, permission granted, onboarding done, recording started,
// recording stopped): data assets of the catalogue, each played at its own fixed loudness unless
// the setting "uiSounds" holds an explicit false. Playing goes through a SoundOutput that the
// composition root installs (the sound server's in the program, a recording fake in tests);
// with none installed nothing plays. GUI thread only; playback itself runs on the output's own
// threads and several sounds may overlap.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One sound that an output started; it plays for as long as this object lives or until its end.
class PlayingSound {
public:
    virtual ~PlayingSound() = default;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Starts playing `data` (a sound file's bytes) at `volume` (0 to 1, linear) and returns at
    // once. None when the data is no playable sound or there is no output device; that is
    // normal (a desktop without sound) and is neither logged nor reported.
    virtual std::unique_ptr<PlayingSound> start(const QByteArray &data, float volume) = 0;
};

class Sound {
public:
    enum Value { Welcome, Granted, Done, RecordStart, RecordStop };

    constexpr Sound(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static QList<Sound> allCases();
    // Exact, case-sensitive raw values only.
    static std::optional<Sound> fromRaw(const QString &raw);
    QString rawValue() const;
    // The catalogue's data asset: "Sounds/" and the raw value.
    QString asset() const;
    // The fixed loudness of this sound.
    float gain() const;

    // Plays the sound at gain × `volume` (0 to 1); returns at once and reports nothing.
    void play(float volume) const;

    // Whether sounds play now: only an explicit false in "uiSounds" silences them. Read at
    // every play.
    static bool isEnabled();

    // The output sounds go to; none (the default) plays nothing.
    static void setOutput(std::shared_ptr<SoundOutput> output);
    // That output, for other sounds played from memory (a clip's preview); none when none is
    // installed.
    static std::shared_ptr<SoundOutput> installedOutput();

private:
    Value m_value;
};

inline size_t qHash(Sound value, size_t seed = 0) noexcept
{
    return ::qHash(int(Sound::Value(value)), seed);
}
