// The real program's meeting page read by a screen reader (fixtures/pagereader.py over the
// accessibility bus): walking down from the desktop as Orca does, it meets the header (the title,
// the byline, the participants), the summary with its blocks and tasks, the transcript's heading
// and turns and the notes, in the order they are drawn, each with its name and role, and each
// names the node it was reached from as its parent. Pressing the title as Orca activates it
// opens the title's editor, with the checkbox that names every call of the same link. Each turn
// is read as who spoke, when, then the words; a task's mark by its task; the meeting in the list
// with its day, time and speakers; no name or description holds markup. A meeting's menu, opened
// from the keyboard, is found inside its row, and the notice of an item chosen is announced.
#include "accessibilitybus.h"
#include "libraryfixture.h"
#include "permissions/soundserver.h"
#include "testenv.h"
#include "testmain.h"
#include "xdotool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString title = QStringLiteral("Планёрка по релизу");
const QString callLink = QStringLiteral("https://meet.example.org/abc-defg-hij");
const QString reader = QStringLiteral(TEST_SOURCE_DIR "/fixtures/pagereader.py");

// One node as the screen reader met it, and where: its depth under the window.
struct Node {
    int depth = 0;
    QJsonObject json;
    QString role() const { return json.value(QStringLiteral("role")).toString(); }
    QString name() const { return json.value(QStringLiteral("name")).toString(); }
    QString said() const { return role() + QLatin1Char(':') + name(); }
    bool has(const QString &state) const
    {
        return json.value(QStringLiteral("states")).toArray().contains(state);
    }
};

// The tree in reading order, depth first.
QList<Node> flatten(const QJsonObject &root, int depth = 0)
{
    QList<Node> nodes{{depth, root}};
    for (const QJsonValue &child : root.value(QStringLiteral("children")).toArray())
        nodes += flatten(child.toObject(), depth + 1);
    return nodes;
}

// The nodes under the first node that `match` accepts, itself included.
QList<Node> under(const QList<Node> &nodes, const std::function<bool(const Node &)> &match)
{
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (!match(nodes.at(i)))
            continue;
        qsizetype end = i + 1;
        while (end < nodes.size() && nodes.at(end).depth > nodes.at(i).depth)
            ++end;
        return nodes.mid(i, end - i);
    }
    return {};
}

// Each turn (a section) of `nodes` as read: its children one after another, "role:name" each.
QStringList readTurns(const QList<Node> &nodes)
{
    QStringList turns;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (nodes.at(i).role() != QStringLiteral("section"))
            continue;
        QStringList parts;
        for (qsizetype j = i + 1; j < nodes.size() && nodes.at(j).depth > nodes.at(i).depth; ++j)
            if (nodes.at(j).depth == nodes.at(i).depth + 1)
                parts << nodes.at(j).said();
        turns << parts.join(QLatin1Char('|'));
    }
    return turns;
}

// Where `wanted` stand, one after another, in `nodes`; the first one missing is named.
QString inOrder(const QList<Node> &nodes, const QStringList &wanted)
{
    qsizetype at = 0;
    for (const QString &one : wanted) {
        while (at < nodes.size() && nodes.at(at).said() != one)
            ++at;
        if (at == nodes.size())
            return one;
        ++at;
    }
    return {};
}

} // namespace

class TestMeetingPageReader : public QObject {
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<TempHome> m_home;
    QTemporaryDir m_runtime;
    QProcess m_program;

