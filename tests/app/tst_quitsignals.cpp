// How the program takes over SIGTERM, SIGINT and SIGHUP at its start, each in a child process of
// the test's own set up as the launcher leaves it: the three held back, some of them ignored
// since the start (nohup, a shell's background job), and now and then no socket pair to be had.
// A signal started ignored stays ignored, also one that came while held back; SIGTERM is always
// heard; and none stays held back, which every child of the program would inherit.
#include "app/quitsignals.h"

#include "testmain.h"

#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int takenOver[] = {SIGTERM, SIGINT, SIGHUP};

enum SignalDisposition { LeftDefault = 0, LeftIgnored = 1, TakenOver = 2 };

// What becomes of each signal in a child started with `ignored` ignored: two bits per signal in
// the order of takenOver, bit 6 when any of them is still held back, bit 7 when a quit was
// heard. -1 when the child did not end by itself.
int takeOverInAChild(const QList<int> &ignored, bool noSocketPair)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Only system calls from here: the test's other threads are not in this process.
        sigset_t atStart;
        sigset_t held;
        sigemptyset(&atStart);
        sigemptyset(&held);
        for (const int signal : takenOver) {
            struct sigaction action {};
            action.sa_handler = ignored.contains(signal) ? SIG_IGN : SIG_DFL;
            ::sigaction(signal, &action, nullptr);
            if (ignored.contains(signal))
                sigaddset(&atStart, signal);
            sigaddset(&held, signal);
        }
        ::sigprocmask(SIG_BLOCK, &held, nullptr);
        // Each ignored one comes while it is held back, as it may while the launcher loads.
        for (const int signal : ignored)
            ::raise(signal);
        if (noSocketPair) {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_NOFILE, &none);
        }
        QuitSignals::install(atStart);
        int outcome = 0;
        sigset_t now;
        ::sigprocmask(SIG_BLOCK, nullptr, &now);
        for (int i = 0; i < 3; ++i) {
            struct sigaction action {};
            ::sigaction(takenOver[i], nullptr, &action);
            const int disposition =
                action.sa_handler == SIG_DFL ? LeftDefault : action.sa_handler == SIG_IGN ? LeftIgnored : TakenOver;
            outcome |= disposition << (2 * i);
            if (sigismember(&now, takenOver[i]))
                outcome |= 1 << 6;
        }
        if (QuitSignals::received())
            outcome |= 1 << 7;
        ::_exit(outcome);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int outcomeOf(SignalDisposition term, SignalDisposition interrupt, SignalDisposition hangUp, bool heard = false)
{
    return term | interrupt << 2 | hangUp << 4 | (heard ? 1 << 7 : 0);
}

} // namespace

class TestQuitSignals : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void install_data()
    {
        QTest::addColumn<QList<int>>("ignored");
        QTest::addColumn<bool>("noSocketPair");
        QTest::addColumn<int>("outcome");
        QTest::newRow("none ignored") << QList<int>{} << false << outcomeOf(TakenOver, TakenOver, TakenOver);
        QTest::newRow("SIGHUP ignored, as nohup leaves it")
            << QList<int>{SIGHUP} << false << outcomeOf(TakenOver, TakenOver, LeftIgnored);
        QTest::newRow("SIGINT ignored, as a background job has it")
            << QList<int>{SIGINT} << false << outcomeOf(TakenOver, LeftIgnored, TakenOver);
        QTest::newRow("all ignored: SIGTERM still quits")
            << QList<int>{SIGTERM, SIGINT, SIGHUP} << false << outcomeOf(TakenOver, LeftIgnored, LeftIgnored, true);
        QTest::newRow("no socket pair: nothing held back")
            << QList<int>{} << true << outcomeOf(LeftDefault, LeftDefault, LeftDefault);
        QTest::newRow("no socket pair, SIGHUP ignored")
            << QList<int>{SIGHUP} << true << outcomeOf(LeftDefault, LeftDefault, LeftIgnored);
    }

    void install()
    {
        QFETCH(QList<int>, ignored);
        QFETCH(bool, noSocketPair);
        QFETCH(int, outcome);
        QCOMPARE(takeOverInAChild(ignored, noSocketPair), outcome);
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
