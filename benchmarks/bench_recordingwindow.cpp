// A call recorded with the main window shown: the real program on a sandbox library in the
// headless session (X server and sound server), onboarded, with the record hot key set to
// Ctrl+Alt+R. Each round measures the program with its main window shown and nothing
// recording, then presses the hot key as a person would (xdotool), waits for the recorder's log
// line and measures it recording both tracks, the record button's capsule pulsing. Prints both
// shares of one core each round and their medians. Goal: recording at most 3.1 % of one core (the
// capture's own 2.8 % and at most 0.3 % for the pulsing capsule).
//   make bench BENCH=recordingwindow
//   build/bench/bench_recordingwindow [--seconds 20] [--rounds 3] [--against <an earlier talvoren>]
#include "programbench.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

bool pressHotKey()
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+r")}) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!TestSession::hasDisplay() || !TestSession::hasSoundServer()) {
        std::printf("needs the headless session (scripts/test-session): an X server and a sound server\n");
        return 1;
    }
    const QStringList arguments = app.arguments();
    const int seconds = ProgramBench::option(arguments, QStringLiteral("--seconds"), 20);
    const int rounds = ProgramBench::option(arguments, QStringLiteral("--rounds"), 3);
    constexpr int settleSeconds = 6;
    const QStringList binaries = ProgramBench::binaries(arguments, QStringLiteral(TALVOREN_BINARY));
    std::printf("main window shown: %d s idle, then %d s recording, each after %d s to settle, %d rounds\n", seconds,
                seconds, settleSeconds, rounds);
    QList<QList<double>> idle(binaries.size());
    QList<QList<double>> recording(binaries.size());
    for (int round = 1; round <= rounds; ++round) {
        for (int b = 0; b < binaries.size(); ++b) {
            const char *name = b == 0 ? "this" : "against";
            ProgramBench::Run run(binaries[b],
                                  {QStringLiteral("-onboarded"), QStringLiteral("YES"), QStringLiteral("-recordShortcut"),
                                   QStringLiteral("controlOptionR")},
                                  false);
            if (!run.started()) {
                std::printf("%s did not start\n", qPrintable(binaries[b]));
                return 1;
            }
            QThread::sleep(settleSeconds);
            const double shown = run.share(seconds);
            if (!pressHotKey() || !run.waitForLog(QStringLiteral("запись: "), 20)) {
                std::printf("%s: the hot key started no recording\n", qPrintable(binaries[b]));
                return 1;
            }
            QThread::sleep(settleSeconds);
            const double recorded = run.share(seconds);
            if (shown < 0 || recorded < 0) {
                std::printf("%s ended early\n", qPrintable(binaries[b]));
                return 1;
            }
            idle[b].append(shown);
            recording[b].append(recorded);
            std::printf("round %d  %-8s window shown %5.2f %%, recording %5.2f %% of one core\n", round, name, shown,
                        recorded);
            std::fflush(stdout);
        }
    }
    for (int b = 0; b < binaries.size(); ++b)
        std::printf("%-8s median: window shown %5.2f %%, recording %5.2f %% of one core (goal at most 3.1)  %s\n",
                    b == 0 ? "this" : "against", ProgramBench::median(idle[b]), ProgramBench::median(recording[b]),
                    qPrintable(binaries[b]));
    return 0;
}
