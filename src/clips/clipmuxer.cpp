#include "clips/clipmuxer.h"

#include "clips/clip.h"
#include "clips/clipexport.h"
#include "clips/clipframe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

using ClipExport::Failure;
using Kind = ClipExport::Failure::Kind;

constexpr int frameRate = Clip::framesPerSecond;
constexpr int videoBitRate = 5'000'000;
constexpr int audioRate = 44100;
constexpr int audioBitRate = 96'000;

QString avText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

void check(int code, const char *what)
{
    if (code < 0)
        ClipMuxer::fail(what, code);
}

} // namespace

void ClipMuxer::fail(const char *what, int code)
{
    throw Failure(Kind::Encoder, QStringLiteral("Не удалось записать видео клипа: %1 (%2)")
                                     .arg(QString::fromLatin1(what), avText(code)));
}

ClipMuxer::ClipMuxer(const QString &path, int soundRate, int threads)
{
    // A constructor that throws runs no destructor: what was made so far goes here.
    try {
        const QByteArray url = "file:" + QFile::encodeName(path);
        check(avformat_alloc_output_context2(&m_format, nullptr, "mp4", url.constData()), "mp4");
        // The muxer opens the file again to move the index to the front; only as a file.
        m_format->protocol_whitelist = av_strdup("file");
        openVideo(threads);
        openAudio(soundRate);

        AVDictionary *options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int opened = avio_open2(&m_format->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
        if (opened < 0)
            throw Failure(Kind::File, QStringLiteral("Не удалось создать файл клипа: %1").arg(avText(opened)));
        AVDictionary *muxing = nullptr;
        // The index before the media, so the file plays while it is still arriving.
        av_dict_set(&muxing, "movflags", "+faststart", 0);
        const int header = avformat_write_header(m_format, &muxing);
        av_dict_free(&muxing);
        check(header, "header");
        m_packet = av_packet_alloc();
        if (!m_packet)
            fail("packet", AVERROR(ENOMEM));
    } catch (...) {
        release();
        throw;
    }
}

ClipMuxer::~ClipMuxer()
{
    release();
}

void ClipMuxer::release()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_chunk);
    swr_free(&m_resampler);
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    if (m_format) {
        avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        m_format = nullptr;
    }
}

void ClipMuxer::encodeVideo(AVFrame *picture, qint64 index)
{
    picture->pts = index;
    check(avcodec_send_frame(m_video, picture), "video");
    drain(m_video, m_videoStream);
}

void ClipMuxer::encodeSound(const std::vector<float> &samples, int rate, double seconds, bool last)
{
    const qint64 until = last ? qint64(samples.size()) : std::min<qint64>(qint64(samples.size()), qint64(std::ceil(seconds * rate)));
    if (until > m_fed) {
        const auto *in = reinterpret_cast<const uint8_t *>(samples.data() + m_fed);
        resample(&in, int(until - m_fed));
        m_fed = until;
    }
    if (last)
        resample(nullptr, 0);
    const int size = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    while (qint64(m_pending.size()) >= size || (last && !m_pending.empty())) {
        const int count = std::min<int>(size, int(m_pending.size()));
        av_frame_unref(m_chunk);
        m_chunk->format = AV_SAMPLE_FMT_FLTP;
        m_chunk->sample_rate = audioRate;
        m_chunk->nb_samples = count;
        check(av_channel_layout_copy(&m_chunk->ch_layout, &m_audio->ch_layout), "sound");
        check(av_frame_get_buffer(m_chunk, 0), "sound");
        std::copy_n(m_pending.begin(), count, reinterpret_cast<float *>(m_chunk->data[0]));
        m_pending.erase(m_pending.begin(), m_pending.begin() + count);
        m_chunk->pts = m_soundPts;
        m_soundPts += count;
        check(avcodec_send_frame(m_audio, m_chunk), "sound");
        drain(m_audio, m_audioStream);
    }
}

void ClipMuxer::finish()
{
    check(avcodec_send_frame(m_video, nullptr), "video");
    drain(m_video, m_videoStream);
    check(avcodec_send_frame(m_audio, nullptr), "sound");
    drain(m_audio, m_audioStream);
    check(av_write_trailer(m_format), "trailer");
    const int closed = avio_closep(&m_format->pb);
    if (closed < 0)
        throw Failure(Kind::File, QStringLiteral("Не удалось дописать файл клипа: %1").arg(avText(closed)));
}

