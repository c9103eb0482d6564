// The status line of a meeting in the queue: what each state shows, the percentage in the
// system's locale, the progress bar, and the retry that queues the meeting again.
#include "engine/meetingstatus.h"
#include "library/library.h"
#include "library/meeting.h"
#include "services/reducemotion.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/meetingstatusline.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QPainter>
#include <QTest>

// Checks the status line on two levels. The static functions for texts, layout and painting are
// called directly with a state and a width, without a widget. The live widget is then tested on a
// RetryBench, where a change of the meeting's state must reach the line and a retry must go the
// other way, back to the meeting and the library's queue. That queue only counts its calls, so a
// meeting stays in the state a test or a retry gave it.
Q_DECLARE_METATYPE(Meeting::State)

namespace {

// A failed meeting in a library whose queue only counts how often it is asked.
struct RetryBench {
    // The order of these members matters, as each is built from earlier ones: the options need the
    // home's path, the library the options, and the meeting both paths. Destruction runs
    // backwards, so the temporary home outlives the library and the meeting.
    TempHome home;
    LibraryOptions options = optionsIn(home);
    Library library{options};
    int pumps = 0;
    Meeting meeting{home.file("library/a"), Meta{}, options.root};

    // The callback keeps a pointer to this bench, so a bench must stay where it was built and not
    // be copied or moved.
    RetryBench() { library.setQueue([this] { ++pumps; }); }

    static LibraryOptions optionsIn(const TempHome &home)
    {
        LibraryOptions options;
        options.root = home.file("library");
        options.testRun = true;
        return options;
    }
};

} // namespace

class TestMeetingStatusLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Theme::apply(Appearance::Light);
        // With motion reduced, the tests can read shownProgress() and isVisible() straight after a
        // change of state, with no wait for an animation.
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void percentages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        // 0.456 is 45.6 percent and is rounded to 46, not cut to 45.
        QTest::newRow("English") << "en_US" << 0.456 << QStringLiteral("46%");
        QTest::newRow("Russian: a no-break space before the sign") << "ru_RU" << 0.456 << QStringLiteral("46\u00A0%");
        QTest::newRow("German") << "de_DE" << 0.456 << QStringLiteral("46\u00A0%");
        QTest::newRow("Turkish: the sign first") << "tr_TR" << 0.456 << QStringLiteral("%46");
        QTest::newRow("zero") << "en_US" << 0.0 << QStringLiteral("0%");
        QTest::newRow("all") << "en_US" << 1.0 << QStringLiteral("100%");
    }

    void percentages()
    {
        QFETCH(QString, locale);
        QFETCH(double, progress);
        QFETCH(QString, text);
        QCOMPARE(MeetingStatusLine::percentText(progress, QLocale(locale)), text);
    }

    void stageTexts()
    {
        QCOMPARE(MeetingStatusLine::stageText(QStringLiteral("no-such-stage")), QStringLiteral("Обрабатывается…"));
        for (auto it = MeetingStatus::stages().cbegin(); it != MeetingStatus::stages().cend(); ++it)
            QCOMPARE(MeetingStatusLine::stageText(it.key()), it.value());
    }

    void eachStateLaysOutItsParts_data()
    {
        QTest::addColumn<Meeting::State>("state");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<bool>("retry");
        QTest::newRow("queued") << Meeting::State::queued() << QStringList{"В очереди на расшифровку"} << false << false;
        // layout() takes no locale, so the expected percentage is built with the system's own; a
        // fixed "46%" would fail on a Russian or Turkish machine.
        QTest::newRow("running, unknown stage")
            << Meeting::State::running(QStringLiteral("polish"), 0.456)
            << QStringList{"Обрабатывается…", MeetingStatusLine::percentText(0.456, QLocale::system())} << true << false;
        QTest::newRow("failed, no keyword: the exception name goes")
            << Meeting::State::failed(QStringLiteral("ValueError: bad header")) << QStringList{"bad header"} << false << true;
        QTest::newRow("done: nothing") << Meeting::State::done() << QStringList{} << false << false;
    }

    void eachStateLaysOutItsParts()
    {
        QFETCH(Meeting::State, state);
        QFETCH(QStringList, lines);
        QFETCH(bool, bar);
        QFETCH(bool, retry);
        const MeetingStatusLine::Layout l = MeetingStatusLine::layout(state, 260);
        QCOMPARE(l.lines, lines);
        // A part that a state does not have is an empty rectangle in the layout.
        QCOMPARE(!l.bar.isEmpty(), bar);
        QCOMPARE(!l.retry.isEmpty(), retry);
        QCOMPARE(l.height == 0, state.isDone());
        if (bar)
            QCOMPARE(l.bar.height(), 3.0);
    }

    void aLongFailureWrapsToTwoLines()
    {
        // The repeated phrase has 25 characters, so the message runs to 300, far more than two
        // lines of 240 pixels hold. The rest is cut and the last line ends in an ellipsis.
        const QString message = QStringLiteral("RuntimeError: ") + QString(QStringLiteral("очень длинное объяснение ")).repeated(12);
        const MeetingStatusLine::Layout l = MeetingStatusLine::layout(Meeting::State::failed(message), 240);
        QCOMPARE(l.lines.size(), 2);
        QVERIFY(l.lines.last().endsWith(QChar(0x2026)));
    }

    void theBarShowsAStubAtZeroAndFillsWithProgress()
    {
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        const Meeting::State running = Meeting::State::running(QStringLiteral("audio"), 0);
        const MeetingStatusLine::Layout l = MeetingStatusLine::layout(running, 200);
        const QColor accent = Color::accent().current();
        auto barPixel = [&](qreal progress, int x) {
            image.fill(Qt::white);
            QPainter painter(&image);
            MeetingStatusLine::paint(painter, QRectF(0, 0, 200, 40), running, progress);
            painter.end();
            return QColor(image.pixel(x, int(l.bar.center().y())));
        };
        // At zero progress the pixel at 1 is already filled and the one at 6 is not, so the stub
        // ends between them.
        QCOMPARE(barPixel(0, 1).rgb(), accent.rgb());
        QVERIFY(barPixel(0, 6).rgb() != accent.rgb());
        // Half of 200 pixels ends near 100. The samples lie 5 pixels to either side, clear of the
        // exact edge.
        QCOMPARE(barPixel(0.5, 95).rgb(), accent.rgb());
        QVERIFY(barPixel(0.5, 105).rgb() != accent.rgb());
    }

    void theLineFollowsTheMeetingAndRetryQueuesIt()
    {
        RetryBench bench;
        Library &library = bench.library;
        Meeting &meeting = bench.meeting;
        // A reference, so that the checks below see the count change; a copy would stay at 0.
        const int &pumps = bench.pumps;
        meeting.setState(Meeting::State::failed(QStringLiteral("RuntimeError: CUDA out of memory")));

        QWidget host;
        // The host owns the line and, declared after the bench, is destroyed before it, so the
        // line never outlives the library and the meeting it was given.
        auto *line = new MeetingStatusLine(library, meeting, &host);
        line->resize(260, line->heightForWidth(260));
        host.show();
        QVERIFY(line->isVisible());
        // The tooltip keeps the raw message.
        QCOMPARE(line->toolTip(), ToolTip::plain(meeting.state().message));

        // A click beside the button does nothing; on it, the meeting is queued and the queue asked.
        const QRectF retry = MeetingStatusLine::layout(meeting.state(), line->width()).retry;
        // The point is at the button's height but 2 pixels from the right edge, so only its
        // horizontal position keeps it off the button.
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 2, int(retry.center().y())));
        QVERIFY(meeting.state().isFailed());
        QCOMPARE(pumps, 0);
        QTest::mouseClick(line, Qt::LeftButton, {}, retry.center().toPoint());
        QVERIFY(meeting.state().isQueued());
        QCOMPARE(pumps, 1);
        // While the queue is busy with another meeting, this one shows the queued line.
        QCOMPARE(MeetingStatusLine::layout(meeting.state(), 260).lines, QStringList{"В очереди на расшифровку"});
        QVERIFY(line->toolTip().isEmpty());

        // The queue takes it: the bar follows the progress.
        meeting.setState(Meeting::State::running(QStringLiteral("asr"), 0.456));
        QCOMPARE(line->shownProgress(), 0.456);
        // Done: the line is gone.
        meeting.setState(Meeting::State::done());
        // The host is still shown, so it is the line that has hidden itself.
        QVERIFY(!line->isVisible());
    }

    void keyboardRetry()
    {
        RetryBench bench;
        Library &library = bench.library;
        Meeting &meeting = bench.meeting;
        const int &pumps = bench.pumps;
        meeting.setState(Meeting::State::failed(QStringLiteral("RuntimeError: boom")));
        MeetingStatusLine line(library, meeting);
        QCOMPARE(line.focusPolicy(), Qt::TabFocus);
        QTest::keyClick(&line, Qt::Key_Space);
        QVERIFY(meeting.state().isQueued());
        QCOMPARE(pumps, 1);
        // The line can be reached with Tab only while it offers a retry; once the meeting is
        // queued, it leaves the tab order.
        QCOMPARE(line.focusPolicy(), Qt::NoFocus);
    }
};

QTEST_MAIN(TestMeetingStatusLine)
#include "tst_meetingstatusline.moc"
