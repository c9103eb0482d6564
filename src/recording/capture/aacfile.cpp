#include "recording/capture/aacfile.h"

#include "recording/capture/captureerror.h"

#include <QByteArray>
#include <QFileInfo>

#include <algorithm>
#include <array>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int bufferBytes = 32 * 1024;

QString avText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

struct AacFile::State {
    int fd = -1;
    int channels = 0;
    qint64 lost = 0;
    qint64 primingLeft = 0; // frames still to leave out at the start
    qint64 pts = 0;
    int filled = 0; // frames in `frame` so far
    bool closed = false;
    AVCodecContext *encoder = nullptr;
    AVFormatContext *muxer = nullptr;
    AVIOContext *io = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;

    ~State()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        if (muxer)
            avformat_free_context(muxer);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0)
            ::close(fd);
    }

    // The muxer's writes: all of it or, when the disk refuses, none of it, and go on.
    static int writeOut(void *opaque, uint8_t *data, int size)
    {
        auto *s = static_cast<State *>(opaque);
        int done = 0;
        while (done < size) {
            const ssize_t n = ::write(s->fd, data + done, std::size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                s->lost += size - done;
                break;
            }
            done += int(n);
        }
        return size;
    }

    void drain(bool flushing)
    {
        if (avcodec_send_frame(encoder, flushing ? nullptr : frame) < 0)
            return;
        while (avcodec_receive_packet(encoder, packet) == 0) {
            packet->stream_index = 0;
            av_packet_rescale_ts(packet, encoder->time_base, muxer->streams[0]->time_base);
            av_write_frame(muxer, packet);
            av_packet_unref(packet);
        }
    }

    // Encodes `frames` frames, from interleaved `samples` or, when null, silence.
    void put(const float *samples, qint64 frames)
    {
        if (closed)
            return;
        const qint64 priming = std::min(primingLeft, frames);
        primingLeft -= priming;
        frames -= priming;
        if (samples)
            samples += priming * channels;
        while (frames > 0) {
            if (filled == 0 && av_frame_make_writable(frame) < 0)
                return;
            const int take = int(std::min<qint64>(frames, frame->nb_samples - filled));
            for (int c = 0; c < channels; ++c) {
                float *plane = reinterpret_cast<float *>(frame->extended_data[c]) + filled;
                if (samples) {
                    for (int i = 0; i < take; ++i)
                        plane[i] = samples[i * channels + c];
                } else {
                    std::fill(plane, plane + take, 0.0f);
                }
            }
            if (samples)
                samples += take * channels;
            frames -= take;
            filled += take;
            if (filled == frame->nb_samples)
                encodeFrame();
        }
    }

    void encodeFrame()
    {
        frame->pts = pts;
        pts += filled;
        drain(false);
        filled = 0;
    }
};

AacFile::AacFile(const QString &path, int rate, int channels)
    : d(std::make_unique<State>())
{
    // The encoder's statistics would go to the terminal; failures are reported as errors.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    Q_UNUSED(quiet);
    d->channels = channels;
    const QByteArray name = path.toLocal8Bit();
    d->fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (d->fd < 0)
        throw CaptureError(qt_error_string(errno), QFileInfo(path).absolutePath());

    const AVCodec *codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        throw CaptureError(avText(AVERROR_ENCODER_NOT_FOUND));
    d->encoder = avcodec_alloc_context3(codec);
    if (!d->encoder)
        throw CaptureError(avText(AVERROR(ENOMEM)));
    d->encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    d->encoder->sample_rate = rate;
    av_channel_layout_default(&d->encoder->ch_layout, channels);
    d->encoder->bit_rate = 48000LL * channels;
    d->encoder->time_base = AVRational{1, rate};
    // The default two-loop search and the coding tools for music (noise substitution, temporal
    // noise shaping, joint stereo) cost twice the processor time for speech that sounds the
    // same to a listener and to recognition at 48 kbit/s per channel.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "aac_coder", "fast", 0);
    for (const char *tool : {"aac_pns", "aac_tns", "aac_is", "aac_ms"})
        av_dict_set(&options, tool, "0", 0);
    const int opened = avcodec_open2(d->encoder, codec, &options);
    av_dict_free(&options);
    if (opened < 0)
        throw CaptureError(avText(opened));
    d->primingLeft = d->encoder->initial_padding;

    int status = avformat_alloc_output_context2(&d->muxer, nullptr, "adts", nullptr);
    if (status < 0 || !d->muxer)
        throw CaptureError(avText(status < 0 ? status : AVERROR_MUXER_NOT_FOUND));
    auto *buffer = static_cast<unsigned char *>(av_malloc(bufferBytes));
    d->io = buffer ? avio_alloc_context(buffer, bufferBytes, 1, d.get(), nullptr, &State::writeOut, nullptr) : nullptr;
    if (!d->io) {
        av_free(buffer);
        throw CaptureError(avText(AVERROR(ENOMEM)));
    }
    d->muxer->pb = d->io;
    d->muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream *stream = avformat_new_stream(d->muxer, nullptr);
    if (!stream)
        throw CaptureError(avText(AVERROR(ENOMEM)));
    stream->time_base = d->encoder->time_base;
    status = avcodec_parameters_from_context(stream->codecpar, d->encoder);
    if (status >= 0)
        status = avformat_write_header(d->muxer, nullptr);
    if (status < 0)
        throw CaptureError(avText(status));

    d->frame = av_frame_alloc();
    d->packet = av_packet_alloc();
    if (!d->frame || !d->packet)
        throw CaptureError(avText(AVERROR(ENOMEM)));
    d->frame->format = AV_SAMPLE_FMT_FLTP;
    d->frame->sample_rate = rate;
    d->frame->nb_samples = d->encoder->frame_size;
    av_channel_layout_copy(&d->frame->ch_layout, &d->encoder->ch_layout);
    status = av_frame_get_buffer(d->frame, 0);
    if (status < 0)
        throw CaptureError(avText(status));
}

AacFile::~AacFile()
{
    close();
}

void AacFile::write(const float *samples, qint64 frames)
{
    if (samples)
        d->put(samples, frames);
}

void AacFile::writeSilence(qint64 frames)
{
    d->put(nullptr, frames);
}

void AacFile::flush()
{
    if (!d->closed)
        avio_flush(d->io);
}

void AacFile::close()
{
    if (d->closed)
        return;
    if (d->filled > 0) {
        // The last frame may be short; the encoder pads it.
        d->frame->nb_samples = d->filled;
        d->encodeFrame();
    }
    d->drain(true);
    // A track that never got sound stays an empty file.
    av_write_trailer(d->muxer);
    avio_flush(d->io);
    d->closed = true;
    ::close(d->fd);
    d->fd = -1;
}

qint64 AacFile::lostBytes() const
{
    return d->lost;
}

bool AacFile::encodes(int rate)
{
    static constexpr std::array rates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                         22050, 16000, 12000, 11025, 8000,  7350};
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
}
