#include "recording/tracks.h"

#include "engine/engine.h"
#include "recording/audiodecoder.h"
#include "recording/capture/captureerror.h"
#include "services/childprocess.h"
#include "services/newfile.h"
#include "services/quitting.h"
#include "services/workpools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QTemporaryFile>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Windows of one read: 10 s of audio.
constexpr int windowsPerBlock = 200;
// Gaps of up to this many windows stay inside one span.
constexpr int bridgedGap = 5;

// How often a running mix looks whether the program quits.
constexpr int mixPoll = 100;
// How long a mix waits for the ffmpeg of an earlier mix of its folder to end. One that a killed
// run left gets SIGTERM with its parent and ends within moments.
constexpr std::chrono::seconds earlierMixWait{10};

// An exclusive lock on a recording folder for as long as a mix of it writes, held by the
// program and by the mix's ffmpeg, which inherits it: a run killed half-way leaves the lock with
// its ffmpeg, and a mix of the next launch waits until that has gone, so no two ffmpeg ever
// write one mixed file.
class MixLock {
public:
    explicit MixLock(const QString &folder)
    {
        do {
            m_descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        } while (m_descriptor < 0 && errno == EINTR);
        if (m_descriptor < 0)
            throw CaptureError(qt_error_string(errno));
        if (const std::optional<QString> refusal = take()) {
            ::close(m_descriptor);
            throw CaptureError(*refusal);
        }
    }
    ~MixLock() { ::close(m_descriptor); }
    MixLock(const MixLock &) = delete;
    MixLock &operator=(const MixLock &) = delete;

    int descriptor() const { return m_descriptor; }

private:
    // Why the lock was not taken; none once it is.
    std::optional<QString> take() const
    {
        const auto began = std::chrono::steady_clock::now();
        for (;;) {
            if (::flock(m_descriptor, LOCK_EX | LOCK_NB) == 0)
                return std::nullopt;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return qt_error_string(errno);
            if (Quitting::hasBegun())
                return QStringLiteral("программа закрывается");
            if (std::chrono::steady_clock::now() - began > earlierMixWait)
                return QStringLiteral("эту запись ещё сводит ffmpeg, запущенный раньше");
            std::this_thread::sleep_for(std::chrono::milliseconds(mixPoll));
        }
    }

    int m_descriptor = -1;
};

// What a failed mix left at `output` is no recording, and the tracks stay for the next mix. Only
// a file is removed: a link there is somebody's.
void removeUnfinished(const QString &output)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(output).constData(), &info) == 0 && S_ISREG(info.st_mode))
        QFile::remove(output);
}

