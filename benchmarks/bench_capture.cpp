// The captures' cost and their hold on time.
//
// 1. Real capture on the session's sound server: a stand-in call application ("zoom", a copy of
//    pacat) plays speech, the microphone is fed other speech, and both tracks are captured and
//    encoded for 60 s.
//    Prints the processor time of this process (sound-server threads, writer threads, AAC
//    encoders) as a share of one core. Goal: at most 2 %.
// 2. Eight hours simulated on the buffers' own times: the real writer threads and placement,
//    fed by sources whose clock runs 200 ppm fast for four hours and 200 ppm slow for four,
//    with a jitter of 2 ms in every buffer's time and a 2 s stall every half
//    hour (the server keeps the sound of every other stall and loses that of the rest).
//    Prints the largest offset of each track from its buffers' times and between the two
//    tracks at the same moments. Goal: at most 0.1 s throughout. The AAC encoding is left out
//    (it does not move a frame) unless --encode is given.
//
//   make bench BENCH=capture
//   bench_capture [--minutes N] [--by-hand] [--keep FOLDER] [--hours H] [--encode] [--skip-real]
//     --minutes N    capture for N minutes instead of one (by hand, to watch a long capture)
//     --by-hand      record everything the output plays instead of the stand-in's streams
//     --keep FOLDER  leave system.aac and mic.aac there
#include "platform/linux/pulsecapturefactory.h"
#include "recording/capture/aacfile.h"
#include "recording/capture/captureclock.h"
#include "recording/capture/captureerror.h"
#include "recording/capture/trackwriter.h"
#include "standin.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include <time.h>

namespace {

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Options {
    double minutes = 1;
    bool byHand = false;
    QString keep;
    double hours = 8;
    bool encode = false;
    bool skipReal = false;
};

// A phrase spoken by espeak-ng, at 48 kHz with `channels` channels, repeated to last `seconds`.
bool speech(const QString &text, int channels, double seconds, const QString &path)
{
    const QString spoken = path + QStringLiteral(".spoken.wav");
    if (QProcess::execute(QStringLiteral("espeak-ng"), {"-v", "ru", "-w", spoken, text}) != 0)
        return false;
    QProcess probe;
    probe.start(QStringLiteral("soxi"), {"-D", spoken});
    probe.waitForFinished();
    const double length = probe.readAllStandardOutput().trimmed().toDouble();
    if (length <= 0)
        return false;
    const QString repeats = QString::number(int(seconds / length) + 1);
    return QProcess::execute(QStringLiteral("sox"), {spoken, "-r", "48000", "-c", QString::number(channels), path,
                                                     "repeat", repeats}) == 0;
}

int realCapture(const Options &options)
{
    if (!TestSession::hasSoundServer()) {
        std::printf("real capture: no sound server (run through scripts/bench)\n");
        return 0;
    }
    QTemporaryDir temporary;
    const QString folder = options.keep.isEmpty() ? temporary.path() : options.keep;
    QDir().mkpath(folder);

    // The stand-in call application and the voice are copies of pacat playing speech, as a call
    // carries (a steady tone costs the encoder about twice as much).
    const QString callSpeech = temporary.filePath(QStringLiteral("call.wav"));
    const QString voiceSpeech = temporary.filePath(QStringLiteral("voice.wav"));
    if (!speech(QStringLiteral("Добрый день, коллеги. Давайте обсудим план релиза и сроки по задачам клиента."), 2,
                options.minutes * 60 + 30, callSpeech)
        || !speech(QStringLiteral("Да, согласен. Отчёт будет готов к пятнице, бюджет не меняется."), 1,
                   options.minutes * 60 + 30, voiceSpeech)) {
        std::printf("real capture: no speech to play (espeak-ng and sox are needed)\n");
        return 1;
    }
    StandIn zoom(QStringLiteral("zoom"));
    StandIn voice(QStringLiteral("voice"));
    if (!zoom.start({"--playback", "--file-format=wav", callSpeech})
        || !voice.start({"--playback", "--device=mic_feed", "--file-format=wav", voiceSpeech})) {
        std::printf("real capture: the stand-in call application or the voice did not start\n");
        return 1;
    }
    QThread::msleep(500);

    PulseCaptureFactory factory;
    auto system = factory.systemAudio();
    auto mic = factory.microphone();
    const double seconds = options.minutes * 60;
    const double origin = Capture::monotonicSeconds();
    const double cpuBefore = processSeconds();
    try {
        system->start(folder + QStringLiteral("/system.aac"),
                      options.byHand ? std::nullopt : std::optional(QStringLiteral("Zoom")), origin);
        mic->start(folder + QStringLiteral("/mic.aac"), origin);
    } catch (const CaptureError &error) {
        std::printf("real capture failed: %s\n", qPrintable(error.description()));
        system->stop();
        mic->stop();
        return 1;
    }
    float loudest[2] = {0, 0};
    while (Capture::monotonicSeconds() - origin < seconds) {
        QThread::msleep(83); // the recorder's level tick
        loudest[0] = std::max(loudest[0], system->meter().level());
        loudest[1] = std::max(loudest[1], mic->meter().level());
    }
    system->stop();
    mic->stop();
    const double wall = Capture::monotonicSeconds() - origin;
    const double cpu = processSeconds() - cpuBefore;
    std::printf("real capture of both tracks (%s) for %.0f s: %.2f s of processor time = %.2f %% of one core "
                "(goal <= 2 %%); levels seen %.2f and %.2f\n",
                options.byHand ? "all system sound" : "the stand-in's streams", wall, cpu, 100 * cpu / wall,
                double(loudest[0]), double(loudest[1]));
    if (!options.keep.isEmpty())
        std::printf("tracks kept in %s\n", qPrintable(folder));
    return 0;
}

// Counts frames and nothing else.
class NullOutput : public TrackOutput {
public:
    void write(const float *, qint64) override {}
    void writeSilence(qint64) override {}
    void flush() override {}
    void close() override {}
};

// Offsets of one track, in seconds, as the writer placed its buffers.
struct Track {
    const char *name;
    int rate;
    int channels;
    qint64 bufferFrames;
    std::vector<double> offsetAt; // per second: the last offset from the true time placed in it
    double worst = 0;             // from the buffers' own (jittered) times
    double worstTrue = 0;         // from the times the sound was really heard
    qint64 buffers = 0;
    qint64 padded = 0;
    qint64 cut = 0;
};

// Feeds one track for `hours` through a real writer; the source's clock runs fast, then slow.
void simulate(Track &track, double hours, bool encode, const QString &folder, unsigned seed)
{
    const double end = hours * 3600;
    track.offsetAt.assign(std::size_t(end) + 1, std::nan(""));
    TrackWriter::Options options;
    options.rate = track.rate;
    options.channels = track.channels;
    options.origin = 0.0;
    // Simulated time runs thousands of times faster than real time: the writer comes round often.
    options.period = std::chrono::milliseconds(1);
    // The true times of the buffers in the queue, oldest first.
    std::mutex mutex;
    std::deque<double> heardAt;
    options.placed = [&](const TrackMixer::Placement &p) {
        double heard;
        {
            std::lock_guard lock(mutex);
            heard = heardAt.front();
            heardAt.pop_front();
        }
        ++track.buffers;
        track.padded += p.silence > 0;
        track.cut += p.skipped > 0;
        if (p.kept <= 0)
            return;
        // Where the buffer's first frame went, against where its time says it belongs.
        const double frame0 = double(p.position - p.skipped);
        track.worst = std::max(track.worst, std::abs(frame0 - double(p.expected)) / track.rate);
        const double offset = frame0 / track.rate - heard;
        track.worstTrue = std::max(track.worstTrue, std::abs(offset));
        const auto second = std::size_t(std::max(0.0, heard));
        if (second < track.offsetAt.size())
            track.offsetAt[second] = offset;
    };
    std::unique_ptr<TrackOutput> output;
    if (encode)
        output = std::make_unique<AacFile>(folder + QStringLiteral("/%1.aac").arg(track.name), track.rate,
                                           track.channels);
    else
        output = std::make_unique<NullOutput>();
    TrackWriter writer(std::move(output), options);
    writer.begin(1);

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.002, 0.002);
    const std::vector<float> samples(std::size_t(track.bufferFrames * track.channels), 0.1f);
    double now = 0;    // the monotonic clock
    int stall = 0;
    while (now < end) {
        const double ppm = now < end / 2 ? 200 : -200;
        const double length = double(track.bufferFrames) / (track.rate * (1 + ppm / 1e6));
        // Every half hour the source stalls for 2 s; every other time the sound of it is lost.
        const int half = int(now / 1800);
        if (half > stall && now - half * 1800 < 2) {
            stall = half;
            if (half % 2 == 1) {
                now = half * 1800 + 2;
                continue;
            }
        }
        while (writer.queued() > track.rate * 5)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        {
            std::lock_guard lock(mutex);
            heardAt.push_back(now);
        }
        writer.write(1, now + jitter(random), samples.data(), track.bufferFrames);
        now += length;
    }
    writer.finish();
}

