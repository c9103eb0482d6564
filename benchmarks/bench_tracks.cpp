// How fast a finished recording's tracks are measured and mixed, and what it costs in memory:
// two generated 2-hour mono 48 kHz AAC tracks (tone bursts for the microphone, noise bursts for
// the computer's sound), then the loudness of each, own-voice detection over both, and the ffmpeg
// mix. Goals: the loudness at least 100 times faster than real time per track, and a peak
// resident size within 30 MB of the idle program's.
//
//     bench_tracks [seconds per track, 7200 by default]

#include "recording/tracks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// "VmRSS" (now) or "VmHWM" (peak) of this process, in MB.
double residentMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// Starts a new peak from the current size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double childrenPeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024;
}

bool generate(const QString &path, const QString &source, const QString &filter)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source,
                                            "-af", filter, "-ac", "1", "-c:a", "aac", "-b:a", "64k", path});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? QByteArray(argv[1]).toDouble() : 7200;
    QTemporaryDir dir;
    const QString folder = dir.path();

    QElapsedTimer timer;
    timer.start();
    const QString length = QString::number(seconds);
    // The user speaks for 8 s of every 20 and the call for 6 s of every 15, each quiet between.
    if (!generate(folder + "/mic.aac", "sine=frequency=300:sample_rate=48000:duration=" + length,
                  "volume=0.01:enable='gte(mod(t,20),8)'")
        || !generate(folder + "/system.aac", "anoisesrc=sample_rate=48000:amplitude=0.1:duration=" + length,
                     "volume=0.001:enable='gte(mod(t,15),6)'")) {
        std::fprintf(stderr, "could not make the tracks with ffmpeg\n");
        return 1;
    }
    std::printf("tracks: 2 × %.0f s mono 48 kHz AAC, made in %.1f s\n", seconds, double(timer.elapsed()) / 1000);
    const double generationPeak = childrenPeakMb();

    const double idle = residentMb("VmRSS:");
    for (const char *name : {"mic.aac", "system.aac"}) {
        resetPeak();
        timer.restart();
        const std::optional<QList<float>> levels = Tracks::levels(folder + "/" + name);
        const double took = double(timer.elapsed()) / 1000;
        std::printf("levels %s: %.2f s, %.0f× real time (goal ≥ 100×), %lld windows, peak %+.1f MB over idle\n", name,
                    took, seconds / took, levels ? qlonglong(levels->size()) : -1LL, residentMb("VmHWM:") - idle);
    }

    resetPeak();
    timer.restart();
    const std::optional<Tracks::Voice> voice = Tracks::voice(folder, {{600, 660}, {1800, 1830.5}}).result();
    const double voiceTook = double(timer.elapsed()) / 1000;
    std::printf("voice: %.2f s for both tracks, %lld own-voice and %lld call spans; peak %+.1f MB over idle "
                "(idle %.1f MB; goal ≤ +30 MB)\n",
                voiceTook, voice ? qlonglong(voice->mic.size()) : -1LL, voice ? qlonglong(voice->call.size()) : -1LL,
                residentMb("VmHWM:") - idle, idle);

    QList<Tracks::Span> muted;
    for (double t = 30; t + 5 < seconds; t += 60)
        muted.append({t, t + 5});
    resetPeak();
    timer.restart();
    bool mixed = true;
    try {
        Tracks::mix(folder, folder + "/mixed.m4a", muted).waitForFinished();
    } catch (const std::exception &error) {
        mixed = false;
        std::printf("mix failed: %s\n", error.what());
    }
    const double mixTook = double(timer.elapsed()) / 1000;
    if (mixed) {
        const double ffmpegPeak = childrenPeakMb();
        std::printf("mix: %.1f s, %.0f× real time, %lld muted spans; program peak %+.1f MB over idle; ffmpeg peak %s\n",
                    mixTook, seconds / mixTook, qlonglong(muted.size()), residentMb("VmHWM:") - idle,
                    ffmpegPeak > generationPeak ? qPrintable(QString::number(ffmpegPeak, 'f', 1) + " MB")
                                                : qPrintable(QStringLiteral("≤ %1 MB").arg(generationPeak, 0, 'f', 1)));
    }
    return mixed && voice ? 0 : 1;
}