void runMix(const QString &folder, const QString &output, const QList<Tracks::Span> &muteMic)
{
    QStringList inputs = Tracks::inputs(folder);
    if (inputs.isEmpty())
        throw CaptureError(QStringLiteral("обе дорожки пустые"));
    // A track cut off before its first frame (a kill moments into the recording) makes ffmpeg
    // refuse the whole mix, and the other track's sound would never become a meeting: it is
    // left out while another may hold sound.
    QStringList sounding = inputs;
    sounding.removeIf([](const QString &input) { return !Tracks::mayHoldAudio(input); });
    if (!sounding.isEmpty())
        inputs = sounding;
    const QString graph = Tracks::filterGraph(inputs, muteMic);

    QTemporaryFile script(QDir::temp().filePath(QStringLiteral("talvoren-mix-XXXXXX.txt")));
    QString scriptFile;
    if (graph.size() > Tracks::longestGraphArgument) {
        if (!script.open() || script.write(graph.toUtf8()) != graph.toUtf8().size() || !script.flush())
            throw CaptureError(script.errorString());
        scriptFile = script.fileName();
    }

    const MixLock lock(folder);
    QProcess ffmpeg;
    ChildProcess::endWithProgram(ffmpeg, {lock.descriptor()});
    ffmpeg.setProgram(Engine::locateOrFallback(QStringLiteral("ffmpeg")));
    ffmpeg.setArguments(Tracks::arguments(inputs, graph, output, scriptFile));
    ffmpeg.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start();
    if (!ffmpeg.waitForStarted(-1))
        throw CaptureError(ffmpeg.errorString());
    // Waiting drains the error pipe as it fills, so a long error output never stalls ffmpeg.
    // The program quitting ends the mix: the tracks stay as they are, and the next launch's
    // recovery mixes them again over what was written.
    while (!ffmpeg.waitForFinished(mixPoll) && ffmpeg.state() != QProcess::NotRunning) {
        if (Quitting::hasBegun()) {
            ffmpeg.kill();
            ffmpeg.waitForFinished(1000);
            removeUnfinished(output);
            throw CaptureError(QStringLiteral("программа закрывается"));
        }
    }
    // ffmpeg ends with 0 even when the disk refused the end of the file: a mix counts only when
    // its file opens as audio.
    const QString said = QString::fromUtf8(ffmpeg.readAllStandardError());
    if (ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0) {
        if (AudioDecoder::open(output)) {
            // The tracks go once the library has the mix, so it must be on the disk, also where
            // a disk tells that it is full only at the sync.
            QString reason;
            if (DiskSync::file(output, &reason))
                return;
            removeUnfinished(output);
            throw CaptureError(reason);
        }
        removeUnfinished(output);
        throw CaptureError(said.trimmed().isEmpty() ? QStringLiteral("смешанный файл не читается: ") + output : said);
    }
    removeUnfinished(output);
    throw CaptureError(said);
}

// Mean of `count` values in single precision, summed in eight lanes as a vector unit would.
float mean(const float *values, int count)
{
    std::array<float, 8> lanes{};
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int lane = 0; lane < 8; ++lane)
            lanes[size_t(lane)] += values[i + lane];
    }
    for (; i < count; ++i)
        lanes[0] += values[i];
    float sum = 0;
    for (float lane : lanes)
        sum += lane;
    return sum / float(count);
}

// Cuts a block of per-frame powers into windows from its first frame and appends their levels.
void measure(const std::vector<float> &block, int frames, int window, QList<float> &levels)
{
    for (int start = 0; start < frames; start += window) {
        const int length = std::min(window, frames - start);
        levels.append(10 * std::log10(mean(block.data() + start, length) + 1e-10f));
    }
}

std::optional<QList<float>> firstLevels(const QString &folder, const QStringList &names)
{
    for (const QString &name : names) {
        std::optional<QList<float>> found = Tracks::levels(QDir(folder).filePath(name));
        if (found && !found->isEmpty())
            return found;
    }
    return std::nullopt;
}

} // namespace

namespace Tracks {

QStringList candidates()
{
    return {QStringLiteral("mic.aac"), QStringLiteral("system.aac"), QStringLiteral("mic.m4a"),
            QStringLiteral("system.m4a")};
}

QStringList inputs(const QString &folder)
{
    QStringList out;
    for (const QString &name : candidates()) {
        const QFileInfo info(QDir(folder).filePath(name));
        if (info.exists() && info.size() >= 1)
            out.append(info.filePath());
    }
    return out;
}

QString number(double value)
{
    std::array<char, 64> text{};
    const double magnitude = std::abs(value);
    // Plain notation from 0.0001 up to 2^53, where every integer is still exact; exponent
    // form outside, as the shortest round-trip text of a double is usually written.
    const bool exponent = value != 0 && (magnitude < 1e-4 || magnitude >= 9007199254740992.0);
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      exponent ? std::chars_format::scientific : std::chars_format::fixed);
    QString out = QString::fromLatin1(text.data(), result.ptr - text.data());
    if (!exponent && !out.contains(QLatin1Char('.')) && std::isfinite(value))
        out += QStringLiteral(".0");
    return out;
}

QString enableExpression(const QList<Span> &spans)
{
    QStringList pieces;
    for (const Span &span : spans)
        pieces.append(QStringLiteral("between(t,%1,%2)").arg(number(span.start), number(span.end)));
    return pieces.join(QLatin1Char('+'));
}

