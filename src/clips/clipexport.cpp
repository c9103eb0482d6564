#include "clips/clipexport.h"

#include "library/export.h"
#include "player/tempo/playbackdecoder.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// Appends up to `count` mono frames of the file from media frame `first` to `out`, the channels
// averaged; gives how many it appended (fewer at the end of the file).
qsizetype readMono(PlaybackDecoder &decoder, qint64 first, qint64 count, std::vector<float> &out)
{
    if (count <= 0 || !decoder.seek(first))
        return 0;
    const int channels = decoder.channels();
    const size_t begin = out.size();
    std::vector<float> block;
    qint64 at = 0;
    while (qint64(out.size() - begin) < count) {
        block.clear();
        if (!decoder.read(block, at))
            break;
        const qint64 frames = qint64(block.size()) / channels;
        // A seek is exact, but a block may still begin before the frame asked for.
        const qint64 skip = std::clamp<qint64>(first + qint64(out.size() - begin) - at, 0, frames);
        const qint64 take = std::min(frames - skip, count - qint64(out.size() - begin));
        for (qint64 i = 0; i < take; ++i) {
            const float *frame = block.data() + (skip + i) * channels;
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += frame[c];
            out.push_back(sum / float(channels));
        }
    }
    return qsizetype(out.size() - begin);
}

void putU32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void putU16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

} // namespace

namespace ClipExport {

Failure::Failure(Kind kind, const QString &description)
    : std::runtime_error(description.toStdString()), m_kind(kind), m_description(description)
{
}

QString fileName(const QString &title, const QDateTime &date)
{
    QString name = Export::fileName(title, date);
    if (name.endsWith(QLatin1String(".md")))
        name.chop(3);
    return name + QStringLiteral(".mp4");
}

Sound sound(const Clip &clip)
{
    if (!QFileInfo(clip.audio).isFile())
        throw Failure(Failure::Kind::Audio, QStringLiteral("Нет звука встречи: файл %1 не найден").arg(clip.audio));
    PlaybackDecoder decoder;
    if (!decoder.open(clip.audio))
        throw Failure(Failure::Kind::Audio, QStringLiteral("Звук встречи не читается: %1").arg(clip.audio));
    const int rate = decoder.sampleRate();
    const qint64 length = decoder.durationFrames();
    const int fade = std::max(int(rate * 0.06), 1);

    QList<Clip::Skip> segments = clip.skips;
    segments.append({clip.sound, 0});
    const qsizetype last = segments.size() - 1;

    // From 60 ms before the first word, one stretch of speech between each two cuts.
    std::vector<float> speech;
    double src = clip.from - 0.06;
    double prev = -0.06;
    for (qsizetype s = 0; s < segments.size(); ++s) {
        const Clip::Skip &segment = segments.at(s);
        const qint64 first = std::max<qint64>(qint64(rate * src), 0);
        double wanted = rate * (segment.at - prev);
        if (length >= 0)
            wanted = std::min(wanted, double(length - first));
        const qint64 frames = qint64(std::max(wanted, 0.0));
        const size_t begin = speech.size();
        const qsizetype n = readMono(decoder, first, frames, speech);
        // Every cut fades the speech out before it and in after it, by 60 ms.
        const bool fadeIn = segments.size() > 1 && s > 0;
        const bool fadeOut = segments.size() > 1 && s < last;
        for (qsizetype i = 0; i < n && (fadeIn || fadeOut); ++i) {
            double gain = 1;
            if (fadeIn)
                gain = std::min(gain, double(i) / fade);
            if (fadeOut)
                gain = std::min(gain, double(n - 1 - i) / fade);
            speech[begin + size_t(i)] *= float(gain);
        }
        src += (segment.at - prev) + segment.length;
        prev = segment.at;
    }
    if (speech.empty())
        throw Failure(Failure::Kind::Sound, QStringLiteral("В звуке встречи нет отрывка этого клипа"));

    Sound out;
    out.rate = rate;
    out.samples.assign(size_t(qint64(rate * clip.runningTime()) + 1), 0.0f);

    // Levelled towards speech at a steady loudness, never clipping and never raised more than
    // four times; silence stays silence.
    double peak = 0;
    double squares = 0;
    for (const float v : speech) {
        peak = std::max(peak, double(std::fabs(v)));
        squares += double(v) * double(v);
    }
    const double rms = std::sqrt(squares / double(speech.size()));
    const double gain = peak > 0 ? std::min({0.9 / peak, 0.11 / std::max(rms, 0.000001), 4.0}) : 1.0;

    // The first word is heard at 1.0 s, where the picture's lead-in ends.
    const qint64 offset = qint64(rate * 0.94);
    const double in = std::max(qint64(rate * 0.05), qint64(1));
    const double outFade = std::max(qint64(rate * 0.25), qint64(1));
    const qint64 n = qint64(speech.size());
    for (qint64 i = 0; i < n && offset + i < qint64(out.samples.size()); ++i) {
        const double envelope = std::min({double(i) / in, double(n - 1 - i) / outFade, 1.0});
        out.samples[size_t(offset + i)] = float(envelope * gain * speech[size_t(i)]);
    }
    return out;
}

QByteArray soundData(const Clip &clip)
{
    return soundData(sound(clip));
}

QByteArray soundData(const Sound &sound, double from)
{
    const size_t skipped = std::min(size_t(std::max<qint64>(qint64(std::llround(from * sound.rate)), 0)),
                                    sound.samples.size());
    const size_t count = sound.samples.size() - skipped;
    const quint32 dataBytes = quint32(count * sizeof(float));
    QByteArray bytes;
    bytes.reserve(int(58 + dataBytes));
    // RIFF/WAVE with IEEE float samples, which also needs a fact chunk.
    bytes.append("RIFF");
    putU32(bytes, 50 + dataBytes);
    bytes.append("WAVE");
    bytes.append("fmt ");
    putU32(bytes, 18);
    putU16(bytes, 3);  // IEEE float
    putU16(bytes, 1);
    putU32(bytes, quint32(sound.rate));
    putU32(bytes, quint32(sound.rate) * 4);
    putU16(bytes, 4);
    putU16(bytes, 32);
    putU16(bytes, 0);
    bytes.append("fact");
    putU32(bytes, 4);
    putU32(bytes, quint32(count));
    bytes.append("data");
    putU32(bytes, dataBytes);
    const qsizetype header = bytes.size();
    bytes.resize(header + qsizetype(dataBytes));
    // Little-endian on disk as in memory here; the copy is one pass even for 30 seconds.
    qToLittleEndian<float>(sound.samples.data() + skipped, qsizetype(count), bytes.data() + header);
    return bytes;
}

} // namespace ClipExport
