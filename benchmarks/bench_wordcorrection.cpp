// One word corrected on the meeting page the way the user does it: a double click on a word in
// view, a new text typed into the popover, Return. Measured on the page of a three-hour meeting
// (about 30,000 words) and of two million words in about 60 MB, the largest transcript the
// reader takes, and of two hours in Chinese and in Thai, languages written without blanks, with
// one turn of 300,000 characters in which the word is corrected, for the clicked word alone and
// for the word everywhere in the meeting. Prints
// the GUI thread's longest stall (the longest single event it handled, from the double click
// until the file is written and the transcript read back), when the corrected word showed, when
// the file held it, and the most resident memory during the correction, also as a multiple of
// the file. Beside the longest stall it prints the most processor time the GUI thread spent on
// one event, which other programs on a busy machine do not inflate. Goals: the longest stall
// ≤ 16 ms on three hours and ≤ 50 ms on 60 MB; memory during the correction ≤ 8 times the file.
//   make bench BENCH=wordcorrection
//   build/bench/bench_wordcorrection unspaced   (the Chinese and Thai meetings only)
#include "library/formats.h"
#include "library/glossary.h"
#include "library/meeting.h"
#include "library/segmentswriter.h"
#include "meeting/meetingdetail.h"
#include "services/defaults.h"
#include "transcript/transcriptview.h"
#include "transcript/wordfixview.h"
#include "ui/checkbox.h"
#include "ui/paperfield.h"
#include "ui/popover.h"

#include "eventmeter.h"
#include "longtranscripts.h"
#include "testenv.h"
#include "windowmouse.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// The longest event the GUI thread handled at the top level, and what it was.
class StallMeter : public EventMeter {
public:
    using EventMeter::EventMeter;

