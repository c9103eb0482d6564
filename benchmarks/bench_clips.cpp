// How fast a clip is drawn and exported, and what it costs in memory: the longest clip (30 s of
// speech with marked words) cut from the end of a 3-hour meeting, its frames drawn at full size
// and at the sheet's three quarters, then the whole MPEG-4 export. Goals: at least twice real
// time on two cores and four times on four or more (the clip's running time over the export's
// wall time), and a peak resident size under 400 MB.
//
//     bench_clips [meeting seconds, 10800 by default]
//
// The meeting's audio is made once with ffmpeg and kept in the temporary folder
// (talvoren-bench-clips/), since making three hours of AAC takes a while. Run it pinned to two
// cores too: taskset -c 0,1 bench_clips

#include "clipfixture.h"
#include "clips/clipexport.h"
#include "clips/clipframe.h"
#include "editablemeeting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// "VmRSS" (now) or "VmHWM" (peak) of this process, in MB.
double residentMb(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// Seconds of processor time this process has used, on all its threads.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Seconds of processor time the calling thread has used.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Starts a new peak from the current size.
void resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

bool makeMeetingAudio(const QString &path, double seconds)
{
    if (QFile::exists(path))
        return true;
    // Speech-like: a voice that sounds and pauses two and a half times a second.
    const QString source = u"aevalsrc='0.3*sin(2*PI*220*t)*gt(sin(2*PI*2.5*t),0)':s=16000:d=%1"_s.arg(seconds);
    const QString partial = path + u".part.m4a"_s;
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, source,
                               u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"32k"_s, partial});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0 && QFile::rename(partial, path);
}

const QStringList passage = QStringLiteral(
    "Мы договорились что к пятнице команда соберёт первую версию отчёта а в понедельник покажем его "
    "заказчику и обсудим сроки следующего этапа если никто не против").split(u' ');

// A turn of words `step` apart starting `start` seconds into the meeting.
Turn speech(double start, double step, int words)
{
    QStringList text;
    QList<double> times;
    for (int i = 0; i < words; ++i) {
        text.append(passage.at(i % passage.size()));
        times.append(start + step * i);
    }
    text.last() += u'.';
    return ClipFixture::turn(0, text.join(u' '), times);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const double meetingSeconds = argc > 1 ? QByteArray(argv[1]).toDouble() : 10800;
    const int cores = QThread::idealThreadCount();

    const QString folder = QDir::temp().filePath(u"talvoren-bench-clips/%1"_s.arg(meetingSeconds));
    QDir().mkpath(folder);
    QElapsedTimer timer;
    timer.start();
    if (!makeMeetingAudio(folder + u"/audio.m4a"_s, meetingSeconds)) {
        std::fprintf(stderr, "could not make the meeting's audio with ffmpeg\n");
        return 1;
    }
    std::printf("clips: on %d cores; meeting of %.0f s (audio ready in %.1f s)\n", cores, meetingSeconds,
                double(timer.elapsed()) / 1000);

    // The longest clip: words as close as the card allows, the cut that fills 30 s.
    const double start = meetingSeconds - 120;
    std::optional<Clip::Cut> cut;
    for (double step = 0.5; step < 1.2 && (!cut || cut->clip.words.last().end < 29.5); step += 0.02) {
        const Turn turn = speech(start, step, 80);
        const auto meeting = ClipFixture::meeting(folder, {turn});
        const std::optional<Clip::Source> source = Clip::Source::make(*meeting, turn);
        if (source)
            cut = source->fit({0, source->count()}, true);
    }
    if (!cut) {
        std::fprintf(stderr, "no clip fits\n");
        return 1;
    }
    Clip clip = cut->clip;
    for (qsizetype i = 2; i < clip.words.size(); i += 5)
        clip.words[i].mark = true;
    std::optional<ClipArt> art = ClipArt::load();
    timer.restart();
    const std::optional<ClipFrame> frame = art ? ClipFrame::make(clip, *art) : std::nullopt;
    if (!frame) {
        std::fprintf(stderr, "no frame renderer\n");
        return 1;
    }
    const int frames = clip.frames();
    std::printf("clip: %lld words, last word ends at %.2f s, running time %.2f s, %d frames, size %.0f; "
                "renderer made in %.0f ms\n",
                qlonglong(clip.words.size()), clip.words.last().end, clip.runningTime(), frames, frame->layout().size,
                double(timer.elapsed()));

    for (const double scale : {1.0, 0.75}) {
        std::optional<ClipFrame::Canvas> canvas = ClipFrame::canvas(scale);
        frame->draw(*canvas, 0);  // the scale's base image and pictures, made once
        timer.restart();
        const double processorBefore = threadSeconds();
        for (int i = 0; i < frames; ++i)
            frame->draw(*canvas, double(i) / Clip::framesPerSecond);
        std::printf("draw at scale %.2f: %.2f ms a frame on one thread (%.2f ms of processor time)\n", scale,
                    double(timer.nsecsElapsed()) / 1e6 / frames, (threadSeconds() - processorBefore) * 1000 / frames);
    }

    const QString out = folder + u"/clip.mp4"_s;
    const double before = residentMb("VmRSS:");
    const double peakBefore = residentMb("VmHWM:");
    resetPeak();
    ClipExport::Report report;
    const double processorBefore = processorSeconds();
    timer.restart();
    try {
        ClipExport::write(*frame, out, {}, {}, &report);
    } catch (const ClipExport::Failure &failure) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(failure.description()));
        return 1;
    }
    const double wall = double(timer.nsecsElapsed()) / 1e9;
    const double processor = processorSeconds() - processorBefore;
    const double ratio = clip.runningTime() / wall;
    std::printf("export: %d frames in %.2f s; per frame: draw %.2f ms (%d drawing threads), convert %.2f ms, "
                "encode and write %.2f ms\n",
                report.frames, wall, report.draw * 1000 / frames, report.drawThreads, report.convert * 1000 / frames,
                report.encode * 1000 / frames);
    std::printf("export: %.1f× real time on %d cores (goal ≥ %d×); processor time %.1f ms a frame over all "
                "threads, so %d idle cores could do up to %.1f×\n",
                ratio, cores, cores >= 4 ? 4 : 2, processor * 1000 / frames, cores,
                clip.runningTime() * cores / processor);
    std::printf("memory: peak %.0f MB during the export (%.0f MB before it), %.0f MB for the whole run (goal < 400 MB)\n",
                residentMb("VmHWM:"), before, std::max(residentMb("VmHWM:"), peakBefore));
    std::printf("video: %s\n", qPrintable(out));
    return 0;
}
