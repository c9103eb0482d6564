// The real program quit as people quit it, on the session's X server, with a screen reader's
// client (tests/meeting/fixtures/pagereader.py) pressing and typing where the person would and
// xdotool playing the keys. «Записать» pressed and the program quit a moment later, by SIGTERM
// or by Ctrl+Q, ends as it should every time, while the start sound may still play. Notes that
// their file does not take are not lost by a quit asked for from the program: it asks first,
// naming the meeting; staying keeps them, to be written once the file takes them; quitting all
// the same leaves the file alone and names the notes in the log.
#include "accessibilitybus.h"
#include "libraryfixture.h"
#include "testenv.h"
#include "testmain.h"
#include "unwritablefile.h"
#include "xdotool.h"

#include "library/formats.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString reader = QStringLiteral(TALVOREN_SOURCE_DIR "/tests/meeting/fixtures/pagereader.py");
const QString title = QStringLiteral("Ретро спринта");
const QString typed = QStringLiteral("Позвонить Борису до пятницы");

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every name of the nodes under `node`, depth first.
QStringList names(const QJsonObject &node)
{
    QStringList out{node.value(QStringLiteral("name")).toString()};
    for (const QJsonValue &child : node.value(QStringLiteral("children")).toArray())
        out += names(child.toObject());
    return out;
}

// The text of the editable node named `name` under `node`; none when there is none.
std::optional<QString> editorText(const QJsonObject &node, const QString &name)
{
    if (node.value(QStringLiteral("name")).toString() == name
        && node.value(QStringLiteral("states")).toArray().contains(QStringLiteral("editable")))
        return node.value(QStringLiteral("text")).toString();
    for (const QJsonValue &child : node.value(QStringLiteral("children")).toArray())
        if (std::optional<QString> found = editorText(child.toObject(), name))
            return found;
    return std::nullopt;
}

} // namespace

class TestQuitAsAsked : public QObject {
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<TempHome> m_home;
    QTemporaryDir m_runtime;
    QProcess m_program;
    QString m_root;

    bool start(const QStringList &arguments = {})
    {
        QProcessEnvironment env = TestSession::programEnvironment(m_root, m_runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral(TALVOREN_BINARY), QStringList{QStringLiteral("-onboarded"), QStringLiteral("YES")}
                                                             + arguments);
        return m_program.waitForStarted();
    }

    static bool press(const QString &role, const QString &name)
    {
        return AccessibilityBus::run(reader, {QStringLiteral("press"), role, name});
    }

    // The program's tree once a node named `needle` shows.
    static QJsonObject tree(const QString &needle)
    {
        QString printed;
        if (!AccessibilityBus::run(reader, {QStringLiteral("tree"), needle}, &printed))
            return {};
        return QJsonDocument::fromJson(printed.toUtf8()).object();
    }

    static void quitKey() { XDoTool::run({QStringLiteral("key"), QStringLiteral("ctrl+q")}); }

    bool ended()
    {
        return m_program.waitForFinished(30000) && m_program.exitStatus() == QProcess::NormalExit
            && m_program.exitCode() == 0;
    }

    QString log() const
    {
        return QString::fromUtf8(bytesOf(m_home->file(QStringLiteral(".local/state/Talvoren/Talvoren.log"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay() && TestSession::hasSessionBus(), "an X server and a session bus");
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(m_runtime.isValid());
        m_bus = std::make_unique<AccessibilityBus>();
        if (!m_bus->start())
            QSKIP("the accessibility bus did not start on the session bus");
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_root = m_home->file(QStringLiteral("Library"));
        QVERIFY(QDir().mkpath(m_root));
    }

    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
        m_home.reset();
    }

    void cleanupTestCase() { m_bus.reset(); }

    void aQuitJustAfterRecordingStartsEndsCleanly_data()
    {
        QTest::addColumn<bool>("bySignal");
        QTest::addColumn<int>("after");
        for (const int after : {0, 150, 300}) {
            QTest::addRow("SIGTERM %d ms after «Записать»", after) << true << after;
            QTest::addRow("Ctrl+Q %d ms after «Записать»", after) << false << after;
        }
    }

    void aQuitJustAfterRecordingStartsEndsCleanly()
    {
        QFETCH(bool, bySignal);
        QFETCH(int, after);
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        QVERIFY(start());
        QVERIFY2(press(QStringLiteral("push button"), QStringLiteral("Записать")), "no «Записать» to press");
        QTest::qWait(after);
        if (bySignal)
            m_program.terminate();
        else
            quitKey();
        QVERIFY2(ended(), qPrintable(QStringLiteral("exit status %1, code %2")
                                         .arg(int(m_program.exitStatus()))
                                         .arg(m_program.exitCode())));
    }

    void notesTheFileRefusesAreAskedAboutFirst_data()
    {
        QTest::addColumn<bool>("stay");
        QTest::addRow("stay, and quit once the folder takes them") << true;
        QTest::addRow("quit without them") << false;
    }

    void notesTheFileRefusesAreAskedAboutFirst()
    {
        QFETCH(bool, stay);
        MeetingSpec spec;
        spec.folder = QStringLiteral("retro");
        spec.date = QDateTime::currentDateTime().addDays(-1);
        spec.title = title;
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 30}};
        QVERIFY(LibraryFixture::write(m_root, spec));
        const QString folder = m_root + QStringLiteral("/retro");
        const QString notes = folder + QLatin1Char('/') + MeetingFile::notes;
        auto stuck = std::make_unique<UnwritableFile>(folder);
        if (!stuck->held())
            QSKIP("this file system cannot make a folder immutable");

        QVERIFY(start({QStringLiteral("-panel"), QStringLiteral("notes")}));
        QVERIFY2(AccessibilityBus::run(reader, {QStringLiteral("write"), QStringLiteral("text"), QStringLiteral("Заметки"),
                                                typed}),
                 "the notes took no text");
        // At once: the quit itself tries to save what was typed, and asks.
        quitKey();
        const QJsonObject asked = tree(QStringLiteral("Остаться"));
        const QString question = names(asked).filter(QStringLiteral("не сохранены:")).join(QLatin1Char('|'));
        // The meeting by its title, and why in the person's words.
        QVERIFY2(question.contains(QStringLiteral("Заметки к встрече «%1» не сохранены: файл или папка защищены от "
                                                  "изменений")
                                       .arg(title)),
                 qPrintable(question));
        QVERIFY(!QFileInfo::exists(notes));

        if (!stay) {
            QVERIFY(press(QStringLiteral("push button"), QStringLiteral("Выйти без заметок")));
            QVERIFY(ended());
            QVERIFY(!QFileInfo::exists(notes));
            QVERIFY2(log().contains(QStringLiteral("заметки не сохранены, программа закрывается: ") + notes), qPrintable(log()));
            return;
        }
        QVERIFY(press(QStringLiteral("push button"), QStringLiteral("Остаться")));
        // Still there, with the notes as typed and the line that says they are not saved.
        const std::optional<QString> kept = editorText(tree(QStringLiteral("Заметки")), QStringLiteral("Заметки"));
        QVERIFY(kept);
        QCOMPARE(kept->trimmed(), typed);
        QCOMPARE(m_program.state(), QProcess::Running);

        stuck.reset();
        // The session has no window manager to give the window back the keys as the question
        // closes: the test does.
        XDoTool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), XDoTool::windowOf(m_program.processId())});
        quitKey();
        QVERIFY(ended());
        QCOMPARE(QString::fromUtf8(bytesOf(notes)).trimmed(), typed);
    }
};

QTEST_GUILESS_MAIN(TestQuitAsAsked)
#include "tst_quitasasked.moc"
