#include "app/singleinstance.h"
#include "coveringwindow.h"
#include "testenv.h"
#include "testmain.h"
#include "xdotool.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Stands in for another copy of the program at the moment it holds the lock: it may start to
// listen a moment later, let the lock go, or never listen. A stopped copy listens (the kernel
// takes connections for it) but never answers.
class OtherCopy {
public:
    OtherCopy(const SingleInstance &shape, const QString &socketPath, int listenAfterMs, int letGoAfterMs,
              bool stopped = false)
        : m_socketPath(socketPath), m_stopped(stopped)
    {
        m_lock = ::open(QFile::encodeName(shape.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ::flock(m_lock, LOCK_EX | LOCK_NB);
        m_later = std::thread([this, listenAfterMs, letGoAfterMs] {
            const auto began = std::chrono::steady_clock::now();
            if (listenAfterMs >= 0) {
                std::this_thread::sleep_until(began + std::chrono::milliseconds(listenAfterMs));
                listen();
                if (!m_stopped)
                    m_answering = std::thread([this] { answer(); });
            }
            if (letGoAfterMs >= 0) {
                std::this_thread::sleep_until(began + std::chrono::milliseconds(letGoAfterMs));
                // A copy that ends closes its socket with its lock.
                stopListening();
                ::close(m_lock);
                m_lock = -1;
            }
        });
    }
    ~OtherCopy()
    {
        m_later.join();
        stopListening();
        if (m_lock >= 0)
            ::close(m_lock);
    }

private:
    void listen()
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_socketPath);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 8);
    }

    void stopListening()
    {
        if (m_listener < 0)
            return;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_answering.joinable())
            m_answering.join();
        ::close(m_listener);
        m_listener = -1;
    }

    // Each request to reopen gets the running copy's answer, until the listener is shut.
    void answer()
    {
        for (;;) {
            const int peer = ::accept(m_listener, nullptr, nullptr);
            if (peer < 0)
                return;
            char request[16] = {};
            if (::read(peer, request, sizeof request - 1) > 0 && std::strcmp(request, "reopen\n") == 0)
                ::write(peer, "reopened\n", 9);
            ::close(peer);
        }
    }

    QString m_socketPath;
    bool m_stopped = false;
    int m_lock = -1;
    int m_listener = -1;
    std::thread m_later;
    std::thread m_answering;
};

