// The summary under the meeting header: what shows for each summary, state and expansion; the
// texts of the expand button; speakers' names in the summary's words; who a task is for; done
// marks kept in meta.json by the task's text; the tasks in line with the other blocks; the
// blocks sliding in and out; the failed note's retry, the missing note's way to the settings, and
// the note of a summary.json that cannot be read with its rebuild.

#include "engine/meetingstatus.h"
#include "library/library.h"
#include "library/meeting.h"
#include "meeting/meetingheader.h"
#include "meeting/summarysection.h"
#include "meeting/taskrow.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "settings/settingsroute.h"
#include "ui/buttonstyles.h"
#include "ui/meetingstatusline.h"
#include "ui/paragraph.h"
#include "ui/selectableparagraph.h"
#include "ui/theme.h"
#include "ui/transition.h"

#include "testenv.h"
#include "testmain.h"

#include <QDir>

#include <cerrno>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// Qt Test cases that build a SummarySection over a Meeting in a temporary home, drive it by state
// changes, clicks and key presses, and read back through its accessors what it holds and hides.
// summaryOf, parts and meetingWith make the input and the expected flags; a slot ending in _data
// fills the table of rows for the slot it is named after. The home and the stored settings are
// renewed around each row, while the theme, the reduced-motion switch and SettingsRoute::shared()
// live for the whole run, so a case that changes one of those has to put it back. Some rules are
// checked twice, as a static function and through the widget.
Q_DECLARE_METATYPE(Meeting::State)
Q_DECLARE_METATYPE(SummarySection::Shown)

