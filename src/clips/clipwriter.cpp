// ClipExport::write: frames drawn and converted to YUV on threads of their own, through a small
// fixed ring of canvases, then encoded in order on the calling thread together with the sound,
// into a temporary file beside the destination that is renamed into place once it is complete.

#include "clips/clipexport.h"
#include "clips/clipframe.h"
#include "clips/clipyuv.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <tuple>
#include <thread>
#include <vector>

namespace {

using ClipExport::Failure;
using Kind = ClipExport::Failure::Kind;
using Clock = std::chrono::steady_clock;

constexpr int frameRate = Clip::framesPerSecond;
constexpr int videoBitRate = 5'000'000;
constexpr int audioRate = 44100;
constexpr int audioBitRate = 96'000;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

QString avText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

[[noreturn]] void encoderFailed(const char *what, int code)
{
    throw Failure(Kind::Encoder, QStringLiteral("Не удалось записать видео клипа: %1 (%2)")
                                     .arg(QString::fromLatin1(what), avText(code)));
}

void check(int code, const char *what)
{
    if (code < 0)
        encoderFailed(what, code);
}

[[noreturn]] void cancelled()
{
    throw Failure(Kind::Cancelled, QStringLiteral("Запись клипа отменена"));
}

// The MPEG-4 file with its two encoders and the conversions that feed them. Everything is
// released by the destructor, on every way out.
class Muxer {
public:
    Muxer(const QString &path, int soundRate, int threads)
    {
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
            encoderFailed("packet", AVERROR(ENOMEM));
    }

    ~Muxer()
    {
        av_packet_free(&m_packet);
        av_frame_free(&m_chunk);
        swr_free(&m_resampler);
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_audio);
        if (m_format) {
            avio_closep(&m_format->pb);
            avformat_free_context(m_format);
        }
    }

    Muxer(const Muxer &) = delete;
    Muxer &operator=(const Muxer &) = delete;

    void encodeVideo(AVFrame *picture, qint64 index)
    {
        picture->pts = index;
        check(avcodec_send_frame(m_video, picture), "video");
        drain(m_video, m_videoStream);
    }

    // Sound up to `seconds` of the video, in the encoder's frames; `last` flushes everything.
    void encodeSound(const std::vector<float> &samples, int rate, double seconds, bool last)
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

    void finish()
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

private:
    void openVideo(int threads)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            throw Failure(Kind::Encoder, QStringLiteral("Нет кодировщика H.264 (libx264)"));
        m_video = avcodec_alloc_context3(codec);
        if (!m_video)
            encoderFailed("video", AVERROR(ENOMEM));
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
            encoderFailed("video", AVERROR(ENOMEM));
        m_videoStream->time_base = m_video->time_base;
        m_videoStream->avg_frame_rate = m_video->framerate;
        check(avcodec_parameters_from_context(m_videoStream->codecpar, m_video), "video");

    }

    void openAudio(int soundRate)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            throw Failure(Kind::Encoder, QStringLiteral("Нет кодировщика AAC"));
        m_audio = avcodec_alloc_context3(codec);
        if (!m_audio)
            encoderFailed("sound", AVERROR(ENOMEM));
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
            encoderFailed("sound", AVERROR(ENOMEM));
        m_audioStream->time_base = m_audio->time_base;
        check(avcodec_parameters_from_context(m_audioStream->codecpar, m_audio), "sound");
        m_chunk = av_frame_alloc();
        if (!m_chunk)
            encoderFailed("sound", AVERROR(ENOMEM));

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

    void resample(const uint8_t **in, int count)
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

    void drain(AVCodecContext *codec, AVStream *stream)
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

// A picture in the encoder's format, tagged as what it holds.
AVFrame *newPicture()
{
    AVFrame *picture = av_frame_alloc();
    if (!picture)
        encoderFailed("frame", AVERROR(ENOMEM));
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
        encoderFailed("frame", made);
    }
    return picture;
}

// A canvas into a picture of the encoder's format; AVERROR codes, 0 when done.
int convert(const QImage &image, AVFrame *picture)
{
    const int writable = av_frame_make_writable(picture);
    if (writable < 0)
        return writable;
    ClipYuv::fromBgra(image.constBits(), image.bytesPerLine(), image.width(), image.height(),
                      {picture->data[0], picture->data[1], picture->data[2], picture->linesize[0],
                       picture->linesize[1], picture->linesize[2]});
    return 0;
}

// A fixed ring of canvases and pictures: drawing threads draw the next frames in order and
// convert them, the encoding thread takes the pictures back in order. Memory stays at a few
// frames however long the clip is.
class Ring {
public:
    Ring(const ClipFrame &frame, int frames, int slots) : m_frame(frame), m_frames(frames)
    {
        for (int i = 0; i < slots; ++i) {
            std::optional<ClipFrame::Canvas> canvas = ClipFrame::canvas(1);
            if (!canvas)
                throw Failure(Kind::Canvas, QStringLiteral("Не удалось нарисовать кадр клипа"));
            m_slots.push_back({std::move(*canvas), nullptr, -1, false});
            m_slots.back().picture = newPicture();
        }
    }

    ~Ring()
    {
        for (Slot &slot : m_slots)
            av_frame_free(&slot.picture);
    }

    Ring(const Ring &) = delete;
    Ring &operator=(const Ring &) = delete;

