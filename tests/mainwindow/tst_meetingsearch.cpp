// The sidebar's search over all meetings: what each meeting's hit is (a table over meetings
// built in memory), how snippets are cut, and the search task behind the field on a real
// library with a clock the test moves: one search per pause, a newer query never overwritten by
// an older scan, new meetings and transcripts running the query again, clearing at once, and
// typed and cleared in the shown window, no mark left on any row.
#include "editablemeeting.h"
#include "engine/setup.h"
#include "libraryfixture.h"
#include "library/library.h"
#include "mainwindow/mainwindow.h"
#include "permissions/permissions.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/meetingsearch.h"
#include "mainwindow/sidebar.h"
#include "manualclock.h"
#include "services/reducemotion.h"
#include "services/workpools.h"
#include "testenv.h"
#include "testmain.h"

#include <QLineEdit>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <QThreadPool>
#include <QToolButton>

#include <memory>

namespace {

const QString ellipsis = QStringLiteral("…");

QString times(const QString &piece, int count)
{
    return piece.repeated(count);
}

// The marked pieces of a styled text, as they read.
QStringList marked(const Sidebar::StyledText &text)
{
    QStringList out;
    for (const auto &[start, length] : text.marks)
        out << text.text.mid(start, length);
    return out;
}

struct MeetingData {
    QString title;
    QStringList shortPoints;
    QStringList decisions;
    QStringList tasks;
    QStringList questions;
    QMap<QString, QString> names;
    QString notes;
    std::optional<QString> transcript;
};

} // namespace

Q_DECLARE_METATYPE(MeetingData)

class TestMeetingSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString m_root;

    std::unique_ptr<EditableMeeting> make(const MeetingData &data, const QString &folder = QStringLiteral("x"))
    {
        Meta meta;
        meta.source = m_root + "/" + folder + "/" + folder + ".m4a";
        meta.addedAt = QDateTime::currentDateTimeUtc();
        meta.title = data.title;
        meta.names = data.names;
        auto meeting = std::make_unique<EditableMeeting>(m_root + "/" + folder, meta, m_root);
        if (!data.shortPoints.isEmpty() || !data.decisions.isEmpty() || !data.tasks.isEmpty() || !data.questions.isEmpty()) {
            Summary summary;
            summary.shortPoints = data.shortPoints;
            summary.decisions = data.decisions;
            for (const QString &what : data.tasks)
                summary.tasks.append(Summary::ActionItem{QString(), what, std::nullopt});
            summary.openQuestions = data.questions;
            meeting->setSummary(summary);
        }
        meeting->setNotes(data.notes);
        meeting->setTranscriptText(data.transcript);
        return meeting;
    }

    // The whole search over one meeting, transcript scan included.
    std::optional<Sidebar::SearchHit> search(Meeting *meeting, const QString &query)
    {
        std::optional<MeetingSearch::Hits> result;
        QObject context;
        MeetingSearch::hits({meeting}, query, &context, [&result](const MeetingSearch::Hits &hits) { result = hits; });
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 5000))
            return std::nullopt;
        if (!result->contains(meeting->folder()))
            return std::nullopt;
        return result->value(meeting->folder());
    }

    // ---- the task on a real library -----------------------------------------------------------

    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Setup> m_setup;
    Permissions m_permissions;
    std::unique_ptr<MainWindow> m_window;

    void openLibrary(const QList<MeetingSpec> &specs)
    {
        for (const MeetingSpec &spec : specs)
            QVERIFY(LibraryFixture::write(m_root, spec));
        m_library = LibraryFixture::open(LibraryFixture::options(m_root));
        QVERIFY(m_library);
        m_setup = std::make_unique<Setup>();
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, m_permissions);
        m_clock = std::make_shared<ManualClock>();
        sidebar()->search()->setClock(m_clock);
        // The index reads the transcripts after the listing.
        QTRY_VERIFY(std::all_of(m_library->meetings().cbegin(), m_library->meetings().cend(), [](const Meeting *m) {
            return !m->state().isDone() || m->transcriptText();
        }));
    }

    Sidebar *sidebar() const { return m_window->sidebar(); }

    Meeting *named(const QString &name) const
    {
        for (Meeting *m : m_library->meetings())
            if (QFileInfo(m->folder()).fileName() == name)
                return m;
        return nullptr;
    }

    QStringList shown() const
    {
        QStringList out;
        for (const Meeting *m : sidebar()->visibleMeetings())
            out << QFileInfo(m->folder()).fileName();
        return out;
    }

    // Letters as the keyboard sends them: a press with the key and its text, and a release.
    static void type(QWidget *field, const QString &text)
    {
        for (const QChar c : text) {
            const auto key = Qt::Key(c.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, field, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, field, key, QString(c), Qt::NoModifier);
        }
    }

    // The marked pieces a row draws now: in its title and in its fragment's lines.
    static QStringList marks(const MeetingList *list, Meeting *meeting)
    {
        const MeetingRow::Layout &layout = list->rowLayout(meeting);
        QStringList out = marked(layout.titleLine);
        for (const Sidebar::StyledText &line : layout.fragmentLines)
            out += marked(line);
        return out;
    }

    static MeetingSpec spec(const QString &folder, const QString &title, bool processed = true)
    {
        MeetingSpec s;
        s.folder = folder;
        s.title = title;
        s.date = QDateTime::currentDateTime().addSecs(-600 - folder.at(0).unicode());
        s.done = processed;
        if (processed)
            s.speakers = {{"SPEAKER_00", 60}};
        return s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_root = m_home->file("library");
        QVERIFY(QDir().mkpath(m_root));
    }

    void cleanup()
    {
        m_window.reset();
        m_library.reset();
        m_setup.reset();
        // No scan outlives its test.
        WorkPools::bulk()->waitForDone();
        WorkPools::search()->waitForDone();
        m_home.reset();
    }

    // ---- snippets -----------------------------------------------------------------------------

    void snippets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("snippet");

        const QString word = QStringLiteral("слово ");
        QTest::newRow("whole short text") << "Мы обсудили цель квартала" << "цель" << "Мы обсудили цель квартала";
        // The match 60 in: 36 back lands on a word's start; the first whitespace after it
        // still drops that word. 140 on lands inside a word, which goes with its space.
        QTest::newRow("cut words dropped at both ends")
            << times(word, 10) + "цель" + times(" слово", 30) << "цель"
            << ellipsis + times(word, 5) + "цель" + times(" слово", 23) + ellipsis;
        QTest::newRow("within 36 of the start: no leading ellipsis")
            << times(word, 6) + "цель" + times(" слово", 30) << "цель"
            << times(word, 6) + "цель" + times(" слово", 23) + ellipsis;
        QTest::newRow("within 140 of the end: no trailing ellipsis")
            << times(word, 10) + "цель" + times(" слово", 23) << "цель"
            << ellipsis + times(word, 5) + "цель" + times(" слово", 23);
        QTest::newRow("no whitespace keeps the pieces")
            << times("x", 100) + "цель" + times("y", 200) << "цель"
            << ellipsis + times("x", 36) + "цель" + times("y", 140) + ellipsis;
        QTest::newRow("emoji count as one character")
            << times("😀", 50) + "цель" + times("🎉", 150) << "цель"
            << ellipsis + times("😀", 36) + "цель" + times("🎉", 140) + ellipsis;
        QTest::newRow("emoji with skin tone as one") << times("👍🏽", 40) + "цель" << "цель"
                                                    << ellipsis + times("👍🏽", 36) + "цель";
        QTest::newRow("letters with combining marks as one")
            << times("е\u0301", 50) + "цель" << "цель" << ellipsis + times("е\u0301", 36) + "цель";
        QTest::newRow("ё in the text, е in the query") << "Всё решено, ёлку ставим" << "елку"
                                                       << "Всё решено, ёлку ставим";
        QTest::newRow("no match") << "Ничего похожего" << "цель" << QString();
    }

    void snippets()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, snippet);
        const std::optional<Sidebar::Snippet> got =
            Sidebar::snippet(text, query, Sidebar::snippetBefore, Sidebar::snippetAfter);
        if (snippet.isEmpty()) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QCOMPARE(got->text, snippet);
        // The match inside the snippet is the query's own text.
        QCOMPARE(TextSearch::foldYo(got->text.mid(got->match.position, got->match.length)).toLower(),
                 TextSearch::foldYo(query).toLower());
    }

    // ---- one meeting's hit --------------------------------------------------------------------

    void hits_data()
    {
        QTest::addColumn<MeetingData>("meeting");
        QTest::addColumn<QString>("query");
        // Empty when there is none.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("mark");

        MeetingData budget;
        budget.title = "Бюджет на квартал";
        budget.transcript = "Сначала про бюджет, потом про найм";
        QTest::newRow("title and transcript: the title only") << budget << "бюджет" << budget.title << "" << "Бюджет";
        QTest::newRow("any case") << budget << "БЮДЖЕТ" << budget.title << "" << "Бюджет";
        QTest::newRow("transcript alone") << budget << "найм" << "" << "Сначала про бюджет, потом про найм" << "найм";

        MeetingData tree;
        tree.title = "Ёлка в офисе";
        QTest::newRow("е finds ё") << tree << "елка" << tree.title << "" << "Ёлка";
        MeetingData reception;
        reception.title = "Прием заказов";
        QTest::newRow("ё finds е") << reception << "ПРИЁМ" << reception.title << "" << "Прием";

        MeetingData summary;
        summary.title = "Планёрка";
        summary.names = {{"SPEAKER_00", "Анна Петрова"}, {"SPEAKER_01", "Борис"}};
        summary.shortPoints = {"SPEAKER_00 предложила перенести релиз"};
        summary.decisions = {"Релиз в четверг"};
        summary.tasks = {"SPEAKER_01 проверит платежи"};
        summary.questions = {"Кто напишет SPEAKER_10 письмо?"};
        QTest::newRow("a labelled speaker found by the name")
            << summary << "анна" << "" << "Анна Петрова предложила перенести релиз" << "Анна";
        QTest::newRow("short points before decisions")
            << summary << "релиз" << "" << "Анна Петрова предложила перенести релиз" << "релиз";
        QTest::newRow("a task") << summary << "платеж" << "" << "Борис проверит платежи" << "платеж";
        // SPEAKER_1 is not SPEAKER_10: the longer label is never cut by the shorter one.
        summary.names.insert("SPEAKER_1", "Вика");
        QTest::newRow("an open question") << summary << "письмо" << "" << "Кто напишет SPEAKER_10 письмо?" << "письмо";
        QTest::newRow("a label's name, not the label")
            << summary << "SPEAKER_00" << "" << "" << "";

        MeetingData notes;
        notes.title = "Созвон";
        notes.notes = "Первая строка\nвторая про бюджет\nтретья";
        QTest::newRow("notes of several lines as one")
            << notes << "бюджет" << "" << "Заметки: Первая строка вторая про бюджет третья" << "бюджет";

        MeetingData people;
        people.title = "Созвон";
        const QString longName = "Александра Константиновна Воскресенская-Преображенская из отдела закупок и логистики";
        people.names = {{"SPEAKER_00", longName}, {"SPEAKER_01", "Борис Воскресенский"}};
        QTest::newRow("a long participant name shown whole")
            << people << "преображ" << "" << "Участник: " + longName << "Преображ";
        // Names are tried in sorted order: Александра before Борис.
        QTest::newRow("the first name in order") << people << "воскресен" << "" << "Участник: " + longName << "Воскресен";

        MeetingData none;
        none.title = "Созвон";
        none.transcript = "ничего такого";
        QTest::newRow("nothing anywhere") << none << "бюджет" << "" << "" << "";
    }

    void hits()
    {
        QFETCH(MeetingData, meeting);
        QFETCH(QString, query);
        QFETCH(QString, title);
        QFETCH(QString, fragment);
        QFETCH(QString, mark);
        std::unique_ptr<EditableMeeting> m = make(meeting);
        const std::optional<Sidebar::SearchHit> hit = search(m.get(), query);
        if (title.isEmpty() && fragment.isEmpty()) {
            QVERIFY(!hit);
            return;
        }
        QVERIFY(hit);
        QCOMPARE(hit->title.has_value(), !title.isEmpty());
        QCOMPARE(hit->fragment.has_value(), !fragment.isEmpty());
        const Sidebar::StyledText &shown = hit->title ? *hit->title : *hit->fragment;
        QCOMPARE(shown.text, title.isEmpty() ? fragment : title);
        QCOMPARE(marked(shown), QStringList{mark});
    }

    // However many turns the quick pass takes, the hits are those of one straight pass.
    void aLargeLibraryGivesTheSameHitsAsOnePass()
    {
        std::vector<std::unique_ptr<EditableMeeting>> meetings;
        QList<Meeting *> list;
        for (int i = 0; i < 3000; ++i) {
            MeetingData data;
            data.title = QStringLiteral("Встреча %1 %2").arg(i).arg(i % 7 == 0 ? "бюджет" : "планы");
            data.shortPoints = {QStringLiteral("Пункт про %1").arg(i % 5 == 0 ? "бюджеты" : "найм")};
            data.notes = i % 11 == 0 ? QStringLiteral("заметка: бюджет") : QString();
            data.transcript = QStringLiteral("Разговор номер %1 про %2").arg(i).arg(i % 3 == 0 ? "бюджет" : "отпуск");
            meetings.push_back(make(data, QStringLiteral("m%1").arg(i)));
            list << meetings.back().get();
        }
        MeetingSearch::Hits expected;
        for (Meeting *m : list) {
            if (const auto hit = Sidebar::quickHit(*m, "бюджет"))
                expected.insert(m->folder(), *hit);
            else if (const auto piece = Sidebar::snippet(m->transcriptText()->text(), "бюджет", 36, 140))
                expected.insert(m->folder(), {std::nullopt, Sidebar::highlight(piece->text, piece->match)});
        }
        std::optional<MeetingSearch::Hits> got;
        QObject context;
        MeetingSearch::hits(list, "бюджет", &context, [&got](const MeetingSearch::Hits &hits) { got = hits; });
        QTRY_VERIFY(got.has_value());
        QCOMPARE(got->size(), expected.size());
        QVERIFY(*got == expected);
    }

    void highlightMarksOnlyWhatLiesInTheText()
    {
        QCOMPARE(Sidebar::highlight("абв", {1, 1}).marks.size(), 1);
        QVERIFY(Sidebar::highlight("абв", {2, 5}).marks.isEmpty());
        QVERIFY(Sidebar::highlight("абв", {-1, 1}).marks.isEmpty());
        QCOMPARE(Sidebar::highlight("<b>абв</b>", {3, 3}).text, QString("<b>абв</b>"));
    }

    // ---- the task behind the field ------------------------------------------------------------

    void quickKeystrokesRunOneSearch()
    {
        openLibrary({spec("a", "Бюджет"), spec("b", "Найм")});
        QLineEdit *field = sidebar()->searchField();
        field->setText("б");
        m_clock->advance(std::chrono::milliseconds(50));
        field->setText("бю");
        m_clock->advance(std::chrono::milliseconds(50));
        field->setText("бюд");
        m_clock->advance(std::chrono::milliseconds(119));
        QCOMPARE(sidebar()->search()->runs(), 0);
        // Until the first result, a search typed into an empty field keeps every row.
        QCOMPARE(shown(), (QStringList{"a", "b"}));
        QCOMPARE(sidebar()->message(), Sidebar::Message::None);
        m_clock->advance(std::chrono::milliseconds(1));
        QCOMPARE(sidebar()->search()->runs(), 1);
        QTRY_COMPARE(shown(), QStringList{"a"});
        QVERIFY(sidebar()->hits().value(named("a")->folder()).title);
        QCOMPARE(sidebar()->search()->key(), QString("бюд|2|2"));
    }

    // The first letter typed into the shown field, as the keyboard sends it: until the search
    // has answered (its pause, its quick pass, a transcript scan held on the pool) the list keeps
    // its rows and says nothing; then it shows what was found, or that nothing was.
    void aFirstKeystrokeKeepsTheRowsUntilTheSearchAnswers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("scans");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("a title") << "найм" << false << QStringList{"b"};
        QTest::newRow("only transcripts") << "релиз" << true << QStringList{"a", "b"};
        QTest::newRow("nothing") << "щ" << false << QStringList{};
    }
    void aFirstKeystrokeKeepsTheRowsUntilTheSearchAnswers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, scans);
        QFETCH(QStringList, found);
        openLibrary({spec("a", "Бюджет"), spec("b", "Найм")});
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto hold = std::make_shared<QSemaphore>();
        if (scans)
            sidebar()->search()->setScanStarting([hold](const QString &) { hold->acquire(); });
        const QStringList all{"a", "b"};
        const auto keepsTheRows = [&] {
            QCOMPARE(shown(), all);
            QCOMPARE(sidebar()->list()->meetings().size(), 2);
            QCOMPARE(sidebar()->message(), Sidebar::Message::None);
        };

        QLineEdit *field = sidebar()->searchField();
        field->setFocus();
        type(field, typed);
        keepsTheRows();
        m_clock->advance(MeetingSearch::pause);
        if (scans) {
            // The quick pass found nothing; the transcripts are being scanned.
            QTRY_VERIFY(WorkPools::search()->activeThreadCount() > 0);
            QTest::qWait(20);
            QVERIFY(sidebar()->search()->isBusy());
            keepsTheRows();
            hold->release(2);
        }
        QTRY_VERIFY(!sidebar()->search()->isBusy());
        QCOMPARE(shown(), found);
        QCOMPARE(sidebar()->message(), found.isEmpty() ? Sidebar::Message::NothingFound : Sidebar::Message::None);
    }

    // A word every meeting of a long library holds: the newest meetings' rows stand as they will
    // in the answer while the oldest are still being searched, and none comes above them later.
    void theNewestHitsShowBeforeTheWholeLibraryIsSearched()
    {
        constexpr int count = 300;
        QList<MeetingSpec> specs;
        for (int i = 0; i < count; ++i) {
            MeetingSpec s = spec(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Встреча %1").arg(i));
            s.date = QDateTime::currentDateTime().addSecs(-600 - 60 * i);
            specs << s;
        }
        openLibrary(specs);
        QTRY_VERIFY(m_library->isIndexed());
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QStringList all;
        for (const Meeting *m : m_library->meetings())
            all << QFileInfo(m->folder()).fileName();
        // The last transcripts to be searched wait until the list has shown rows before the
        // answer (or, should the newest be among them, a long while).
        auto started = std::make_shared<std::atomic<int>>(0);
        auto hold = std::make_shared<QSemaphore>();
        sidebar()->search()->setScanStarting([started, hold](const QString &) {
            if (started->fetch_add(1) >= count - 8)
                hold->tryAcquire(1, 30000);
        });
        QList<QStringList> before;
        QObject watching;
        connect(sidebar(), &Sidebar::hitsChanged, &watching, [&] {
            if (!sidebar()->search()->isBusy())
                return;
            before << shown();
            if (before.size() == 1)
                hold->release(8);
        });
        QLineEdit *field = sidebar()->searchField();
        field->setFocus();
        type(field, "релиз");
        m_clock->advance(MeetingSearch::pause);
        QTRY_VERIFY_WITH_TIMEOUT(!sidebar()->search()->isBusy(), 60000);
        QCOMPARE(shown(), all);
        // Every row shown before the answer stood where the answer has it.
        for (const QStringList &rows : std::as_const(before)) {
            QVERIFY(rows.size() < count);
            QCOMPARE(rows, all.mid(0, rows.size()));
        }
    }

    void spacesAndClearingShowEverythingAtOnce()
    {
        openLibrary({spec("a", "Бюджет"), spec("b", "Найм")});
        QLineEdit *field = sidebar()->searchField();
        field->setText(" \t ");
        QCOMPARE(shown(), (QStringList{"a", "b"}));
        QVERIFY(sidebar()->hits().isEmpty());
        m_clock->advance(std::chrono::seconds(1));
        QCOMPARE(sidebar()->search()->runs(), 0);

        field->setText("найм");
        m_clock->advance(MeetingSearch::pause);
        QTRY_COMPARE(shown(), QStringList{"b"});
        // No pause: the hits go with the text.
        field->clear();
        QVERIFY(sidebar()->hits().isEmpty());
        QCOMPARE(shown(), (QStringList{"a", "b"}));
        QVERIFY(!sidebar()->search()->isBusy());
    }

    // Typed into the shown field as the keyboard sends it: a first search marks two rows, a
    // narrower one leaves one of them out, and clearing the field gives every row its plain look
    // and height again at once.
    void clearingLeavesNoMark_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Ctrl+A and Backspace") << false;
        QTest::newRow("the clear button") << true;
    }
    void clearingLeavesNoMark()
    {
        QFETCH(bool, byButton);
        MeetingSpec notes = spec("b", "Найм");
        notes.notes = "Обсудили бюро пропусков и сроки";
        openLibrary({spec("a", "Бюджет"), notes, spec("c", "Планёрка")});
        m_window->resize(1100, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        MeetingList *list = sidebar()->list();
        QHash<QString, qreal> plain;
        for (Meeting *m : m_library->meetings())
            plain.insert(m->folder(), list->rowLayout(m).height);

        QLineEdit *field = sidebar()->searchField();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        type(field, "бю");
        m_clock->advance(MeetingSearch::pause);
        QTRY_COMPARE(shown(), (QStringList{"a", "b"}));
        // Both rows drawn with their marks, the notes' row a line taller.
        list->viewport()->grab();
        QCOMPARE(marks(list, named("a")), QStringList{"Бю"});
        QCOMPARE(marks(list, named("b")), QStringList{"бю"});
        QVERIFY(list->rowLayout(named("b")).height > plain.value(named("b")->folder()));

        type(field, "д");
        m_clock->advance(MeetingSearch::pause);
        QTRY_COMPARE(shown(), QStringList{"a"});
        list->viewport()->grab();

        if (byButton) {
            QToolButton *clear = field->findChild<QToolButton *>();
            QVERIFY(clear);
            QTRY_VERIFY(clear->isVisible());
            QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
        } else {
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        QVERIFY(field->text().isEmpty());
        QCOMPARE(shown(), (QStringList{"a", "b", "c"}));
        list->viewport()->grab();
        for (Meeting *m : m_library->meetings()) {
            QCOMPARE(marks(list, m), QStringList());
            QCOMPARE(list->rowLayout(m).height, plain.value(m->folder()));
        }
    }

    void anOldScanNeverOverwritesANewerResult()
    {
        // Both transcripts hold "релиза"; both titles hold "найм", so the newer search needs no
        // scan and comes while the older one's scan is held.
        openLibrary({spec("a", "Бюджет найма"), spec("b", "Найм")});
        auto hold = std::make_shared<QSemaphore>();
        sidebar()->search()->setScanStarting([hold](const QString &query) {
            if (query == QStringLiteral("релиз"))
                hold->acquire();
        });
        QSignalSpy found(sidebar()->search(), &MeetingSearch::found);
        QLineEdit *field = sidebar()->searchField();
        field->setText("релиз");
        m_clock->advance(MeetingSearch::pause);
        QCOMPARE(sidebar()->search()->runs(), 1);
        QVERIFY(sidebar()->search()->isBusy());

        field->setText("найм");
        m_clock->advance(MeetingSearch::pause);
        QCOMPARE(shown(), (QStringList{"a", "b"}));
        const int before = found.count();

        // The old scan ends now: its result goes nowhere.
        hold->release(2);
        WorkPools::bulk()->waitForDone();
        WorkPools::search()->waitForDone();
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QCOMPARE(found.count(), before);
        QCOMPARE(shown(), (QStringList{"a", "b"}));
        QVERIFY(sidebar()->hits().value(named("a")->folder()).title);
        QVERIFY(!sidebar()->hits().value(named("a")->folder()).fragment);
    }

    void newMeetingsAndTranscriptsRunTheQueryAgain()
    {
        openLibrary({spec("a", "Бюджет"), spec("q", "Ждёт", false)});
        QLineEdit *field = sidebar()->searchField();
        field->setText("дельта");
        m_clock->advance(MeetingSearch::pause);
        QTRY_VERIFY(!sidebar()->search()->isBusy());
        QVERIFY(shown().isEmpty());
        const int runs = sidebar()->search()->runs();

        // A meeting added: its title holds the query.
        const QString file = m_home->file("in/Дельта созвон.m4a");
        QVERIFY(QDir().mkpath(m_home->file("in")));
        QFile audio(file);
        QVERIFY(audio.open(QIODevice::WriteOnly) && audio.write("x") == 1);
        audio.close();
        m_library->add({file});
        QCOMPARE(sidebar()->search()->runs(), runs);
        m_clock->advance(MeetingSearch::pause);
        QCOMPARE(sidebar()->search()->runs(), runs + 1);
        QTRY_COMPARE(shown().size(), 1);
        QCOMPARE(m_library->meeting(sidebar()->hits().keys().first())->meta().source, file);

        // A transcript read later holds it too.
        Segment segment;
        segment.start = 0;
        segment.end = 2;
        segment.text = "И наконец дельта по срокам";
        segment.speaker = "SPEAKER_00";
        named("q")->load({segment});
        QVERIFY(named("q")->transcriptText());
        m_clock->advance(MeetingSearch::pause);
        QCOMPARE(sidebar()->search()->runs(), runs + 2);
        QTRY_VERIFY(shown().contains("q"));
        QCOMPARE(sidebar()->hits().value(named("q")->folder()).fragment->text, QString("И наконец дельта по срокам"));
    }
};

QTEST_MAIN(TestMeetingSearch)
#include "tst_meetingsearch.moc"
