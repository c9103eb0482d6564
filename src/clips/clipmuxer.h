#pragma once
// The MPEG-4 file of a clip being written: H.264 High from libx264 at 5 Mb/s, 1080×1350 at 30
// frames a second, key frames every 30, BT.709 limited range; the sound resampled from the
// meeting's rate to 44,100 Hz and encoded by FFmpeg's own AAC encoder, mono at 96 kb/s; the index
// moved to the front of the file when it is finished. Everything is released by the destructor,
// on every way out. Used by the one thread that encodes; failures are thrown as
// ClipExport::Failure.

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

class ClipMuxer {
public:
    // Creates the file at `path` (a plain file name; no protocol is ever read from it) for a
    // sound at `soundRate`, with `threads` encoder threads.
    ClipMuxer(const QString &path, int soundRate, int threads);
    ~ClipMuxer();
    ClipMuxer(const ClipMuxer &) = delete;
    ClipMuxer &operator=(const ClipMuxer &) = delete;

    // A picture in the encoder's format, tagged as what it holds; the caller frees it.
    static AVFrame *newPicture();

    // Frame `index` of the video; the encoder keeps no hold on `picture` afterwards.
    void encodeVideo(AVFrame *picture, qint64 index);
    // The sound up to `seconds` of the video, in the encoder's frames; `last` flushes the rest.
    void encodeSound(const std::vector<float> &samples, int rate, double seconds, bool last);
    // Drains both encoders, writes the index and closes the file.
    void finish();

    // Throws the encoder's failure for an FFmpeg error `code` of step `what`.
    [[noreturn]] static void fail(const char *what, int code);

private:
    void release();
    void openVideo(int threads);
    void openAudio(int soundRate);
    void resample(const uint8_t **in, int count);
    void drain(AVCodecContext *codec, AVStream *stream);

    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_video = nullptr;
    AVCodecContext *m_audio = nullptr;
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    SwrContext *m_resampler = nullptr;
    AVFrame *m_chunk = nullptr;
    AVPacket *m_packet = nullptr;
    qint64 m_fed = 0;              // samples of the sound handed to the resampler
    std::vector<float> m_pending;  // resampled, not encoded yet
    qint64 m_soundPts = 0;
};
