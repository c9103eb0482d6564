#pragma once
// Interface sounds through Qt Multimedia's audio sink, which on Linux is a stream on the sound
// server (PulseAudio, or PipeWire through pipewire-pulse). Plays PCM WAV data from memory; the
// stream opens without blocking and closes when the sound has ended.

#include "services/sound.h"

#include <QAudioFormat>

#include <optional>

class AudioSinkSoundOutput : public SoundOutput {
public:
    std::unique_ptr<PlayingSound> start(const QByteArray &data, float volume) override;

    // The format and the sample bytes of a RIFF WAVE file with 8-, 16- or 32-bit integer PCM
    // or 32-bit float samples; none for anything else.
    struct Wav {
        QAudioFormat format;
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    static std::optional<Wav> parseWav(const QByteArray &data);
};