    // Draws and converts frames until none is left, one fails, or `stop` is asked for.
    void drawLoop(std::stop_token stop)
    {
        for (;;) {
            Slot *slot = nullptr;
            int index = 0;
            {
                std::unique_lock hold(m_lock);
                if (!m_freed.wait(hold, stop, [&] { return m_next >= m_frames || m_failed || free() != nullptr; }))
                    return;
                if (m_next >= m_frames || m_failed)
                    return;
                slot = free();
                index = m_next++;
                slot->frame = index;
                slot->ready = false;
            }
            const Clock::time_point start = Clock::now();
            m_frame.draw(slot->canvas, double(index) / frameRate);
            const Clock::time_point drawn = Clock::now();
            const int converted = convert(slot->canvas.image, slot->picture);
            {
                std::lock_guard hold(m_lock);
                slot->ready = true;
                m_drawn += seconds(drawn - start);
                m_converted += seconds(Clock::now() - drawn);
                if (converted < 0 && !m_failed)
                    m_failed = converted;
            }
            m_ready.notify_one();
            if (converted < 0)
                m_freed.notify_all();
        }
    }

    // The picture of frame `index` once it is ready; none when `cancel` is asked for first.
    AVFrame *take(int index, std::stop_token cancel)
    {
        std::unique_lock hold(m_lock);
        Slot *found = nullptr;
        const bool done = m_ready.wait(hold, cancel, [&] {
            if (m_failed)
                return true;
            for (Slot &s : m_slots) {
                if (s.frame == index && s.ready)
                    found = &s;
            }
            return found != nullptr;
        });
        if (m_failed)
            encoderFailed("convert", m_failed);
        return done ? found->picture : nullptr;
    }

    void give(int index)
    {
        {
            std::lock_guard hold(m_lock);
            for (Slot &s : m_slots) {
                if (s.frame == index)
                    s.frame = -1;
            }
        }
        m_freed.notify_one();
    }

    // Seconds spent drawing and converting, over all threads.
    std::pair<double, double> spent()
    {
        std::lock_guard hold(m_lock);
        return {m_drawn, m_converted};
    }

private:
    struct Slot {
        ClipFrame::Canvas canvas;
        AVFrame *picture;
        int frame;  // -1 while free
        bool ready;
    };

    Slot *free()
    {
        for (Slot &s : m_slots) {
            if (s.frame < 0)
                return &s;
        }
        return nullptr;
    }

    const ClipFrame &m_frame;
    const int m_frames;
    std::mutex m_lock;
    std::condition_variable_any m_freed;  // drawing threads wait for a free slot
    std::condition_variable_any m_ready;  // the encoding thread waits for its next frame
    std::vector<Slot> m_slots;
    int m_next = 0;
    int m_failed = 0;  // the first conversion's error
    double m_drawn = 0;
    double m_converted = 0;
};

// The destination may hold a file (or a link) from before, which goes; never a folder.
void clearDestination(const QString &destination)
{
    const QFileInfo info(destination);
    if (!info.dir().exists())
        throw Failure(Kind::File, QStringLiteral("Нет папки для клипа: %1").arg(info.absolutePath()));
    if (!info.isSymLink() && !info.exists())
        return;
    if (!info.isSymLink() && !info.isFile())
        throw Failure(Kind::File, QStringLiteral("На месте файла клипа лежит папка или другой объект: %1").arg(destination));
    QFile file(destination);
    if (!file.remove())
        throw Failure(Kind::File, QStringLiteral("Не удалось заменить файл клипа: %1").arg(file.errorString()));
}

} // namespace

namespace ClipExport {

void write(const ClipFrame &frame, const QString &destination, const std::function<void(double)> &progress,
           std::stop_token cancel, Report *report)
{
    clearDestination(destination);
    const Sound made = sound(frame.clip());
    if (cancel.stop_requested())
        cancelled();

    const QFileInfo info(destination);
    QTemporaryFile partial(info.absolutePath() + QStringLiteral("/.clip-XXXXXX.part"));
    if (!partial.open())
        throw Failure(Kind::File, QStringLiteral("Не удалось создать файл клипа: %1").arg(partial.errorString()));
    partial.close();

    const int cores = std::max(1, QThread::idealThreadCount());
    // Drawing and converting take most of the work; the encoder's own threads the rest. More
    // encoder threads would only hold more frames in memory.
    const int drawThreads = std::clamp(cores, 1, 4);
    const int encoderThreads = std::clamp(cores, 1, 4);
    const int frames = frame.clip().frames();
    const double running = double(made.samples.size()) / made.rate;

    Report spent;
    spent.frames = frames;
    spent.drawThreads = drawThreads;
    {
        Muxer muxer(partial.fileName(), made.rate, encoderThreads);
        Ring ring(frame, frames, drawThreads + 2);
        std::vector<std::jthread> drawers;
        for (int i = 0; i < drawThreads; ++i)
            drawers.emplace_back([&ring](std::stop_token stop) { ring.drawLoop(stop); });

        for (int i = 0; i < frames; ++i) {
            AVFrame *picture = ring.take(i, cancel);
            if (!picture)
                cancelled();
            const Clock::time_point start = Clock::now();
            muxer.encodeVideo(picture, i);
            ring.give(i);
            muxer.encodeSound(made.samples, made.rate, double(i + 1) / frameRate, false);
            spent.encode += seconds(Clock::now() - start);
            if (progress)
                progress(double(i + 1) / frames);
            if (cancel.stop_requested())
                cancelled();
        }
        const Clock::time_point start = Clock::now();
        muxer.encodeSound(made.samples, made.rate, running, true);
        muxer.finish();
        spent.encode += seconds(Clock::now() - start);
        std::tie(spent.draw, spent.convert) = ring.spent();
    }

    if (std::rename(QFile::encodeName(partial.fileName()).constData(), QFile::encodeName(destination).constData()) != 0)
        throw Failure(Kind::File, QStringLiteral("Не удалось сохранить файл клипа: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    partial.setAutoRemove(false);
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (report)
        *report = spent;
}

} // namespace ClipExport