int simulation(const Options &options)
{
    QTemporaryDir folder;
    Track system{"system", 48000, 2, 600, {}, 0, 0, 0, 0};
    Track mic{"mic", 48000, 1, 1024, {}, 0, 0, 0, 0};
    const double started = Capture::monotonicSeconds();
    std::thread first([&] { simulate(system, options.hours, options.encode, folder.path(), 1); });
    std::thread second([&] { simulate(mic, options.hours, options.encode, folder.path(), 2); });
    first.join();
    second.join();
    double between = 0;
    double last[2] = {0, 0};
    for (std::size_t s = 0; s < system.offsetAt.size(); ++s) {
        if (!std::isnan(system.offsetAt[s]))
            last[0] = system.offsetAt[s];
        if (!std::isnan(mic.offsetAt[s]))
            last[1] = mic.offsetAt[s];
        between = std::max(between, std::abs(last[0] - last[1]));
    }
    std::printf("simulated %.0f h (clock +200 ppm, then -200 ppm; jitter of 2 ms; 2 s stalls), in %.1f s%s:\n",
                options.hours, Capture::monotonicSeconds() - started, options.encode ? " with AAC encoding" : "");
    for (const Track *t : {&system, &mic})
        std::printf("  %-6s %8lld buffers, %4lld silences, %4lld cuts; largest offset from its buffers' times %.3f s "
                    "(goal <= 0.1 s), from the true times %.3f s\n",
                    t->name, (long long)t->buffers, (long long)t->padded, (long long)t->cut, t->worst, t->worstTrue);
    std::printf("  largest offset between the two tracks at the same true moment %.3f s (goal <= 0.1 s)\n", between);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--minutes")) {
            options.minutes = next.toDouble();
            ++i;
        } else if (a == QLatin1String("--hours")) {
            options.hours = next.toDouble();
            ++i;
        } else if (a == QLatin1String("--keep")) {
            options.keep = next;
            ++i;
        } else if (a == QLatin1String("--by-hand")) {
            options.byHand = true;
        } else if (a == QLatin1String("--encode")) {
            options.encode = true;
        } else if (a == QLatin1String("--skip-real")) {
            options.skipReal = true;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", qPrintable(a));
            return 2;
        }
    }
    int status = options.skipReal ? 0 : realCapture(options);
    status |= simulation(options);
    return status;
}
