/*
 * Plays a WAV held in memory on the default audio output. start() has parseWav() find the format
 * and the range of the samples, checks that the device takes that format, and gives a copy of the
 * samples to a SinkPlayback, which starts playing as it is built and stops when it is destroyed.
 * Unreadable data, a missing device or a sink that has failed by then gives null.
 */
#include "platform/linux/audiosinksoundoutput.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>

namespace {

class SinkPlayback : public PlayingSound {
public:
    SinkPlayback(const QAudioDevice &device, const QAudioFormat &format, QByteArray samples, float volume)
        : m_sink(device, format)
    {
        m_buffer.setData(std::move(samples));
        m_buffer.open(QIODevice::ReadOnly);
        m_sink.setVolume(volume);
        // Close the stream on the server once the last sample has played.
        QObject::connect(&m_sink, &QAudioSink::stateChanged, &m_sink, [this](QAudio::State state) {
            if (state == QAudio::IdleState)
                m_sink.stop();
        });
        m_sink.start(&m_buffer);
    }

    ~SinkPlayback() override { m_sink.stop(); }

    // An error counts only once it has stopped the sink. start() asks right after construction, so
    // later errors are not seen there.
    bool failed() const { return m_sink.error() != QAudio::NoError && m_sink.state() == QAudio::StoppedState; }

private:
    // Declared before the sink and so destroyed after it, because the sink reads from this buffer
    // while it plays.
    QBuffer m_buffer;
    QAudioSink m_sink;
};

quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

} // namespace

std::optional<AudioSinkSoundOutput::Wav> AudioSinkSoundOutput::parseWav(const QByteArray &data)
{
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<QAudioFormat> format;
    qsizetype pos = 12;
    while (pos + 8 <= data.size()) {
        const QByteArray id = data.mid(pos, 4);
        const qsizetype size = le32(data.constData() + pos + 4);
        const qsizetype body = pos + 8;
        // The loop condition keeps body within the data, so the subtraction cannot go negative. A
        // chunk that claims more than is left refuses the whole file.
        if (size > data.size() - body)
            return std::nullopt;
        if (id == "fmt ") {
            if (size < 16)
                return std::nullopt;
            const char *f = data.constData() + body;
            const quint16 tag = le16(f);
            const quint16 channels = le16(f + 2);
            const quint32 rate = le32(f + 4);
            const quint16 bits = le16(f + 14);
            QAudioFormat fmt;
            fmt.setChannelCount(channels);
            fmt.setSampleRate(int(rate));
            // Tag 1 is integer PCM and tag 3 is float; other pairs, such as 24-bit PCM, are
            // refused.
            if (tag == 1 && bits == 8)
                fmt.setSampleFormat(QAudioFormat::UInt8);
            else if (tag == 1 && bits == 16)
                fmt.setSampleFormat(QAudioFormat::Int16);
            else if (tag == 1 && bits == 32)
                fmt.setSampleFormat(QAudioFormat::Int32);
            else if (tag == 3 && bits == 32)
                fmt.setSampleFormat(QAudioFormat::Float);
            else
                return std::nullopt;
            if (channels == 0 || channels > 8 || rate == 0 || rate > 384000)
                return std::nullopt;
            format = fmt;
        } else if (id == "data") {
            // The format has to come before the samples.
            if (!format || size == 0)
                return std::nullopt;
            return Wav{*format, body, size};
        }
        // Chunks are padded to even length: a 5-byte body at 20 puts the next header at 20 + 5 + 1
        // = 26.
        pos = body + size + (size & 1);
    }
    return std::nullopt;
}

std::unique_ptr<PlayingSound> AudioSinkSoundOutput::start(const QByteArray &data, float volume)
{
    const std::optional<Wav> wav = parseWav(data);
    if (!wav)
        return nullptr;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(wav->format))
        return nullptr;
    auto playback = std::make_unique<SinkPlayback>(device, wav->format, data.mid(wav->offset, wav->size),
                                                   qBound(0.0f, volume, 1.0f));
    if (playback->failed())
        return nullptr;
    return playback;
}
