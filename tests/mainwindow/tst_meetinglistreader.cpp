// The meeting list as a screen reader meets it over the desktop's accessibility bus
// (fixtures/listreader.py with pyatspi), the program's bridge answering in this process: Orca
// finds the selected row of a list of thousands through the list's selection, asking for no row
// by its place and for no row's state, at the top as far down, and learns how many meetings the
// list holds asking for none of its children; a query typed into the search is
// answered aloud once it has its answer and the typing has rested, once; the search field is read to its last character;
// and a list without rows is read with the message that stands in their place.
#include "accessibilitybus.h"
#include "engine/setup.h"
#include "library/formats.h"
#include "library/library.h"
#include "library/meeting.h"
#include "libraryfixture.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/meetingsearch.h"
#include "mainwindow/sidebar.h"
#include "manualclock.h"
#include "permissions/permissions.h"
#include "platform/linux/atspiselection.h"
#include "testenv.h"
#include "testmain.h"
#include "typedtext.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

namespace {

const QString listReader = QStringLiteral(TEST_SOURCE_DIR "/fixtures/listreader.py");
// The program the reader reads: this one.
QString ownPid()
{
    return QString::number(QCoreApplication::applicationPid());
}

// What listreader.py printed, as JSON; empty when it failed.
QJsonObject readList(const QStringList &arguments)
{
    QString printed;
    if (!AccessibilityBus::run(listReader, arguments, &printed))
        return {};
    return QJsonDocument::fromJson(printed.toUtf8()).object();
}

// The three meetings the search and the messages are tried on, newest first.
bool writeThree(const QString &root)
{
    const QStringList titles{QStringLiteral("Синк с дизайном"), QStringLiteral("Ретро спринта"),
                             QStringLiteral("Синк с клиентом")};
    for (int i = 0; i < titles.size(); ++i) {
        MeetingSpec spec;
        spec.folder = QStringLiteral("m%1").arg(i);
        spec.date = QDateTime::currentDateTime().addDays(-i).addSecs(-3600);
        spec.title = titles.at(i);
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 60}};
        if (!LibraryFixture::write(root, spec))
            return false;
    }
    return true;
}

// A library of years: `count` meetings, one every six hours back from now, each only its
// meta.json (the rows are what is read here). Written once per run.
const QString &longLibrary(int count)
{
    static QTemporaryDir home;
    static QString root;
    if (!root.isEmpty())
        return root;
    const QString made = home.filePath(QStringLiteral("long"));
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        const QString folder = made + QStringLiteral("/m%1").arg(i, 5, 10, QLatin1Char('0'));
        Meta meta;
        meta.source = folder + QStringLiteral("/recording.m4a");
        meta.addedAt = now.addSecs(-qint64(i) * 6 * 3600 - 600).toUTC();
        meta.title = QStringLiteral("Встреча %1").arg(i);
        QFile file(folder + QLatin1Char('/') + MeetingFile::meta);
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(meta.toJson().value()) <= 0)
            return root;
    }
    root = made;
    return root;
}

} // namespace

class TestMeetingListReader : public QObject {
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<MainWindow> m_window;

