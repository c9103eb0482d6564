// The status line of a meeting in the queue: what each state shows, the percentage in the
// system's locale, the progress bar, and the retry that queues the meeting again.
#include "../engine/enginetestkit.h"
#include "engine/meetingstatus.h"
#include "library/library.h"
#include "library/meeting.h"
#include "services/reducemotion.h"
#include "ui/meetingstatusline.h"
#include "ui/theme.h"

#include <QPainter>
#include <QTest>

using namespace EngineTest;

Q_DECLARE_METATYPE(Meeting::State)

namespace {

QImage grab(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TestMeetingStatusLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Theme::apply(Appearance::Light);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void percentages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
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
        QCOMPARE(!l.bar.isEmpty(), bar);
        QCOMPARE(!l.retry.isEmpty(), retry);
        QCOMPARE(l.height == 0, state.isDone());
        if (bar)
            QCOMPARE(l.bar.height(), 3.0);
    }

    void aLongFailureWrapsToTwoLines()
    {
        const QString message = QStringLiteral("RuntimeError: ") + QString(QStringLiteral("очень длинное объяснение ")).repeated(12);
        const MeetingStatusLine::Layout l = MeetingStatusLine::layout(Meeting::State::failed(message), 240);
        QCOMPARE(l.lines.size(), 2);
        QVERIFY(l.lines.last().endsWith(QChar(0x2026)));
        // The tooltip keeps the raw message, as plain text even when it looks like markup.
        const QString tip = MeetingStatusLine::failureTooltip(QStringLiteral("<b>Error</b> & more"));
        QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;Error&lt;/b&gt; &amp; more")));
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
        QCOMPARE(barPixel(0, 1).rgb(), accent.rgb());
        QVERIFY(barPixel(0, 6).rgb() != accent.rgb());
        QCOMPARE(barPixel(0.5, 95).rgb(), accent.rgb());
        QVERIFY(barPixel(0.5, 105).rgb() != accent.rgb());
    }

    void theLineFollowsTheMeetingAndRetryQueuesIt()
    {
        Sandbox sandbox;
        LibraryOptions options;
        options.root = sandbox.home.file("library");
        options.fullUserName = QStringLiteral("Тест");
        Library library(options);
        // No engine tools in the sandbox: the meeting fails at once.
        const QString file = sandbox.home.file("import/a 01.01.2025.m4a");
        QVERIFY(writeFile(file, "x"));
        library.add({file});
        QCOMPARE(library.meetings().size(), 1);
        Meeting *meeting = library.meetings().first();
        QTRY_VERIFY(meeting->state().isFailed());
        QTRY_VERIFY(!library.isProcessing());

        QWidget host;
        auto *line = new MeetingStatusLine(library, *meeting, &host);
        line->resize(260, line->heightForWidth(260));
        host.show();
        QVERIFY(line->isVisible());
        QCOMPARE(line->toolTip(), MeetingStatusLine::failureTooltip(meeting->state().message));

        // Clicking the retry button queues the meeting and the queue takes it at once.
        const QRectF retry = MeetingStatusLine::layout(meeting->state(), line->width()).retry;
        QTest::mouseClick(line, Qt::LeftButton, {}, retry.center().toPoint());
        QVERIFY(meeting->state().isRunning());
        QCOMPARE(meeting->state().stage, QStringLiteral("audio"));
        QCOMPARE(line->shownProgress(), 0.0);
        QTRY_VERIFY(meeting->state().isFailed());

        // Done: the line is gone.
        meeting->setState(Meeting::State::done());
        QVERIFY(!line->isVisible());
        QTRY_VERIFY(!library.isProcessing());
    }

    void retryWhileAnotherRunsWaitsInTheQueue()
    {
        Sandbox sandbox;
        LibraryOptions options;
        options.root = sandbox.home.file("library");
        options.fullUserName = QStringLiteral("Тест");
        options.processing = false;
        Library library(options);
        const QString file = sandbox.home.file("import/a 01.01.2025.m4a");
        QVERIFY(writeFile(file, "x"));
        library.add({file});
        Meeting *meeting = library.meetings().first();
        meeting->setState(Meeting::State::failed(QStringLiteral("RuntimeError: boom")));
        MeetingStatusLine line(library, *meeting);
        line.retry();
        // The queue does not take it now: it waits, queued.
        QVERIFY(meeting->state().isQueued());
        QCOMPARE(MeetingStatusLine::layout(meeting->state(), 260).lines, QStringList{"В очереди на расшифровку"});
    }
};

QTEST_MAIN(TestMeetingStatusLine)
#include "tst_meetingstatusline.moc"