    double longest() const { return m_longest; }
    const QString &what() const { return m_what; }
    // The most processor time the GUI thread spent on one event: on a busy machine the clock
    // also counts the time other programs held the processor.
    double mostProcessor() const { return m_mostProcessor; }

protected:
    void handled(QObject *receiver, QEvent *event, double ms, double cpu) override
    {
        if (ms > m_longest) {
            m_longest = ms;
            m_what = QString::fromLatin1("%1 to %2").arg(int(event->type())).arg(QString::fromLatin1(receiver->metaObject()->className()));
        }
        m_mostProcessor = std::max(m_mostProcessor, cpu);
    }
    void restart() override
    {
        m_longest = 0;
        m_mostProcessor = 0;
        m_what.clear();
    }

private:
    double m_longest = 0;
    double m_mostProcessor = 0;
    QString m_what;
};

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The most resident memory is counted from here on.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// `in`: the turn whose word is corrected; by default the first with a word in view a little way
// down the transcript.
void correct(StallMeter &application, const char *name, const std::function<bool(const QString &)> &write,
             bool everywhere, std::optional<qsizetype> in = std::nullopt)
{
    TempHome home;
    Defaults::resetStandard();
    const QString folder = home.file(QStringLiteral("Созвон"));
    const QString file = QDir(folder).filePath(MeetingFile::segments);
    if (!QDir().mkpath(folder) || !write(file)) {
        std::printf("%s: could not write the transcript\n", name);
        return;
    }
    const double fileMiB = QFileInfo(file).size() / 1048576.0;
    Meeting meeting(folder, Meta{}, home.path());
    meeting.setState(Meeting::State::done());
    Glossary glossary(home.path());

    MeetingDetail page(&meeting, nullptr, &glossary);
    page.resize(1100, 800);
    page.show();
    QApplication::setActiveWindow(&page);
    if (!waitFor([&] { return !meeting.turns().isEmpty(); }, 300'000)) {
        std::printf("%s: the transcript was not read\n", name);
        return;
    }
    wait(1000);

    TranscriptView *view = page.transcript();
    view->setPosition(in ? view->rowRect(*in).top() + view->position() - 200
                         : view->rowRect(0).top() + view->position() + 2000);
    view->viewport()->repaint();
    const int height = view->viewport()->height();
    std::optional<qsizetype> turn;
    qsizetype clicked = 3;
    for (qsizetype t = in.value_or(0); t < (in ? *in + 1 : meeting.turns().size()) && !turn; ++t) {
        // In the long turn, the first word from the fourth on that stands well inside the view,
        // the turn's top a little way down it.
        for (qsizetype w = 3; w < (in ? 400 : 4) && !turn; ++w) {
            const std::optional<QRectF> word = view->wordRect(t, w);
            if (word && word->top() > 120 && word->bottom() < height - 160) {
                turn = t;
                clicked = w;
            }
        }
    }
    if (!turn) {
        std::printf("%s: no word in view\n", name);
        return;
    }
    // Typed as keys, which the test keyboard has only for Latin letters.
    const QString replacement = QStringLiteral("Corrected");
    const QDateTime written = QFileInfo(file).lastModified();
    QElapsedTimer since;
    double shownMs = -1;
    QObject::connect(&meeting, &Meeting::turnsChanged, &page, [&] {
        if (shownMs < 0 && meeting.turns().at(*turn).text.contains(replacement))
            shownMs = since.nsecsElapsed() / 1e6;
    });
    wait(500);

    const qint64 restingKiB = statusKiB("VmRSS:");
    resetPeak();
    application.measure(true);
    WindowMouse mouse(view->viewport());
    const QPoint at = view->wordRect(*turn, clicked)->center().toPoint();
    mouse.move(at);
    mouse.click(at);
    mouse.wait(std::chrono::milliseconds(100));
    mouse.click(at);
    wait(100);
    const double openStall = application.longest();
    WordFixView *panel = view->fixPopover() ? qobject_cast<WordFixView *>(view->fixPopover()->content()) : nullptr;
    if (!panel) {
        application.measure(false);
        std::printf("%s: the popover did not open\n", name);
        return;
    }
    if (panel->everywhereSwitch())
        panel->everywhereSwitch()->setChecked(everywhere);
    panel->field()->selectAll();
    QTest::keyClicks(panel->field(), replacement);
    wait(50);
    since.start();
    QTest::keyClick(panel->field(), Qt::Key_Return);
    // Done once the file holds the correction and the writer has read it back.
    double savedMs = -1;
    waitFor(
        [&] {
            if (savedMs < 0 && QFileInfo(file).lastModified() != written)
                savedMs = since.nsecsElapsed() / 1e6;
            return savedMs >= 0 && !SegmentsWriter::of(meeting)->isWriting()
                && meeting.turns().at(*turn).text.contains(replacement) && !view->fixPopover();
        },
        300'000);
    wait(2000);
    application.measure(false);
    const qint64 peakKiB = statusKiB("VmHWM:");
    const bool kept = QFile(file).open(QIODevice::ReadOnly)
        && Segment::read(file).value_or(QList<Segment>{}).value(meeting.turns().at(*turn).segments.lower).text.contains(replacement);

    std::printf("%s, %s (%.1f MiB): longest stall %.1f ms (event %s; opening the popover %.1f ms; at most %.1f ms "
                "of processor time), word shown after %.0f ms, file written after %.0f ms%s; memory resting %.0f MiB, "
                "peak during the correction %.0f MiB (%.1f× the file, %.1f× above resting)\n",
                name, everywhere ? "everywhere" : "this word only", fileMiB, application.longest(),
                qPrintable(application.what()), openStall, application.mostProcessor(), shownMs, savedMs,
                kept ? "" : " (NOT KEPT)",
                restingKiB / 1024.0, peakKiB / 1024.0, peakKiB / 1024.0 / fileMiB,
                (peakKiB - restingKiB) / 1024.0 / fileMiB);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    StallMeter application(argc, argv);
    const struct {
        const char *name;
        std::function<bool(const QString &)> write;
        std::optional<qsizetype> in;
    } cases[] = {
        {"three hours", LongTranscripts::writeThreeHours, std::nullopt},
        {"two million words", LongTranscripts::writeTwoMillionWords, std::nullopt},
        {"two hours in Chinese, in its turn of 300,000 characters",
         [](const QString &path) { return LongTranscripts::writeUnspaced(path, LongTranscripts::Unspaced::Chinese); },
         LongTranscripts::longTurn},
        {"two hours in Thai, in its turn of 300,000 characters",
         [](const QString &path) { return LongTranscripts::writeUnspaced(path, LongTranscripts::Unspaced::Thai); },
         LongTranscripts::longTurn},
    };
    // `bench_wordcorrection unspaced`: the two languages without blanks only.
    const bool unspacedOnly = argc > 1 && qstrcmp(argv[1], "unspaced") == 0;
    for (const auto &c : cases) {
        if (unspacedOnly && !c.in)
            continue;
        for (const bool everywhere : {false, true})
            correct(application, c.name, c.write, everywhere, c.in);
    }
    std::printf("goals: longest stall ≤ 16 ms on three hours, ≤ 50 ms on two million words, Thai as Chinese; "
                "peak ≤ 8× the file\n");
    return 0;
}
