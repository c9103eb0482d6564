// The meeting page on a three-hour meeting: 3,000 turns of six speakers, about 30,000 words
// with their times, and three hours of audio. Prints the time from making the page to the first
// painted transcript (goal under 300 ms); the frame times of scrolling the whole transcript at a
// steady speed, longest and 99th percentile (goal: none over 16 ms); a width change; the
// resident memory; the frames while playing and scrolling about the row being played, with the
// spoken word moving on every 0.3 s and the pointer moving over the words, so the pill glides
// and the ghost follows (goal: none over 16 ms); the timeline's paint with its 3,000 turns; the
// position read at each tick for 60 s at 1× and at 2× while scrolling (goal: never backwards,
// no step over speed × 0.1 s + 20 ms); and seeks with half a second of decoding in one- and
// three-hour files.
//   make bench BENCH=meetingpage
#include "library/glossary.h"
#include "library/meeting.h"
#include "meeting/meetingdetail.h"
#include "player/player.h"
#include "player/tempo/playbackdecoder.h"
#include "player/tempo/tempoplayback.h"
#include "services/defaults.h"
#include "transcript/playerbar.h"
#include "transcript/timeline.h"
#include "transcript/transcriptview.h"

#include "eventmeter.h"
#include "meetingfixture.h"
#include "testaudio.h"
#include "testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>

#include <time.h>

