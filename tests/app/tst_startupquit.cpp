// The real program told to quit by SIGTERM or SIGHUP at moments of its start-up, as a logout or
// `kill` may catch it: while its libraries load, while it waits for another copy to let the library go,
// while it builds its window before the event loop runs, while a Secret Service that never
// answers is asked for a key, and with its window up. Every time it ends by itself, cleanly,
// with 0, and the quit takes no longer than the waits it cuts short. Started with SIGHUP or
// SIGINT ignored (nohup, a script's background job), it lives through them; SIGTERM ends it all
// the same.
#include "testenv.h"
#include "testmain.h"
#include "xdotool.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

enum class Moment { Loading, AnotherCopyLetsGo, BeforeTheLoop, KeychainAsked, WindowUp };

// Whether `pid` holds SIGTERM back: the launcher does from its first steps until the program
// has installed its handlers.
bool holdsQuits(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigBlk:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// Whether the launch of `pid` is seen holding the quit signals back; looked at closely, since
// the loading takes some tens of milliseconds.
bool seenHoldingQuits(pid_t pid)
{
    QElapsedTimer looked;
    looked.start();
    while (!holdsQuits(pid) && looked.elapsed() < 2000)
        ::usleep(100);
    return holdsQuits(pid);
}

// A Secret Service that takes every call and never answers, as a keyring daemon that hangs
// does, on a bus of its own.
class SilentSecrets : public QDBusVirtualObject {
public:
    ~SilentSecrets() override
    {
        if (m_connected)
            QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }

    bool start(const QString &folder)
    {
        m_address = QStringLiteral("unix:path=") + folder + QStringLiteral("/bus");
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + m_address});
        if (!m_daemon.waitForStarted())
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(folder + QStringLiteral("/bus")) && waited.elapsed() < 5000)
            QTest::qWait(10);
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
        m_connected = true;
        return bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.secrets"))
            && bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
    }

    QString address() const { return m_address; }
    bool asked() const { return m_asked; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.type() == QDBusMessage::MethodCallMessage)
            m_asked = true;
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    static inline const QString name = QStringLiteral("silent-secrets");
    QProcess m_daemon;
    QString m_address;
    bool m_connected = false;
    bool m_asked = false;
};

QString signalName(int signal)
{
    return signal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGHUP");
}

// How the program is started with a signal ignored.
enum class Ignoring { Nohup, AsBackgroundJob };

} // namespace

// One launch of the program in a home and runtime folder of its own; a program still running
// when it goes is killed.
struct Launch {
    TempHome home;
    QTemporaryDir runtime;
    QProcess program;

    ~Launch()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    QString socketPath() const
    {
        return runtime.path() + QStringLiteral("/talvoren-") + QString::number(getuid()) + QStringLiteral(".sock");
    }