// The program's surroundings for a launch of its own: its runtime folder and library in the
// test's folders, no display and no session bus.
QProcessEnvironment programEnvironment(const TempHome &home, const QTemporaryDir &runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TALVOREN_LIBRARY", home.file("library"));
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    return env;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first copy, started as the session starts it, once its socket takes launches.
bool startListening(QProcess &first, const QProcessEnvironment &env, const QTemporaryDir &runtime)
{
    first.setProcessEnvironment(env);
    first.start(TALVOREN_BINARY, {"--autostart"});
    if (!first.waitForStarted())
        return false;
    const auto listening = [&runtime] {
        return !QDir(runtime.path()).entryList({"talvoren-*.sock"}, QDir::System).isEmpty();
    };
    QElapsedTimer waited;
    waited.start();
    while (!listening() && waited.elapsed() < 10000)
        QTest::qWait(20);
    return listening();
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void secondClaimHandsOverAReopen()
    {
        const QString path = m_dir.filePath("one.sock");
        SingleInstance first(path);
        QCOMPARE(first.claim(), SingleInstance::Claim::Primary);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

        // The second claim waits for the first copy's answer, which this thread's event loop
        // gives while the claim runs on a thread of its own.
        std::atomic<int> claim = -1;
        std::unique_ptr<QThread> other(QThread::create([&] { claim = int(SingleInstance(path).claim()); }));
        other->start();
        QTRY_COMPARE(claim.load(), int(SingleInstance::Claim::HandedOver));
        QCOMPARE(reopened.count(), 1);
        other->wait();
    }

    void staleSocketIsTakenOver()
    {
        const QString path = m_dir.filePath("stale.sock");
        {
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        SingleInstance instance(path);
        QCOMPARE(instance.claim(), SingleInstance::Claim::Primary);
    }

    // Taking the lock and listening are two steps of the other copy: a launch that comes between
    // them must neither run beside it nor give up on it.
    void aLaunchRefusedTheLockNeverRunsBesideItsHolder_data()
    {
        QTest::addColumn<int>("listenAfterMs");
        QTest::addColumn<int>("letGoAfterMs");
        QTest::addColumn<int>("waitForPreviousMs");
        QTest::addColumn<bool>("stopped");
        // When the program is told to quit while it claims; never when negative.
        QTest::addColumn<int>("quitAfterMs");
        QTest::addColumn<int>("claim");
        QTest::newRow("listens a moment later") << 300 << -1 << 0 << false << -1 << int(SingleInstance::Claim::HandedOver);
        QTest::newRow("quits a moment later") << -1 << 300 << 0 << false << -1 << int(SingleInstance::Claim::Primary);
        QTest::newRow("never listens") << -1 << -1 << 0 << false << -1 << int(SingleInstance::Claim::Unanswered);
        QTest::newRow("listens, but is stopped") << 0 << -1 << 0 << true << -1 << int(SingleInstance::Claim::Unanswered);
        QTest::newRow("stopped, then quits") << 0 << 300 << 0 << true << -1 << int(SingleInstance::Claim::Primary);
        // A relaunched copy waits for the old one to go rather than asking it to reopen.
        QTest::newRow("relaunch while the old copy quits") << 0 << 300 << 5000 << false << -1
                                                           << int(SingleInstance::Claim::Primary);
        QTest::newRow("relaunch beside a copy that stays") << 0 << -1 << 300 << false << -1
                                                           << int(SingleInstance::Claim::HandedOver);
        // A quit cuts the waits short: a stopped copy is asked no longer, an old one that stays
        // is not waited for.
        QTest::newRow("told to quit while a stopped copy is asked") << 0 << -1 << 0 << true << 300
                                                                    << int(SingleInstance::Claim::Abandoned);
        QTest::newRow("told to quit while the old copy is waited for") << 0 << -1 << 5000 << false << 300
                                                                       << int(SingleInstance::Claim::Abandoned);
    }

    void aLaunchRefusedTheLockNeverRunsBesideItsHolder()
    {
        QFETCH(int, listenAfterMs);
        QFETCH(int, letGoAfterMs);
        QFETCH(int, waitForPreviousMs);
        QFETCH(bool, stopped);
        QFETCH(int, quitAfterMs);
        QFETCH(int, claim);
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',') + ".sock");
        SingleInstance launch(path);
        OtherCopy other(launch, path, listenAfterMs, letGoAfterMs, stopped);
        // Far beyond the other copy's moments, so that a busy machine does not make one of them
        // look like a copy that never answers.
        QElapsedTimer claiming;
        claiming.start();
        const auto quit = [&] { return quitAfterMs >= 0 && claiming.elapsed() >= quitAfterMs; };
        QCOMPARE(int(launch.claim(std::chrono::milliseconds(waitForPreviousMs), std::chrono::seconds(5), quit)), claim);
    }

    // Eight claims released at one instant, many times over: exactly one becomes the running
    // copy, however the scheduler interleaves the lock, the reopen request and the listen.
    void claimsAtTheSameInstantMakeOnePrimary()
    {
        constexpr int claimants = 8;
        for (int round = 0; round < 40; ++round) {
            const QString path = m_dir.filePath(QStringLiteral("instant-%1.sock").arg(round));
            std::atomic<int> arrived = 0;
            std::atomic<int> claimed = 0;
            std::atomic<int> primaries = 0;
            std::atomic<int> handedOver = 0;
            // Qt's own threads: the socket classes use notifiers, which a plain thread cannot.
            std::vector<std::unique_ptr<QThread>> threads;
            for (int i = 0; i < claimants; ++i) {
                threads.emplace_back(QThread::create([&] {
                    SingleInstance instance(path);
                    ++arrived;
                    while (arrived.load() < claimants)
                        std::this_thread::yield();
                    const SingleInstance::Claim claim =
                        instance.claim(std::chrono::milliseconds(0), std::chrono::milliseconds(3000));
                    if (claim == SingleInstance::Claim::Primary)
                        ++primaries;
                    else if (claim == SingleInstance::Claim::HandedOver)
                        ++handedOver;
                    // The running copy stays, answering, until every other claim has been
                    // answered.
                    ++claimed;
                    while (claimed.load() < claimants)
                        QEventLoop().processEvents(QEventLoop::AllEvents, 5);
                }));
                threads.back()->start();
            }
            for (auto &thread : threads)
                thread->wait();
            QCOMPARE(primaries.load(), 1);
            QCOMPARE(handedOver.load(), claimants - 1);
        }
    }

    // Launches a few milliseconds apart (a double click on the launcher, autostart and a click)
    // leave one program, which got the others' reopen requests.
    void eightLaunchesAtOnceLeaveOneProgram()
    {
        for (int round = 0; round < 2; ++round) {
            TempHome home;
            QTemporaryDir runtime;
            const QProcessEnvironment env = programEnvironment(home, runtime);

            std::vector<std::unique_ptr<QProcess>> launches;
            for (int i = 0; i < 8; ++i) {
                launches.push_back(std::make_unique<QProcess>());
                launches.back()->setProcessEnvironment(env);
                launches.back()->start(TALVOREN_BINARY, {"--autostart"});
            }
            for (auto &launch : launches)
                QVERIFY(launch->waitForStarted());

            QElapsedTimer waited;
            waited.start();
            auto running = [&launches] {
                return std::count_if(launches.begin(), launches.end(),
                                     [](const auto &launch) { return launch->state() != QProcess::NotRunning; });
            };
            while (running() > 1 && waited.elapsed() < 20000)
                QTest::qWait(50);
            // A moment more: a second copy that wrongly stayed would still be running now.
            QTest::qWait(500);
            QCOMPARE(running(), 1);
            for (auto &launch : launches) {
                if (launch->state() != QProcess::NotRunning)
                    continue;
                QCOMPARE(launch->exitStatus(), QProcess::NormalExit);
                QCOMPARE(launch->exitCode(), 0);
            }
            for (auto &launch : launches) {
                if (launch->state() == QProcess::NotRunning)
                    continue;
                launch->terminate();
                QVERIFY(launch->waitForFinished(10000));
            }
        }
    }

    void secondLaunchOfTheProgramExits()
    {
        TempHome home;
        QTemporaryDir runtime;
        const QProcessEnvironment env = programEnvironment(home, runtime);

        QProcess first;
        QVERIFY(startListening(first, env, runtime));

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(TALVOREN_BINARY, {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    // A second launch while the window lies under another program's: the window comes up and
    // takes the keys, so the launch shows what it started.
    void aSecondLaunchBringsACoveredWindowForward()
    {
        REQUIRE_SESSION(TestSession::hasDisplay(), "an X server");
        TempHome home;
        QTemporaryDir runtime;
        QProcessEnvironment env = programEnvironment(home, runtime);
        env.insert("QT_QPA_PLATFORM", "xcb");

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(TALVOREN_BINARY, {"-onboarded", "YES"});
        QVERIFY(first.waitForStarted());
        QString shown;
        QTRY_VERIFY_WITH_TIMEOUT(!(shown = XDoTool::windowOf(first.processId())).isEmpty(), 20000);
        const uint32_t window = shown.toUInt();
        CoveringWindow cover;
        QVERIFY(cover.ok());
        const auto above = [&cover](uint32_t upper, uint32_t lower) {
            const QList<uint32_t> order = cover.stacking();
            return order.indexOf(upper) > order.indexOf(lower) && order.contains(lower);
        };
        QVERIFY(above(cover.window(), window));
        // The person works in the other window for a while: its focus is newer than anything
        // the program's X connection has seen.
        QTest::qWait(300);
        cover.takeFocus();
        QCOMPARE(cover.focus(), cover.window());

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(TALVOREN_BINARY, {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY(above(window, cover.window()));
        QTRY_COMPARE(cover.focus(), window);

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    // A running copy that is stopped (SIGSTOP, a debugger) takes the connection in the kernel
    // but never answers: the second launch says so and ends, rather than seem to have handed over.
    // Started from the desktop's menu nobody reads its standard error: on a screen it says so in a
    // window of its own until that is closed.
    void aSecondLaunchBesideAStoppedCopySaysItDoesNotAnswer_data()
    {
        QTest::addColumn<bool>("onScreen");
        QTest::newRow("no screen") << false;
        QTest::newRow("on the session's screen") << true;
    }

    void aSecondLaunchBesideAStoppedCopySaysItDoesNotAnswer()
    {
        QFETCH(bool, onScreen);
        if (onScreen)
            REQUIRE_SESSION(TestSession::hasDisplay(), "an X server");
        TempHome home;
        QTemporaryDir runtime;
        const QProcessEnvironment env = programEnvironment(home, runtime);

        QProcess first;
        QVERIFY(startListening(first, env, runtime));
        ::kill(pid_t(first.processId()), SIGSTOP);
        auto resume = qScopeGuard([&first] { ::kill(pid_t(first.processId()), SIGCONT); });

        QProcess second;
        QProcessEnvironment secondEnv = env;
        if (onScreen)
            secondEnv.insert("QT_QPA_PLATFORM", "xcb");
        second.setProcessEnvironment(secondEnv);
        second.start(TALVOREN_BINARY, {});
        auto stopSecond = qScopeGuard([&second] {
            if (second.state() != QProcess::NotRunning) {
                second.kill();
                second.waitForFinished();
            }
        });
        if (onScreen) {
            QString shown;
            QTRY_VERIFY_WITH_TIMEOUT(!(shown = XDoTool::windowOf(second.processId())).isEmpty(), 30000);
            QCOMPARE(XDoTool::run({"getwindowname", shown}), QString("Talvoren"));
            // It stays until the person has read it.
            QTest::qWait(300);
            QCOMPARE(second.state(), QProcess::Running);
            // Typed on the server rather than sent to the window: the window closes on the press,
            // and a release sent after it to a window that is gone never reaches the server,
            // which then holds Return down for every later test.
            XDoTool::run({"windowfocus", "--sync", shown});
            XDoTool::run({"key", "Return"});
        }
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(second.readAllStandardError().contains("another copy is running but does not answer"));
        QVERIFY(QString::fromUtf8(readAll(home.file(".local/state/Talvoren/Talvoren.log")))
                    .contains(QStringLiteral("другая копия talvoren запущена, но не отвечает — выхожу")));

        ::kill(pid_t(first.processId()), SIGCONT);
        resume.dismiss();
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