namespace {

// Builds a summary with one short point and the asked number of other entries; a count of 0 leaves
// that list empty. The entries are numbered from 1, so summaryOf(2, 3, 0) holds "Решение 1",
// "Решение 2" and "Задача 1" to "Задача 3". Task texts have to differ, since done marks go by the
// text.
Summary summaryOf(int decisions, int tasks, int questions)
{
    Summary summary;
    summary.title = QStringLiteral("Планёрка");
    // The raw label is there on purpose: what the section shows must have it replaced, by "Спикер
    // 1" without a name or by the name given in the meeting's meta.
    summary.shortPoints = {QStringLiteral("SPEAKER_00 рассказал о переезде")};
    for (int i = 0; i < decisions; ++i)
        summary.decisions << QStringLiteral("Решение %1").arg(i + 1);
    for (int i = 0; i < tasks; ++i)
        summary.tasks << Summary::ActionItem{QStringLiteral("SPEAKER_00"), QStringLiteral("Задача %1").arg(i + 1), {}};
    for (int i = 0; i < questions; ++i)
        summary.openQuestions << QStringLiteral("Вопрос %1").arg(i + 1);
    return summary;
}

// Turns a list of names into the flags a row expects. A name without a line here sets nothing and
// raises no error, so a new flag needs its own line before a row can ask for it.
SummarySection::Shown parts(std::initializer_list<const char *> names)
{
    SummarySection::Shown out;
    for (const char *name : names) {
        // Wrapped so that == compares the characters; on two const char pointers it would compare
        // addresses.
        const QByteArray n(name);
        if (n == "progress") out.progress = true;
        if (n == "failed") out.failed = true;
        if (n == "missing") out.missing = true;
        if (n == "kept") out.kept = true;
        if (n == "brief") out.brief = true;
        if (n == "decisions") out.decisions = true;
        if (n == "tasks") out.tasks = true;
        if (n == "questions") out.questions = true;
        if (n == "expand") out.expand = true;
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they stand, with init() and cleanup() around each
// row of data. Tests must not lean on what an earlier one left behind.
class TestSummarySection : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Kept here as well as handed to ReduceMotion, so that a single test can switch motion on and
    // off again while the run goes on.
    std::shared_ptr<FixedReduceMotion> m_motion;

    // The motion of the block titled `title`.
    static Transition *transitionOf(const SummarySection &section, const QString &title)
    {
        // A Transition is a child of the block it moves, so the block is found by its accessible
        // name and the motion by its parent. The cast skips a motion whose parent is no widget.
        // The result is nullptr when no block of that title has been built.
        for (Transition *motion : section.findChildren<Transition *>())
            if (auto *block = qobject_cast<QWidget *>(motion->parent()); block && block->accessibleName() == title)
                return motion;
        return nullptr;
    }

    // A meeting in a folder of its own with `summary` and the speakers' names `names`.
    std::unique_ptr<Meeting> meetingWith(const std::optional<Summary> &summary, const QMap<QString, QString> &names = {})
    {
        // The folder is the same on each call, so two meetings made this way within one test would
        // share one meta.json. A test that needs a second meeting makes its own folder, as
        // expandButton does.
        const QString folder = m_home->file(QStringLiteral("library/m"));
        QDir().mkpath(folder);
        Meta meta;
        // A fixed moment keeps the meeting independent of the clock on the machine that runs the
        // test.
        meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(14, 5)).toUTC();
        meta.names = names;
        auto meeting = std::make_unique<Meeting>(folder, meta, m_home->file(QStringLiteral("library")));
        meeting->setSummary(summary);
        // Done is the starting point; a test about another state sets it on the returned meeting,
        // mostly before it builds the section.
        meeting->setState(Meeting::State::done());
        return meeting;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Theme::apply(Appearance::Light);
        // Motion is reduced by default, so blocks come and go at once and a test can check right
        // after a click. Only blocksSlideInAndOut turns it off.
        m_motion = std::make_shared<FixedReduceMotion>(true);
        ReduceMotion::install(m_motion);
    }

    void init()
    {
        // The choice to expand outlives a section, and several tests count on starting collapsed
        // without setting it. A fresh home and reset settings keep one row's choice and files from
        // reaching the next.
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
    }

    void cleanup()
    {
        // Qt Test calls this after a failed row too, so a test that stops halfway still leaves
        // nothing for the one after it.
        m_home.reset();
        Defaults::resetStandard();
    }

    void visibility_data()
    {
        // The columns of type Meeting::State and SummarySection::Shown work only because both are
        // declared as metatypes at the top; QFETCH takes the values back out by column name and
        // type.
        QTest::addColumn<int>("summary"); // 0: none; 1: short points only; 2: every part
        QTest::addColumn<Meeting::State>("state");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("withoutSummary"); // the last run was asked for none
        QTest::addColumn<SummarySection::Shown>("shown");
        const Meeting::State running = Meeting::State::running(QStringLiteral("summary"), 0.5);
        const Meeting::State failed = Meeting::State::failed(QStringLiteral("boom"));
        const Meeting::State queued = Meeting::State::queued();
        const Meeting::State done = Meeting::State::done();
        QTest::newRow("none, queued") << 0 << queued << false << false << parts({"progress"});
        QTest::newRow("none, running") << 0 << running << true << false << parts({"progress"});
        QTest::newRow("none, failed") << 0 << failed << false << false << parts({"failed"});
        QTest::newRow("none, done") << 0 << done << true << false << parts({"missing"});
        QTest::newRow("none, done without a key") << 0 << done << false << true << parts({"missing"});
        // Without decisions, tasks or questions there is nothing to unfold, so the expand button
        // stays away whichever way the setting stands.
        QTest::newRow("short only, collapsed") << 1 << done << false << false << parts({"brief"});
        QTest::newRow("short only, expanded") << 1 << done << true << false << parts({"brief"});
        QTest::newRow("all, collapsed") << 2 << done << false << false << parts({"brief", "expand"});
        QTest::newRow("all, expanded") << 2 << done << true << false
                                       << parts({"brief", "decisions", "tasks", "questions", "expand"});
        QTest::newRow("all, rebuilt: the capsule above") << 2 << running << false << false
                                                         << parts({"progress", "brief", "expand"});
        QTest::newRow("all, queued again") << 2 << queued << true << false
                                           << parts({"progress", "brief", "decisions", "tasks", "questions", "expand"});
        // The flag of the last run shows its note only once the state is done. While the meeting
        // waits again, the progress capsule stands there instead, although the flag is still set.
        QTest::newRow("all, queued again without a key") << 2 << queued << false << true
                                                         << parts({"progress", "brief", "expand"});
        // A run that wrote no new summary: the earlier one stays, and the note above it says why.
        QTest::newRow("all, failed: the note above the blocks") << 2 << failed << false << false
                                                                << parts({"failed", "brief", "expand"});
        QTest::newRow("all, done without a key: the note above the blocks") << 2 << done << false << true
                                                                            << parts({"kept", "brief", "expand"});
    }

    void visibility()
    {
        QFETCH(int, summary);
        QFETCH(Meeting::State, state);
        QFETCH(bool, expanded);
        QFETCH(bool, withoutSummary);
        QFETCH(SummarySection::Shown, shown);
        std::optional<Summary> given;
        if (summary == 1)
            given = summaryOf(0, 0, 0);
        if (summary == 2)
            given = summaryOf(2, 3, 1);
        // The rule is checked first as a static function, without widgets. When this line passes
        // and a later one fails, the fault lies in how the section applies the rule.
        QVERIFY(SummarySection::shown(given, state, expanded, false, withoutSummary) == shown);

        // The section shows just those parts.
        Settings::setSummaryExpanded(expanded);
        auto meeting = meetingWith(given);
        // State and flag are set before the section exists, so this covers what its constructor
        // makes of them. Changes to a living section are covered further down, in failedNote and
        // whyNoNewSummaryCame.
        meeting->setState(state);
        meeting->setLastRunWithoutSummary(withoutSummary);
        SummarySection section(meeting.get(), nullptr);
        QVERIFY(section.current() == shown);
        // The section is never shown here, so isVisible() would be false for each child.
        // isHidden() tells whether the part itself was hidden.
        QCOMPARE(!section.progress()->isHidden(), shown.progress);
        // The accessor may give a null pointer for a note that was not needed, which counts as not
        // shown. The same goes for the two notes below.
        QCOMPARE(section.failedNote() && !section.failedNote()->isHidden(), shown.failed);
        QCOMPARE(section.missingNote() && !section.missingNote()->isHidden(), shown.missing);
        QCOMPARE(section.keptNote() && !section.keptNote()->isHidden(), shown.kept);
        QCOMPARE(!section.expandButton()->isHidden(), shown.expand);
        QCOMPARE(!section.bullets(QStringLiteral("Решения")).isEmpty(), shown.decisions);
        // Task rows can exist while the section is collapsed, as expandButton checks, so a filled
        // list alone does not prove that they show.
        QCOMPARE(!section.taskRows().isEmpty() && !section.taskRows().first()->isHidden(), shown.tasks);
    }

    void more_data()
    {
        QTest::addColumn<int>("decisions");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<int>("questions");
        // An empty text in this column stands for no value at all, the case in which nothing is
        // hidden.
        QTest::addColumn<QString>("more");
        QTest::addColumn<QString>("counts");
        QTest::newRow("nothing hidden") << 0 << 0 << 0 << QString() << QString();
        QTest::newRow("decisions") << 2 << 0 << 0 << QStringLiteral("решения") << QStringLiteral("2 решения");
        // Parts with a count of 0 drop out of both texts. Two nouns are joined by "и", three by a
        // comma and then "и", while the counts are parted by a middle dot.
        QTest::newRow("decisions and tasks") << 2 << 3 << 0 << QStringLiteral("решения и задачи")
                                             << QStringLiteral("2 решения · 3 задачи");
        QTest::newRow("tasks and questions") << 0 << 1 << 4 << QStringLiteral("задачи и открытые вопросы")
                                             << QStringLiteral("1 задача · 4 вопроса");
        QTest::newRow("all three") << 1 << 1 << 1 << QStringLiteral("решения, задачи и открытые вопросы")
                                   << QStringLiteral("1 решение · 1 задача · 1 вопрос");
    }

    void more()
    {
        QFETCH(int, decisions);
        QFETCH(int, tasks);
        QFETCH(int, questions);
        QFETCH(QString, more);
        QFETCH(QString, counts);
        const Summary summary = summaryOf(decisions, tasks, questions);
        QCOMPARE(MeetingHeader::more(summary).value_or(QString()), more);
        // value_or() above would let an empty string pass for a missing one, so the presence of a
        // value is checked by itself.
        QCOMPARE(MeetingHeader::more(summary).has_value(), !more.isEmpty());
        QCOMPARE(MeetingHeader::counts(summary), counts);
    }

    // The collapsed button counts what it hides, each number with the noun's form for it.
    void theCollapsedButtonCountsInTheNounsForms_data()
    {
        QTest::addColumn<int>("decisions");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("counts");
        QTest::newRow("1 1 1") << 1 << 1 << 1 << QStringLiteral("1 решение · 1 задача · 1 вопрос");
        QTest::newRow("2 3 4") << 2 << 3 << 4 << QStringLiteral("2 решения · 3 задачи · 4 вопроса");
        // Russian picks the noun's form by the last digits: 1 takes the singular, 2 to 4 a second
        // form, 5 and up a third. The numbers from 11 to 14 take the third form as well, so 11
        // gives "задач" and not "задача".
        QTest::newRow("5 11 -") << 5 << 11 << 0 << QStringLiteral("5 решений · 11 задач");
        // Past 20 the last digit decides again: 21 goes like 1, 22 like 2 and 25 like 5.
        QTest::newRow("21 22 25") << 21 << 22 << 25 << QStringLiteral("21 решение · 22 задачи · 25 вопросов");
        // The same holds past 100: 101 ends in 01 and reads like 1, while 111 ends in 11 and takes
        // the third form, "вопросов".
        QTest::newRow("- 101 111") << 0 << 101 << 111 << QStringLiteral("101 задача · 111 вопросов");
    }

    void theCollapsedButtonCountsInTheNounsForms()
    {
        QFETCH(int, decisions);
        QFETCH(int, tasks);
        QFETCH(int, questions);
        QFETCH(QString, counts);
        auto meeting = meetingWith(summaryOf(decisions, tasks, questions));
        // Nothing sets the expansion here. The section starts collapsed because the settings were
        // reset before this row.
        SummarySection section(meeting.get(), nullptr);
        section.resize(600, 400);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        ExpandButton *button = section.expandButton();
        QVERIFY(!button->isHidden());
        QCOMPARE(button->counts(), counts);
        // The counts have to reach a screen reader too, in the very words the button shows.
        QCOMPARE(button->accessibleDescription(), counts);
    }

    // Walks the button through both states by keyboard. The choice goes to the settings and not to
    // the section, which is why a second section, built between the two presses, opens expanded.
    void expandButton()
    {
        Summary summary = summaryOf(2, 3, 0);
        auto meeting = meetingWith(summary);
        // Marked before the section is built, so the badge has to take the mark from the meeting
        // and not from a click: one of three tasks is done.
        meeting->setTask(QStringLiteral("Задача 2"), true);
        SummarySection section(meeting.get(), nullptr);
        ExpandButton *button = section.expandButton();
        QCOMPARE(button->text(), QStringLiteral("Показать полностью"));
        QCOMPARE(button->counts(), QStringLiteral("2 решения · 3 задачи"));
        QCOMPARE(button->toolTip(), QStringLiteral("Показать решения и задачи"));
        // Strong focus lets the button be reached by Tab as well as by click, which the keyboard
        // needs to expand the summary at all.
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(Settings::summaryExpanded());
        QCOMPARE(button->text(), QStringLiteral("Свернуть"));
        QCOMPARE(button->toolTip(), QStringLiteral("Оставить только «Коротко»"));
        QCOMPARE(section.bullets(QStringLiteral("Решения")), (QStringList{"Решение 1", "Решение 2"}));
        QCOMPARE(section.taskBadge(), QStringLiteral("1 из 3"));
        // One choice for every meeting, kept.
        const QString folder = m_home->file(QStringLiteral("library/other"));
        QDir().mkpath(folder);
        Meeting another(folder, Meta{}, m_home->file(QStringLiteral("library")));
        another.setSummary(summaryOf(1, 0, 0));
        SummarySection other(&another, nullptr);
        // This meeting was never expanded by anyone. It has one decision, so the flag can be true
        // only if the section read the common setting.
        QVERIFY(other.current().decisions);
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(!Settings::summaryExpanded());
        // Collapsed: the decisions and the tasks are gone from the section, "Коротко" stays.
        QVERIFY(!section.current().decisions && !section.current().tasks);
        QVERIFY(section.bullets(QStringLiteral("Решения")).isEmpty());
        // Collapsing hides the task rows but does not remove them, so the check has to be on their
        // visibility. isVisibleTo() answers for a section that is itself not on screen, where
        // isVisible() would be false in any case.
        QVERIFY(!section.taskRows().isEmpty());
        for (TaskRow *row : section.taskRows())
            QVERIFY(!row->isVisibleTo(&section));
        // SPEAKER_00 has no name in this meeting, so it reads as "Спикер 1": the number shown is
        // one more than the label's.
        QCOMPARE(section.bullets(QStringLiteral("Коротко")), QStringList{QStringLiteral("Спикер 1 рассказал о переезде")});
    }

    // The tasks line up with the other blocks: the check at the blocks' leading edge, the first
    // text as far under its heading as a first bullet, the last line at the block's end. Each
    // row's own padding (for the background under the pointer) lies past them.
    void tasksLineUpWithTheOtherBlocks()
    {
        Settings::setSummaryExpanded(true);
        auto meeting = meetingWith(summaryOf(2, 3, 0));
        SummarySection section(meeting.get(), nullptr);
        section.resize(640, 700);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        // Lets pending layout work finish before anything is measured; positions taken earlier
        // could be those of an unfinished layout.
        QCoreApplication::processEvents();
        // The widgets compared have different parents, so their own coordinates cannot be set
        // against each other. Each rectangle is brought into the section's coordinates first.
        const auto at = [&section](const QWidget *w) { return QRect(w->mapTo(&section, QPoint()), w->size()); };
        const auto *decisions = static_cast<QWidget *>(transitionOf(section, QStringLiteral("Решения"))->parent());
        const auto *tasks = static_cast<QWidget *>(transitionOf(section, QStringLiteral("Задачи"))->parent());
        const QRect firstBullet = at(decisions->findChildren<SelectableParagraph *>().first());
        const QList<TaskRow *> rows = section.taskRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(at(rows.first()->check()).left(), at(decisions).left());
        // Both sides are distances from the top of their own block, so the check holds wherever
        // the two blocks stand in the section.
        QCOMPARE(at(rows.first()->text()).top() - at(tasks).top(), firstBullet.top() - at(decisions).top());
        QCOMPARE(at(rows.first()->text()).right(), at(tasks).right());
        // Rows touch with no gap between them. QRect::bottom() is top + height - 1: a row at 40
        // with a height of 30 ends at 69, and the next must start at 70.
        for (qsizetype i = 1; i < rows.size(); ++i)
            QCOMPARE(at(rows.at(i)).top(), at(rows.at(i - 1)).bottom() + 1);
        // The last row's padding below its text is the block's end, not more room.
        QCOMPARE(at(rows.last()).bottom() - 6, at(tasks).bottom());
    }

    // Expanding slides the decisions and the tasks in from 8 pixels above, fading in; collapsing
    // takes them out the same way, and they leave the section once out.
    void blocksSlideInAndOut()
    {
        // Motion has to be on before the click, or the blocks would be in place at once and there
        // would be no slide to see.
        m_motion->set(false);
        // A failed QVERIFY returns from the function at once. The guard still runs then and
        // switches reduced motion back on for the tests that follow.
        const auto reduced = qScopeGuard([this] { m_motion->set(true); });
        auto meeting = meetingWith(summaryOf(2, 3, 0));
        SummarySection section(meeting.get(), nullptr);
        section.resize(640, 600);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        ExpandButton *button = section.expandButton();
        // The two ends of the slide: fully transparent and 8 pixels up, and fully opaque in place.
        // The scale is 1 in both, so nothing grows or shrinks.
        const Transition::Look out{0, 1, {0.5, 0.5}, {0, -8}};
        const Transition::Look in{1, 1, {0.5, 0.5}, {}};

        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        for (const QString &title : {QStringLiteral("Решения"), QStringLiteral("Задачи")}) {
            Transition *motion = transitionOf(section, title);
            QVERIFY(motion);
            QVERIFY(motion->isRunning());
            // Read straight after the click, before the event loop has run, so the motion still
            // stands at its first frame. Anything that handles events between the click and this
            // line would let it move on and fail the check.
            QVERIFY(motion->look() == out);
            QVERIFY(static_cast<QWidget *>(motion->parent())->graphicsEffect());
        }
        // The bullets count as shown from the moment the slide begins, not from its end.
        QCOMPARE(section.bullets(QStringLiteral("Решения")), (QStringList{"Решение 1", "Решение 2"}));
        for (const QString &title : {QStringLiteral("Решения"), QStringLiteral("Задачи")}) {
            Transition *motion = transitionOf(section, title);
            // QTRY_VERIFY keeps the event loop running while it waits, which the animation needs
            // to advance. It fails if the motion does not end before the timeout.
            QTRY_VERIFY(!motion->isRunning());
            QVERIFY(motion->look() == in);
            // In place, it is drawn directly again.
            QVERIFY(!static_cast<QWidget *>(motion->parent())->graphicsEffect());
        }

        // The same button now collapses. The loops below mirror those above: the motion starts
        // from the look in place and ends at the look outside.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        for (const QString &title : {QStringLiteral("Решения"), QStringLiteral("Задачи")}) {
            Transition *motion = transitionOf(section, title);
            // Still there while it goes.
            QVERIFY(static_cast<QWidget *>(motion->parent())->isVisible());
            QVERIFY(motion->isRunning() && motion->isLeaving());
            QVERIFY(motion->look() == in);
        }
        for (const QString &title : {QStringLiteral("Решения"), QStringLiteral("Задачи")}) {
            Transition *motion = transitionOf(section, title);
            // Waits for the block to be hidden and not merely for the motion to stop, since hiding
            // it is the last step of leaving.
            QTRY_VERIFY(!static_cast<QWidget *>(motion->parent())->isVisible());
            QVERIFY(motion->look() == out);
        }
        QVERIFY(section.bullets(QStringLiteral("Решения")).isEmpty());
        // The button must outlast the blocks, being the way to bring them back.
        QVERIFY(section.expandButton()->isVisible());
    }

