// The pages of a meeting without a transcript: the processing page's stages, title, placeholder
// lines and hints, and how it follows the queue without being made again; the failure page's
// text, retry and way to the folder; the silent page's move to the trash; Return on the pages
// shown in the main window; the page that MeetingDetail picks for each state; and a processed
// meeting whose transcript is gone, recognised again through the queue and an engine stand-in.

#include "../engine/enginetestkit.h"
#include "chat/chats.h"
#include "engine/processingqueue.h"
#include "engine/recognition.h"
#include "engine/setup.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/sidebar.h"
#include "meeting/meetingdetail.h"
#include "meeting/meetingheader.h"
#include "meeting/meetingprogressview.h"
#include "meeting/statepages.h"
#include "permissions/permissions.h"
#include "services/defaults.h"
#include "services/filemanager.h"
#include "services/reducemotion.h"
#include "transcript/transcriptview.h"
#include "ui/buttonstyles.h"
#include "ui/countingtext.h"
#include "ui/meetingstatusline.h"
#include "ui/theme.h"

#include "libraryfixture.h"
#include "loglines.h"
#include "testenv.h"
#include "testmain.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

// QTest data columns store their values as QVariant, so both types must be known to the
// meta-object system before position_data() and hints_data() can add columns of them and QFETCH
// can take them out again.
Q_DECLARE_METATYPE(Meeting::State)
Q_DECLARE_METATYPE(Recognition)

namespace {

// Stands in for the desktop's file manager: a request to reveal a path is only noted in `shown`,
// so a test can compare the paths asked for and no window opens. It takes effect once handed to
// FileManager::install(), and cleanup() takes it out again.
class RecordingFileManager : public FileManager {
public:
    void reveal(const QString &path) override { shown << path; }
    QStringList shown;
};

using Row = StageRow::State;

// The engine as the queue meets it: a folder that holds segments.json keeps it and is only
// summarised; one without it has its recording recognised anew. It marks the folder processed.
const QByteArray recognisingEngine = R"(
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="$2"; shift ;;
  esac
  shift
done
echo '{"stage":"audio","progress":0}'
if [ ! -e "$out/segments.json" ]; then
  echo '{"stage":"asr","progress":0.5}'
  printf '%s' '[{"start":0,"end":2.5,"text":"Сроки сдвигаем на неделю","speaker":"SPEAKER_00"},{"start":3,"end":5,"text":"Согласна","speaker":"SPEAKER_01"}]' > "$out/segments.json"
fi
echo "# Созвон" > "$out/meeting.md"
echo '{"stage":"done","progress":1}'
)";

// Gives the whole file, or an empty array when it cannot be opened. A missing file and an empty
// one look the same here, so a caller comparing before and after must first check that the earlier
// bytes are not empty; otherwise two missing files would count as unchanged.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test gets a new home and library folder from init(), fills the folder with write() or a
// MeetingSpec, and then calls open(), so that the library finds the meetings already on disk. No
// processing queue runs behind m_library: the tests set the meetings' states by hand and count in
// m_pumps how often the queue was asked for.
class TestStatePages : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // The library folder inside m_home. It is a new path for each test, so meetings written by one
    // test are not seen by the next.
    QString m_root;
    // Owns the meetings that named() returns, so those pointers must not be used after it is
    // reset. It stays null in tests that never call open().
    std::unique_ptr<Library> m_library;
    // One object installed for the whole run and switched with set(), which lets a test turn
    // reduced motion on and off while a page is already showing. init() puts it back to false,
    // because a test may leave it on.
    std::shared_ptr<FixedReduceMotion> m_motion;
    // Counts the calls of the callback that open() gives to the library as its queue. The callback
    // starts no work, so a meeting that is retried stays queued until the test moves it on itself.
    int m_pumps = 0;

    // Opens the library over m_root. Call it after the meetings are written, and before named(),
    // which reads m_library without checking it for null.
    void open()
    {
        m_library = LibraryFixture::open(LibraryFixture::options(m_root));
        QVERIFY(m_library);
        m_library->setQueue([this] { ++m_pumps; });
    }

    // Looks a meeting up by its full path, built from the short folder name used in write(). The
    // library keeps ownership of the result.
    Meeting *named(const QString &folder) const
    {
        return m_library->meeting(QDir(m_root).filePath(folder));
    }

    // Writes a meeting dated 10:00 on the given day of March 2026, so a larger `day` makes a newer
    // meeting. Passing false for `done` gives an unprocessed meeting, which the tests then put
    // into the state they need with setState().
    void write(const QString &folder, const QString &title, bool done, int day)
    {
        MeetingSpec spec;
        spec.folder = folder;
        spec.title = title;
        spec.date = QDateTime(QDate(2026, 3, day), QTime(10, 0));
        spec.done = done;
        QVERIFY(LibraryFixture::write(m_root, spec));
    }

