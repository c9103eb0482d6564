#include "library/media.h"

#include "library/formats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

std::optional<double> lastPhraseEnd(const QString &segmentsFile)
{
    const std::optional<QList<Phrase>> phrases = Phrase::read(segmentsFile);
    if (!phrases || phrases->isEmpty())
        return std::nullopt;
    return phrases->last().end;
}

struct FormatCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};

} // namespace

namespace Media {

std::optional<double> probeDuration(const QString &path)
{
    // The path may come from meta.json: only a regular local file is opened, and FFmpeg may
    // not follow it anywhere but to other local files (a playlist naming a network address).
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isFile())
        return std::nullopt;
    // A file that is not audio is an ordinary answer here, not something to print: FFmpeg's
    // own messages would only fill the terminal. The level is process-wide, and nothing else
    // of the program wants them either.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    Q_UNUSED(quiet);
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext *raw = nullptr;
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int opened = avformat_open_input(&raw, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt;
    const std::unique_ptr<AVFormatContext, FormatCloser> context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return std::nullopt;

    // Text and images open too (FFmpeg reads a .txt as ANSI art); only sound has a length here.
    bool audio = false;
    double longest = std::nan("");
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        audio = true;
        if (stream->duration != AV_NOPTS_VALUE) {
            const double seconds = stream->duration * av_q2d(stream->time_base);
            if (!(longest >= seconds))
                longest = seconds;
        }
    }
    if (!audio)
        return std::nullopt;
    const double seconds = context->duration != AV_NOPTS_VALUE
        ? double(context->duration) / AV_TIME_BASE
        : longest;
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

std::optional<double> duration(const QString &audio, const QString &source, const QString &segments)
{
    const QString file = QFileInfo::exists(audio) ? audio : source;
    if (const std::optional<double> seconds = probeDuration(file))
        return seconds;
    return lastPhraseEnd(segments);
}

} // namespace Media