    // A window on the library at `root`, shown, its rows listed.
    void open(const QString &root)
    {
        m_library = LibraryFixture::open(LibraryFixture::options(root));
        QVERIFY(m_library);
        m_library->setQueue([] {});
        m_setup = std::make_unique<Setup>();
        m_permissions = std::make_unique<Permissions>();
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, *m_permissions);
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_COMPARE(list()->meetings().size(), m_library->meetings().size());
    }

    MeetingList *list() const { return m_window->sidebar()->list(); }

    // Types `query` into the search field, key by key, and waits for its answer to be listed.
    void search(const QString &query, qsizetype found)
    {
        Sidebar *sidebar = m_window->sidebar();
        sidebar->searchField()->setFocus(Qt::OtherFocusReason);
        typeText(sidebar->searchField(), query);
        QTRY_VERIFY(sidebar->search()->key().startsWith(query + u'|') && !sidebar->search()->isBusy());
        QTRY_COMPARE(list()->meetings().size(), found);
    }

    // What a listener to the program hears while `act` runs, until it has heard something and all
    // that was told before then has come: a notice shown is "notice TEXT", and the end is "mark".
    QStringList hearing(const std::function<void()> &act)
    {
        // Never shown: a name given to it is told all the same, after all told before it.
        QWidget mark;
        const QString markName = QStringLiteral("Всё услышано");
        std::unique_ptr<QProcess> listener = AccessibilityBus::launch(listReader, {QStringLiteral("hear"), ownPid(), markName});
        if (!listener)
            return {QStringLiteral("the listener did not start")};
        if (!QTest::qWaitFor([&] { return listener->canReadLine() || listener->state() == QProcess::NotRunning; }, 30000)
            || listener->readLine().trimmed() != "listening")
            return {QStringLiteral("the listener did not listen")};
        act();
        // The answer is said once the typing has rested, a moment after the rows show it.
        (void)QTest::qWaitFor([&] { return listener->canReadLine() || listener->state() == QProcess::NotRunning; },
                              30000);
        mark.setAccessibleName(markName);
        if (!QTest::qWaitFor([&] { return listener->state() == QProcess::NotRunning; }, 30000))
            return {QStringLiteral("the listener did not hear the mark")};
        QStringList heard;
        for (const QByteArray &line : listener->readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                heard << QString::fromUtf8(line.trimmed());
        return heard;
    }

public:
    // Before the application object: its bridge to the accessibility bus stands ready, as it
    // does while a screen reader runs.
    static void initMain() { qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay() && TestSession::hasSessionBus(), "an X server and a session bus");
        if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        // As the composition root does: the bridge answers for the list's selection.
        AtSpiSelection::install();
        m_bus = std::make_unique<AccessibilityBus>();
        if (!m_bus->start())
            QSKIP("the accessibility bus did not start on the session bus");
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
            QSKIP("the program's bridge did not reach the accessibility bus");
        QTRY_VERIFY(AtSpiSelection::isAnswering());
    }

    void cleanupTestCase() { m_bus.reset(); }

    void init() { m_home = std::make_unique<TempHome>(); }

    void cleanup()
    {
        m_window.reset();
        m_permissions.reset();
        m_setup.reset();
        m_library.reset();
        m_home.reset();
    }

    // Orca's braille line names the list's focused item on every key that moves in the list; a
    // list that offers its selection answers in a call or two, one that does not is walked from
    // its first row. Coming into the list Orca names it with its count of items, which it finds
    // in a list by asking every child its role: seconds in a list of years.
    void theSelectedRowIsFoundWithoutWalkingTheList_data()
    {
        QTest::addColumn<int>("at");
        QTest::newRow("the first row") << 0;
        QTest::newRow("row 5,000") << 4999;
    }

    void theSelectedRowIsFoundWithoutWalkingTheList()
    {
        QFETCH(int, at);
        const QString &root = longLibrary(5200);
        QVERIFY(!root.isEmpty());
        open(root);
        if (QTest::currentTestFailed())
            return;
        const QString folder = m_library->meetings().at(at)->folder();
        m_library->setSelection(folder);
        list()->setFocus(Qt::OtherFocusReason);
        const int item = list()->itemOf(folder, false);
        QVERIFY(item > at);

        const QJsonObject read = readList({QStringLiteral("focused"), ownPid()});
        QVERIFY2(!read.isEmpty(), "the list was not read");
        QVERIFY(read.value(QStringLiteral("interfaces")).toArray().contains(QStringLiteral("Selection")));
        QCOMPARE(read.value(QStringLiteral("by")).toString(), QStringLiteral("selection"));
        QCOMPARE(read.value(QStringLiteral("found")).toString(), list()->spoken(item));
        const QJsonObject asked = read.value(QStringLiteral("read")).toObject();
        QCOMPARE(asked.value(QStringLiteral("children")).toInt(), 0);
        QCOMPARE(asked.value(QStringLiteral("states")).toInt(), 0);

        const QJsonObject counted = readList({QStringLiteral("count"), ownPid()});
        // Walked child by child here, the count does not end within the reader's minute.
        QVERIFY2(!counted.isEmpty(), "the list was not counted");
        QCOMPARE(counted.value(QStringLiteral("count")).toInt(), int(m_library->meetings().size()));
        QCOMPARE(counted.value(QStringLiteral("read")).toObject().value(QStringLiteral("children")).toInt(), 0);
    }

    // Typed fast, a query is searched once, after the typing pause, and its answer is said then,
    // once: how many meetings it found, or that it found none.
    void theSearchAnswerIsSaidOnce_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("said");
        QTest::newRow("two meetings") << "Синк" << 2 << "Нашлись 2 встречи";
        QTest::newRow("one meeting") << "ретро" << 1 << "Нашлась 1 встреча";
        QTest::newRow("none") << "Бюджет" << 0 << "Ничего не нашлось";
    }

    void theSearchAnswerIsSaidOnce()
    {
        QFETCH(QString, query);
        QFETCH(int, found);
        QFETCH(QString, said);
        const QString root = m_home->file(QStringLiteral("library"));
        QVERIFY(writeThree(root));
        open(root);
        if (QTest::currentTestFailed())
            return;
        const QStringList heard = hearing([&] { search(query, found); });
        QCOMPARE(heard, (QStringList{QStringLiteral("notice ") + said, QStringLiteral("mark")}));
    }

    // Typed at an ordinary pace, each key comes after the search's pause and every few letters
    // are answered; the answer is said once, when the typing rests, for what the field holds.
    void theSearchAnswerWaitsForTheTypingToRest_data() { theSearchAnswerIsSaidOnce_data(); }

    void theSearchAnswerWaitsForTheTypingToRest()
    {
        QFETCH(QString, query);
        QFETCH(int, found);
        QFETCH(QString, said);
        const QString root = m_home->file(QStringLiteral("library"));
        QVERIFY(writeThree(root));
        open(root);
        if (QTest::currentTestFailed())
            return;
        Sidebar *sidebar = m_window->sidebar();
        auto clock = std::make_shared<ManualClock>();
        sidebar->search()->setClock(clock);
        // A key every 300 ms, as a person types.
        constexpr std::chrono::milliseconds between{300};
        static_assert(between > MeetingSearch::pause && between < Sidebar::answerRest);

        const QStringList heard = hearing([&] {
            sidebar->searchField()->setFocus(Qt::OtherFocusReason);
            for (qsizetype i = 1; i <= query.size(); ++i) {
                typeText(sidebar->searchField(), query.mid(i - 1, 1));
                QTRY_VERIFY(sidebar->search()->key().startsWith(query.left(i) + u'|'));
                clock->advance(between);
                QTRY_VERIFY(!sidebar->search()->isBusy());
            }
            QTRY_COMPARE(list()->meetings().size(), found);
            clock->advance(Sidebar::answerRest);
        });
        QCOMPARE(heard, (QStringList{QStringLiteral("notice ") + said, QStringLiteral("mark")}));
    }

    // Orca speaks a text field it comes to by its line, cut where the runs of text attributes it is
    // told end: a field whose runs are empty loses its last character («Анна Петров»).
    void theSearchFieldIsReadToItsLastCharacter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("name") << "Анна Петрова";
        QTest::newRow("word") << "начнём";
        QTest::newRow("one letter") << "Ы";
    }

    void theSearchFieldIsReadToItsLastCharacter()
    {
        QFETCH(QString, query);
        const QString root = m_home->file(QStringLiteral("library"));
        QVERIFY(writeThree(root));
        open(root);
        if (QTest::currentTestFailed())
            return;
        QLineEdit *field = m_window->sidebar()->searchField();
        field->setFocus(Qt::OtherFocusReason);
        typeText(field, query);
        QCOMPARE(field->text(), query);
        const QJsonObject read = readList({QStringLiteral("line"), ownPid(), field->accessibleName()});
        QCOMPARE(read.value(QStringLiteral("text")).toString(), query);
        QCOMPARE(read.value(QStringLiteral("said")).toString(), query);
    }

    // In place of rows the column shows a message, and the list is read with it.
    void theListWithoutRowsIsReadWithItsMessage_data()
    {
        QTest::addColumn<bool>("meetings");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("description");
        QTest::newRow("an empty library") << false << "" << "Пока пусто. Записанные созвоны появятся здесь.";
        QTest::newRow("a search that found nothing")
            << true << "Бюджет" << "Ничего не нашлось. Ищу в названиях, резюме, именах и стенограммах.";
        QTest::newRow("rows") << true << "" << "";
    }

    void theListWithoutRowsIsReadWithItsMessage()
    {
        QFETCH(bool, meetings);
        QFETCH(QString, query);
        QFETCH(QString, description);
        const QString root = m_home->file(QStringLiteral("library"));
        QVERIFY(QDir().mkpath(root));
        if (meetings)
            QVERIFY(writeThree(root));
        open(root);
        if (QTest::currentTestFailed())
            return;
        if (!query.isEmpty())
            search(query, 0);

        const QJsonObject read = readList({QStringLiteral("read"), ownPid()});
        QVERIFY2(!read.isEmpty(), "the list was not read");
        QCOMPARE(read.value(QStringLiteral("name")).toString(), QStringLiteral("Встречи"));
        QCOMPARE(read.value(QStringLiteral("role")).toString(), QStringLiteral("table"));
        QCOMPARE(read.value(QStringLiteral("description")).toString(), description);
    }
};

QTEST_MAIN(TestMeetingListReader)
#include "tst_meetinglistreader.moc"