    // The program on a library of two calls of one link, the newer shown with its notes and its
    // summary expanded; the screen reader's tree once the title is there.
    QList<Node> start(const QProcessEnvironment &extra = {})
    {
        m_home = std::make_unique<TempHome>();
        const QString root = m_home->file(QStringLiteral("Library"));
        MeetingSpec older;
        older.folder = QStringLiteral("older");
        older.date = QDateTime::currentDateTime().addDays(-8);
        older.link = callLink;
        older.speakers = {{QStringLiteral("SPEAKER_00"), 30}};
        MeetingSpec spec;
        spec.folder = QStringLiteral("planning");
        spec.date = QDateTime::currentDateTime().addDays(-1);
        spec.title = title;
        spec.link = callLink;
        spec.names = {{QStringLiteral("SPEAKER_00"), QStringLiteral("Анна Петрова")}};
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 40}, {QStringLiteral("SPEAKER_01"), 20}};
        spec.shortPoints = {QStringLiteral("Релиз переносим на четверг"), QStringLiteral("Тесты гоняем каждую ночь")};
        spec.tasks = {QStringLiteral("Собрать сборку к среде")};
        spec.notes = QStringLiteral("Спросить про бюджет");
        if (!LibraryFixture::write(root, older) || !LibraryFixture::write(root, spec))
            return {};

        QProcessEnvironment env = TestSession::programEnvironment(root, m_runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral(TALVOREN_BINARY),
                        {QStringLiteral("-onboarded"), QStringLiteral("YES"), QStringLiteral("-panel"),
                         QStringLiteral("notes"), QStringLiteral("-summaryExpanded"), QStringLiteral("YES")});
        if (!m_program.waitForStarted())
            return {};
        return tree(title);
    }

    QList<Node> tree(const QString &needle)
    {
        QString printed;
        if (!AccessibilityBus::run(reader, {QStringLiteral("tree"), needle}, &printed))
            return {};
        return flatten(QJsonDocument::fromJson(printed.toUtf8()).object());
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay() && TestSession::hasSessionBus(), "an X server and a session bus");
        if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(m_runtime.isValid());
        m_bus = std::make_unique<AccessibilityBus>();
        if (!m_bus->start())
            QSKIP("the accessibility bus did not start on the session bus");
    }

    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.terminate();
            if (!m_program.waitForFinished(5000)) {
                m_program.kill();
                m_program.waitForFinished();
            }
        }
        m_home.reset();
    }

    void cleanupTestCase() { m_bus.reset(); }

    void thePageReadsInTheOrderItIsDrawn()
    {
        const QList<Node> nodes = start();
        QVERIFY2(!nodes.isEmpty(), "the screen reader did not find the meeting's title");

        // Every node names the one it was reached from as its parent, and its place there.
        for (const Node &node : nodes)
            QVERIFY2(node.json.value(QStringLiteral("placed")).toBool(), qPrintable(node.said()));
        // On the page (the column beside the meeting list), nothing that is pressed or read is
        // left without a name.
        const QList<Node> page = under(nodes, [&](const Node &node) {
            return node.role() == QStringLiteral("filler") && node.depth == 3;
        });
        QVERIFY(!under(page, [](const Node &node) { return node.role() == QStringLiteral("document frame"); }).isEmpty());
        for (const Node &node : page) {
            static const QStringList named{QStringLiteral("push button"), QStringLiteral("check box"),
                                           QStringLiteral("link"), QStringLiteral("heading"),
                                           QStringLiteral("label"), QStringLiteral("paragraph"),
                                           QStringLiteral("text"), QStringLiteral("comment")};
            if (named.contains(node.role()))
                QVERIFY2(!node.name().trimmed().isEmpty(), qPrintable(node.role()));
        }

        const QList<Node> transcript = under(nodes, [](const Node &node) {
            return node.role() == QStringLiteral("document frame") && node.name() == QStringLiteral("Стенограмма");
        });
        QVERIFY(!transcript.isEmpty());
        const QString missing = inOrder(transcript, {
            QStringLiteral("panel:Встреча"),
            QStringLiteral("push button:") + title,
            QStringLiteral("link:meet.example.org"),
            QStringLiteral("push button:Анна Петрова, 67\u00A0% речи"),
            QStringLiteral("push button:Спикер 2, 33\u00A0% речи"),
            QStringLiteral("heading:Коротко"),
            QStringLiteral("label:Релиз переносим на четверг"),
            QStringLiteral("label:Тесты гоняем каждую ночь"),
            QStringLiteral("heading:Задачи, 0 из 1"),
            QStringLiteral("check box:Собрать сборку к среде — не сделано"),
            QStringLiteral("label:Собрать сборку к среде"),
            QStringLiteral("label:Анна Петрова"),
            QStringLiteral("push button:Свернуть"),
            QStringLiteral("heading:Стенограмма"),
            QStringLiteral("label:3 реплики"),
            QStringLiteral("push button:Найти в стенограмме"),
            QStringLiteral("comment:Слушай и правь прямо в тексте"),
            QStringLiteral("push button:Закрыть подсказку"),
        });
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // Each turn is read as who spoke, when, then the words, in the order of the turns.
        const QStringList turns = readTurns(transcript);
        const QString words = QStringLiteral("paragraph:Обсуждаем план на неделю и сроки релиза");
        QCOMPARE(turns, (QStringList{QStringLiteral("push button:Анна Петрова|push button:00:00|") + words,
                                     QStringLiteral("push button:Спикер 2|push button:00:20|") + words,
                                     QStringLiteral("push button:Анна Петрова|push button:00:40|") + words}));

        // The meeting in the list is read with its day, time, the others who spoke (Анна, named in
        // every meeting named, is taken for the user) and its length, as its row shows them.
        const QList<Node> rows = under(nodes, [](const Node &node) {
            return node.role() == QStringLiteral("list item") && node.name().startsWith(title + QStringLiteral(", "));
        });
        QVERIFY(!rows.isEmpty());
        QVERIFY2(QRegularExpression(QStringLiteral("^%1, Вчера, \\d{1,2}:\\d{2}, Спикер 2, 1\\s?мин$").arg(title))
                     .match(rows.first().name())
                     .hasMatch(),
                 qPrintable(rows.first().name()));

        // Nothing the bridge gives holds markup a screen reader would read aloud.
        static const QRegularExpression markup(QStringLiteral("<\\s*/?\\s*[A-Za-z][^>]*>|&(?:[A-Za-z]+|#[0-9]+);"));
        for (const Node &node : nodes) {
            const QString description = node.json.value(QStringLiteral("description")).toString();
            QVERIFY2(!markup.match(node.name()).hasMatch() && !markup.match(description).hasMatch(),
                     qPrintable(node.said() + QStringLiteral(" | ") + description));
        }
        // The title is pressed to be renamed, and says so.
        const QList<Node> titled = under(transcript, [](const Node &node) { return node.name() == title; });
        QCOMPARE(titled.first().json.value(QStringLiteral("description")).toString(),
                 QStringLiteral("Переименовать встречу"));
        QVERIFY(titled.first().json.value(QStringLiteral("actions")).toArray().contains(QStringLiteral("Press")));

        // The notes beside the transcript, with what was written in them.
        const QList<Node> notes = under(page, [](const Node &node) {
            return node.said() == QStringLiteral("text:Заметки") && node.has(QStringLiteral("editable"));
        });
        QVERIFY(!notes.isEmpty());
        QCOMPARE(notes.first().json.value(QStringLiteral("text")).toString(), QStringLiteral("Спросить про бюджет"));
    }

    // A meeting's menu from the keyboard, as a person without a mouse opens it: Shift+F10 and the
    // Menu key on the selected row, typed on the X server. The screen reader finds the menu inside
    // that row, its items in order, each naming the node it was reached from; an item chosen
    // through it does its work, and the notice it gives is announced as a notification.
    void theMeetingMenuFromTheKeyboard()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        const QList<Node> nodes = start();
        QVERIFY2(!nodes.isEmpty(), "the screen reader did not find the meeting's title");
        const auto isRow = [](const Node &node) {
            return node.role() == QStringLiteral("list item") && node.name().startsWith(title + QStringLiteral(", "));
        };
        const QList<Node> rows = under(nodes, isRow);
        QVERIFY(!rows.isEmpty());
        // Pressed, the row is selected and the list has the keyboard.
        QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("press"), QStringLiteral("list item"), rows.first().name()}));
        const QString window = XDoTool::windowOf(m_program.processId());
        QVERIFY2(!window.isEmpty(), "no window");
        XDoTool::run({QStringLiteral("windowfocus"), window});

        const QString copy = QStringLiteral("Скопировать стенограмму");
        for (const QString &keys : {QStringLiteral("shift+F10"), QStringLiteral("Menu")}) {
            XDoTool::run({QStringLiteral("key"), keys});
            const QList<Node> shown = under(tree(copy), isRow);
            QVERIFY2(!shown.isEmpty(), qPrintable(keys));
            const QString missing = inOrder(shown, {
                QStringLiteral("popup menu:"),
                QStringLiteral("menu item:Экспорт в Markdown…"),
                QStringLiteral("menu item:Скопировать резюме"),
                QStringLiteral("menu item:Отправить резюме письмом…"),
                QStringLiteral("menu item:") + copy,
                QStringLiteral("menu item:Показать в файловом менеджере"),
                QStringLiteral("menu item:Удалить…"),
            });
            QVERIFY2(missing.isEmpty(), qPrintable(keys + QStringLiteral(": ") + missing));
            for (const Node &node : shown)
                QVERIFY2(node.json.value(QStringLiteral("placed")).toBool(), qPrintable(node.said()));
            XDoTool::run({QStringLiteral("key"), QStringLiteral("Escape")});
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             const QList<Node> now = under(tree(title), isRow);
                             return !now.isEmpty() && under(now, [](const Node &node) {
                                                          return node.role() == QStringLiteral("popup menu");
                                                      }).isEmpty();
                         },
                         30000),
                     "the menu did not close");
        }

        const std::unique_ptr<QProcess> listener = AccessibilityBus::launch(
            reader, {QStringLiteral("listen"), QStringLiteral("notification"), QStringLiteral("Стенограмма скопирована")});
        QVERIFY(listener);
        QVERIFY(QTest::qWaitFor([&] { return listener->canReadLine() || listener->state() == QProcess::NotRunning; },
                                30000));
        QCOMPARE(listener->readLine().trimmed(), QByteArray("listening"));
        XDoTool::run({QStringLiteral("key"), QStringLiteral("shift+F10")});
        QVERIFY(!tree(copy).isEmpty());
        QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("press"), QStringLiteral("menu item"), copy}));
        QVERIFY(QTest::qWaitFor([&] { return listener->state() == QProcess::NotRunning; }, 45000));
        QCOMPARE(listener->exitCode(), 0);
        QCOMPARE(listener->readAll().trimmed(), QByteArray("notification:Стенограмма скопирована"));
    }

    // A desktop without a sound server: «Записать» pressed with a meeting's page open says why
    // nothing records, beside the button, and a screen reader hears it as it comes and reads it
    // with the button.
    void aRefusedRecordingIsSaidBesideTheButton()
    {
        QProcessEnvironment noServer;
        noServer.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_runtime.filePath(QStringLiteral("no-server")));
        QVERIFY2(!start(noServer).isEmpty(), "the screen reader did not find the meeting's title");
        const QString refusal = SoundServer::startFailure();
        const std::unique_ptr<QProcess> listener =
            AccessibilityBus::launch(reader, {QStringLiteral("listen"), QStringLiteral("notification"), refusal});
        QVERIFY(listener);
        QVERIFY(QTest::qWaitFor([&] { return listener->canReadLine() || listener->state() == QProcess::NotRunning; },
                                30000));
        QCOMPARE(listener->readLine().trimmed(), QByteArray("listening"));
        const QString record = QStringLiteral("Записать");
        QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("press"), QStringLiteral("push button"), record}));
        QVERIFY(QTest::qWaitFor([&] { return listener->state() == QProcess::NotRunning; }, 45000));
        QCOMPARE(listener->exitCode(), 0);

        // Right after the button, before the meeting list, and with the button as its reason.
        const QList<Node> nodes = tree(refusal);
        QCOMPARE(inOrder(nodes, {QStringLiteral("push button:") + record, QStringLiteral("notification:") + refusal,
                                 QStringLiteral("push button:Скрыть ошибку"), QStringLiteral("list:Встречи")}),
                 QString());
        const QList<Node> button = under(nodes, [&](const Node &node) { return node.said() == QStringLiteral("push button:") + record; });
        QCOMPARE(button.first().json.value(QStringLiteral("description")).toString(), refusal);
    }

    void pressingTheTitleOpensItsEditor()
    {
        QVERIFY2(!start().isEmpty(), "the screen reader did not find the meeting's title");
        QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("press"), QStringLiteral("push button"), title}));
        const QList<Node> nodes = tree(QStringLiteral("Название встречи"));
        const QList<Node> field = under(nodes, [](const Node &node) { return node.name() == QStringLiteral("Название встречи"); });
        QVERIFY(!field.isEmpty());
        QVERIFY(field.first().has(QStringLiteral("editable")));
        QVERIFY(field.first().has(QStringLiteral("focused")));
        // Two calls of this link so far; this one was named for itself alone.
        const QList<Node> box = under(nodes, [](const Node &node) {
            return node.said() == QStringLiteral("check box:Так называть все созвоны по этой ссылке — уже 2");
        });
        QVERIFY(!box.isEmpty());
        QVERIFY(!box.first().has(QStringLiteral("checked")));
        QVERIFY(under(nodes, [](const Node &node) { return node.name() == title && node.role() == QStringLiteral("push button"); })
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMeetingPageReader)
#include "tst_meetingpagereader.moc"
