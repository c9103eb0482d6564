// The summary notification's texts, actions and answers, against a fake notification centre.
#include "fakenotificationcenter.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/notifier.h"
#include "menubar/menubar.h"
#include "services/log.h"
#include "services/windowhandoff.h"
#include "testenv.h"
#include "testmain.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <memory>

using Names = QMap<QString, QString>;

namespace {

const QString noSummaryBody = QStringLiteral("Резюме нет: в настройках не задан ключ");

Summary::ActionItem task(const QString &who, const QString &what, std::optional<QString> due = std::nullopt)
{
    return {who, what, std::move(due)};
}

Summary summaryOf(const QStringList &points, const QStringList &decisions = {},
                  const QList<Summary::ActionItem> &tasks = {}, const QStringList &questions = {})
{
    Summary s;
    // Differs from the meeting's own title, so a notification or a copied text that took the
    // engine's heading would fail the comparisons with "Планёрка".
    s.title = QStringLiteral("Заголовок движка");
    s.shortPoints = points;
    s.decisions = decisions;
    s.tasks = tasks;
    s.openQuestions = questions;
    return s;
}

std::unique_ptr<Meeting> meetingAt(const QString &folder, const std::optional<Summary> &summary,
                                   const Names &names = {}, const QString &title = QStringLiteral("Планёрка"))
{
    Meta meta;
    meta.source = folder + QStringLiteral("/Созвон 12.03.2025 14-05.m4a");
    meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(14, 5), Qt::UTC);
    meta.title = title;
    meta.names = names;
    Meeting::Contents contents;
    contents.processed = true;
    contents.summary = summary;
    return std::make_unique<Meeting>(folder, meta, QFileInfo(folder).absolutePath(), contents);
}

// A meeting folder on disk, processed, so that a library reads it as done.
void writeMeeting(const QString &root, const QString &name)
{
    Meta meta;
    meta.source = root + "/" + name + "/source.m4a";
    meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(14, 5), Qt::UTC);
    // A check that fails in here marks the test as failed but returns from this helper alone, so
    // the calling test still goes on.
    QVERIFY(QDir().mkpath(root + "/" + name));
    QVERIFY(meta.write(root + "/" + name + "/meta.json"));
    QFile done(root + "/" + name + "/meeting.md");
    QVERIFY(done.open(QIODevice::WriteOnly));
    done.write("# done\n");
}

} // namespace