QString filterGraph(const QStringList &inputs, const QList<Span> &muteMic)
{
    QStringList silencers;
    for (qsizetype first = 0; first < muteMic.size(); first += spansPerFilter)
        silencers.append(QStringLiteral("volume=0:enable='%1'").arg(enableExpression(muteMic.mid(first, spansPerFilter))));
    const QString silencing = silencers.join(QLatin1Char(','));
    QStringList chains;
    QString labels;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const bool mic = QFileInfo(inputs.at(i)).fileName().startsWith(QLatin1String("mic."));
        if (mic && !silencing.isEmpty())
            chains.append(QStringLiteral("[%1:a]%2[a%1]").arg(i).arg(silencing));
        else
            chains.append(QStringLiteral("[%1:a]anull[a%1]").arg(i));
        labels += QStringLiteral("[a%1]").arg(i);
    }
    chains.append(labels + QStringLiteral("amix=inputs=%1:duration=longest:normalize=0").arg(inputs.size()));
    return chains.join(QLatin1Char(';'));
}

QStringList arguments(const QStringList &inputs, const QString &graph, const QString &output,
                      const QString &scriptFile)
{
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y")};
    for (const QString &input : inputs)
        args << QStringLiteral("-i") << input;
    if (scriptFile.isEmpty())
        args << QStringLiteral("-filter_complex") << graph;
    else
        args << QStringLiteral("-filter_complex_script") << scriptFile;
    args << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-c:a") << QStringLiteral("aac")
         << QStringLiteral("-b:a") << QStringLiteral("64k") << output;
    return args;
}

