// The memory a long meeting costs the real program. The program is started on a library whose
// newest meeting (the one its window opens on) has a long transcript, and sampled from /proc
// until its threads have been idle for five seconds: the scan, the phrase index and the
// meeting page's reading are all done by then. Cases: an empty library; three hours of talk as
// the engine writes it; two million words in about 60 MB, inside the 64 MiB a transcript may
// take. Prints the most resident memory (peak) and what stays resident once idle, for the
// transcripts also as multiples of the file, and how long SIGTERM then takes to end it.
// Goals: two million words, peak under 8 times the file and idle under 4 times it; three hours
// no worse than before.
//   make bench BENCH=transcriptmemory
//   build/bench/bench_transcriptmemory [another talvoren binary, to compare an earlier build]
#include "library/formats.h"
#include "libraryfixture.h"
#include "longtranscripts.h"
#include "programbench.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

struct Sample {
    qint64 peakKiB = 0;
    qint64 residentKiB = 0;
    qint64 cpuTicks = 0;
};

Sample sample(qint64 pid)
{
    Sample s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                s.peakKiB = line.mid(6).trimmed().split(' ').first().toLongLong();
            else if (line.startsWith("VmRSS:"))
                s.residentKiB = line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    s.cpuTicks = std::max(0LL, ProgramBench::cpuTicks(pid));
    return s;
}

struct Run {
    double fileMiB = 0;
    double peakMiB = 0;
    double idleMiB = 0;
    double idleAfterSeconds = 0;
    qint64 quitMs = -1;
    bool ok = false;
};

// Starts `binary` on `root`, waits until it has used under 0.1 s of processor time over five
// seconds, then ends it with SIGTERM.
Run measure(const QString &binary, const QString &root, const QString &transcript)
{
    Run run;
    run.fileMiB = transcript.isEmpty() ? 0 : QFileInfo(transcript).size() / 1048576.0;
    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment env = TestSession::programEnvironment(root, runtime.path());
    for (const auto &[name, relative] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/.config"},
                                        {"XDG_DATA_HOME", "/.local/share"}, {"XDG_STATE_HOME", "/.local/state"},
                                        {"XDG_CACHE_HOME", "/.cache"}})
        env.insert(QString::fromLatin1(name), home.path() + QString::fromLatin1(relative));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(binary, {QStringLiteral("-onboarded"), QStringLiteral("YES")});
    if (!program.waitForStarted())
        return run;
    const qint64 pid = program.processId();

    QElapsedTimer since;
    since.start();
    QList<Sample> samples;
    constexpr int every = 200;
    constexpr int quietSamples = 5000 / every;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    while (program.state() == QProcess::Running && since.elapsed() < 600'000) {
        QThread::msleep(every);
        samples << sample(pid);
        if (samples.size() > quietSamples && since.elapsed() > 3000) {
            const qint64 used = samples.last().cpuTicks - samples.at(samples.size() - 1 - quietSamples).cpuTicks;
            if (used * 10 < ticksPerSecond) {
                run.ok = true;
                break;
            }
        }
    }
    if (!samples.isEmpty()) {
        run.peakMiB = samples.last().peakKiB / 1024.0;
        run.idleMiB = samples.last().residentKiB / 1024.0;
        run.idleAfterSeconds = since.elapsed() / 1000.0 - 5;
    }
    QElapsedTimer quitting;
    quitting.start();
    ::kill(pid_t(pid), SIGTERM);
    if (program.waitForFinished(60'000))
        run.quitMs = quitting.elapsed();
    else
        program.kill();
    program.waitForFinished();
    return run;
}

bool makeLibrary(const QString &root, const std::function<bool(const QString &)> &transcript, QString *file)
{
    MeetingSpec older;
    older.folder = QStringLiteral("older");
    older.date = QDateTime::currentDateTime().addDays(-2);
    older.speakers = {{QStringLiteral("SPEAKER_00"), 60}, {QStringLiteral("SPEAKER_01"), 40}};
    if (!LibraryFixture::write(root, older))
        return false;
    if (!transcript)
        return true;
    MeetingSpec longest = older;
    longest.folder = QStringLiteral("long");
    longest.date = QDateTime::currentDateTime().addDays(-1);
    if (!LibraryFixture::write(root, longest))
        return false;
    *file = QDir(root).filePath(QStringLiteral("long/") + MeetingFile::segments);
    return transcript(*file);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString binary = arguments.size() > 1 ? arguments.at(1) : QStringLiteral(TALVOREN_BINARY);
    std::printf("program: %s\n", qPrintable(binary));

    const struct {
        const char *name;
        std::function<bool(const QString &)> write;
    } cases[] = {
        {"empty library", nullptr},
        {"three hours", LongTranscripts::writeThreeHours},
        {"two million words", LongTranscripts::writeTwoMillionWords},
    };
    for (const auto &c : cases) {
        QTemporaryDir library;
        const QString root = library.filePath(QStringLiteral("Library"));
        QString file;
        if (!QDir().mkpath(root) || !makeLibrary(root, c.write, &file)) {
            std::printf("%s: could not write the library\n", c.name);
            return 1;
        }
        const Run run = measure(binary, root, file);
        if (!run.ok) {
            std::printf("%s: the program did not settle (ended or busy for 10 minutes)\n", c.name);
            continue;
        }
        std::printf("%s:", c.name);
        if (run.fileMiB > 0)
            std::printf(" transcript %.1f MiB,", run.fileMiB);
        std::printf(" peak %.0f MiB", run.peakMiB);
        if (run.fileMiB > 0)
            std::printf(" (%.1f× the file)", run.peakMiB / run.fileMiB);
        std::printf(", idle %.0f MiB", run.idleMiB);
        if (run.fileMiB > 0)
            std::printf(" (%.1f× the file)", run.idleMiB / run.fileMiB);
        std::printf(", idle after %.0f s, ended %lld ms after SIGTERM\n", run.idleAfterSeconds, run.quitMs);
        std::fflush(stdout);
    }
    std::printf("goal: two million words peak < 8× and idle < 4× the file; three hours no worse than before\n");
    return 0;
}
