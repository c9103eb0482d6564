/*
 * Decodes the best audio stream of a file into planar float frames, keeping the stream's channel
 * count. open() sets up demuxer and decoder and returns null when a step fails; next() then feeds
 * packets to the decoder until a frame comes out and passes it to convert(). Planar float is
 * handed out in place, while other formats go through a resampler into buffers kept in Private.
 * Either way the caller gets pointers into memory that the following next() may overwrite.
 */
#include "recording/audiodecoder.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

// Owns the FFmpeg objects. Their free functions accept null, so a setup abandoned halfway is
// released the same way as a complete one.
struct AudioDecoder::Private {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *resampler = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int stream = -1;
    // Set once the demuxer has reached its end and the decoder was told to give up what it still
    // holds.
    bool draining = false;
    // Samples of a frame whose format is not planar float already.
    std::vector<std::vector<float>> converted;
    // One pointer per channel, either into the decoded frame or into converted.
    std::vector<const float *> planes;

    // The input the resampler was made for; it is made again when a frame differs.
    AVChannelLayout resamplerLayout{};
    int resamplerFormat = -1;

    ~Private()
    {
        av_channel_layout_uninit(&resamplerLayout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // The frame's own layout; the stream's when the frame carries none.
    bool frameLayout(AVChannelLayout &layout) const
    {
        const AVChannelLayout &own = frame->ch_layout.nb_channels > 0 ? frame->ch_layout : codec->ch_layout;
        if (av_channel_layout_copy(&layout, &own) < 0)
            return false;
        // An unspecified order gives only a channel count, so the default layout for that count
        // stands in: stereo for 2.
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, own.nb_channels);
        return true;
    }

    bool convert(Frame &out)
    {
        AVChannelLayout layout{};
        if (!frameLayout(layout))
            return false;
        const int channels = layout.nb_channels;
        planes.resize(size_t(channels));
        // With a single channel, interleaved and planar samples lie in memory alike, so mono float
        // needs no conversion either.
        if (frame->format == AV_SAMPLE_FMT_FLTP || (frame->format == AV_SAMPLE_FMT_FLT && channels == 1)) {
            av_channel_layout_uninit(&layout);
            // extended_data also reaches the channels beyond the eight that a frame's data array
            // has room for.
            for (int c = 0; c < channels; ++c)
                planes[size_t(c)] = reinterpret_cast<const float *>(frame->extended_data[c]);
            out = {planes.data(), frame->nb_samples, channels};
            return true;
        }
        if (!resampler || resamplerFormat != frame->format || av_channel_layout_compare(&resamplerLayout, &layout) != 0) {
            swr_free(&resampler);
            av_channel_layout_uninit(&resamplerLayout);
            // Stays -1 unless the whole setup below succeeds, so after a failure the next frame
            // builds the resampler anew instead of using a half-made one.
            resamplerFormat = -1;
            // Rate and layout are the same on both sides: only the sample format changes.
            const int made = swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLTP, codec->sample_rate, &layout,
                                                 AVSampleFormat(frame->format), codec->sample_rate, 0, nullptr);
            if (made < 0 || swr_init(resampler) < 0 || av_channel_layout_copy(&resamplerLayout, &layout) < 0) {
                av_channel_layout_uninit(&layout);
                return false;
            }
            resamplerFormat = frame->format;
        }
        // A custom layout owns allocated memory, so the local copy is released once comparison and
        // setup are done with it.
        av_channel_layout_uninit(&layout);
        converted.resize(size_t(channels));
        std::vector<uint8_t *> outputs(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            converted[size_t(c)].resize(size_t(frame->nb_samples));
            // Taken after the resize, which may move the samples to a new place.
            outputs[size_t(c)] = reinterpret_cast<uint8_t *>(converted[size_t(c)].data());
            planes[size_t(c)] = converted[size_t(c)].data();
        }
        const int frames = swr_convert(resampler, outputs.data(), frame->nb_samples,
                                       const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        if (frames < 0)
            return false;
        out = {planes.data(), frames, channels};
        return true;
    }
};

AudioDecoder::AudioDecoder(std::unique_ptr<Private> d) : d(std::move(d)) {}

AudioDecoder::~AudioDecoder() = default;

std::unique_ptr<AudioDecoder> AudioDecoder::open(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return nullptr;
    // A file that is not audio is an ordinary answer here; FFmpeg's messages would only fill
    // the terminal.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    Q_UNUSED(quiet);

    // From here on an early return closes whatever was opened so far, through ~Private().
    auto d = std::make_unique<Private>();
    AVDictionary *options = nullptr;
    // Holds FFmpeg to local files, even where a playlist-like file names other addresses to load.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const int opened = avformat_open_input(&d->format, url.constData(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not
    // the opening worked.
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(d->format, nullptr) < 0)
        return nullptr;

    const AVCodec *codec = nullptr;
    d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (d->stream < 0 || !codec)
        return nullptr;
    d->codec = avcodec_alloc_context3(codec);
    if (!d->codec || avcodec_parameters_to_context(d->codec, d->format->streams[d->stream]->codecpar) < 0
        || avcodec_open2(d->codec, codec, nullptr) < 0)
        return nullptr;
    if (d->codec->ch_layout.nb_channels < 0)
        return nullptr;
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->packet || !d->frame)
        return nullptr;
    return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::move(d)));
}

int AudioDecoder::sampleRate() const
{
    return d->codec->sample_rate;
}

int AudioDecoder::channels() const
{
    return d->codec->ch_layout.nb_channels;
}

AudioDecoder::Status AudioDecoder::next(Frame &frame)
{
    for (;;) {
        // The decoder is asked before it is fed, since one packet can yield several frames or
        // none; EAGAIN means it wants another packet.
        const int received = avcodec_receive_frame(d->codec, d->frame);
        if (received == 0)
            return d->convert(frame) ? Status::Frame : Status::Error;
        if (received == AVERROR_EOF)
            return Status::End;
        // While draining there is nothing left to feed, so a decoder that still asks for input
        // counts as an error.
        if (received != AVERROR(EAGAIN) || d->draining)
            return Status::Error;

        const int read = av_read_frame(d->format, d->packet);
        if (read == AVERROR_EOF) {
            d->draining = true;
            // A null packet starts the drain; the loop then collects the delayed frames until
            // AVERROR_EOF turns into End.
            avcodec_send_packet(d->codec, nullptr);
            continue;
        }
        if (read < 0)
            return Status::Error;
        if (d->packet->stream_index != d->stream) {
            // The packet holds a reference to its data, which has to be dropped even when it
            // belongs to another stream.
            av_packet_unref(d->packet);
            continue;
        }
        const int sent = avcodec_send_packet(d->codec, d->packet);
        av_packet_unref(d->packet);
        // A damaged packet (the end of a track cut off by a crash) costs only its own samples.
        if (sent < 0 && sent != AVERROR_INVALIDDATA)
            return Status::Error;
    }
}