    // The program's surroundings on the X server, its library folder made.
    QProcessEnvironment environment() const
    {
        const QString library = home.file(QStringLiteral("Library"));
        QDir().mkpath(library);
        QProcessEnvironment env = TestSession::programEnvironment(library, runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }
};

template<typename Condition>
bool waitFor(Condition condition, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

class TestStartupQuit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay(), "an X server");
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(), "dbus-daemon");
    }

    void aQuitAtAnyMomentOfTheStartEndsTheProgram_data()
    {
        QTest::addColumn<int>("moment");
        QTest::addColumn<int>("signal");
        const QList<QPair<Moment, const char *>> moments{
            {Moment::Loading, "while the program loads"},
            {Moment::AnotherCopyLetsGo, "while another copy is waited for"},
            {Moment::BeforeTheLoop, "once it listens, before the event loop"},
            {Moment::KeychainAsked, "inside a read of a silent keychain"},
            {Moment::WindowUp, "with the window up"},
        };
        for (const auto &[moment, what] : moments)
            for (const int signal : {SIGTERM, SIGHUP})
                QTest::addRow("%s %s", qPrintable(signalName(signal)), what) << int(moment) << signal;
    }

    void aQuitAtAnyMomentOfTheStartEndsTheProgram()
    {
        QFETCH(int, moment);
        QFETCH(int, signal);
        const auto when = Moment(moment);
        // The moments are points of a race with the program's own pace: a few rounds each.
        for (int round = 0; round < 3; ++round) {
            Launch launch;
            QVERIFY(launch.runtime.isValid());
            QProcessEnvironment env = launch.environment();
            QStringList arguments{QStringLiteral("-onboarded"), QStringLiteral("YES")};

            SilentSecrets secrets;
            QTemporaryDir busFolder;
            if (when == Moment::KeychainAsked) {
                QVERIFY(secrets.start(busFolder.path()));
                env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), secrets.address());
            }
            // Another copy on its way out still holds the lock: a launch after a relaunch waits
            // for it to let go.
            int heldLock = -1;
            auto letGo = qScopeGuard([&heldLock] {
                if (heldLock >= 0)
                    ::close(heldLock);
            });
            if (when == Moment::AnotherCopyLetsGo) {
                heldLock = ::open(QFile::encodeName(launch.socketPath() + QStringLiteral(".lock")).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                QVERIFY(heldLock >= 0 && ::flock(heldLock, LOCK_EX | LOCK_NB) == 0);
                arguments << QStringLiteral("--relaunched");
            }

            QProcess &program = launch.program;
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(TALVOREN_BINARY), arguments);
            QVERIFY(program.waitForStarted());
            const auto pid = pid_t(program.processId());
            switch (when) {
            case Moment::Loading:
                QVERIFY2(seenHoldingQuits(pid), "the launch was never seen holding the quit signals back");
                break;
            case Moment::AnotherCopyLetsGo:
                QTest::qWait(300);
                break;
            case Moment::BeforeTheLoop:
                QVERIFY(waitFor([&launch] { return QFile::exists(launch.socketPath()); }, 20000));
                break;
            case Moment::KeychainAsked:
                QVERIFY2(waitFor([&secrets] { return secrets.asked(); }, 20000), "the keychain was never asked");
                break;
            case Moment::WindowUp:
                QVERIFY(waitFor([pid] { return !XDoTool::windowOf(pid).isEmpty(); }, 20000));
                break;
            }
            QElapsedTimer quitting;
            quitting.start();
            QCOMPARE(::kill(pid, signal), 0);
            QVERIFY2(program.waitForFinished(20000),
                     qPrintable(QStringLiteral("round %1: still running %2 ms after the signal")
                                    .arg(round)
                                    .arg(quitting.elapsed())));
            QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                     qPrintable(QStringLiteral("round %1: exit status %2, code %3")
                                    .arg(round)
                                    .arg(int(program.exitStatus()))
                                    .arg(program.exitCode())));
            // The other copy's ten seconds are not sat out.
            if (when == Moment::AnotherCopyLetsGo)
                QVERIFY2(quitting.elapsed() < 5000, qPrintable(QString::number(quitting.elapsed())));
        }
    }

    void aSignalStartedIgnoredStaysIgnored_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("ignoring");
        QTest::addColumn<bool>("whileLoading");
        QTest::addColumn<bool>("ends");
        QTest::newRow("SIGHUP under nohup") << SIGHUP << int(Ignoring::Nohup) << false << false;
        QTest::newRow("SIGHUP under nohup, while the program loads") << SIGHUP << int(Ignoring::Nohup) << true << false;
        QTest::newRow("SIGINT of a background job") << SIGINT << int(Ignoring::AsBackgroundJob) << false << false;
        QTest::newRow("SIGINT of a background job, while the program loads")
            << SIGINT << int(Ignoring::AsBackgroundJob) << true << false;
        QTest::newRow("SIGTERM started ignored still quits") << SIGTERM << int(Ignoring::AsBackgroundJob) << false << true;
    }

    void aSignalStartedIgnoredStaysIgnored()
    {
        QFETCH(int, signal);
        QFETCH(int, ignoring);
        QFETCH(bool, whileLoading);
        QFETCH(bool, ends);
        Launch launch;
        QVERIFY(launch.runtime.isValid());
        QProcess &program = launch.program;
        program.setProcessEnvironment(launch.environment());
        const QStringList arguments{QStringLiteral("-onboarded"), QStringLiteral("YES")};
        if (Ignoring(ignoring) == Ignoring::Nohup) {
            // nohup ignores SIGHUP and becomes the program: one process, one id.
            program.start(QStringLiteral("nohup"), QStringList{QStringLiteral(TALVOREN_BINARY)} + arguments);
        } else {
            // What a shell does for a job it runs in the background of a script.
            program.setChildProcessModifier([signal] { ::signal(signal, SIG_IGN); });
            program.start(QStringLiteral(TALVOREN_BINARY), arguments);
        }
        QVERIFY(program.waitForStarted());
        const auto pid = pid_t(program.processId());
        if (whileLoading) {
            QVERIFY2(seenHoldingQuits(pid), "the launch was never seen holding the quit signals back");
            QCOMPARE(::kill(pid, signal), 0);
        }
        QVERIFY(waitFor([&] { return program.state() == QProcess::NotRunning || !XDoTool::windowOf(pid).isEmpty(); },
                        20000));
        QVERIFY2(program.state() == QProcess::Running, "ended by a signal it was started with ignored");
        if (!whileLoading)
            QCOMPARE(::kill(pid, signal), 0);
        if (ends) {
            QVERIFY2(program.waitForFinished(20000), "still running after SIGTERM");
        } else {
            // A quit takes well under this.
            QVERIFY2(!program.waitForFinished(3000), "ended by a signal it was started with ignored");
            QCOMPARE(::kill(pid, SIGTERM), 0);
            QVERIFY2(program.waitForFinished(20000), "still running after SIGTERM");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_MAIN(TestStartupQuit)
#include "tst_startupquit.moc"
