#include "player/tempo/playbackdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

PlaybackDecoder::~PlaybackDecoder()
{
    close();
}

void PlaybackDecoder::close()
{
    swr_free(&m_converter);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
    m_stream = -1;
    m_rate = m_channels = 0;
    m_inputChannels = 0;
    m_inputFormat = -1;
    m_durationFrames = -1;
    m_held = m_drained = false;
}

bool PlaybackDecoder::open(const QString &path)
{
    close();
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isFile())
        return false;
    // A file that is no audio is an ordinary answer here; FFmpeg's messages would only fill the
    // terminal. The level is process-wide and nothing else of the program wants them either.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    Q_UNUSED(quiet);

    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int opened = avformat_open_input(&m_format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(m_format, nullptr) < 0) {
        close();
        return false;
    }
    const AVCodec *decoder = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (m_stream < 0 || !decoder) {
        close();
        return false;
    }
    // Cover art and other streams would only cost reading.
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        if (int(i) != m_stream)
            m_format->streams[i]->discard = AVDISCARD_ALL;
    const AVStream *stream = m_format->streams[m_stream];
    m_codec = avcodec_alloc_context3(decoder);
    if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0) {
        close();
        return false;
    }
    m_codec->pkt_timebase = stream->time_base;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (avcodec_open2(m_codec, decoder, nullptr) < 0 || !m_frame || !m_packet) {
        close();
        return false;
    }

    // The rate and layout are certain only once a frame is decoded (HE-AAC doubles the rate the
    // container gives), and that first frame's timestamp, after the decoder dropped the
    // encoder's priming samples, is media time 0.
    if (!decodeFrame() || m_frame->sample_rate <= 0) {
        close();
        return false;
    }
    m_held = true;
    m_rate = m_frame->sample_rate;
    m_channels = std::clamp(m_frame->ch_layout.nb_channels, 1, 2);
    m_origin = m_frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : m_frame->best_effort_timestamp;
    m_expected = 0;
    m_dropBefore = 0;
    if (!prepareConverter(m_frame)) {
        close();
        return false;
    }
    if (stream->duration > 0) {
        const qint64 start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        m_durationFrames = av_rescale_q(stream->duration + start - m_origin, stream->time_base, AVRational{1, m_rate});
    } else if (m_format->duration > 0) {
        m_durationFrames = av_rescale_q(m_format->duration, AV_TIME_BASE_Q, AVRational{1, m_rate});
    }
    return true;
}

bool PlaybackDecoder::prepareConverter(const AVFrame *frame)
{
    // Sample format and channel count only: the rate stays the file's, so conversion adds no
    // delay and a media frame stays a media frame.
    swr_free(&m_converter);
    m_inputChannels = frame->ch_layout.nb_channels;
    m_inputFormat = frame->format;
    AVChannelLayout out;
    av_channel_layout_default(&out, m_channels);
    const int made = swr_alloc_set_opts2(&m_converter, &out, AV_SAMPLE_FMT_FLT, m_rate,
                                         const_cast<AVChannelLayout *>(&frame->ch_layout),
                                         AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out);
    return made >= 0 && swr_init(m_converter) >= 0;
}

bool PlaybackDecoder::decodeFrame()
{
    for (;;) {
        const int received = avcodec_receive_frame(m_codec, m_frame);
        if (received == 0)
            return true;
        if (received != AVERROR(EAGAIN) || m_drained)
            return false;
        if (av_read_frame(m_format, m_packet) < 0) {
            m_drained = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        // A damaged packet costs its own samples only.
        if (m_packet->stream_index == m_stream)
            avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
    }
}

bool PlaybackDecoder::read(std::vector<float> &out, qint64 &first)
{
    if (!isOpen())
        return false;
    for (;;) {
        if (!m_held && !decodeFrame())
            return false;
        m_held = false;
        AVFrame *frame = m_frame;
        if (frame->sample_rate != m_rate) {
            av_frame_unref(frame);
            continue;
        }
        if ((frame->ch_layout.nb_channels != m_inputChannels || frame->format != m_inputFormat)
            && !prepareConverter(frame))
            return false;

        // The frame's place: its timestamp, unless that only rounds away from where the
        // previous frame ended, which keeps consecutive frames sample-exact.
        qint64 at = m_expected;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            const qint64 stamped = av_rescale_q(frame->best_effort_timestamp - m_origin,
                                                m_format->streams[m_stream]->time_base, AVRational{1, m_rate});
            if (m_expected < 0 || std::llabs(stamped - m_expected) > 1)
                at = stamped;
        }
        if (at < 0 && m_expected < 0)
            at = 0;
        const int count = frame->nb_samples;
        m_expected = at + count;

        const qint64 skip = std::clamp<qint64>(m_dropBefore - at, 0, count);
        if (skip == count) {
            av_frame_unref(frame);
            continue;
        }
        m_scratch.resize(size_t(count) * size_t(m_channels));
        auto *target = reinterpret_cast<uint8_t *>(m_scratch.data());
        const int converted = swr_convert(m_converter, &target, count,
                                          const_cast<const uint8_t **>(frame->extended_data), count);
        av_frame_unref(frame);
        if (converted <= skip)
            continue;
        out.insert(out.end(), m_scratch.begin() + skip * m_channels, m_scratch.begin() + qint64(converted) * m_channels);
        first = at + skip;
        return true;
    }
}

bool PlaybackDecoder::seek(qint64 frame)
{
    if (!isOpen())
        return false;
    frame = std::max<qint64>(0, frame);
    const AVStream *stream = m_format->streams[m_stream];
    // Below 0 too: the packets before media time 0 (the encoder's priming) prime the decoder.
    const qint64 from = frame - preroll;
    const qint64 timestamp = m_origin + av_rescale_q(from, AVRational{1, m_rate}, stream->time_base);
    // A container that cannot go before its first packet is sent to the start instead.
    if (av_seek_frame(m_format, m_stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0
        && av_seek_frame(m_format, m_stream, std::min(timestamp, m_origin), AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return false;
    avcodec_flush_buffers(m_codec);
    m_held = false;
    m_drained = false;
    m_expected = -1;
    m_dropBefore = frame;
    return true;
}
