// The real program's meeting page read by a screen reader (fixtures/pagereader.py over the
// accessibility bus): walking down from the desktop as Orca does, it meets the header (the title,
// the byline, the participants), the summary with its blocks and tasks, the transcript's heading
// and turns and the notes, in the order they are drawn, each with its name and role, and each
// names the node it was reached from as its parent. Pressing the title as Orca activates it
// opens the title's editor, with the checkbox that names every call of the same link. Each turn
// is read as who spoke, when, then the words; a task's mark by its task; the meeting in the list
// with its day, time and speakers; no name or description holds markup. A meeting's menu, opened
// from the keyboard, is found inside its row, and the notice of an item chosen is announced, once.
// Every menu a control opens (the meeting's actions, «Записать», the chat's scope, the speed) is
// found inside that control. A turn far below the view, its speaker or its time pressed, comes
// into sight and acts there. In the chat the field is named, each message says who wrote it, and
// a time code is a link whose press plays the meeting. A transcript file that does not read, or
// is not there, gives a page read as its heading, why, and its two buttons.
#include "accessibilitybus.h"
#include "brokenresults.h"
#include "libraryfixture.h"
#include "permissions/soundserver.h"
#include "player/player.h"
#include "testenv.h"
#include "testaudio.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "xdotool.h"

#include <QFile>
#include <QFileInfo>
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
const QString chatReader = QStringLiteral(TALVOREN_SOURCE_DIR "/tests/chat/fixtures/chatreader.py");

