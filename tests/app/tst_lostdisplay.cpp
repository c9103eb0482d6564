// The real program on an X server of its own that goes away while the program reads a large
// library, as a logout or a crashed display takes it: Qt and Xlib then end the process with
// exit(1) from inside the event loop, while the program's pools still read the library. The
// program ends with the code they gave, by itself, without an abort and without a word on stderr
// from objects destroyed under its threads; its log says how it ended, and the library is as it
// was.
#include "library/formats.h"
#include "testenv.h"
#include "testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// Enough meetings that reading them lasts well past the window's first showing, on a quiet
// machine as on a busy one.
constexpr int meetings = 6000;

// Writes `count` processed meetings, a few turns each, straight into `root`; false when a file
// cannot be written.
bool writeLibrary(const QString &root, int count)
{
    const QDateTime first(QDate(2024, 1, 8), QTime(10, 0), Qt::UTC);
    QByteArray segments = "[";
    for (int i = 0; i < 6; ++i) {
        segments += QStringLiteral("%1{\"start\":%2,\"end\":%3,\"speaker\":\"SPEAKER_0%4\",\"text\":\"Обсуждаем план на неделю и "
                                   "сроки релиза, кто что берёт\"}")
                        .arg(i == 0 ? QString() : QStringLiteral(","))
                        .arg(i * 20)
                        .arg(i * 20 + 19)
                        .arg(i % 2)
                        .toUtf8();
    }
    segments += "]";
    for (int i = 0; i < count; ++i) {
        const QString folder = QStringLiteral("%1/Созвон %2").arg(root).arg(i, 5, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder))
            return false;
        Meta meta;
        meta.source = folder + QStringLiteral("/recording.m4a");
        meta.addedAt = first.addSecs(qint64(i) * 3 * 3600);
        const std::optional<QByteArray> record = meta.toJson();
        QFile metaFile(folder + QStringLiteral("/meta.json"));
        QFile segmentsFile(folder + QStringLiteral("/segments.json"));
        if (!record || !metaFile.open(QIODevice::WriteOnly) || metaFile.write(*record) != record->size()
            || !segmentsFile.open(QIODevice::WriteOnly) || segmentsFile.write(segments) != segments.size())
            return false;
    }
    return true;
}

// One hash over every file under `root`, its path and its bytes.
QByteArray digest(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        hash.addData(path.toUtf8());
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result();
}

// An X server of its own, on a display number it chooses.
class XServer {
public:
    ~XServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

    bool start()
    {
        // -displayfd writes the number once the server listens. -noreset: without it the server
        // resets each time its last client leaves, and drops whoever is connecting just then; the
        // window checks below come and go while the program connects, which then could not.
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted())
            return false;
        QByteArray number;
        const bool told = QTest::qWaitFor([&] {
            number += m_server.readAllStandardOutput();
            return number.contains('\n') || m_server.state() == QProcess::NotRunning;
        }, 20000);
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        if (!told || m_server.state() != QProcess::Running || number.trimmed().isEmpty())
            return false;
        // The number is told before every socket of the server takes clients: the program must
        // find the display there, as a session's programs do.
        return QTest::qWaitFor([&] { return m_server.state() != QProcess::Running || answers(); }, 20000)
            && m_server.state() == QProcess::Running;
    }

    QString name() const { return m_name; }

    // Ends the server with `signal` and waits for it to be gone.
    bool end(int signal)
    {
        return ::kill(pid_t(m_server.processId()), signal) == 0 && m_server.waitForFinished(20000);
    }

    // Whether a client can connect to the display.
    bool answers() const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    // Whether `pid` shows a window on this display.
    bool showsWindowOf(qint64 pid) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                               QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")});
        return tool.waitForFinished(10000) && !tool.readAllStandardOutput().trimmed().isEmpty();
    }

private:
    QProcess m_server;
    QString m_name;
};

// What stderr shows when objects are destroyed under running threads, or the heap breaks.
const QStringList breakage{
    QStringLiteral("invalid QRegularExpression"), QStringLiteral("malloc"), QStringLiteral("free()"),
    QStringLiteral("corrupted"), QStringLiteral("double free"), QStringLiteral("Destroyed while"),
    QStringLiteral("terminate called"), QStringLiteral("pure virtual"), QStringLiteral("Aborted"),
    QStringLiteral("Segmentation"),
};

} // namespace

class TestLostDisplay : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString m_library;
    QByteArray m_digest;

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs Xvfb and xdotool");
        m_home = std::make_unique<TempHome>();
        m_library = m_home->file(QStringLiteral("Library"));
        QVERIFY(writeLibrary(m_library, meetings));
        m_digest = digest(m_library);
    }

    void cleanupTestCase() { m_home.reset(); }

    void theDisplayGoingAwayDuringTheLoadEndsTheProgramWhole_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("the display crashes") << int(SIGKILL);
        QTest::newRow("the session ends") << int(SIGTERM);
    }

    void theDisplayGoingAwayDuringTheLoadEndsTheProgramWhole()
    {
        QFETCH(int, signal);
        // A race with the program's own pace: a few rounds.
        for (int round = 0; round < 2; ++round) {
            XServer display;
            QVERIFY(display.start());
            QTemporaryDir runtime;
            QTemporaryDir state;
            QVERIFY(runtime.isValid() && state.isValid());
            QProcessEnvironment env = TestSession::programEnvironment(m_library, runtime.path());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display.name());
            // A cache folder of its own each round: the whole library is read, as at a first
            // launch. No bus and no sound server: those of the session are other tests'.
            env.insert(QStringLiteral("XDG_CACHE_HOME"), state.filePath(QStringLiteral("cache")));
            env.insert(QStringLiteral("XDG_STATE_HOME"), state.filePath(QStringLiteral("state")));
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("no-bus")));
            env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtime.filePath(QStringLiteral("no-sound")));
            QProcess program;
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(TALVOREN_BINARY), {QStringLiteral("-onboarded"), QStringLiteral("YES")});
            QVERIFY(program.waitForStarted());
            const qint64 pid = program.processId();
            QVERIFY2(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning || display.showsWindowOf(pid); }, 60000),
                     "the window never showed");
            QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());

            QVERIFY(display.end(signal));
            QVERIFY2(program.waitForFinished(30000), qPrintable(QStringLiteral("round %1: still running").arg(round)));
            const QString said = QString::fromLocal8Bit(program.readAllStandardError());
            for (const QString &word : breakage)
                QVERIFY2(!said.contains(word, Qt::CaseInsensitive), qPrintable(QStringLiteral("round %1:\n%2").arg(round).arg(said)));
            QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 1,
                     qPrintable(QStringLiteral("round %1: exit status %2, code %3\n%4")
                                    .arg(round)
                                    .arg(int(program.exitStatus()))
                                    .arg(program.exitCode())
                                    .arg(said)));
            QFile log(state.filePath(QStringLiteral("state/Talvoren/Talvoren.log")));
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QString logged = QString::fromUtf8(log.readAll());
            QVERIFY2(logged.contains(QStringLiteral("программу завершил вызов exit(1) из библиотеки")), qPrintable(logged));
            QCOMPARE(digest(m_library), m_digest);
        }
    }
};

QTEST_MAIN(TestLostDisplay)
#include "tst_lostdisplay.moc"