private Q_SLOTS:
    // Runs once before all tests: the theme and the reduced-motion object are shared by the whole
    // run, unlike the home, the defaults and the library, which are set up anew for each test.
    void initTestCase()
    {
        Theme::apply(Appearance::Light);
        m_motion = std::make_shared<FixedReduceMotion>(false);
        ReduceMotion::install(m_motion);
    }

    // The home has to come first, since m_root is a path inside it. The defaults are reset too, so
    // that a setting stored by one test does not change the next.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_root = m_home->file(QStringLiteral("library"));
        m_pumps = 0;
        m_motion->set(false);
    }

    // QTest calls this after a failed test as well, so a recording file manager cannot leak into
    // the next one. The library goes before the home, because its files lie in that temporary
    // folder.
    void cleanup()
    {
        m_library.reset();
        FileManager::install(nullptr);
        m_home.reset();
    }

    // Each row gives a state and what must be drawn for it. Stages are numbered from 0 in the
    // order of the five rows, so `align` is 2: rows 0 and 1 are done, row 2 is current, and rows 3
    // and 4 are pending.
    void position_data()
    {
        QTest::addColumn<Meeting::State>("state");
        QTest::addColumn<int>("stage"); // -1: none
        QTest::addColumn<double>("progress");
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QString>("title");
        const QList<Row> waiting{Row::Pending, Row::Pending, Row::Pending, Row::Pending, Row::Pending};
        QTest::newRow("queued") << Meeting::State::queued() << -1 << 0.0 << waiting << QStringLiteral("В очереди");
        // A failed meeting has no running stage, so it yields the same position as a queued one:
        // no stage, zero progress and five pending rows. The failure text plays no part in this
        // calculation.
        QTest::newRow("failed draws as queued") << Meeting::State::failed(QStringLiteral("x")) << -1 << 0.0 << waiting
                                                << QStringLiteral("В очереди");
        QTest::newRow("aligning") << Meeting::State::running(QStringLiteral("align"), 0.42) << 2 << 0.42
                                  << QList<Row>{Row::Done, Row::Done, Row::Current, Row::Pending, Row::Pending}
                                  << QStringLiteral("Расшифровываю созвон");
        // A stage name that is not among the five must still give a usable page: it counts as
        // stage 0 and keeps its progress of 0.1, so the first row is current instead of no row at
        // all.
        QTest::newRow("an unknown stage: the first") << Meeting::State::running(QStringLiteral("vad"), 0.1) << 0 << 0.1
                                                     << QList<Row>{Row::Current, Row::Pending, Row::Pending,
                                                                   Row::Pending, Row::Pending}
                                                     << QStringLiteral("Расшифровываю созвон");
        // Progress of 1.7 is cut to 1.0, but the last row stays current and does not become done:
        // a full ring alone does not finish a stage.
        QTest::newRow("past the end") << Meeting::State::running(QStringLiteral("summary"), 1.7) << 4 << 1.0
                                      << QList<Row>{Row::Done, Row::Done, Row::Done, Row::Done, Row::Current}
                                      << QStringLiteral("Расшифровываю созвон");
        QTest::newRow("below zero") << Meeting::State::running(QStringLiteral("asr"), -0.3) << 1 << 0.0
                                    << QList<Row>{Row::Done, Row::Current, Row::Pending, Row::Pending, Row::Pending}
                                    << QStringLiteral("Расшифровываю созвон");
        // NaN needs a case of its own because every ordered comparison with it is false, so a
        // plain cut to the range 0 to 1 could let it through to the ring and the percentage. It
        // must come out as 0.
        QTest::newRow("not a number") << Meeting::State::running(QStringLiteral("asr"), std::nan("")) << 1 << 0.0
                                      << QList<Row>{Row::Done, Row::Current, Row::Pending, Row::Pending, Row::Pending}
                                      << QStringLiteral("Расшифровываю созвон");
    }

    // Checks each state twice: first through the static functions that work out stage, rows and
    // title, then through a page built on a meeting in that state, so a page that draws something
    // other than what was worked out is caught.
    void position()
    {
        QFETCH(Meeting::State, state);
        QFETCH(int, stage);
        QFETCH(double, progress);
        QFETCH(QList<Row>, rows);
        QFETCH(QString, title);
        const MeetingProgressView::Position where = MeetingProgressView::position(state);
        QCOMPARE(where.stage.value_or(-1), stage);
        QCOMPARE(where.progress, progress);
        const auto states = MeetingProgressView::rowStates(where);
        QCOMPARE(QList<Row>(states.begin(), states.end()), rows);
        QCOMPARE(MeetingProgressView::title(where), title);

        // The page's rows, their trailing texts and the ring.
        const QString folder = m_home->file(QStringLiteral("m"));
        QDir().mkpath(folder);
        Meeting meeting(folder, Meta{}, m_home->path());
        meeting.setState(state);
        // The page gets no library and is never shown. That is why the loop below asks isHidden(),
        // which tells whether a child was itself hidden; isVisible() would be false for every
        // child of a page that is not on screen.
        MeetingProgressView page(&meeting, nullptr);
        QCOMPARE(page.titleText(), title);
        for (int i = 0; i < 5; ++i) {
            StageRow *row = page.rows().at(i);
            QCOMPARE(row->state(), rows.at(i));
            // What the row must say at its right edge: a word when done, the percentage when
            // current, nothing when pending. The ring has a floor of 0.03, so a stage at 0 still
            // shows a small arc while its text gives the true value.
            const QString trailing = rows.at(i) == Row::Done      ? QStringLiteral("Готово")
                                     : rows.at(i) == Row::Current ? MeetingStatusLine::percentText(progress, QLocale::system())
                                                                  : QString();
            QCOMPARE(row->trailingText(), trailing);
            if (rows.at(i) == Row::Current)
                QCOMPARE(row->ringShare(), std::max(progress, 0.03));
            // The percentage is the counting child, shown only on the running stage.
            QCOMPARE(row->percent()->isHidden(), rows.at(i) != Row::Current);
            // For a done row this is empty although trailingText() gives the word, so the counting
            // child must not keep the percentage of a stage that has ended.
            QCOMPARE(row->percent()->text(), rows.at(i) == Row::Current ? trailing : QString());
        }
    }

    void percentageCountsUp_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("moving") << false;
        QTest::newRow("reduce motion") << true;
    }

    // Moves a running stage from 41 to 42 percent and checks that the number rolls, or changes at
    // once under reduced motion, and that it sits correctly in the row in both cases.
    void percentageCountsUp()
    {
        QFETCH(bool, reduceMotion);
        m_motion->set(reduceMotion);
        StageRow row(QStringLiteral("Распознавание"), QStringLiteral("ai-transcribe-audio"), false);
        row.resize(380, 46);
        // The first value has nothing to count up from, so it must appear without rolling even
        // when motion is allowed. Only the second call to set() may start a roll.
        row.set(Row::Current, 0.41);
        row.show();
        QCOMPARE(row.percent()->text(), MeetingStatusLine::percentText(0.41, QLocale::system()));
        QVERIFY(!row.percent()->isRolling());
        row.set(Row::Current, 0.42);
        CountingText *percent = row.percent();
        // text() already gives the new value while the digits are still moving, so whoever reads
        // the text does not have to wait for the animation.
        QCOMPARE(percent->text(), MeetingStatusLine::percentText(0.42, QLocale::system()));
        QCOMPARE(percent->isRolling(), !reduceMotion);
        // At the trailing edge, 16 in, its natural size, centred in the row.
        QCOMPARE(percent->size(), percent->sizeHint());
        // QRect::right() is left + width - 1, hence the + 1. In a row 380 wide the number must end
        // at 364.
        QCOMPARE(percent->geometry().right() + 1, row.width() - 16);
        QCOMPARE(percent->geometry().center().y(), row.rect().center().y());
        if (reduceMotion)
            return;
        // Stops the animation at a tenth of its length, so that the cells are looked at in
        // mid-roll at a fixed moment and not wherever a slow or fast machine happens to be.
        percent->motion()->pause();
        percent->motion()->setCurrentTime(percent->motion()->duration() / 10);
        int rolling = 0;
        for (const CountingText::Cell &cell : percent->cells()) {
            if (cell.rolls()) {
                ++rolling;
                QVERIFY(cell.toOffset > 0); // counting up: the new digit comes from below
            }
        }
        // From 41 to 42 only the last digit differs. The 4 and the percent sign must stand still,
        // so exactly one cell rolls.
        QCOMPARE(rolling, 1);
    }

    // Checks the placeholder lines at the fixed moment used when nothing moves. Being a pure
    // function of size, time and number of speakers, lines() can be compared with numbers worked
    // out by hand.
    void linesAtRest()
    {
        const QSizeF size(380, 236);
        const QList<TranscriptLines::Line> lines = TranscriptLines::lines(size, TranscriptLines::restTime, 8);
        // A new line comes every 0.48 s and lines stand 22 apart. In a height of 236 the tenth
        // line lies at y = 1, so the last four of the 14 are above the top edge.
        QCOMPARE(lines.size(), 14);
        // At t = 30: x = 62.5, so line 0 is number 62, half way through its glide (ease 0.5).
        QCOMPARE(lines.first().sequence, 62);
        // Half way through the glide the offset is half a step: 236 - 26 - 11 = 199, which is the
        // height less 37.
        QCOMPARE(lines.first().y, size.height() - 37);
        QVERIFY(qAbs(lines.first().written - 0.24 / 0.55) < 1e-9);
        for (int i = 0; i < lines.size(); ++i) {
            const TranscriptLines::Line &line = lines.at(i);
            QCOMPARE(line.sequence, 62 - i);
            QCOMPARE(line.y, size.height() - 26 - 22 * (i + 0.5));
            if (i > 0)
                QCOMPARE(line.written, 1.0);
            // A written line's bar runs from after the speaker, or from 30, for 45 to 95 % of
            // what is left of the width.
            const qreal left = line.speaker ? 98 : 30;
            // The speaker's dot and name take 68 of the width. At 380 wide a line without a
            // speaker has 320 to fill, so its full bar is 144 to 304 long; with a speaker 252 are
            // left and the bar is about 113 to 239.
            const qreal room = (size.width() - 60) - (left - 30);
            QCOMPARE(line.text.left(), left);
            QVERIFY(line.text.width() >= 0.45 * line.written * room - 1e-9);
            QVERIFY(line.text.width() <= 0.95 * line.written * room + 1e-9);
            if (line.speaker) {
                // The speaker is an index below the count of 8 passed to lines(), so it can serve
                // to pick one of eight entries without a further check.
                QVERIFY(*line.speaker >= 0 && *line.speaker < 8);
                QCOMPARE(line.dot, QRectF(30, line.y - 4, 8, 8));
                // The name bar grows at twice the pace of the line and is full at 44 when the line
                // is half written. A line written to 0.44 would have a name about 38 wide.
                QCOMPARE(line.name.width(), std::min(2 * line.written, 1.0) * 44);
            }
        }
        // Some lines begin with a speaker and some do not.
        const auto speakers = std::count_if(lines.begin(), lines.end(), [](const auto &l) { return l.speaker.has_value(); });
        // Without this the checks inside `if (line.speaker)` could pass by never running, and so
        // could those for a line that has no speaker.
        QVERIFY(speakers > 0 && speakers < lines.size());
        // The look of a line is fixed by its number: a frame later it is the same line, higher.
        const QList<TranscriptLines::Line> later = TranscriptLines::lines(size, TranscriptLines::restTime + 0.48, 8);
        // One interval later a new line stands at index 0 and the former first has moved to index
        // 1. It must keep its speaker and be 22 higher, at 177 instead of 199; a look drawn anew
        // for each frame would make the lines flicker.
        QCOMPARE(later.at(1).sequence, lines.at(0).sequence);
        QCOMPARE(later.at(1).speaker, lines.at(0).speaker);
        QCOMPARE(later.at(1).y, lines.at(0).y - 22);
    }

    // An empty `running` or `host` stands for no value at all; hints() turns it into std::nullopt
    // before the call.
    void hints_data()
    {
        QTest::addColumn<Meeting::State>("state");
        QTest::addColumn<QString>("running");
        QTest::addColumn<Recognition>("recognition");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("hint");
        const Meeting::State running = Meeting::State::running(QStringLiteral("asr"), 0.5);
        QTest::newRow("waiting behind another") << Meeting::State::queued() << QStringLiteral("Планёрка")
                                                << Recognition(Recognition::Local) << QString()
                                                << QStringLiteral("Сейчас движок занят встречей «Планёрка» — эта следующая.");
        // Recognition is set to the cloud with no host, yet the hint speaks only of the wait: for
        // a queued meeting the place of recognition does not matter, and the advice to set up the
        // service belongs to a running one.
        QTest::newRow("waiting, engine idle") << Meeting::State::queued() << QString() << Recognition(Recognition::Cloud)
                                              << QString() << QStringLiteral("Начну через пару секунд.");
        QTest::newRow("here") << running << QString() << Recognition(Recognition::Local) << QString()
                              << QStringLiteral("Всё считается на этом компьютере, звук никуда не уходит. Окно можно "
                                                "закрыть — когда закончу, пришлю уведомление.");
        QTest::newRow("in the cloud") << running << QString() << Recognition(Recognition::Cloud)
                                      << QStringLiteral("asr.example.org")
                                      << QStringLiteral("Звук распознаётся на сервере asr.example.org. Окно можно закрыть "
                                                        "— когда закончу, пришлю уведомление.");
        // The same running state as in the row before, but without a host. The hint must then tell
        // the person what to set up, and not name a server that is not there.
        QTest::newRow("the cloud not set up") << running << QString() << Recognition(Recognition::Cloud) << QString()
                                              << QStringLiteral("Облачный сервис не настроен: укажи его адрес на вкладке "
                                                                "«Расшифровка» в настройках");
    }

    void hints()
    {
        QFETCH(Meeting::State, state);
        QFETCH(QString, running);
        QFETCH(Recognition, recognition);
        QFETCH(QString, host);
        QFETCH(QString, hint);
        // hint() takes everything it needs as arguments, so each wording is checked without a
        // meeting, a queue or stored settings.
        QCOMPARE(MeetingProgressView::hint(state, running.isEmpty() ? std::nullopt : std::optional<QString>(running),
                                           recognition, host.isEmpty() ? std::nullopt : std::optional<QString>(host)),
                 hint);
    }

    // Keeps one page open while its meeting goes from queued to running, and checks that the page
    // learns of changes to the other meeting as well as its own. The states are set by hand, in
    // the order a queue would go through them.
    void followsTheQueueWithoutBeingRemade()
    {
        write(QStringLiteral("older"), QStringLiteral("Разбор инцидента"), false, 4);
        write(QStringLiteral("newer"), QStringLiteral("Созвон с дизайнерами"), false, 5);
        open();
        Meeting *older = named(QStringLiteral("older"));
        Meeting *newer = named(QStringLiteral("newer"));
        older->setState(Meeting::State::running(QStringLiteral("asr"), 0.3));
        newer->setState(Meeting::State::queued());
        MeetingDetail detail(newer, m_library.get(), nullptr);
        detail.resize(900, 800);
        detail.show();
        // The pointer is kept for the whole test and compared with detail.statePage() after the
        // start: the page must be updated in place, since a new one would begin its animations
        // again.
        auto *page = qobject_cast<MeetingProgressView *>(detail.statePage());
        QVERIFY(page);
        QCOMPARE(page->titleText(), QStringLiteral("В очереди"));
        QCOMPARE(page->hintText(), QStringLiteral("Сейчас движок занят встречей «Разбор инцидента» — эта следующая."));
        QVERIFY(page->lines()->isHidden());
        for (StageRow *row : page->rows())
            QCOMPARE(row->state(), Row::Pending);

        // The other meeting is renamed, then finishes; this one starts.
        m_library->rename(older, QStringLiteral("Инцидент с базой"), false);
        // The hint quotes the title of a different meeting, so the page cannot listen to its own
        // meeting alone: a rename done through the library has to reach it too.
        QCOMPARE(page->hintText(), QStringLiteral("Сейчас движок занят встречей «Инцидент с базой» — эта следующая."));
        older->setState(Meeting::State::done());
        // With the other meeting done nobody is ahead, so the hint changes although nothing about
        // this meeting has.
        QCOMPARE(page->hintText(), QStringLiteral("Начну через пару секунд."));
        newer->setState(Meeting::State::running(QStringLiteral("diarize"), 0.6));
        QCOMPARE(detail.statePage(), page);
        QCOMPARE(page->titleText(), QStringLiteral("Расшифровываю созвон"));
        // `diarize` is stage 3, so the fourth row is the current one.
        QCOMPARE(page->rows().at(3)->state(), Row::Current);
        QVERIFY(!page->lines()->isHidden());
        QVERIFY(page->lines()->isRunning());
        QVERIFY(page->cat()->hasMovie());
        QVERIFY(page->cat()->isRunning());

        // Reduced motion: the lines stand still and the cat waits.
        m_motion->set(true);
        QVERIFY(!page->lines()->isRunning());
        QVERIFY(!page->cat()->isRunning());
        // Motion is allowed again before the page is hidden, so that when the lines and the cat
        // are found standing below, the hiding is the reason and not the setting.
        m_motion->set(false);
        // Off screen nothing moves either.
        detail.hide();
        QVERIFY(!page->lines()->isRunning());
        QVERIFY(!page->cat()->isRunning());
    }

    // Checks that MeetingDetail chooses its page from the meeting: silent, failed, or on its way
    // through the queue, and that it changes the page when the state changes.
    void pagePerState()
    {
        MeetingSpec silent;
        silent.folder = QStringLiteral("silent");
        silent.date = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        QVERIFY(LibraryFixture::write(m_root, silent));
        write(QStringLiteral("failed"), QStringLiteral("Сломалась"), false, 4);
        open();
        Meeting *quiet = named(QStringLiteral("silent"));
        // Nobody speaks in this meeting, as its spec lists no speakers. The check makes sure the
        // fixture really produced a silent meeting before the page is judged.
        QVERIFY(quiet->isSilent());
        MeetingDetail silentPage(quiet, m_library.get(), nullptr);
        QVERIFY(qobject_cast<MeetingSilentView *>(silentPage.statePage()));

        Meeting *broken = named(QStringLiteral("failed"));
        broken->setState(Meeting::State::failed(QStringLiteral("boom")));
        MeetingDetail failedPage(broken, m_library.get(), nullptr);
        auto *failed = qobject_cast<MeetingFailedView *>(failedPage.statePage());
        QVERIFY(failed);
        // Retry: the queue's page takes over; a second failure brings its own words back.
        failed->retry();
        QVERIFY(qobject_cast<MeetingProgressView *>(failedPage.statePage()));
        broken->setState(Meeting::State::failed(QStringLiteral("second")));
        // The very same failure page must return, not a new one, so it outlives the time the
        // queue's page is shown. Its text is then replaced: keeping `boom` would tell the person
        // about the earlier failure.
        QCOMPARE(failedPage.statePage(), failed);
        QCOMPARE(failed->message(), QStringLiteral("second"));
    }

    // A processed meeting shows no queue's page while its text is read, but its header with the
    // heading saying so, and then, its text not read, the page that says so: it waits in no queue.
    void aProcessedMeetingWaitsForItsTextWithoutTheQueuesPage()
    {
        MeetingSpec spec;
        spec.folder = QStringLiteral("broken");
        spec.date = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 60}};
        // The spec has a speaker with 60 seconds of talk. Without one the meeting would be silent
        // and get the silent page, and the unreadable text would never be reached.
        QVERIFY(LibraryFixture::write(m_root, spec));
        open();
        QFile segments(QDir(m_root).filePath(QStringLiteral("broken/segments.json")));
        // The file is spoiled after the library has opened the folder, so the meeting already
        // stands as processed, and the broken JSON is met when the detail page reads the
        // transcript.
        QVERIFY(segments.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(segments.write("[{\"start\": ") > 0);
        segments.close();
        Meeting *meeting = named(QStringLiteral("broken"));
        QVERIFY(meeting->state().isDone());
        QVERIFY(!meeting->isSilent());
        MeetingDetail detail(meeting, m_library.get(), nullptr);
        // The spy is set before the page is shown, so a `loaded` signal sent during show() would
        // be recorded too.
        QSignalSpy loaded(&detail, &MeetingDetail::loaded);
        detail.resize(900, 800);
        detail.show();
        // The text is read in the background, so right after show() there is no state page yet,
        // only the header and the heading that says the text is being read.
        QVERIFY(!detail.statePage());
        QVERIFY(detail.header() && detail.header()->isVisible());
        QCOMPARE(detail.transcript()->turnCount(), QStringLiteral("читаю…"));
        // QSignalSpy::wait() needs a signal that arrives while it runs the event loop, so this
        // also confirms that the reading was still under way after the checks above.
        QVERIFY(loaded.wait(5000));
        QVERIFY(meeting->turns().isEmpty());
        QVERIFY(qobject_cast<MeetingUnreadableView *>(detail.statePage()));
        QCOMPARE(meeting->transcriptProblem(), std::optional<QString>(QStringLiteral("не JSON")));
    }

    // Walks through the failure page as a person would: read the message, open the folder, retry
    // with Return, and retry once more while the meeting is already queued.
    void failurePage()
    {
        write(QStringLiteral("failed"), QStringLiteral("Сломалась"), false, 4);
        open();
        auto files = std::make_shared<RecordingFileManager>();
        FileManager::install(files);
        Meeting *meeting = named(QStringLiteral("failed"));
        // Tags, a line break with spaces after it and a space at the end: any formatting, trimming
        // or joining of lines on the way to the page would make the comparison below fail.
        const QString message = QStringLiteral("RuntimeError: <b>ffmpeg</b> exited\n  with status 1 ");
        meeting->setState(Meeting::State::failed(message));
        MeetingFailedView page(meeting, m_library.get(), message);
        page.resize(900, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // The engine's words as they are, selectable, never as markup.
        QCOMPARE(page.message(), message);
        QVERIFY(page.failureText()->isReadOnly());
        QVERIFY(page.failureText()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(page.revealButton()->toolTip(), QStringLiteral("Папка встречи: запись и всё, что движок успел сделать"));
        QCOMPARE(page.retryButton()->toolTip(), QStringLiteral("Запустить обработку ещё раз"));

        QTest::mouseClick(page.revealButton(), Qt::LeftButton);
        QCOMPARE(files->shown, QStringList{meeting->folder()});

        // Return presses the default button, also while the other one has the focus.
        page.revealButton()->setFocus();
        // Set up after the meeting was put into the failed state, so it counts just the changes
        // caused by retrying.
        QSignalSpy changed(meeting, &Meeting::stateChanged);
        QTest::keyClick(page.revealButton(), Qt::Key_Return);
        QTRY_VERIFY(meeting->state().isQueued());
        QCOMPARE(m_pumps, 1);
        // Still one folder shown: Return went to the retry button and did not press the reveal
        // button that had the focus.
        QCOMPARE(files->shown.size(), 1);
        // Already queued: only the queue is asked again.
        page.retry();
        // The second retry brings no further state change, but the pump count does rise, so a
        // queue that missed the first request gets another chance to take the meeting.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_pumps, 2);
    }

    // The pages never run past the edge of a narrow page (which does not scroll sideways): the
    // column narrows and the buttons of the failure page and of the unreadable transcript's
    // page stand one above the other, none with its title cut.
    void narrowPagesFit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("inARow");
        QTest::newRow("wide") << 1000 << true;
        QTest::newRow("the narrowest page") << 380 << false;
    }

    // Lays out the failure, progress and unreadable pages at one width and looks at every visible
    // child, however deep, so a label or button added later is covered without a change here.
    void narrowPagesFit()
    {
        QFETCH(int, width);
        QFETCH(bool, inARow);
        write(QStringLiteral("failed"), QStringLiteral("Сломалась"), false, 4);
        open();
        Meeting *meeting = named(QStringLiteral("failed"));
        meeting->setState(Meeting::State::failed(QStringLiteral("ffmpeg exited with status 1")));
        MeetingFailedView failed(meeting, m_library.get(), meeting->state().message);
        MeetingProgressView progress(meeting, m_library.get());
        MeetingUnreadableView unreadable(meeting, m_library.get());
        unreadable.setProblem(QStringLiteral("не JSON"), true);
        for (QWidget *page : {static_cast<QWidget *>(&failed), static_cast<QWidget *>(&progress),
                              static_cast<QWidget *>(&unreadable)}) {
            page->resize(width, 900);
            page->show();
            QVERIFY(QTest::qWaitForWindowExposed(page));
            // Lets pending layout requests run first, since a page that changes its arrangement
            // with the width may still have children at their former places right after it is
            // exposed.
            QApplication::processEvents();
            for (const QWidget *child : page->findChildren<QWidget *>()) {
                if (!child->isVisible() || child->inherits("QScrollBar"))
                    continue;
                // A child's own position is relative to its direct parent, which may be nested, so
                // it is mapped to the page before it is compared with the page's edges.
                const QRect shown(child->mapTo(page, QPoint()), child->size());
                // QRect::right() is the last pixel inside the rectangle, so the furthest allowed
                // value is width - 1, which is 379 on the narrowest page.
                QVERIFY2(shown.left() >= 0 && shown.right() < width,
                         qPrintable(QStringLiteral("%1 at %2..%3").arg(QString::fromLatin1(child->metaObject()->className()))
                                        .arg(shown.left()).arg(shown.right())));
                // A button narrower than its size hint has no room for its whole title, so lying
                // within the page is not enough for a button.
                if (const auto *button = qobject_cast<const CapsuleButton *>(child))
                    QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
            }
        }
        QCOMPARE(failed.buttonsInARow(), inARow);
        QCOMPARE(unreadable.buttonsInARow(), inARow);
    }

    // In the window, Return presses the page's default button as soon as the page shows, with
    // the focus still on the meeting list that opened it; a person switching between the pages
    // finds it working on each; in the search field Return stays the field's.
    void returnOnAShownPage()
    {
        // The dates are counted back from now, an hour for this meeting and a minute for the
        // failed one, so their order in the list holds whenever the test is run.
        MeetingSpec silent;
        silent.folder = QStringLiteral("silent");
        silent.date = QDateTime::currentDateTime().addSecs(-3600);
        QVERIFY(LibraryFixture::write(m_root, silent));
        // The newest: the one Return in the search field selects.
        MeetingSpec failed;
        failed.folder = QStringLiteral("failed");
        failed.title = QStringLiteral("Сломалась");
        failed.date = QDateTime::currentDateTime().addSecs(-60);
        failed.done = false;
        QVERIFY(LibraryFixture::write(m_root, failed));
        open();
        Meeting *broken = named(QStringLiteral("failed"));
        // Kept as a string, not as a meeting pointer: the meeting leaves the library at the end of
        // the test, and its path is still needed to see that both it and its folder are gone.
        const QString quiet = named(QStringLiteral("silent"))->folder();
        broken->setState(Meeting::State::failed(QStringLiteral("boom")));
        Setup setup;
        Permissions permissions;
        MainWindow window(*m_library, setup, permissions);
        Glossary glossary(m_root);
        Chats chats;
        window.showMeetingPages(glossary, chats);
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        MeetingList *list = window.sidebar()->list();
        // Clicks the middle of the meeting's row, as a person would, which also leaves the focus
        // on the list. The row is looked up anew on each call, since rows may have moved.
        const auto pick = [&](const QString &folder) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(folder).center());
        };
        // Null while the window shows something other than a meeting, and while the meeting has no
        // state page, so it can be polled with QTRY_VERIFY as the window changes pages.
        const auto statePage = [&]() -> QWidget * {
            auto *detail = qobject_cast<MeetingDetail *>(window.detailPage());
            return detail ? detail->statePage() : nullptr;
        };

        pick(broken->folder());
        QTRY_VERIFY(qobject_cast<MeetingFailedView *>(statePage()));
        QVERIFY(list->hasFocus());
        // The key is sent to the window and not to a chosen widget, so Qt finds its way by the
        // focus and the shortcuts, as with a real keyboard. Sent to the button directly it would
        // prove nothing about Return.
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        QTRY_VERIFY(broken->state().isQueued());
        QCOMPARE(m_pumps, 1);

        // Away to the silent page and back to the failure, which failed again meanwhile.
        broken->setState(Meeting::State::failed(QStringLiteral("boom again")));
        pick(quiet);
        QTRY_VERIFY(qobject_cast<MeetingSilentView *>(statePage()));
        pick(broken->folder());
        QTRY_VERIFY(qobject_cast<MeetingFailedView *>(statePage()));
        QLineEdit *search = window.sidebar()->searchField();
        QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
        QVERIFY(search->hasFocus());
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        // That nothing happens cannot be polled for. The short wait gives a retry started by
        // mistake the time to show itself before the state and the count are checked.
        QTest::qWait(50);
        QVERIFY(broken->state().isFailed());
        QCOMPARE(m_pumps, 1);
        // The field selected the first meeting, this one, and handed the focus to the list; now
        // Return is the page's again.
        QTRY_VERIFY(list->hasFocus());
        // The Enter key of the number pad has a key code of its own, so it is tried separately
        // from Return.
        QTest::keyClick(window.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(broken->state().isQueued());
        QCOMPARE(m_pumps, 2);

        pick(quiet);
        QTRY_VERIFY(qobject_cast<MeetingSilentView *>(statePage()));
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        // On the silent page the default button moves the meeting to the trash, so the same key
        // that retried before now takes the meeting out of the library and its folder off the
        // disk.
        QTRY_VERIFY(!m_library->meeting(quiet));
        QVERIFY(!QFileInfo::exists(quiet));
    }

    // A processed meeting whose segments.json is gone, chosen in the main window: the page says the
    // transcript is not there, and the list shows the meeting processed, not waiting in a queue
    // that would never take it. Return asks for a new recognition, which the engine runs from the
    // recording, handed the names the person gave; the transcript comes back under those names,
    // and meta.json and the notes are as they were.
    void aMissingTranscriptIsRecognisedAgainUnderTheGivenNames()
    {
        // This test has its own home, library and a real queue, and leaves m_library unused: the
        // sandbox provides the tools folder in which the engine is looked for.
        EngineTest::Sandbox sandbox;
        Engine::setClock(std::make_shared<EngineTest::VirtualClock>());
        // A shell script under the name `uv` takes the engine's place. It writes segments.json
        // only when the file is absent, and keeps its arguments for the checks at the end.
        EngineTest::StandIn uv(sandbox.places.tools, QStringLiteral("uv"), recognisingEngine);
        QVERIFY(uv.ok);
        LogLines log(sandbox.home.file(QStringLiteral("Talvoren.log")));
        const QString root = sandbox.home.file(QStringLiteral("library"));
        MeetingSpec spec;
        spec.folder = QStringLiteral("lost");
        spec.title = QStringLiteral("Созвон с подрядчиком");
        spec.date = QDateTime::currentDateTime().addSecs(-3600);
        // Only one of the two speakers is named, so the engine must be handed exactly one pair,
        // with nothing made up for the other.
        spec.names = {{QStringLiteral("SPEAKER_00"), QStringLiteral("Анна Петрова")}};
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 30}, {QStringLiteral("SPEAKER_01"), 20}};
        spec.notes = QStringLiteral("Спросить про сроки");
        QVERIFY(LibraryFixture::write(root, spec));
        const QDir folder(QDir(root).filePath(spec.folder));
        // Removed before the library is opened, so the meeting is found without its transcript
        // from the start and must still be listed as done.
        QVERIFY(QFile::remove(folder.filePath(QStringLiteral("segments.json"))));
        const QString recording = folder.filePath(QStringLiteral("recording.m4a"));
        QVERIFY(EngineTest::writeFile(recording, "m4a"));
        const QByteArray record = contents(folder.filePath(QStringLiteral("meta.json")));
        const QByteArray notes = contents(folder.filePath(QStringLiteral("notes.md")));
        QVERIFY(!record.isEmpty() && !notes.isEmpty());

        std::unique_ptr<Library> library = LibraryFixture::open(LibraryFixture::options(root));
        QVERIFY(library);
        // A real queue, unlike the counting callback in open(), so that Return on the page leads
        // all the way to the engine being run.
        ProcessingQueue queue(*library);
        Meeting *meeting = library->meeting(folder.path());
        QVERIFY(meeting && meeting->state().isDone());
        Setup setup;
        Permissions permissions;
        MainWindow window(*library, setup, permissions);
        Glossary glossary(root);
        Chats chats;
        window.showMeetingPages(glossary, chats);
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        MeetingList *list = window.sidebar()->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(meeting->folder()).center());
        // Asks the window anew each time instead of keeping a pointer, since the page in the
        // window may be replaced while the test waits.
        const auto detail = [&] { return qobject_cast<MeetingDetail *>(window.detailPage()); };
        QTRY_VERIFY(detail() && qobject_cast<MeetingUnreadableView *>(detail()->statePage()));
        auto *page = qobject_cast<MeetingUnreadableView *>(detail()->statePage());
        QCOMPARE(page->titleText(), MeetingUnreadableView::missingTitle());
        QVERIFY(page->againButton()->isVisible());
        const QString queued = MeetingStatusLine::spoken(Meeting::State::queued());
        // The text the list gives for this meeting to a screen reader. The word for a queued
        // meeting is searched for in it, before and after the recognition.
        const auto row = [&] { return list->spoken(list->itemOf(meeting->folder(), false)); };
        QVERIFY2(!row().contains(queued), qPrintable(row()));
        QVERIFY(!queue.isProcessing());

        QVERIFY(list->hasFocus());
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        // Both conditions are needed: the queue is also idle before it has taken the meeting up,
        // and only the turns show that the run is over and its text has been read.
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing() && !meeting->turns().isEmpty(), 20000);
        QVERIFY(meeting->state().isDone());
        QTRY_VERIFY(!detail()->statePage());
        QCOMPARE(meeting->turns().first().text, QStringLiteral("Сроки сдвигаем на неделю"));
        QCOMPARE(meeting->speakerName(QStringLiteral("SPEAKER_00")), QStringLiteral("Анна Петрова"));
        QVERIFY(!meeting->transcriptMissing());
        QVERIFY2(!row().contains(queued), qPrintable(row()));

        // The engine recognised the recording, told whom the person had named.
        const QStringList args = uv.arguments();
        QVERIFY2(args.contains(recording), qPrintable(args.join(' ')));
        const qsizetype names = args.indexOf(QStringLiteral("--names"));
        QVERIFY2(names >= 0, qPrintable(args.join(' ')));
        // value() gives an empty string when `--names` is the last argument, so the comparison
        // fails cleanly where an index past the end would stop the program.
        QCOMPARE(args.value(names + 1), QStringLiteral("SPEAKER_00=Анна Петрова"));
        // The script never touches these two files, so a difference here would come from the
        // application itself, for example from saving the record again after the run.
        QCOMPARE(contents(folder.filePath(QStringLiteral("meta.json"))), record);
        QCOMPARE(contents(folder.filePath(QStringLiteral("notes.md"))), notes);
        // The whole list is compared, so the missing file must be logged exactly once, and the
        // second reading, after the recognition, must add no line about segments.json.
        QCOMPARE(log.all().filter(QStringLiteral("segments.json")),
                 QStringList{QStringLiteral("расшифровка встречи «lost» не прочитана: segments.json — файла нет")});
    }

    void silentPageMovesToTheTrash()
    {
        MeetingSpec silent;
        silent.folder = QStringLiteral("silent");
        silent.date = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        QVERIFY(LibraryFixture::write(m_root, silent));
        open();
        Meeting *meeting = named(QStringLiteral("silent"));
        // Copied before the button is pressed, because the meeting may no longer exist when the
        // library is asked for it afterwards.
        const QString folder = meeting->folder();
        MeetingSilentView page(meeting, m_library.get());
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QCOMPARE(page.trashButton()->toolTip(),
                 QStringLiteral("Запись, стенограмма и резюме уйдут в Корзину — оттуда их можно вернуть."));
        page.trashButton()->setFocus();
        QTest::keyClick(page.trashButton(), Qt::Key_Return);
        // Polled, since the move need not be finished when the key press returns. The folder is
        // checked on disk as well: dropping the meeting from the library alone would not free its
        // place.
        QTRY_VERIFY(!m_library->meeting(folder));
        QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_MAIN(TestStatePages)
#include "tst_statepages.moc"