// One node as the screen reader met it, and where: its depth under the window.
struct Node {
    int depth = 0;
    QJsonObject json;
    QString role() const { return json.value(QStringLiteral("role")).toString(); }
    QString name() const { return json.value(QStringLiteral("name")).toString(); }
    QString said() const
    {
        // A paragraph is read as its text; its name, which would be read before it, is shown too.
        if (role() == QStringLiteral("paragraph"))
            return role() + QLatin1Char(':') + name() + QLatin1Char('=') + json.value(QStringLiteral("text")).toString();
        return role() + QLatin1Char(':') + name();
    }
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

// Each turn's (a section's) own name, as read before its children.
QStringList turnNames(const QList<Node> &nodes)
{
    QStringList names;
    for (const Node &node : nodes)
        if (node.role() == QStringLiteral("section"))
            names << node.name();
    return names;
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
    // The launch the running program was started with (and the test it serves), and the tree
    // read then.
    QString m_keptLaunch;
    QList<Node> m_keptTree;
    bool m_keep = false;

    // How the program starts: beside the transcript `panel`, with `arguments` after the usual
    // ones; with `talk` seconds of each speaker's talk; with the recording's sound, which gives
    // the page its player bar.
    struct Launch {
        QProcessEnvironment extra;
        QString panel = QStringLiteral("notes");
        QStringList arguments;
        double talk = 0;
        bool sound = false;
        // The meeting's segments.json is not JSON, or is not there; its recording is still there.
        // The tree is read once the page says so.
        bool unreadable = false;
        bool missing = false;
    };

    // The program on a library of two calls of one link, the newer shown with its notes and its
    // summary expanded; the screen reader's tree once the title is there.
    QList<Node> start(const QProcessEnvironment &extra = {})
    {
        Launch launch;
        launch.extra = extra;
        return start(launch);
    }

    // What makes one launch differ from another.
    static QString launchKey(const Launch &launch)
    {
        QStringList key{launch.panel, launch.arguments.join(u' '), QString::number(launch.talk),
                        QString::number(launch.sound), QString::number(launch.unreadable),
                        QString::number(launch.missing)};
        for (const QString &name : launch.extra.keys())
            key << name + u'=' + launch.extra.value(name);
        return key.join(u'|');
    }

    QList<Node> start(const Launch &launch)
    {
        // A row that left the program as it found it hands it on to the next row of the same
        // launch: it goes on from there rather than starting anew.
        const QString key = launchKey(launch) + u'|' + QString::fromLatin1(QTest::currentTestFunction());
        if (m_program.state() != QProcess::NotRunning && m_keptLaunch == key && !m_keptTree.isEmpty())
            return m_keptTree;
        stop();
        m_keptTree = startAnew(launch);
        m_keptLaunch = key;
        return m_keptTree;
    }

    // The program's next row may go on with it as it stands, when this row passes.
    void keep() { m_keep = true; }

    void stop()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.terminate();
            if (!m_program.waitForFinished(5000)) {
                m_program.kill();
                m_program.waitForFinished();
            }
        }
        m_home.reset();
        m_keptTree.clear();
        m_keptLaunch.clear();
    }

    QList<Node> startAnew(const Launch &launch)
    {
        const QProcessEnvironment &extra = launch.extra;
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
        if (launch.talk > 0)
            spec.speakers = {{QStringLiteral("SPEAKER_00"), launch.talk}, {QStringLiteral("SPEAKER_01"), launch.talk}};
        spec.shortPoints = {QStringLiteral("Релиз переносим на четверг"), QStringLiteral("Тесты гоняем каждую ночь")};
        spec.tasks = {QStringLiteral("Собрать сборку к среде")};
        spec.notes = QStringLiteral("Спросить про бюджет");
        if (!LibraryFixture::write(root, older) || !LibraryFixture::write(root, spec))
            return {};
        double seconds = 0;
        for (const auto &speaker : std::as_const(spec.speakers))
            seconds += speaker.second;
        if (launch.sound
            && !TestAudio::make(root + QStringLiteral("/planning/audio.m4a"),
                                QStringLiteral("sine=frequency=440:sample_rate=16000"), seconds))
            return {};
        if (launch.unreadable || launch.missing) {
            const QString segments = root + QStringLiteral("/planning/segments.json");
            QFile recording(root + QStringLiteral("/planning/recording.m4a"));
            if (!QFile::remove(segments)
                || (launch.unreadable && !BrokenResults::make(segments, BrokenResults::Kind::NotJson))
                || !recording.open(QIODevice::WriteOnly) || recording.write("m4a") <= 0)
                return {};
        }

        QProcessEnvironment env = TestSession::programEnvironment(root, m_runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral(TALVOREN_BINARY),
                        QStringList{QStringLiteral("-onboarded"), QStringLiteral("YES"), QStringLiteral("-panel"),
                                    launch.panel, QStringLiteral("-summaryExpanded"), QStringLiteral("YES")}
                            + launch.arguments);
        if (!m_program.waitForStarted())
            return {};
        return tree(launch.unreadable ? QStringLiteral("Стенограмма не читается")
                    : launch.missing  ? QStringLiteral("Стенограммы нет")
                                      : title);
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
        if (!std::exchange(m_keep, false) || QTest::currentTestFailed())
            stop();
    }

    void cleanupTestCase()
    {
        stop();
        m_bus.reset();
    }

    void thePageReadsInTheOrderItIsDrawn()
    {
        const QList<Node> nodes = start();
        QVERIFY2(!nodes.isEmpty(), "the screen reader did not find the meeting's title");

        // Every node names the one it was reached from as its parent, and its place there.
        for (const Node &node : nodes)
            QVERIFY2(node.json.value(QStringLiteral("placed")).toBool(), qPrintable(node.said()));
        // On the page (the column beside the meeting list), nothing that is pressed or read is
        // left without a name; a paragraph reads its text instead.
        const QList<Node> page = under(nodes, [&](const Node &node) {
            return node.role() == QStringLiteral("filler") && node.depth == 3;
        });
        QVERIFY(!under(page, [](const Node &node) { return node.role() == QStringLiteral("document frame"); }).isEmpty());
        for (const Node &node : page) {
            static const QStringList named{QStringLiteral("push button"), QStringLiteral("check box"),
                                           QStringLiteral("link"), QStringLiteral("heading"),
                                           QStringLiteral("label"), QStringLiteral("paragraph"),
                                           QStringLiteral("text"), QStringLiteral("comment")};
            const QString read = node.name() + node.json.value(QStringLiteral("text")).toString();
            if (named.contains(node.role()))
                QVERIFY2(!read.trimmed().isEmpty(), qPrintable(node.role()));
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
        // Each turn is read as who spoke, when, then the words, in the order of the turns; the
        // words are named by who spoke and when, which is what the focus coming to them says.
        const QStringList turns = readTurns(transcript);
        const QString words = QStringLiteral("=Обсуждаем план на неделю и сроки релиза");
        QCOMPARE(turns,
                 (QStringList{QStringLiteral("push button:Анна Петрова|push button:00:00|paragraph:Анна Петрова, 00:00") + words,
                              QStringLiteral("push button:Спикер 2|push button:00:20|paragraph:Спикер 2, 00:20") + words,
                              QStringLiteral("push button:Анна Петрова|push button:00:40|paragraph:Анна Петрова, 00:40")
                                  + words}));
        // Who spoke and when is what a screen reader says as the caret comes into a turn.
        QCOMPARE(turnNames(transcript), (QStringList{QStringLiteral("Анна Петрова, 00:00"), QStringLiteral("Спикер 2, 00:20"),
                                                     QStringLiteral("Анна Петрова, 00:40")}));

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
                                 QStringLiteral("push button:Скрыть ошибку"), QStringLiteral("table:Встречи")}),
                 QString());
        const QList<Node> button = under(nodes, [&](const Node &node) { return node.said() == QStringLiteral("push button:") + record; });
        QCOMPARE(button.first().json.value(QStringLiteral("description")).toString(), refusal);
    }

    // Every menu a control of the page opens, opened as a screen reader opens it (by its action,
    // or by the Menu key typed on the X server while the control has the keyboard), hangs inside
    // that control: the screen reader walking down from the window finds it there with its
    // items in order, each naming the node it was reached from.
    void aControlsMenuIsInsideIt_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("items");
        const QString button = QStringLiteral("push button");
        QTest::newRow("meeting actions")
            << "notes" << button << "Действия со встречей" << "Press"
            << QStringList{QStringLiteral("Пересобрать резюме"), QStringLiteral("Экспорт в Markdown…"),
                           QStringLiteral("Скопировать резюме"), QStringLiteral("Отправить резюме письмом…"),
                           QStringLiteral("Скопировать стенограмму"), QStringLiteral("Показать в файловом менеджере")};
        QTest::newRow("record") << "notes" << button << "Записать" << "ShowMenu"
                                << QStringList{QStringLiteral("Открыть запись…")};
        QTest::newRow("chat scope") << "chat" << button << "О чём" << "Press"
                                    << QStringList{QStringLiteral("Эта встреча"), QStringLiteral("Все встречи")};
        QStringList speeds;
        for (const double speed : Player::speeds)
            speeds << Player::speedLabel(speed);
        QTest::newRow("speed") << "notes" << button << QStringLiteral("Скорость: ") + Player::speedLabel(1) << "Press"
                               << speeds;
        QTest::newRow("transcript") << "notes" << "document frame" << "Стенограмма" << "key:Menu"
                                    << QStringList{QStringLiteral("Копировать")};
        // Words chosen with the keys get what a drag gets, by either key.
        QTest::newRow("transcript, words chosen by keys")
            << "notes" << "document frame" << "Стенограмма" << "key:shift+Right shift+Right Menu"
            << QStringList{QStringLiteral("Сделать ролик…"), QStringLiteral("Копировать")};
        QTest::newRow("transcript, Shift+F10") << "notes" << "document frame" << "Стенограмма"
                                               << "key:shift+End shift+F10"
                                               << QStringList{QStringLiteral("Сделать ролик…"),
                                                              QStringLiteral("Копировать")};
        QTest::newRow("summary line") << "notes" << "label" << "Релиз переносим на четверг" << "key:Menu"
                                      << QStringList{QStringLiteral("Копировать"), QStringLiteral("Выделить всё")};
    }

    void aControlsMenuIsInsideIt()
    {
        QFETCH(QString, panel);
        QFETCH(QString, role);
        QFETCH(QString, owner);
        QFETCH(QString, action);
        QFETCH(QStringList, items);
        Launch launch;
        launch.panel = panel;
        launch.sound = true;
        QVERIFY2(!start(launch).isEmpty(), "the screen reader did not find the meeting's title");
        if (action.startsWith(QStringLiteral("key:"))) {
            REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
            const QString window = XDoTool::windowOf(m_program.processId());
            QVERIFY2(!window.isEmpty(), "no window");
            XDoTool::run({QStringLiteral("windowfocus"), window});
            QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("focus"), role, owner}));
            XDoTool::run(QStringList{QStringLiteral("key")} + action.mid(4).split(QLatin1Char(' ')));
        } else {
            QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("act"), role, owner, action}));
        }
        const QList<Node> inside = under(tree(items.first()), [&](const Node &node) {
            return node.said() == role + QLatin1Char(':') + owner;
        });
        QVERIFY(!inside.isEmpty());
        QStringList wanted{QStringLiteral("popup menu:")};
        for (const QString &item : std::as_const(items))
            wanted << QStringLiteral("menu item:") + item;
        QCOMPARE(inOrder(inside, wanted), QString());
        for (const Node &node : inside)
            QVERIFY2(node.json.value(QStringLiteral("placed")).toBool(), qPrintable(node.said()));
    }

    // Words chosen with the keys in the transcript, as a person without a mouse chooses them: the
    // transcript given the keyboard as Orca gives it, the keys typed on the X server. The turn's
    // text has the focus, and the reader hears the words chosen there and finds the caret at
    // their moving end.
    void theReaderHearsTheWordsChosenByKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("caret");
        const QString words = QStringLiteral("Обсуждаем план на неделю и сроки релиза");
        // One program serves the rows one after another, each from the turn's start (Home); no two
        // rows in a row end alike, so none passes on what the row before left.
        QTest::newRow("Shift+Right twice") << "shift+Right shift+Right" << QStringLiteral("Обсуждаем план") << 14;
        QTest::newRow("Shift+End") << "shift+End" << words << int(words.size());
        QTest::newRow("Shift+Left") << "End shift+Left shift+Left" << QStringLiteral("сроки релиза") << 27;
        QTest::newRow("Ctrl+A") << "Right ctrl+a" << words << int(words.size());
        QTest::newRow("no selection") << "Right Right" << QString() << 15;
    }

    void theReaderHearsTheWordsChosenByKeys()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        QFETCH(QString, keys);
        QFETCH(QString, selected);
        QFETCH(int, caret);
        QVERIFY2(!start().isEmpty(), "the screen reader did not find the meeting's title");
        const QString window = XDoTool::windowOf(m_program.processId());
        QVERIFY2(!window.isEmpty(), "no window");
        XDoTool::run({QStringLiteral("windowfocus"), window});
        QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("focus"), QStringLiteral("document frame"),
                                               QStringLiteral("Стенограмма")}));
        XDoTool::run(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"),
                                 QStringLiteral("Home")}
                     + keys.split(QLatin1Char(' ')));
        // Read until the last key has come through.
        const auto chosen = [&](const Node &node) {
            const QJsonObject said = node.json.value(QStringLiteral("selection")).toObject();
            const QJsonArray all = said.value(QStringLiteral("selected")).toArray();
            return node.role() == QStringLiteral("paragraph") && node.has(QStringLiteral("focused"))
                && said.value(QStringLiteral("caret")).toInt() == caret
                && (selected.isEmpty() ? all.isEmpty() : all == QJsonArray{selected});
        };
        QList<Node> read;
        QTRY_VERIFY_WITH_TIMEOUT(!under(read = tree(title), chosen).isEmpty(), 20000);
        // Only that text has the focus, and nothing is chosen anywhere else, in the same reading.
        int others = 0;
        for (const Node &node : std::as_const(read))
            if (node.role() == QStringLiteral("paragraph") && !chosen(node))
                others += node.has(QStringLiteral("focused"))
                    || !node.json.value(QStringLiteral("selection")).toObject().value(QStringLiteral("selected"))
                            .toArray().isEmpty();
        QCOMPARE(others, 0);
        keep();
    }

    // A turn far below what the transcript shows: its speaker, pressed as Orca activates it,
    // opens the naming popover under the name, and its time plays from there with the turn in
    // sight; either way the turn is brought into the transcript's view.
    void anOffScreenTurnActsInSight_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("needle");
        QTest::newRow("speaker") << 0 << "Имя спикера";
        QTest::newRow("time") << 1 << "Пауза";
    }

    void anOffScreenTurnActsInSight()
    {
        QFETCH(int, part);
        QFETCH(QString, needle);
        Launch launch;
        launch.talk = 300;
        launch.sound = true;
        const QList<Node> nodes = start(launch);
        QVERIFY2(!nodes.isEmpty(), "the screen reader did not find the meeting's title");
        const auto isTranscript = [](const Node &node) {
            return node.role() == QStringLiteral("document frame") && node.name() == QStringLiteral("Стенограмма");
        };
        const QList<Node> transcript = under(nodes, isTranscript);
        QVERIFY(!transcript.isEmpty());
        // The last turn's speaker and time, "role:name" each.
        const QStringList last = readTurns(transcript).constLast().split(QLatin1Char('|'));
        QVERIFY(last.size() == 3);
        const QString pressed = last.at(part);
        const auto inSight = [&](const QList<Node> &now) {
            const QList<Node> view = under(now, isTranscript);
            QJsonArray inner;
            for (const Node &node : view)
                if (node.said() == pressed)
                    inner = node.json.value(QStringLiteral("box")).toArray();
            if (view.isEmpty() || inner.size() != 4)
                return false;
            const QJsonArray outer = view.first().json.value(QStringLiteral("box")).toArray();
            const QRect seen(outer.at(0).toInt(), outer.at(1).toInt(), outer.at(2).toInt(), outer.at(3).toInt());
            const QRect button(inner.at(0).toInt(), inner.at(1).toInt(), inner.at(2).toInt(), inner.at(3).toInt());
            return !button.isEmpty() && seen.contains(button);
        };
        QVERIFY(!inSight(nodes));
        // The last of the buttons with this name: the one far below.
        const qsizetype colon = pressed.indexOf(QLatin1Char(':'));
        QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("press"), pressed.left(colon), pressed.mid(colon + 1),
                                               QStringLiteral("-1")}));
        const QList<Node> after = tree(needle);
        QVERIFY2(!after.isEmpty(), qPrintable(needle));
        QVERIFY(inSight(after));
    }

    // A notice is heard once: it says it is showing as it comes, and not again while it stays or
    // as it goes.
    void aNoticeIsHeardOnce()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        const QList<Node> nodes = start();
        QVERIFY2(!nodes.isEmpty(), "the screen reader did not find the meeting's title");
        const QList<Node> rows = under(nodes, [](const Node &node) {
            return node.role() == QStringLiteral("list item") && node.name().startsWith(title + QStringLiteral(", "));
        });
        QVERIFY(!rows.isEmpty());
        QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("press"), QStringLiteral("list item"), rows.first().name()}));
        const QString window = XDoTool::windowOf(m_program.processId());
        QVERIFY2(!window.isEmpty(), "no window");
        XDoTool::run({QStringLiteral("windowfocus"), window});

        const QString copied = QStringLiteral("Стенограмма скопирована");
        const std::unique_ptr<QProcess> listener =
            AccessibilityBus::launch(reader, {QStringLiteral("count"), QStringLiteral("notification"), copied});
        QVERIFY(listener);
        QVERIFY(QTest::qWaitFor([&] { return listener->canReadLine() || listener->state() == QProcess::NotRunning; },
                                30000));
        QCOMPARE(listener->readLine().trimmed(), QByteArray("listening"));
        const QString copy = QStringLiteral("Скопировать стенограмму");
        XDoTool::run({QStringLiteral("key"), QStringLiteral("shift+F10")});
        QVERIFY(!tree(copy).isEmpty());
        QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("press"), QStringLiteral("menu item"), copy}));
        QVERIFY(QTest::qWaitFor([&] { return listener->state() == QProcess::NotRunning; }, 45000));
        QCOMPARE(listener->exitCode(), 0);
        QCOMPARE(listener->readAll().trimmed(), QByteArray("1"));
    }

    // The chat as a screen reader reads it: the field is named by what it asks, each message
    // says who wrote it, and a time code in an answer about this meeting is a link whose press
    // plays the meeting from there, as a click on it does.
    void aChatTimeCodeIsALinkThatPlays()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        const QJsonObject piece{{QStringLiteral("choices"),
                                 QJsonArray{QJsonObject{{QStringLiteral("delta"),
                                                         QJsonObject{{QStringLiteral("content"),
                                                                      QStringLiteral("Решили перенести релиз [00:40].")}}}}}}};
        TestHttpServer::Reply reply;
        reply.headers = {{"Content-Type", "text/event-stream"}};
        reply.chunks = {"data: " + QJsonDocument(piece).toJson(QJsonDocument::Compact) + "\n\n", "data: [DONE]\n\n"};
        server.reply("/v1/chat/completions", reply);
        Launch launch;
        launch.panel = QStringLiteral("chat");
        launch.sound = true;
        launch.arguments = {QStringLiteral("-summaryProvider"), QStringLiteral("cloud"), QStringLiteral("-cloudURL"),
                            server.url().toString(), QStringLiteral("-chatAll"), QStringLiteral("NO")};
        const QList<Node> nodes = start(launch);
        QVERIFY2(!nodes.isEmpty(), "the screen reader did not find the meeting's title");
        QVERIFY(!under(nodes, [](const Node &node) {
                     return node.said() == QStringLiteral("text:Вопрос об этой встрече") && node.has(QStringLiteral("editable"));
                 }).isEmpty());
        QVERIFY(!under(nodes, [](const Node &node) { return node.said() == QStringLiteral("push button:Играть"); }).isEmpty());

        QVERIFY(AccessibilityBus::run(chatReader, {QStringLiteral("ask"), QStringLiteral("Что решили?")}));
        const QString answer = QStringLiteral("Ассистент: Решили перенести релиз [00:40].");
        const QList<Node> chat = tree(answer);
        QCOMPARE(inOrder(chat, {QStringLiteral("label:Вы: Что решили?"), QStringLiteral("label:") + answer,
                                QStringLiteral("link:[00:40]")}),
                 QString());
        for (const Node &node : under(chat, [&](const Node &node) { return node.name() == answer; }))
            QVERIFY2(node.json.value(QStringLiteral("placed")).toBool(), qPrintable(node.said()));

        QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("press"), QStringLiteral("link"), QStringLiteral("[00:40]")}));
        // Playing, from the second turn, which begins there.
        const QList<Node> playing = tree(QStringLiteral("Пауза"));
        QVERIFY(!under(playing, [](const Node &node) { return node.said() == QStringLiteral("push button:Пауза"); }).isEmpty());
    }

    // A processed meeting whose transcript file does not read, or is not there: the screen reader
    // meets the page's title as a heading, then the meeting's title, what is wrong with the file,
    // the two buttons, each described by what it does, and the note under them; nothing of the
    // transcript's page or the queue's. The new run, pressed, puts an unreadable file aside; the
    // page of a missing one gives way to the run's.
    void aTranscriptsPageWithoutItsTextReadsInOrder_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("again");
        QTest::newRow("not JSON") << false << QStringLiteral("Стенограмма не читается")
                                  << QStringLiteral("Запись обработана, но файл стенограммы segments.json в папке "
                                                    "встречи не прочитать: не JSON. Файл не тронут.")
                                  << QStringLiteral("При новой расшифровке этот файл не пропадёт: он останется в "
                                                    "папке встречи под другим именем.")
                                  << QStringLiteral("Обработать запись ещё раз; нечитаемый файл останется в папке под "
                                                    "другим именем");
        QTest::newRow("not there") << true << QStringLiteral("Стенограммы нет")
                                   << QStringLiteral("Запись обработана, но файла стенограммы segments.json в папке "
                                                     "встречи нет.")
                                   << QStringLiteral("При новой расшифровке останется всё, что ты добавил сам: "
                                                     "заметки, название встречи, имена спикеров.")
                                   << QStringLiteral("Распознать запись ещё раз и сделать новую стенограмму");
    }

    void aTranscriptsPageWithoutItsTextReadsInOrder()
    {
        QFETCH(bool, missing);
        QFETCH(QString, heading);
        QFETCH(QString, explanation);
        QFETCH(QString, note);
        QFETCH(QString, again);
        Launch launch;
        launch.unreadable = !missing;
        launch.missing = missing;
        const QList<Node> nodes = start(launch);
        QVERIFY2(!nodes.isEmpty(), "the screen reader did not find the page's title");
        QCOMPARE(inOrder(nodes, {QStringLiteral("heading:") + heading, QStringLiteral("label:") + title,
                                 QStringLiteral("label:") + explanation,
                                 QStringLiteral("push button:Показать в файловом менеджере"),
                                 QStringLiteral("push button:Расшифровать заново"), QStringLiteral("label:") + note}),
                 QString());
        for (const Node &node : nodes) {
            QVERIFY2(node.json.value(QStringLiteral("placed")).toBool(), qPrintable(node.said()));
            QVERIFY2(node.name() != QStringLiteral("Стенограмма") && !node.name().startsWith(QStringLiteral("В очереди")),
                     qPrintable(node.said()));
        }
        const QList<Node> button = under(nodes, [](const Node &node) {
            return node.said() == QStringLiteral("push button:Расшифровать заново");
        });
        QCOMPARE(button.first().json.value(QStringLiteral("description")).toString(), again);
        QVERIFY(AccessibilityBus::run(reader, {QStringLiteral("press"), QStringLiteral("push button"),
                                               QStringLiteral("Расшифровать заново")}));
        if (!missing) {
            const QString aside = m_home->file(QStringLiteral("Library/planning/segments.unreadable.json"));
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(aside), 20000);
            return;
        }
        // Queued, so the queue's page or, this recording being no audio, the failure's.
        QTRY_VERIFY_WITH_TIMEOUT(!inOrder(tree(title), {QStringLiteral("heading:") + heading}).isEmpty(), 20000);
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
