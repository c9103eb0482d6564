#include "decodedaudio.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace {

template <typename T, auto Free>
struct Deleter {
    void operator()(T *p) const { Free(&p); }
};

void closeInput(AVFormatContext **context) { avformat_close_input(context); }

} // namespace

std::optional<DecodedAudio> DecodedAudio::read(const QString &path, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<DecodedAudio> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    av_log_set_level(AV_LOG_QUIET);
    const QByteArray name = path.toLocal8Bit();
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, name.constData(), nullptr, nullptr) < 0)
        return fail(QStringLiteral("cannot open %1").arg(path));
    std::unique_ptr<AVFormatContext, Deleter<AVFormatContext, closeInput>> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return fail(QStringLiteral("no stream information in %1").arg(path));
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return fail(QStringLiteral("no audio in %1").arg(path));
    const AVCodecParameters *parameters = input->streams[index]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    std::unique_ptr<AVCodecContext, Deleter<AVCodecContext, avcodec_free_context>> decoder(
        avcodec_alloc_context3(codec));
    if (!codec || !decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return fail(QStringLiteral("no decoder for %1").arg(path));

    DecodedAudio audio;
    audio.rate = decoder->sample_rate;
    audio.channels = decoder->ch_layout.nb_channels;
    std::unique_ptr<AVPacket, Deleter<AVPacket, av_packet_free>> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, Deleter<AVFrame, av_frame_free>> frame(av_frame_alloc());
    auto take = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int channels = frame->ch_layout.nb_channels;
            const int n = frame->nb_samples;
            const std::size_t at = audio.samples.size();
            audio.samples.resize(at + std::size_t(n) * std::size_t(audio.channels), 0.0f);
            for (int c = 0; c < std::min(channels, audio.channels); ++c) {
                for (int i = 0; i < n; ++i) {
                    float value = 0;
                    switch (frame->format) {
                    case AV_SAMPLE_FMT_FLTP:
                        value = reinterpret_cast<const float *>(frame->extended_data[c])[i];
                        break;
                    case AV_SAMPLE_FMT_FLT:
                        value = reinterpret_cast<const float *>(frame->extended_data[0])[i * channels + c];
                        break;
                    case AV_SAMPLE_FMT_S16P:
                        value = reinterpret_cast<const int16_t *>(frame->extended_data[c])[i] / 32768.0f;
                        break;
                    case AV_SAMPLE_FMT_S16:
                        value = reinterpret_cast<const int16_t *>(frame->extended_data[0])[i * channels + c] / 32768.0f;
                        break;
                    default:
                        break;
                    }
                    audio.samples[at + std::size_t(i) * std::size_t(audio.channels) + std::size_t(c)] = value;
                }
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            take();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    take();
    return audio;
}

std::vector<float> DecodedAudio::mono(double from, double to) const
{
    const long long first = std::clamp((long long)(from * rate), 0LL, frames());
    const long long last = std::clamp((long long)(to * rate), first, frames());
    std::vector<float> result(std::size_t(last - first));
    for (long long i = first; i < last; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[std::size_t(i * channels + c)];
        result[std::size_t(i - first)] = sum / float(channels);
    }
    return result;
}

double DecodedAudio::rms(double from, double to) const
{
    const long long first = std::clamp((long long)(from * rate), 0LL, frames());
    const long long last = std::clamp((long long)(to * rate), first, frames());
    double sum = 0;
    for (long long i = first * channels; i < last * channels; ++i)
        sum += double(samples[std::size_t(i)]) * samples[std::size_t(i)];
    return last > first ? std::sqrt(sum / double((last - first) * channels)) : 0;
}

double DecodedAudio::tone(double frequency, double from, double to) const
{
    const std::vector<float> x = mono(from, to);
    if (x.empty())
        return 0;
    const double w = 2 * M_PI * frequency / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return std::sqrt(std::max(power, 0.0)) * 2 / double(x.size());
}

std::optional<double> DecodedAudio::onset(float threshold, double from) const
{
    const long long first = std::clamp((long long)(from * rate), 0LL, frames());
    for (long long i = first; i < frames(); ++i) {
        for (int c = 0; c < channels; ++c) {
            if (std::fabs(samples[std::size_t(i * channels + c)]) > threshold)
                return double(i) / rate;
        }
    }
    return std::nullopt;
}
