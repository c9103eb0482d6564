#include "app/singleinstance.h"
#include "testenv.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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
// listen a moment later, let the lock go, or never answer.
class OtherCopy {
public:
    OtherCopy(const SingleInstance &shape, const QString &socketPath, int listenAfterMs, int letGoAfterMs)
        : m_socketPath(socketPath)
    {
        m_lock = ::open(QFile::encodeName(shape.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ::flock(m_lock, LOCK_EX | LOCK_NB);
        m_later = std::thread([this, listenAfterMs, letGoAfterMs] {
            const auto began = std::chrono::steady_clock::now();
            if (listenAfterMs >= 0) {
                std::this_thread::sleep_until(began + std::chrono::milliseconds(listenAfterMs));
                listen();
            }
            if (letGoAfterMs >= 0) {
                std::this_thread::sleep_until(began + std::chrono::milliseconds(letGoAfterMs));
                ::close(m_lock);
                m_lock = -1;
            }
        });
    }
    ~OtherCopy()
    {
        m_later.join();
        if (m_listener >= 0)
            ::close(m_listener);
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

    QString m_socketPath;
    int m_lock = -1;
    int m_listener = -1;
    std::thread m_later;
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

        // A local socket connects in the kernel's backlog, so the second claim succeeds
        // before this thread's event loop accepts it.
        SingleInstance other(path);
        QCOMPARE(other.claim(), SingleInstance::Claim::HandedOver);
        QTRY_COMPARE(reopened.count(), 1);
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
        QTest::addColumn<int>("claim");
        QTest::newRow("listens a moment later") << 300 << -1 << 0 << int(SingleInstance::Claim::HandedOver);
        QTest::newRow("quits a moment later") << -1 << 300 << 0 << int(SingleInstance::Claim::Primary);
        QTest::newRow("never answers") << -1 << -1 << 0 << int(SingleInstance::Claim::Unanswered);
        // A relaunched copy waits for the old one to go rather than asking it to reopen.
        QTest::newRow("relaunch while the old copy quits") << 0 << 300 << 5000 << int(SingleInstance::Claim::Primary);
        QTest::newRow("relaunch beside a copy that stays") << 0 << -1 << 300 << int(SingleInstance::Claim::HandedOver);
    }

    void aLaunchRefusedTheLockNeverRunsBesideItsHolder()
    {
        QFETCH(int, listenAfterMs);
        QFETCH(int, letGoAfterMs);
        QFETCH(int, waitForPreviousMs);
        QFETCH(int, claim);
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".sock");
        SingleInstance launch(path);
        OtherCopy other(launch, path, listenAfterMs, letGoAfterMs);
        // Far beyond the other copy's moments, so that a busy machine does not make one of them
        // look like a copy that never answers.
        QCOMPARE(int(launch.claim(std::chrono::milliseconds(waitForPreviousMs), std::chrono::seconds(5))), claim);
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
                    // The running copy stays until every other claim has been answered.
                    ++claimed;
                    while (claimed.load() < claimants)
                        std::this_thread::yield();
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
        first.setProcessEnvironment(env);
        first.start(TALVOREN_BINARY, {"--autostart"});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(runtime.path()).entryList({"talvoren-*.sock"}, QDir::System).isEmpty(), 10000);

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
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