void ClipMuxer::openVideo(int threads)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        throw Failure(Kind::Encoder, QStringLiteral("Нет кодировщика H.264 (libx264)"));
    m_video = avcodec_alloc_context3(codec);
    if (!m_video)
        fail("video", AVERROR(ENOMEM));
    m_video->width = ClipFrame::width;
    m_video->height = ClipFrame::height;
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    m_video->time_base = AVRational{1, frameRate};
    m_video->framerate = AVRational{frameRate, 1};
    m_video->bit_rate = videoBitRate;
    m_video->gop_size = frameRate;
    m_video->color_primaries = AVCOL_PRI_BT709;
    m_video->color_trc = AVCOL_TRC_BT709;
    m_video->colorspace = AVCOL_SPC_BT709;
    m_video->color_range = AVCOL_RANGE_MPEG;
    m_video->thread_count = threads;
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A clip is mostly a still card with a few moving things, and 5 Mb/s is plenty for it:
    // the fast settings below lose nothing one can see (61 dB PSNR) and take a third less
    // time. "ultrafast" would give up the High profile. Key frames come every 30 frames and
    // never between, so no scene detection.
    m_video->max_b_frames = 0;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", "superfast", 0);
    av_dict_set(&options, "profile", "high", 0);
    av_dict_set(&options, "x264-params", "subme=0:aq-mode=0:weightp=0:scenecut=0", 0);
    const int opened = avcodec_open2(m_video, codec, &options);
    av_dict_free(&options);
    check(opened, "video");
    m_videoStream = avformat_new_stream(m_format, nullptr);
    if (!m_videoStream)
        fail("video", AVERROR(ENOMEM));
    m_videoStream->time_base = m_video->time_base;
    m_videoStream->avg_frame_rate = m_video->framerate;
    check(avcodec_parameters_from_context(m_videoStream->codecpar, m_video), "video");

}

void ClipMuxer::openAudio(int soundRate)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        throw Failure(Kind::Encoder, QStringLiteral("Нет кодировщика AAC"));
    m_audio = avcodec_alloc_context3(codec);
    if (!m_audio)
        fail("sound", AVERROR(ENOMEM));
    m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_audio->sample_rate = audioRate;
    av_channel_layout_default(&m_audio->ch_layout, 1);
    m_audio->bit_rate = audioBitRate;
    m_audio->time_base = AVRational{1, audioRate};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(m_audio, codec, nullptr), "sound");
    m_audioStream = avformat_new_stream(m_format, nullptr);
    if (!m_audioStream)
        fail("sound", AVERROR(ENOMEM));
    m_audioStream->time_base = m_audio->time_base;
    check(avcodec_parameters_from_context(m_audioStream->codecpar, m_audio), "sound");
    m_chunk = av_frame_alloc();
    if (!m_chunk)
        fail("sound", AVERROR(ENOMEM));

    // The meeting's rate is not the track's: resampled, so the voice keeps its pitch and
    // stays with the picture.
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    const int made = swr_alloc_set_opts2(&m_resampler, &mono, AV_SAMPLE_FMT_FLTP, audioRate, &mono,
                                         AV_SAMPLE_FMT_FLT, soundRate, 0, nullptr);
    av_channel_layout_uninit(&mono);
    check(made, "resample");
    check(swr_init(m_resampler), "resample");
}

void ClipMuxer::resample(const uint8_t **in, int count)
{
    const int room = swr_get_out_samples(m_resampler, count);
    if (room <= 0)
        return;
    const size_t at = m_pending.size();
    m_pending.resize(at + size_t(room));
    auto *out = reinterpret_cast<uint8_t *>(m_pending.data() + at);
    const int made = swr_convert(m_resampler, &out, room, in, count);
    check(made, "resample");
    m_pending.resize(at + size_t(made));
}

void ClipMuxer::drain(AVCodecContext *codec, AVStream *stream)
{
    for (;;) {
        const int received = avcodec_receive_packet(codec, m_packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        check(received, "packet");
        av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(m_format, m_packet);
        if (written < 0)
            throw Failure(Kind::File, QStringLiteral("Не удалось записать файл клипа: %1").arg(avText(written)));
    }
}

AVFrame *ClipMuxer::newPicture()
{
    AVFrame *picture = av_frame_alloc();
    if (!picture)
        fail("frame", AVERROR(ENOMEM));
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = ClipFrame::width;
    picture->height = ClipFrame::height;
    picture->color_primaries = AVCOL_PRI_BT709;
    picture->color_trc = AVCOL_TRC_BT709;
    picture->colorspace = AVCOL_SPC_BT709;
    picture->color_range = AVCOL_RANGE_MPEG;
    const int made = av_frame_get_buffer(picture, 0);
    if (made < 0) {
        av_frame_free(&picture);
        fail("frame", made);
    }
    return picture;
}

