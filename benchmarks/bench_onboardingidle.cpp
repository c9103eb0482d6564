// The program left alone with the onboarding window open: the real program on a sandbox
// library with "onboarded" false, so the welcome screen and its glow stand open (offscreen), for
// a settling time and then a fixed stretch, several rounds. Prints its share of one core each
// round and the median. Goal: at most 2 % of one core.
//   make bench BENCH=onboardingidle
//   build/bench/bench_onboardingidle [--seconds 20] [--rounds 3] [--against <an earlier talvoren>]
#include "programbench.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int seconds = ProgramBench::option(arguments, QStringLiteral("--seconds"), 20);
    const int rounds = ProgramBench::option(arguments, QStringLiteral("--rounds"), 3);
    constexpr int settleSeconds = 5;
    const QStringList binaries = ProgramBench::binaries(arguments, QStringLiteral(TALVOREN_BINARY));
    std::printf("onboarding window open, %d s after %d s to settle, %d rounds\n", seconds, settleSeconds, rounds);
    QList<QList<double>> shares(binaries.size());
    for (int round = 1; round <= rounds; ++round) {
        for (int b = 0; b < binaries.size(); ++b) {
            ProgramBench::Run run(binaries[b], {QStringLiteral("-onboarded"), QStringLiteral("NO")}, true);
            if (!run.started()) {
                std::printf("%s did not start\n", qPrintable(binaries[b]));
                return 1;
            }
            QThread::sleep(settleSeconds);
            const double share = run.share(seconds);
            if (share < 0) {
                std::printf("%s ended early\n", qPrintable(binaries[b]));
                return 1;
            }
            shares[b].append(share);
            std::printf("round %d  %-10s %5.2f %% of one core\n", round, b == 0 ? "this" : "against", share);
            std::fflush(stdout);
        }
    }
    for (int b = 0; b < binaries.size(); ++b)
        std::printf("%-10s median %5.2f %% of one core (goal at most 2)  %s\n", b == 0 ? "this" : "against",
                    ProgramBench::median(shares[b]), qPrintable(binaries[b]));
    return 0;
}