QFuture<void> mix(const QString &folder, const QString &output, const QList<Span> &muteMic)
{
    return QtConcurrent::run(WorkPools::longWork(), [folder, output, muteMic](QPromise<void> &promise) {
        try {
            runMix(folder, output, muteMic);
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

bool mayHoldAudio(const QString &file)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    if (!S_ISREG(info.st_mode))
        return true;
    if (info.st_size == 0)
        return false;
    // A file the decoder cannot open for want of access is no proof of silence.
    if (QFile readable(file); !readable.open(QIODevice::ReadOnly))
        return true;
    const std::unique_ptr<AudioDecoder> decoder = AudioDecoder::open(file);
    if (!decoder)
        return false;
    AudioDecoder::Frame frame;
    for (;;) {
        switch (decoder->next(frame)) {
        case AudioDecoder::Status::Frame:
            if (frame.frames > 0)
                return true;
            break;
        case AudioDecoder::Status::End:
            return false;
        case AudioDecoder::Status::Error:
            return true;
        }
    }
}

bool holdsNoAudio(const QString &folder)
{
    const QStringList names = candidates();
    return std::none_of(names.cbegin(), names.cend(),
                        [&folder](const QString &name) { return mayHoldAudio(QDir(folder).filePath(name)); });
}

std::optional<QList<float>> levels(const QString &file)
{
    const std::unique_ptr<AudioDecoder> decoder = AudioDecoder::open(file);
    if (!decoder)
        return std::nullopt;
    const double exactWindow = std::trunc(double(decoder->sampleRate()) * windowSeconds);
    if (!(exactWindow >= 1))
        return std::nullopt;
    const int window = int(exactWindow);
    const int blockFrames = window * windowsPerBlock;
    // The mean square over the channels of each sample frame, taken over the channels of the
    // decoded frame it came in, which need not be those the stream opened with.
    std::vector<float> block(static_cast<std::size_t>(blockFrames));

    QList<float> out;
    int filled = 0;
    AudioDecoder::Frame frame;
    AudioDecoder::Status status;
    while ((status = decoder->next(frame)) == AudioDecoder::Status::Frame) {
        int taken = 0;
        while (taken < frame.frames) {
            const int count = std::min(frame.frames - taken, blockFrames - filled);
            float *power = block.data() + filled;
            if (frame.channels == 0) {
                std::fill_n(power, count, 0.0f);
            } else {
                const float share = 1.0f / float(frame.channels);
                for (int i = 0; i < count; ++i) {
                    float sum = 0;
                    for (int c = 0; c < frame.channels; ++c)
                        sum += frame.planes[c][taken + i] * frame.planes[c][taken + i];
                    power[i] = sum * share;
                }
            }
            taken += count;
            filled += count;
            if (filled == blockFrames) {
                measure(block, filled, window, out);
                filled = 0;
            }
        }
    }
    // The end of the file, or a read error half-way: what was read still counts.
    measure(block, filled, window, out);
    return out;
}

QList<Span> spans(const QList<bool> &flags, int shortest)
{
    struct Run {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Run> runs;
    for (qsizetype i = 0; i < flags.size(); ++i) {
        if (!flags.at(i))
            continue;
        if (!runs.empty() && i - runs.back().end <= bridgedGap)
            runs.back().end = i + 1;
        else
            runs.push_back({i, i + 1});
    }
    const auto seconds = [](qsizetype window) { return std::round(double(window) * windowSeconds * 100) / 100; };
    QList<Span> out;
    for (const Run &run : runs) {
        if (run.end - run.start >= shortest)
            out.append({seconds(run.start), seconds(run.end)});
    }
    return out;
}

std::optional<float> percentile(QList<float> values, double p)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const auto index = qsizetype(double(values.size() - 1) * p);
    return values.at(std::clamp<qsizetype>(index, 0, values.size() - 1));
}

std::pair<qsizetype, qsizetype> windowsOf(const Span &span, qsizetype count)
{
    const auto bound = [count](double window) {
        return window >= double(count) ? count : window > 0 ? qsizetype(window) : 0;
    };
    return {bound(std::trunc(span.start / windowSeconds)), bound(std::ceil(span.end / windowSeconds))};
}

Voice voiceFromLevels(QList<float> mic, QList<float> call, const QList<Span> &muted)
{
    const qsizetype n = std::max(mic.size(), call.size());
    mic.resize(n, silence);
    call.resize(n, silence);

    QList<float> audible;
    for (float level : std::as_const(mic)) {
        if (level > -90)
            audible.append(level);
    }
    const float micFloor = percentile(audible, 0.1).value_or(0);

    QList<float> peak(n);
    for (qsizetype i = 0; i < n; ++i)
        peak[i] = *std::max_element(call.cbegin() + std::max<qsizetype>(0, i - 3), call.cbegin() + i + 1);

    const float threshold = std::max(percentile(call, 0.1).value_or(silence) + 15, -60.0f);
    QList<bool> active(n);
    QList<float> difference;
    for (qsizetype i = 0; i < n; ++i) {
        active[i] = call.at(i) > threshold;
        if (active.at(i))
            difference.append(mic.at(i) - peak.at(i));
    }
    const float bleed = percentile(difference, 0.25).value_or(silence);

    QList<bool> own(n);
    for (qsizetype i = 0; i < n; ++i)
        own[i] = mic.at(i) > micFloor + 12 && mic.at(i) > (peak.at(i) + bleed) + 6;

    for (const Span &span : muted) {
        const auto [from, to] = windowsOf(span, n);
        for (qsizetype i = from; i < to; ++i)
            own[i] = false;
    }
    return {spans(own, 3), spans(active, 1)};
}

QFuture<std::optional<Voice>> voice(const QString &folder, const QList<Span> &muted)
{
    return QtConcurrent::run(WorkPools::longWork(), [folder, muted]() -> std::optional<Voice> {
        std::optional<QList<float>> mic = firstLevels(folder, {QStringLiteral("mic.aac"), QStringLiteral("mic.m4a")});
        if (!mic)
            return std::nullopt;
        QList<float> call = firstLevels(folder, {QStringLiteral("system.aac"), QStringLiteral("system.m4a")})
                                .value_or(QList<float>());
        return voiceFromLevels(std::move(*mic), std::move(call), muted);
    });
}

} // namespace Tracks
