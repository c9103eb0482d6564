#pragma once
// player/tempo/: the sound of the meeting's player. A decode thread reads the file with FFmpeg
// at its own sample rate and stretches it with SoundTouch to the speed asked, keeping the pitch
// (decodeworker.h); an audio thread hands the result to Qt Multimedia's sink and works out which
// moment of the file is being heard (audiooutput.h); TempoPlayback (tempoplayback.h) is the
// GUI-thread face of both that the Player drives. Each class says which thread owns it.
//
// PlaybackDecoder: one audio stream of a file decoded to interleaved 32-bit float at the file's own
// rate, so that a media position is an exact frame count. More than two channels are mixed down
// to stereo. Seeks are sample-exact: decoding starts a little before the target (AAC needs the
// frames before to decode the first one right) and the samples before the target are dropped.
// Owned and used by one thread.

#include <QString>
#include <QtGlobal>

#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

class PlaybackDecoder {
public:
    // Frames decoded before a seek target and thrown away.
    static constexpr int preroll = 4096;

    PlaybackDecoder() = default;
    ~PlaybackDecoder();
    PlaybackDecoder(const PlaybackDecoder &) = delete;
    PlaybackDecoder &operator=(const PlaybackDecoder &) = delete;

    // False when the file is missing or holds no decodable sound; nothing is printed.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_format != nullptr; }

    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    // The length in frames; -1 when the file does not say.
    qint64 durationFrames() const { return m_durationFrames; }

    // The next read() starts exactly at media frame `frame`.
    bool seek(qint64 frame);
    // Appends the next decoded block to `out` and sets `first` to the media frame of its first
    // sample; false at the end of the stream.
    bool read(std::vector<float> &out, qint64 &first);

private:
    bool decodeFrame();
    bool prepareConverter(const AVFrame *frame);

    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    SwrContext *m_converter = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    int m_stream = -1;
    int m_rate = 0;
    int m_channels = 0;
    int m_inputChannels = 0;
    int m_inputFormat = -1;
    qint64 m_durationFrames = -1;
    qint64 m_origin = 0;        // stream timestamp of media frame 0
    qint64 m_expected = -1;     // media frame the next decoded sample should have; -1 unknown
    qint64 m_dropBefore = 0;    // samples before this media frame are thrown away
    bool m_held = false;        // m_frame holds a decoded frame not returned yet
    bool m_drained = false;     // the demuxer has no packets left
    std::vector<float> m_scratch;
};