    void labelled_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // SPEAKER_2 has no name in the map, so it falls back to its number plus one, "Спикер 3".
        // The words around the labels stay as they are, with no change of case endings.
        QTest::newRow("named and unnamed") << "SPEAKER_1 спорил с SPEAKER_2"
                                           << QStringLiteral("Анна спорил с Спикер 3");
        // SPEAKER_1 is the beginning of SPEAKER_10. Putting in the shorter label's name first
        // would turn "SPEAKER_10" into "Анна0" instead of "Борис".
        QTest::newRow("the longer label first") << "SPEAKER_10 и SPEAKER_1" << QStringLiteral("Борис и Анна");
        QTest::newRow("no labels") << "Ничего" << QStringLiteral("Ничего");
    }

    void labelled()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QMap<QString, QString> names{{QStringLiteral("SPEAKER_1"), QStringLiteral("Анна")},
                                           {QStringLiteral("SPEAKER_10"), QStringLiteral("Борис")}};
        QCOMPARE(SummarySection::labelled(text, names), shown);
    }

    void shownBulletsUseNames()
    {
        auto meeting = meetingWith(summaryOf(0, 0, 0), {{QStringLiteral("SPEAKER_00"), QStringLiteral("Анна")}});
        SummarySection section(meeting.get(), nullptr);
        QCOMPARE(section.bullets(QStringLiteral("Коротко")), QStringList{QStringLiteral("Анна рассказал о переезде")});
        // A name given later reads in the summary at once.
        meeting->rename(QStringLiteral("SPEAKER_00"), QStringLiteral("Вера"));
        // The same section is read again after the rename, so it must have followed the change in
        // the meeting by itself. Nothing here rebuilds it.
        QCOMPARE(section.bullets(QStringLiteral("Коротко")), QStringList{QStringLiteral("Вера рассказал о переезде")});
    }

    void assignee_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("shown"); // empty: no chip
        // Only the ends are trimmed; the blank between the two words of a name stays.
        QTest::newRow("a name, trimmed of blanks and tabs") << " \tАнна Петрова\t " << QStringLiteral("Анна Петрова");
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("blanks") << " \t " << QString();
        // These count as nobody, in small or capital letters. The rows at the end show that such a
        // word must not be sought inside a longer text.
        for (const char *placeholder : {"?", "-", "–", "—", "n/a", "N/A", "tbd", "TBD", "none", "None"})
            QTest::newRow(placeholder) << QString::fromUtf8(placeholder) << QString();
        for (const char *prefix : {"Не указан", "not specified", "Unspecified", "unassigned", "not assigned yet",
                                   "Unknown", "nicht angegeben", "nicht zugewiesen", "Unbekannt", "non spécifié",
                                   "non précisé", "non attribué", "Inconnu", "no especificado", "sin especificar",
                                   "sin asignar", "desconocido", "未指定", "未定", "不明", "指定なし"})
            QTest::newRow(prefix) << QString::fromUtf8(prefix) << QString();
        // This begins with "None" when case is ignored, so "none" may count as nobody only when it
        // is the whole text. Matched as a prefix it would take away this team's chip.
        QTest::newRow("a word that only contains one") << "Nonexistent Team" << QStringLiteral("Nonexistent Team");
        // Likewise a question mark means nobody only when it stands alone.
        QTest::newRow("a question mark inside") << "Анна?" << QStringLiteral("Анна?");
    }

    void assignee()
    {
        QFETCH(QString, who);
        QFETCH(QString, shown);
        QCOMPARE(TaskRow::assignee(who).value_or(QString()), shown);
        // Tells no value from an empty one: an empty name would still pass the line above but
        // could leave an empty chip.
        QCOMPARE(TaskRow::assignee(who).has_value(), !shown.isEmpty());
    }

    // A task's assignee is free text. It may be a speaker's label, a speaker's name, someone who
    // did not speak, or a placeholder, and each of the four is resolved here in turn.
    void person()
    {
        auto meeting = meetingWith(summaryOf(0, 0, 0), {{QStringLiteral("SPEAKER_01"), QStringLiteral("Анна")}});
        const std::optional<QList<Segment>> segments = Segment::listFromJson(
            R"([{"start":0,"end":5,"text":"Привет","speaker":"SPEAKER_01"},
                {"start":5,"end":9,"text":"Да","speaker":"SPEAKER_02"}])");
        QVERIFY(segments);
        // The segments bring the speakers into the meeting, one with a name and one without, so
        // that there are colours and labels to resolve against.
        meeting->load(*segments);
        const TaskRow::Person byLabel = TaskRow::person(*meeting, QStringLiteral("SPEAKER_01"));
        QCOMPARE(byLabel.name.value_or(QString()), QStringLiteral("Анна"));
        QVERIFY(byLabel.color == meeting->speakerColor(QStringLiteral("SPEAKER_01")));
        const TaskRow::Person byName = TaskRow::person(*meeting, QStringLiteral("Анна"));
        QCOMPARE(byName.name.value_or(QString()), QStringLiteral("Анна"));
        // A name leads back to its speaker, so a task given to "Анна" has the same colour as one
        // given to SPEAKER_01.
        QVERIFY(byName.color == byLabel.color);
        const TaskRow::Person unnamed = TaskRow::person(*meeting, QStringLiteral("SPEAKER_02"));
        QCOMPARE(unnamed.name.value_or(QString()), QStringLiteral("Спикер 3"));
        // Neither a label nor a known name: the text is kept, trimmed, and the colour is gray, so
        // it does not look like one of the speakers.
        const TaskRow::Person stranger = TaskRow::person(*meeting, QStringLiteral("  Отдел продаж "));
        QCOMPARE(stranger.name.value_or(QString()), QStringLiteral("Отдел продаж"));
        QVERIFY(stranger.color == Color::gray());
        QVERIFY(!TaskRow::person(*meeting, QStringLiteral("n/a")).name);
    }

    // A long assignee beside a due text: in a narrow column the due chip goes onto a line of
    // its own instead of being squeezed out of the row.
    void dueWrapsUnderALongName()
    {
        auto meeting = meetingWith(summaryOf(0, 0, 0));
        const Summary::ActionItem task{QStringLiteral("Отдел информационной безопасности и внутреннего аудита"),
                                       QStringLiteral("Сверить"), QStringLiteral("до конца второго квартала")};
        TaskRow row(meeting.get(), task, task.what);
        // The task's own text is a single short word that fits either width, so a difference in
        // height comes from the line of chips below it.
        const int wide = row.heightForWidth(1200);
        const int narrow = row.heightForWidth(480);
        // At least 20 pixels more means a whole further line and not a rounding difference. Both
        // heights are printed if it fails.
        QVERIFY2(narrow >= wide + 20, qPrintable(QStringLiteral("%1 / %2").arg(narrow).arg(wide)));
        // The counter-check: at the same 480 pixels a short name leaves room for the due chip, and
        // the row is as low as the wide one. It is the long name that wraps, not the narrow column
        // alone.
        QCOMPARE(TaskRow(meeting.get(), {QStringLiteral("Анна"), task.what, task.due}, task.what).heightForWidth(480),
                 wide);
    }

    // The first and third tasks share a text but differ in assignee and due text. Since the text
    // is the key of the mark, ticking one has to tick the other.
    void marksByText()
    {
        Summary summary = summaryOf(0, 0, 0);
        summary.tasks = {{QStringLiteral("SPEAKER_00"), QStringLiteral("Позвонить"), QStringLiteral("до пятницы")},
                         {QString(), QStringLiteral("Написать письмо"), {}},
                         {QStringLiteral("—"), QStringLiteral("Позвонить"), {}}};
        Settings::setSummaryExpanded(true);
        auto meeting = meetingWith(summary);
        SummarySection section(meeting.get(), nullptr);
        section.show();
        // The list is taken once and used to the end of the test, so marking a task must update
        // the rows in place. Rows built anew would leave these pointers dangling.
        const QList<TaskRow *> rows = section.taskRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(section.taskBadge(), QStringLiteral("0 из 3"));
        QCOMPARE(rows.at(0)->check()->toolTip(), QStringLiteral("Отметить сделанной"));
        QCOMPARE(rows.at(0)->check()->accessibleName(), QStringLiteral("Позвонить — не сделано"));
        // A task without anyone and without a due text has no detail line; a placeholder no chip.
        QVERIFY(rows.at(0)->shownName().has_value());
        QVERIFY(!rows.at(1)->shownName());
        QVERIFY(!rows.at(2)->shownName());

        rows.at(0)->check()->setFocus();
        QTest::keyClick(rows.at(0)->check(), Qt::Key_Space);
        // Read back from disk and not from the meeting, which proves the mark was written at once.
        // The set holds the shared text a single time.
        const std::optional<Meta> stored = Meta::read(QDir(meeting->folder()).filePath(QStringLiteral("meta.json")));
        QVERIFY(stored);
        QCOMPARE(stored->doneTasks, QSet<QString>{QStringLiteral("Позвонить")});
        // The two tasks of that text are marked together and counted together.
        QVERIFY(rows.at(0)->isDone() && rows.at(2)->isDone() && !rows.at(1)->isDone());
        QVERIFY(rows.at(2)->check()->done());
        QVERIFY(rows.at(2)->text()->isStruck());
        QCOMPARE(rows.at(2)->check()->accessibleName(), QStringLiteral("Позвонить — сделано"));
        QCOMPARE(rows.at(2)->check()->toolTip(), QStringLiteral("Вернуть в работу"));
        // The badge counts tasks and not stored texts: one text in the file makes two of the three
        // tasks done.
        QCOMPARE(section.taskBadge(), QStringLiteral("2 из 3"));

        // Taken back by mouse, and on the twin of the task that was ticked by keyboard. Both must
        // come undone, and the text must leave the file.
        QTest::mouseClick(rows.at(2)->check(), Qt::LeftButton);
        QVERIFY(!rows.at(0)->isDone());
        QVERIFY(!rows.at(0)->text()->isStruck());
        QCOMPARE(Meta::read(QDir(meeting->folder()).filePath(QStringLiteral("meta.json")))->doneTasks, QSet<QString>{});
        QCOMPARE(section.taskBadge(), QStringLiteral("0 из 3"));
    }

    void capsule_data()
    {
        QTest::addColumn<Meeting::State>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("queued") << Meeting::State::queued()
                                << QStringLiteral("Резюме в очереди — начну, как только освободится движок");
        // The expected text is put together from the same stage table and locale the program uses,
        // since the look of a percentage differs between locales.
        QTest::newRow("writing the summary")
            << Meeting::State::running(QStringLiteral("summary"), 0.5)
            << MeetingStatus::stages().value(QStringLiteral("summary")) + QLatin1Char(' ')
                   + MeetingStatusLine::percentText(0.5, QLocale::system());
        // Two fallbacks in one row: an unknown stage gets the general wording, and progress beyond
        // the end is cut, so 1.7 reads as 100 percent.
        QTest::newRow("a stage without a text") << Meeting::State::running(QStringLiteral("later"), 1.7)
                                                << QStringLiteral("Обрабатывается… ")
                                                       + MeetingStatusLine::percentText(1, QLocale::system());
    }

    void capsule()
    {
        QFETCH(Meeting::State, state);
        QFETCH(QString, text);
        QCOMPARE(SummaryProgress::text(state), text);
    }

    void retry_data()
    {
        QTest::addColumn<Meeting::State>("state");
        // How many times the meeting's state may change during the retry. One already queued must
        // not announce a change that is none, yet the queue still has to be pumped.
        QTest::addColumn<int>("stateChanges");
        QTest::newRow("failed: queued, then pumped") << Meeting::State::failed(QStringLiteral("boom")) << 1;
        QTest::newRow("already queued: only pumped") << Meeting::State::queued() << 0;
    }

    void retry()
    {
        QFETCH(Meeting::State, state);
        QFETCH(int, stateChanges);
        LibraryOptions options;
        options.root = m_home->file(QStringLiteral("library"));
        options.testRun = true;
        Library library(options);
        int pumps = 0;
        bool queuedWhenPumped = false;
        auto meeting = meetingWith(std::nullopt);
        // The callback stands in for the real queue. It notes the state at the moment it is
        // called, because the order matters: a queue started before the meeting is marked as
        // queued would find nothing to do.
        library.setQueue([&] {
            ++pumps;
            queuedWhenPumped = meeting->state().isQueued();
        });
        meeting->setState(state);
        SummarySection section(meeting.get(), &library);
        // The spy comes after setState() and after the section is built, so it counts only the
        // changes that the retry makes.
        QSignalSpy changed(meeting.get(), &Meeting::stateChanged);
        section.retry();
        QCOMPARE(changed.count(), stateChanges);
        QCOMPARE(pumps, 1);
        QVERIFY(queuedWhenPumped);
    }

    void failedNote()
    {
        auto meeting = meetingWith(std::nullopt);
        // The markup in the message is there to be escaped: Qt shows a tooltip that looks like
        // HTML as rich text, so unescaped tags would vanish from the words.
        const QString message = QStringLiteral("openai.RateLimitError: 429 <b>Too many</b>");
        meeting->setState(Meeting::State::failed(message));
        LibraryOptions options;
        options.root = m_home->file(QStringLiteral("library"));
        options.testRun = true;
        Library library(options);
        int pumps = 0;
        library.setQueue([&] { ++pumps; });
        SummarySection section(meeting.get(), &library);
        QWidget *note = section.failedNote();
        QVERIFY(note && !note->isHidden());
        const QList<Paragraph *> texts = note->findChildren<Paragraph *>();
        // A single paragraph in the note makes first() below unambiguous. It holds the explained
        // message, and the raw one stays in the tooltip.
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first()->text(), MeetingStatus::explain(message));
        // The raw words in the tooltip, as text.
        QVERIFY(texts.first()->toolTip().contains(QStringLiteral("&lt;b&gt;Too many&lt;/b&gt;")));
        auto *retry = note->findChild<CapsuleButton *>();
        QCOMPARE(retry->text(), QStringLiteral("Повторить"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(meeting->state().isQueued());
        QCOMPARE(pumps, 1);
        // The run waits in the queue: the capsule in the note's place.
        QVERIFY(note->isHidden());
        QVERIFY(!section.progress()->isHidden());
    }

    void anUnreadableSummaryIsSaidAndRebuilt_data()
    {
        QTest::addColumn<QString>("reason"); // as the log has it
        QTest::addColumn<QString>("said");
        // The first two reasons are already worded for the reader and pass through unchanged.
        QTest::newRow("not JSON") << "не JSON" << "не JSON";
        QTest::newRow("over the limit") << "больше 4 МБ" << "больше 4 МБ";
        // System errors arrive in the operating system's own words, which vary by platform.
        // Building them from the error code lets the row hold on each one, while the text shown
        // must be the program's own.
        QTest::newRow("no permission") << qt_error_string(EACCES) << "нет прав на чтение";
        QTest::newRow("a read error") << qt_error_string(EIO) << "ошибка чтения с диска";
    }

    void anUnreadableSummaryIsSaidAndRebuilt()
    {
        QFETCH(QString, reason);
        QFETCH(QString, said);
        LibraryOptions options;
        options.root = m_home->file(QStringLiteral("library"));
        options.testRun = true;
        Library library(options);
        int pumps = 0;
        library.setQueue([&] { ++pumps; });
        auto meeting = meetingWith(std::nullopt);
        meeting->setSummaryProblem(reason);
        SummarySection section(meeting.get(), &library);
        // A file that cannot be read and a summary that was never written exclude each other: with
        // the first there must be no note asking for a key.
        QVERIFY(section.current().unreadable);
        QVERIFY(!section.current().missing);
        QWidget *note = section.unreadableNote();
        QVERIFY(note && !note->isHidden());
        QVERIFY(!section.missingNote() || section.missingNote()->isHidden());
        QVERIFY2(section.unreadableText().contains(QStringLiteral("summary.json")), qPrintable(section.unreadableText()));
        // The reason has to stand between a colon and a full stop, so the raw system text or
        // anything added to it would fail here.
        QVERIFY2(section.unreadableText().contains(QStringLiteral(": ") + said + QStringLiteral(".")),
                 qPrintable(section.unreadableText()));
        // The rebuild: queued, then the queue runs, which puts the file aside first.
        auto *rebuild = note->findChild<CapsuleButton *>();
        QCOMPARE(rebuild->text(), QStringLiteral("Пересобрать резюме"));
        QTest::mouseClick(rebuild, Qt::LeftButton);
        QVERIFY(meeting->state().isQueued());
        QCOMPARE(pumps, 1);
        QVERIFY(note->isHidden());
        QVERIFY(!section.progress()->isHidden());
        // A run that writes no summary leaves none that is unreadable: the usual note.
        meeting->setSummaryProblem(std::nullopt);
        meeting->setState(Meeting::State::done());
        QVERIFY(note->isHidden());
        QVERIFY(section.missingNote() && !section.missingNote()->isHidden());
    }

    // A run that wrote no new summary leaves the earlier one, and the note above it says why.
    void whyNoNewSummaryCame_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::addColumn<Meeting::State>("state");
        QTest::addColumn<bool>("withoutSummary");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // A raw service error, which the note has to translate for the reader. The one below is
        // already in the program's own words and must come through as it is.
        const Meeting::State refused = Meeting::State::failed(
            QStringLiteral("Summary service rejected the API key (HTTP 401 Unauthorized)"));
        const Meeting::State answered = Meeting::State::failed(
            QStringLiteral("Сервис резюме ответил не в том виде — повтори чуть позже"));
        QTest::newRow("failed, no summary yet")
            << false << refused << false << "Резюме не написалось"
            << "Сервис резюме не принял ключ — проверь его в настройках";
        // With an earlier summary the title says "новое", and a sentence about the old one is
        // added after the explanation. The row above has neither.
        QTest::newRow("failed over the earlier summary")
            << true << refused << false << "Новое резюме не написалось"
            << "Сервис резюме не принял ключ — проверь его в настройках. Прежнее резюме ниже, оно не тронуто.";
        // The flag for a run without a summary is set here as well, yet the failure decides which
        // note shows.
        QTest::newRow("failed in the engine's own words, over the earlier summary")
            << true << answered << true << "Новое резюме не написалось"
            << "Сервис резюме ответил не в том виде — повтори чуть позже. Прежнее резюме ниже, оно не тронуто.";
        QTest::newRow("done without a key, over the earlier summary")
            << true << Meeting::State::done() << true << "Новое резюме не написано"
            << "Резюме пишет языковая модель по твоему собственному ключу OpenAI или OpenRouter, а ключа нет — "
               "поэтому ниже прежнее резюме, оно не тронуто. Впиши ключ в настройках и снова нажми «Пересобрать резюме».";
    }

    void whyNoNewSummaryCame()
    {
        QFETCH(bool, earlier);
        QFETCH(Meeting::State, state);
        QFETCH(bool, withoutSummary);
        QFETCH(QString, title);
        QFETCH(QString, text);
        auto meeting = meetingWith(earlier ? std::optional<Summary>(summaryOf(1, 1, 0)) : std::nullopt);
        meeting->setLastRunWithoutSummary(withoutSummary);
        meeting->setState(state);
        SummarySection section(meeting.get(), nullptr);
        // Which note is expected follows from the state alone. Both may be null, so the pointer is
        // checked before use.
        QWidget *note = state.isFailed() ? section.failedNote() : section.keptNote();
        QVERIFY(note && !note->isHidden());
        QCOMPARE(!section.bullets(QStringLiteral("Коротко")).isEmpty(), earlier);
        // What a reader of the card gets, in the order it stands.
        QStringList said;
        // Gathers the labels and paragraphs in the order the note holds them. Comparing the whole
        // list also catches an extra line, a missing one or a swapped order.
        for (QWidget *part : note->findChildren<QWidget *>()) {
            if (auto *label = qobject_cast<QLabel *>(part))
                said << label->text();
            if (auto *paragraph = qobject_cast<Paragraph *>(part))
                said << paragraph->text();
        }
        QCOMPARE(said, (QStringList{title, text}));
        if (state.isFailed()) {
            QCOMPARE(section.failedTitle(), title);
            QCOMPARE(section.failedText(), text);
            return;
        }
        // The way out: the key, in the summary tab of the settings.
        auto *button = note->findChild<CapsuleButton *>();
        QCOMPARE(button->text(), QStringLiteral("Вписать ключ"));
        // The route is shared by the whole program, so it is closed first. Otherwise the check
        // after the click could pass on what an earlier test left open.
        SettingsRoute::shared().setShown(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(SettingsRoute::shared().shown());
        QCOMPARE(SettingsRoute::shared().tab(), SettingsTab::Summary);
        // init() does not reset the route, so it is closed again here for the tests that follow.
        SettingsRoute::shared().setShown(false);
        // The next run, with a key, writes a summary: the note goes.
        meeting->setState(Meeting::State::running(QStringLiteral("summary"), 0));
        QVERIFY(note->isHidden());
        // Cleared before the state turns to done: an earlier summary, done and this flag together
        // are just the case that brings the note up.
        meeting->setLastRunWithoutSummary(false);
        meeting->setState(Meeting::State::done());
        QVERIFY(note->isHidden());
        QVERIFY(section.current().brief);
    }

    // No library is given, since the way to the settings goes through the shared route and needs
    // no queue.
    void missingNoteOpensTheSummarySettings()
    {
        auto meeting = meetingWith(std::nullopt);
        SummarySection section(meeting.get(), nullptr);
        QWidget *note = section.missingNote();
        QVERIFY(note && !note->isHidden());
        auto *button = note->findChild<CapsuleButton *>();
        QCOMPARE(button->text(), QStringLiteral("Вписать ключ"));
        SettingsRoute::shared().setShown(false);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(SettingsRoute::shared().shown());
        QCOMPARE(SettingsRoute::shared().tab(), SettingsTab::Summary);
        SettingsRoute::shared().setShown(false);
        // A run that ends with a summary puts the blocks in the note's place.
        meeting->setSummary(summaryOf(0, 0, 0));
        QVERIFY(note->isHidden());
        QVERIFY(section.current().brief);
    }
};

// The include below has to stay: the class with Q_OBJECT lives in a .cpp, so the code moc
// generates for it must be compiled in here. Without it the meta-object is missing at link time.
QTEST_MAIN(TestSummarySection)
#include "tst_summarysection.moc"
