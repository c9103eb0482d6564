// Opening a meeting whose notes or transcript is one long line. The page is made and shown with
// the notes panel open, as the user opens it from the list, and the GUI thread's events are
// timed until the page has settled. Cases: notes of one line of 100,000, 400,000 and 1,500,000
// characters, without a blank and with one after every seventh character, under a short
// transcript; and a transcript of one phrase of 10 MB. Prints the longest event the GUI thread
// handled from the page's making on (goal: a frame or two, under 33 ms), the time until the
// first paint, until the transcript's header shows and until its turn is in, and for the notes
// how long the editor went on laying them out between other events.
//   make bench BENCH=longtexts
//   build/bench/bench_longtexts [notes | transcript]   (one of the two only)
#include "library/meeting.h"
#include "meeting/meetingdetail.h"
#include "meeting/meetingheader.h"
#include "meeting/notespanel.h"
#include "services/defaults.h"
#include "services/settings.h"
#include "transcript/transcriptview.h"

#include "eventmeter.h"
#include "meetingfixture.h"
#include "testenv.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <functional>

namespace {

// The longest event handled at the top level while measuring, by the wall clock and by the
// GUI thread's own processor time.
class LongestEvent : public EventMeter {
public:
    using EventMeter::EventMeter;
    double longest = 0;
    double longestCpu = 0;

protected:
    void handled(QObject *, QEvent *, double ms, double cpuMs) override
    {
        longest = std::max(longest, ms);
        longestCpu = std::max(longestCpu, cpuMs);
    }
    void restart() override { longest = longestCpu = 0; }
};

QString longLine(qsizetype length, bool blanks)
{
    static const QString letters = QStringLiteral("абвгдежзийклмнопрстуфхцчшщэюя");
    QString line;
    line.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        line += blanks && i % 8 == 7 ? QChar(u' ') : letters.at(i % letters.size());
    return line;
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs the event loop until `done` holds or `seconds` pass; false when they passed.
bool runUntil(const std::function<bool()> &done, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The notes editor has laid out its last paragraph.
bool notesLaidOut(MeetingDetail &page)
{
    NotesPanel *notes = page.notesPanel();
    if (!notes)
        return false;
    const QTextBlock last = notes->editor()->document()->lastBlock();
    return last.layout() && last.layout()->lineCount() > 0;
}

void openPage(LongestEvent &application, const QString &label, const QString &folder, const QString &root)
{
    Meeting meeting(folder, Meta{}, root);
    meeting.setState(Meeting::State::done());
    application.measure(true);
    QElapsedTimer clock;
    clock.start();
    MeetingDetail page(&meeting, nullptr, nullptr);
    double firstPaint = -1;
    double loaded = -1;
    QObject::connect(page.transcript(), &TranscriptView::rowsPainted, &page, [&] {
        if (firstPaint < 0)
            firstPaint = clock.nsecsElapsed() / 1e6;
    });
    QObject::connect(&page, &MeetingDetail::loaded, &page, [&] { loaded = clock.nsecsElapsed() / 1e6; });
    page.resize(1100, 800);
    page.show();
    double header = -1;
    const bool settled = runUntil(
        [&] {
            if (header < 0 && page.header() && page.header()->isVisible())
                header = clock.nsecsElapsed() / 1e6;
            return loaded >= 0 && firstPaint >= 0 && header >= 0;
        },
        180);
    double notes = -1;
    if (settled && page.notesPanel() && runUntil([&] { return notesLaidOut(page); }, 180))
        notes = clock.nsecsElapsed() / 1e6;
    application.measure(false);
    std::printf("%s: longest GUI-thread event %.1f ms (its own processor time %.1f ms; goal under 33); first "
                "paint %.0f ms, header %.0f ms, transcript read %.0f ms",
                qPrintable(label), application.longest, application.longestCpu, firstPaint, header, loaded);
    if (notes >= 0)
        std::printf(", notes laid out to their end between other events by %.0f ms", notes);
    if (!settled)
        std::printf(" (did not settle within 180 s)");
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    LongestEvent application(argc, argv);
    TempHome home;
    Defaults::resetStandard();
    Settings::setPanel(QStringLiteral("notes"));
    const QString root = home.file(QStringLiteral("library"));
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    for (const bool blanks : {false, true}) {
        if (only == QLatin1String("transcript"))
            break;
        for (const qsizetype length : {100'000, 400'000, 1'500'000}) {
            const QString folder = QDir(root).filePath(QStringLiteral("notes-%1-%2").arg(length).arg(blanks));
            if (!MeetingFixture::write(folder, MeetingFixture::conversation())
                || !put(folder + QStringLiteral("/notes.md"), longLine(length, blanks).toUtf8())) {
                std::printf("could not make the meeting\n");
                return 1;
            }
            openPage(application,
                     QStringLiteral("notes of one line of %L1 characters %2").arg(length).arg(blanks ? "with blanks" : "without a blank"),
                     folder, root);
        }
    }

    if (only == QLatin1String("notes"))
        return 0;
    const QString folder = QDir(root).filePath(QStringLiteral("phrase"));
    Segment phrase;
    phrase.speaker = QStringLiteral("SPEAKER_00");
    phrase.text = longLine(5'300'000, true);
    phrase.end = 3600;
    if (!MeetingFixture::write(folder, {phrase})) {
        std::printf("could not make the meeting\n");
        return 1;
    }
    std::printf("transcript of one phrase: %.1f MB\n",
                QFileInfo(folder + QStringLiteral("/segments.json")).size() / 1e6);
    Settings::setPanel(QStringLiteral("chat"));
    openPage(application, QStringLiteral("transcript of one phrase"), folder, root);
    return 0;
}
