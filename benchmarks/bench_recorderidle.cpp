// The program idling with automatic recording on: the real program on a sandbox library
// (TALVOREN_LIBRARY, "-autoRecord YES", so the watch loop asks the sound server every 2 s),
// left alone for 60 s after a short settling time. Prints its resident memory, the private
// dirty memory that is really its own (Private_Dirty of /proc/<pid>/smaps_rollup) and its
// share of one core over the minute, for an empty library and one of 200 processed meetings.
// Goals: private dirty at most 40 MB, CPU well under 1 % of one core.
//   make bench BENCH=recorderidle
#include "library/formats.h"
#include "programbench.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int settleSeconds = 10;
constexpr int idleSeconds = 60;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool makeLibrary(const QString &root, int meetings)
{
    for (int m = 0; m < meetings; ++m) {
        const QString folder = root + QStringLiteral("/Созвон %1").arg(m, 4, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder))
            return false;
        Meta meta;
        meta.source = QStringLiteral("/nowhere/Созвон %1.m4a").arg(m);
        meta.addedAt = QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC).addSecs(qint64(m) * 3600);
        if (!meta.write(folder + QLatin1Char('/') + MeetingFile::meta))
            return false;
        QJsonArray segments;
        for (int p = 0; p < 100; ++p)
            segments.append(QJsonObject{{"start", p * 4.0}, {"end", p * 4.0 + 3.5}, {"text", "план релиза и сроки"},
                                        {"speaker", QStringLiteral("SPEAKER_%1").arg(p % 3, 2, 10, QLatin1Char('0'))}});
        const QJsonObject summary{{"title", QStringLiteral("Планёрка %1").arg(m)}, {"speakers", QJsonArray()},
                                  {"short", QJsonArray()}, {"decisions", QJsonArray()}, {"tasks", QJsonArray()},
                                  {"open_questions", QJsonArray()}};
        if (!writeFile(folder + QLatin1Char('/') + MeetingFile::segments, QJsonDocument(segments).toJson(QJsonDocument::Compact))
            || !writeFile(folder + QLatin1Char('/') + MeetingFile::summary, QJsonDocument(summary).toJson())
            || !writeFile(folder + QLatin1Char('/') + MeetingFile::document, "# Планёрка\n"))
            return false;
    }
    return true;
}

// A "Key:   1234 kB" line of a /proc file, in kB; -1 when missing.
long long field(const QString &path, const QByteArray &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool run(const char *label, int meetings)
{
    TempHome home;
    QTemporaryDir runtime;
    const QString root = home.file(QStringLiteral("Library"));
    if (!QDir().mkpath(root) || !makeLibrary(root, meetings))
        return false;
    QProcessEnvironment env = TestSession::programEnvironment(root, runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TALVOREN_BINARY), {"-autoRecord", "YES"});
    if (!program.waitForStarted())
        return false;
    const qint64 pid = program.processId();
    QThread::sleep(settleSeconds);
    const long long before = ProgramBench::cpuTicks(pid);
    QThread::sleep(idleSeconds);
    const long long after = ProgramBench::cpuTicks(pid);
    const QString rollup = QStringLiteral("/proc/%1/smaps_rollup").arg(pid);
    const long long rss = field(rollup, "Rss");
    const long long dirty = field(rollup, "Private_Dirty");
    program.terminate();
    program.waitForFinished(20000);
    if (before < 0 || after < 0 || rss < 0)
        return false;
    const double cpu = 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / idleSeconds;
    std::printf("%-24s resident %6.1f MB, private dirty %6.1f MB (goal <= 40), CPU %.2f %% of one core (goal < 1)\n",
                label, rss / 1024.0, dirty / 1024.0, cpu);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("idle %d s with automatic recording on, after %d s to settle\n", idleSeconds, settleSeconds);
    bool ok = run("empty library", 0);
    ok = run("200 meetings", 200) && ok;
    return ok ? 0 : 1;
}