namespace {

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(std::min<double>(values.size() - 1, std::ceil(p * values.size()) - 1))];
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void seekFigures(const QString &label, const QString &path)
{
    PlaybackDecoder decoder;
    QElapsedTimer clock;
    clock.start();
    if (!decoder.open(path)) {
        std::printf("%s: cannot open\n", qPrintable(label));
        return;
    }
    const double openMs = clock.nsecsElapsed() / 1e6;
    std::mt19937 random(3);
    std::uniform_int_distribution<qint64> anywhere(0, decoder.durationFrames() - decoder.sampleRate());
    std::vector<double> times;
    for (int i = 0; i < 40; ++i) {
        clock.restart();
        decoder.seek(anywhere(random));
        std::vector<float> out;
        qint64 first = 0;
        while (out.size() < size_t(decoder.sampleRate() / 2) && decoder.read(out, first)) {
        }
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("%s: open %.1f ms; seek + 0.5 s decode: median %.2f ms, longest %.2f ms\n", qPrintable(label), openMs,
                percentile(times, 0.5), percentile(times, 1.0));
}

// Plays for `seconds` while the view scrolls up and down about the row being played, the spoken
// word moving on every 0.3 s (the pill glides) and the pointer sweeping across the words of the
// rows in view (the ghost follows it).
void glowFigures(FrameMeter &application, MeetingDetail &page, double seconds)
{
    Player *player = page.player();
    TranscriptView *view = page.transcript();
    Meeting *meeting = page.meeting();
    const qsizetype turn = 1500;
    const Turn &played = meeting->turns().at(turn);
    player->setRate(1);
    player->seek(played.start, true);
    view->scroll(turn, 0.3, false);
    const double middle = view->position();
    QTimer scroller;
    scroller.setInterval(16);
    double offset = 0;
    double direction = 12;
    QPointF pointer(view->viewport()->width() / 2.0 - 200, 40);
    QObject::connect(&scroller, &QTimer::timeout, view, [&] {
        offset += direction;
        if (std::abs(offset) > 480)
            direction = -direction;
        view->setPosition(middle + offset);
        pointer.rx() += 9;
        if (pointer.x() > view->viewport()->width() / 2.0 + 250) {
            pointer.setX(view->viewport()->width() / 2.0 - 250);
            pointer.ry() = pointer.y() > view->viewport()->height() - 150 ? 40 : pointer.y() + 31;
        }
        QMouseEvent move(QEvent::MouseMove, pointer, view->viewport()->mapToGlobal(pointer), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    });
    qsizetype word = 0;
    QTimer speaker;
    speaker.setInterval(300);
    QObject::connect(&speaker, &QTimer::timeout, player, [&] {
        word = (word + 1) % played.times.size();
        player->seek(played.times.at(word) + 0.01, false);
    });
    application.take();
    application.measure(true);
    scroller.start();
    speaker.start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    scroller.stop();
    speaker.stop();
    application.measure(false);
    player->pause();
    const std::vector<double> cpu = application.takeCpu();
    const std::vector<double> frames = application.take();
    std::printf("playing with the glow (%.0f s, a glide every 0.3 s, the ghost moving, scrolling): %zu frames, "
                "longest %.2f ms, 99th percentile %.2f ms (goal ≤ 16); GUI thread's own time per frame: longest "
                "%.2f ms, 99th percentile %.2f ms\n",
                seconds, frames.size(), percentile(frames, 1.0), percentile(frames, 0.99), percentile(cpu, 1.0),
                percentile(cpu, 0.99));
}

// The timeline's paint of its 3,000 turns: the first (which draws the stretches once), the ones
// after, and the first after a width change.
void timelineFigures(MeetingDetail &page)
{
    Timeline *timeline = page.playerBar()->timeline();
    QImage image(timeline->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const auto paint = [&] {
        QElapsedTimer clock;
        clock.start();
        image.fill(Qt::transparent);
        timeline->render(&image);
        return clock.nsecsElapsed() / 1e6;
    };
    const double first = paint();
    std::vector<double> again;
    for (int i = 0; i < 50; ++i)
        again.push_back(paint());
    timeline->resize(timeline->width() - 37, timeline->height());
    const double resized = paint();
    std::printf("timeline paint with %lld turns: first %.2f ms, then median %.2f ms, after a width change %.2f ms\n",
                qint64(page.meeting()->turns().size()), first, percentile(again, 0.5), resized);
}

// Plays for `seconds` at `rate` while scrolling the transcript, reading the position at each tick.
void positionFigures(MeetingDetail &page, double rate, double seconds)
{
    Player *player = page.player();
    TranscriptView *view = page.transcript();
    player->setRate(rate);
    player->seek(600, true);
    std::vector<double> reads;
    std::vector<double> readAt; // seconds, when each read was made
    QElapsedTimer since;
    since.start();
    QObject::connect(player, &Player::timeChanged, &page, [&](double t) {
        reads.push_back(t);
        readAt.push_back(since.nsecsElapsed() / 1e9);
    });
    QTimer scroller;
    scroller.setInterval(16);
    QObject::connect(&scroller, &QTimer::timeout, view, [view] {
        view->setPosition(view->position() + 30);
        view->viewport()->repaint();
    });
    scroller.start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    scroller.stop();
    player->pause();
    QObject::disconnect(player, &Player::timeChanged, &page, nullptr);
    int backwards = 0;
    double largest = 0;
    // How far each step strays from the time that really passed between its reads, at the
    // speed: what a late tick cannot explain.
    double stray = 0;
    for (size_t i = 1; i < reads.size(); ++i) {
        const double step = reads[i] - reads[i - 1];
        if (step < 0)
            ++backwards;
        largest = std::max(largest, step);
        stray = std::max(stray, std::abs(step - rate * (readAt[i] - readAt[i - 1])));
    }
    std::printf("position at %.2g×: %zu reads, backwards %d, largest step %.0f ms (goal ≤ %.0f ms), largest step off "
                "speed × time between reads %.0f ms, ran %.1f s\n",
                rate, reads.size(), backwards, largest * 1000, (rate * 0.1 + 0.02) * 1000, stray * 1000,
                reads.empty() ? 0.0 : reads.back() - reads.front());
}

} // namespace

int main(int argc, char *argv[])
{
    FrameMeter application(argc, argv);
    TempHome home;
    Defaults::resetStandard();
    PlaybackBackend::install([] { return std::make_unique<TempoPlayback>(); });

    const QList<Segment> segments = MeetingFixture::generated(3000, 10, 6, 17);
    qint64 words = 0;
    for (const Segment &segment : segments)
        words += segment.words.size();
    const double length = segments.last().end + 1;
    const QString folder = home.file(QStringLiteral("Созвон"));
    std::printf("making a meeting of %lld turns, %lld words, %.1f h of audio…\n", qint64(segments.size()), words,
                length / 3600);
    std::fflush(stdout);
    const QString hour = home.file(QStringLiteral("hour.m4a"));
    if (!MeetingFixture::write(folder, segments)
        || !TestAudio::make(folder + QStringLiteral("/audio.m4a"),
                            QStringLiteral("sine=frequency=220:sample_rate=16000"), length)
        || !TestAudio::make(hour, QStringLiteral("sine=frequency=220:sample_rate=16000"), 3600)) {
        std::printf("could not make the meeting\n");
        return 1;
    }

    Meeting meeting(folder, Meta{}, home.path());
    meeting.setState(Meeting::State::done());
    Glossary glossary(home.path());
    glossary.setText(QStringLiteral("Бюджет\nРелиз\n"));

    QElapsedTimer clock;
    clock.start();
    MeetingDetail page(&meeting, nullptr, &glossary);
    double firstPaint = -1;
    QObject::connect(page.transcript(), &TranscriptView::rowsPainted, &page, [&] {
        if (firstPaint < 0)
            firstPaint = clock.nsecsElapsed() / 1e6;
    });
    page.resize(1100, 800);
    page.show();
    while (firstPaint < 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("page made to first painted transcript: %.0f ms (goal < 300)\n", firstPaint);

    TranscriptView *view = page.transcript();
    std::vector<double> frames;
    QElapsedTimer frame;
    view->setPosition(0);
    const double height = view->contentHeight();
    for (double y = 0; y < view->contentHeight() - view->viewport()->height(); y += 40) {
        frame.start();
        view->setPosition(y);
        view->viewport()->repaint();
        frames.push_back(frame.nsecsElapsed() / 1e6);
    }
    std::printf("scrolling the whole transcript (%.0f px, %zu frames of 40 px): longest %.2f ms, 99th percentile "
                "%.2f ms (goal ≤ 16)\n",
                height, frames.size(), percentile(frames, 1.0), percentile(frames, 0.99));

    view->setPosition(view->contentHeight() / 2);
    view->viewport()->repaint();
    frame.start();
    page.resize(760, 800);
    view->viewport()->repaint();
    std::printf("width change 1100 → 760 px: %.2f ms\n", frame.nsecsElapsed() / 1e6);
    std::printf("resident memory: %.1f MiB\n", residentKiB() / 1024.0);
    std::fflush(stdout);

    seekFigures(QStringLiteral("1-hour file"), hour);
    seekFigures(QStringLiteral("3-hour file"), folder + QStringLiteral("/audio.m4a"));
    std::fflush(stdout);

    // The audio opens while the figures above are taken; on a busy machine those alone can take
    // longer than the wait, so it is counted from here.
    clock.restart();
    while (!page.player()->hasAudio() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!page.player()->hasAudio()) {
        std::printf("the audio did not open\n");
        return 1;
    }
    timelineFigures(page);
    glowFigures(application, page, 15);
    std::fflush(stdout);
    for (const double rate : {1.0, 2.0}) {
        positionFigures(page, rate, 60);
        std::fflush(stdout);
    }
    page.player()->unload();
    PlaybackBackend::install(nullptr);
    TempoPlayback::settleBeforeExit();
    return 0;
}