// Each test gets a new fake centre and a new Notifier from init(). Notifier::summaryReady() is
// static and finds the living Notifier by itself, which is why announce() passes none and why a
// test can take it away by resetting m_notifier. An answer goes the other way: the centre's
// respond() leads to the openMeetingRequested signal or to the clipboard.
class TestNotifier : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Counts up over the whole run, as the temporary home is shared by all tests; two libraries
    // never get the same root.
    int m_libraries = 0;
    std::shared_ptr<FakeNotificationCenter> m_center;
    std::unique_ptr<Notifier> m_notifier;
    const QString m_folder = QStringLiteral("/library/Созвон 12.03.2025 14-05");

    void announce(Meeting &meeting)
    {
        // Enough for a centre that answers at once: the future must be finished on return, with no
        // event loop in between. Tests with answerAtOnce off call summaryReady() themselves, since
        // the future would still be pending here.
        const QFuture<void> done = Notifier::summaryReady(&meeting);
        QVERIFY(done.isFinished());
    }

    // A fresh library root for each library a test makes.
    QString libraryRoot() { return m_home->file(QStringLiteral("library-%1").arg(++m_libraries)); }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<TempHome>();
        Log::setFile(m_home->file("Talvoren.log"));
    }

    void init()
    {
        m_center = std::make_shared<FakeNotificationCenter>();
        m_notifier = std::make_unique<Notifier>(m_center);
        WindowHandOff::reset();
        // A known text on the clipboard, so a test can tell that an answer left it alone. The
        // clipboard outlives the notifier, so without this a copy made by one row would be seen in
        // the next.
        QGuiApplication::clipboard()->setText(QStringLiteral("было на доске"));
    }

    void cleanup()
    {
        // Dropped here so that the next init() creates its notifier when no other is alive;
        // assigning over the old one there would build the new one before destroying it.
        m_notifier.reset();
        WindowHandOff::reset();
    }

    void categoryOffersOpenAndCopy()
    {
        const QList<NotificationCategory> expected{
            {QStringLiteral("summary"),
             {{QStringLiteral("open"), QStringLiteral("Открыть")},
              {QStringLiteral("copy"), QStringLiteral("Скопировать резюме")}}}};
        // init() has just built the notifier, so the category must be registered by then, before
        // anything is announced.
        QCOMPARE(m_center->categories, expected);
    }

    void content_data()
    {
        QTest::addColumn<std::optional<Summary>>("summary");
        QTest::addColumn<Names>("names");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("withActions");

        const Names anna{{"SPEAKER_00", "Анна"}};
        QTest::newRow("summary: its first point only")
            << std::optional(summaryOf({"Релиз переносим на пятницу", "Второй пункт"})) << Names()
            << "Резюме готово" << "Релиз переносим на пятницу" << true;
        QTest::newRow("summary without short points: empty body, actions still offered")
            << std::optional(summaryOf({}, {"Решение"})) << Names() << "Резюме готово" << "" << true;
        QTest::newRow("no summary: a note and no actions")
            << std::optional<Summary>() << anna << "Стенограмма готова" << noSummaryBody << false;
        QTest::newRow("a named label becomes the name, every time")
            << std::optional(summaryOf({"SPEAKER_00 спорит с SPEAKER_01, SPEAKER_00 уступает"})) << anna
            << "Резюме готово" << "Анна спорит с SPEAKER_01, Анна уступает" << true;
        QTest::newRow("labels are matched case-sensitively")
            << std::optional(summaryOf({"speaker_00 и SPEAKER_00"})) << anna << "Резюме готово"
            << "speaker_00 и Анна" << true;
        QTest::newRow("several names")
            << std::optional(summaryOf({"SPEAKER_01 отвечает SPEAKER_00"}))
            << Names{{"SPEAKER_00", "Анна"}, {"SPEAKER_01", "Борис"}} << "Резюме готово" << "Борис отвечает Анна"
            << true;
        QTest::newRow("markup characters stay as written")
            << std::optional(summaryOf({"<b>A & B</b>"})) << Names() << "Резюме готово" << "<b>A & B</b>" << true;
    }

    void content()
    {
        QFETCH(std::optional<Summary>, summary);
        QFETCH(Names, names);
        QFETCH(QString, subtitle);
        QFETCH(QString, body);
        QFETCH(bool, withActions);

        auto meeting = meetingAt(m_folder, summary, names);
        announce(*meeting);
        QCOMPARE(m_center->added.size(), 1);
        const NotificationRequest &shown = m_center->added.first();
        // The identifier is the folder, not the title: two meetings of the same title stay apart,
        // and a new summary of one meeting replaces its own notification.
        QCOMPARE(shown.identifier, m_folder);
        QCOMPARE(shown.title, QStringLiteral("Планёрка"));
        QCOMPARE(shown.subtitle, subtitle);
        QCOMPARE(shown.body, body);
        // No category means no buttons: with no summary there is nothing to copy, and a click can
        // still open the meeting, see answers().
        QCOMPARE(shown.category, withActions ? std::optional<QString>("summary") : std::nullopt);
        QCOMPARE(shown.userInfo.value("meeting"), m_folder);
        QCOMPARE(shown.userInfo.contains("copy"), withActions);
    }

    void clipboardText_data()
    {
        QTest::addColumn<std::optional<Summary>>("summary");
        QTest::addColumn<Names>("names");
        QTest::addColumn<QString>("text");

        QTest::newRow("no summary: the title alone") << std::optional<Summary>() << Names() << "Планёрка";
        QTest::newRow("only open questions and guesses: the title alone")
            << std::optional([] {
                   Summary s = summaryOf({}, {}, {}, {"Кто платит?"});
                   // A speaker guessed by the engine, with its reason. The guess must not reach
                   // the copied text, which takes names from the meeting's names map alone.
                   s.speakers = {{"SPEAKER_00", QStringLiteral("Анна"), QStringLiteral("по голосу")}};
                   return s;
               }())
            << Names() << "Планёрка";
        // Parts stand under a heading each, with an empty line before the heading, and a part with
        // no entries loses its heading too: there are no decisions here, so "Коротко" is followed
        // by "Задачи".
        QTest::newRow("two points and a task with a due date")
            << std::optional(summaryOf({"Первое", "Второе"}, {}, {task("Анна", "Написать письмо", "пятница")}))
            << Names()
            << "Планёрка\n"
               "\n"
               "Коротко\n"
               "- Первое\n"
               "- Второе\n"
               "\n"
               "Задачи\n"
               "- Анна — Написать письмо — пятница";
        QTest::newRow("a task without a due date has two parts")
            << std::optional(summaryOf({}, {"Берём вариант Б"}, {task("Борис", "Созвать всех")})) << Names()
            << "Планёрка\n"
               "\n"
               "Решения\n"
               "- Берём вариант Б\n"
               "\n"
               "Задачи\n"
               "- Борис — Созвать всех";
        // SPEAKER_01 has no entry in the map and stays as a label inside the task, while
        // SPEAKER_00 is replaced in the person and the due date alike.
        QTest::newRow("names in points, decisions and every part of a task")
            << std::optional(summaryOf({"SPEAKER_00 докладывает"}, {"SPEAKER_00 ведёт проект"},
                                       {task("SPEAKER_00", "Отчёт для SPEAKER_01", "после SPEAKER_00")}))
            << Names{{"SPEAKER_00", "Анна"}}
            << "Планёрка\n"
               "\n"
               "Коротко\n"
               "- Анна докладывает\n"
               "\n"
               "Решения\n"
               "- Анна ведёт проект\n"
               "\n"
               "Задачи\n"
               "- Анна — Отчёт для SPEAKER_01 — после Анна";
    }

    void clipboardText()
    {
        QFETCH(std::optional<Summary>, summary);
        QFETCH(Names, names);
        QFETCH(QString, text);

        auto meeting = meetingAt(m_folder, summary, names);
        // The text is compared twice: as built by clipboard() and as carried by the notification.
        // Without a summary the notification has no copy text, though clipboard() still gives the
        // title.
        QCOMPARE(Notifier::clipboard(*meeting), text);
        announce(*meeting);
        QCOMPARE(m_center->added.size(), 1);
        if (summary)
            QCOMPARE(m_center->added.first().userInfo.value("copy"), text);
    }

    void nothingIsPostedWithoutPermission()
    {
        m_center->granted = false;
        auto meeting = meetingAt(m_folder, summaryOf({"Пункт"}));
        announce(*meeting);
        // Permission was asked for once and refused; the future finished all the same, as
        // announce() checks, so whoever waits on it is not held up.
        QCOMPARE(m_center->authorizationRequests, 1);
        QVERIFY(m_center->added.isEmpty());
    }

    void aRefusedAdditionStillFinishes()
    {
        m_center->addSucceeds = false;
        auto meeting = meetingAt(m_folder, summaryOf({"Пункт"}));
        announce(*meeting);
        QVERIFY(m_center->added.isEmpty());
    }

    void withoutANotifierNothingHappens()
    {
        m_notifier.reset();
        auto meeting = meetingAt(m_folder, summaryOf({"Пункт"}));
        // With no notifier to ask, the future must still be a finished one: a caller waiting for
        // one that never completes would hang.
        QVERIFY(Notifier::summaryReady(meeting.get()).isFinished());
        QCOMPARE(m_center->authorizationRequests, 0);
    }

    void theAnnouncementWaitsForThePermissionAnswer()
    {
        m_center->answerAtOnce = false;
        auto meeting = meetingAt(m_folder, summaryOf({"SPEAKER_00 начинает"}));
        const QFuture<void> done = Notifier::summaryReady(meeting.get());
        QVERIFY(!done.isFinished());
        QVERIFY(m_center->added.isEmpty());

        // A name given while the question is open is already in the notification.
        meeting->setMeta([&] { Meta m = meeting->meta(); m.names.insert("SPEAKER_00", "Анна"); return m; }());
        m_center->answer();
        QVERIFY(done.isFinished());
        QCOMPARE(m_center->added.size(), 1);
        // The text is composed when the permission arrives, not when the announcement was made;
        // otherwise the label would still be there.
        QCOMPARE(m_center->added.first().body, QStringLiteral("Анна начинает"));
    }

    void aMeetingGoneBeforeTheAnswerIsNotPosted()
    {
        m_center->answerAtOnce = false;
        auto meeting = meetingAt(m_folder, summaryOf({"Пункт"}));
        const QFuture<void> done = Notifier::summaryReady(meeting.get());
        // Destroys the meeting while the future is pending. The notifier was given a pointer to it
        // before, so it has to notice the deletion rather than read the object after the answer.
        meeting.reset();
        m_center->answer();
        QVERIFY(done.isFinished());
        QVERIFY(m_center->added.isEmpty());
    }

    void anotherAnnouncementOfTheSameMeetingReplacesTheFirst()
    {
        auto meeting = meetingAt(m_folder, summaryOf({"Первый вариант"}));
        announce(*meeting);
        meeting->setSummary(summaryOf({"Второй вариант"}));
        announce(*meeting);
        // The fake keeps both requests in added, in order, while shown() gives the one on display
        // for an identifier; the same identifier is what makes the second take the first one's
        // place.
        QCOMPARE(m_center->added.size(), 2);
        QCOMPARE(m_center->added.at(0).identifier, m_center->added.at(1).identifier);
        QCOMPARE(m_center->shown(m_folder)->body, QStringLiteral("Второй вариант"));
    }

    void answers_data()
    {
        // Each row states both outcomes: the folders opened and the clipboard afterwards. A row
        // that opens must leave "было на доске" in place, and a row that copies must open nothing.
        QTest::addColumn<bool>("withSummary");
        QTest::addColumn<bool>("openerSet");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QString>("clipboard");

        const QString folder = m_folder;
        const QString copied = "Планёрка\n\nКоротко\n- Пункт";
        const QString before = "было на доске";
        QTest::newRow("open") << true << true << "open" << QStringList{folder} << before;
        QTest::newRow("a click on the notification") << true << true << "default" << QStringList{folder} << before;
        QTest::newRow("copy: the text, no window") << true << true << "copy" << QStringList() << copied;
        QTest::newRow("a click without a summary still opens")
            << false << true << "default" << QStringList{folder} << before;
        QTest::newRow("copy without a copy text does nothing") << false << true << "copy" << QStringList() << before;
        // With no slot connected to openMeetingRequested the signal goes nowhere, and the answer
        // must pass without any effect.
        QTest::newRow("open before the tray installed the opener")
            << true << false << "open" << QStringList() << before;
        QTest::newRow("copy needs no opener") << true << false << "copy" << QStringList() << copied;
    }

    void answers()
    {
        QFETCH(bool, withSummary);
        QFETCH(bool, openerSet);
        QFETCH(QString, action);
        QFETCH(QStringList, opened);
        QFETCH(QString, clipboard);

        QStringList calls;
        // The test stands in for the tray by connecting to the signal itself. The connection ends
        // with the notifier in cleanup(), so the reference to the local list is not used in later
        // rows.
        if (openerSet)
            connect(m_notifier.get(), &Notifier::openMeetingRequested, this,
                    [&calls](const QString &folder) { calls << folder; });
        auto meeting = meetingAt(m_folder, withSummary ? std::optional(summaryOf({"Пункт"})) : std::nullopt);
        announce(*meeting);
        QVERIFY(m_center->respond(m_folder, action));
        QCOMPARE(calls, opened);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    void theCopyIsTheTextOfThePostingTime()
    {
        auto meeting = meetingAt(m_folder, summaryOf({"SPEAKER_00 решил"}));
        announce(*meeting);
        // Both changes come after the posting. The copy text was fixed in the user info then, so
        // the label stays and the new summary does not show: the user copies what the notification
        // was about.
        meeting->setMeta([&] { Meta m = meeting->meta(); m.names.insert("SPEAKER_00", "Анна"); return m; }());
        meeting->setSummary(summaryOf({"Совсем другое"}));
        QVERIFY(m_center->respond(m_folder, "copy"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Планёрка\n\nКоротко\n- SPEAKER_00 решил"));
    }

    void openingSelectsTheMeetingAndAsksForTheMainWindow_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<std::optional<QString>>("selection");

        // The window asked for: with the keyboard on the meeting found, else as it was.
        QTest::addColumn<QString>("window");

        QTest::newRow("a meeting of the library") << "Б" << std::optional<QString>("Б") << "meeting";
        // "Б/" must select "Б": the path is matched as a folder, not letter by letter, and the
        // selection comes out without the slash.
        QTest::newRow("the same folder written with a trailing slash") << "Б/" << std::optional<QString>("Б")
                                                                        << "meeting";
        QTest::newRow("a meeting deleted since: no selection") << "удалённая" << std::optional<QString>() << "main";
    }

    void openingSelectsTheMeetingAndAsksForTheMainWindow()
    {
        QFETCH(QString, opened);
        QFETCH(std::optional<QString>, selection);
        QFETCH(QString, window);

        const QString root = libraryRoot();
        writeMeeting(root, "А");
        writeMeeting(root, "Б");
        LibraryOptions options;
        options.root = root;
        options.fullUserName = QStringLiteral("Тест Тестов");
        Library library(options);
        QTRY_VERIFY(library.isLoaded());
        // Starts from another meeting, so each row shows a change: to "Б" when it is found, to no
        // selection at all when the folder is unknown.
        library.setSelection(root + "/А");
        MenuBar::connectOpenMeeting(*m_notifier, library);

        QStringList windows;
        WindowHandOff::setOpener([&windows](const QString &id) { windows << id; });
        Q_EMIT m_notifier->openMeetingRequested(root + "/" + opened);
        QCOMPARE(library.selection(), selection ? std::optional(root + "/" + *selection) : std::nullopt);
        QCOMPARE(windows, QStringList{window});
    }

    void theHandOffWaitsForTheWindowOpener()
    {
        LibraryOptions options;
        options.root = libraryRoot();
        options.fullUserName = QStringLiteral("Тест Тестов");
        Library library(options);
        QTRY_VERIFY(library.isLoaded());
        MenuBar::connectOpenMeeting(*m_notifier, library);

        auto meeting = meetingAt(options.root + "/нет такой", summaryOf({"Пункт"}));
        announce(*meeting);
        QVERIFY(m_center->respond(meeting->folder(), "open"));
        // No opener has been set since init() reset the hand-off, so the request is kept as
        // pending. It is "main" and not "meeting" because the folder is not in the library.
        QCOMPARE(WindowHandOff::pending(), std::optional<QString>("main"));
    }
};

QTEST_MAIN(TestNotifier)
#include "tst_notifier.moc"
