// The call log at its bound: a recording's call.jsonl of 256 MiB (a 50-person call posting a
// snapshot of about 5 KB every second for some fourteen hours), turned into the speaker
// timeline as the hand-over does it, line by line, and, for comparison, the way it used to be
// done: the whole file read into memory and parsed at once. Prints the seconds and the peak
// resident memory each takes above what the process held before.
// Goal: line by line, a small fraction of the file's size in memory.
//   make bench BENCH=calllog
#include "library/callsnapshot.h"
#include "recording/bridge/calllog.h"
#include "recording/bridge/speakertimeline.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Peak resident memory (VmHWM) in bytes.
qint64 peak()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

qint64 resident()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// Starts a new peak from what is resident now.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QByteArray snapshot(qint64 t, int second)
{
    QByteArray body = "{\"platform\":\"meet\",\"url\":\"https://meet.google.com/abc-defg-hij\",\"t\":"
        + QByteArray::number(t) + ",\"participants\":[";
    for (int p = 0; p < 50; ++p) {
        if (p > 0)
            body += ',';
        body += "{\"name\":\"Участник Номер " + QByteArray::number(p) + " Фамилия\",\"self\":"
            + (p == 0 ? "true" : "false") + ",\"speaking\":" + ((second / 7) % 50 == p ? "true" : "false")
            + ",\"muted\":" + ((second / 60) % 2 == 0 && p == 0 ? "true" : "false") + ",\"video\":false,\"hand\":false}";
    }
    return body + "]}";
}

void report(const char *what, double seconds, qint64 above, const SpeakerTimeline &timeline)
{
    std::printf("%-34s %6.2f s   peak +%6.1f MB   turns %lld, muted spans %lld\n", what, seconds,
                double(above) / (1 << 20), qlonglong(timeline.speaking.size()), qlonglong(timeline.selfMuted.size()));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("call.jsonl"));
    const QDateTime start = QDateTime::currentDateTimeUtc();
    int second = 0;
    for (;; ++second) {
        if (CallLog::append(snapshot(start.toMSecsSinceEpoch() + second * 1000LL, second), path)
            != CallLog::Appended::Written)
            break;
    }
    const QDateTime end = start.addSecs(second);
    std::printf("call.jsonl: %.1f MB, %d snapshots of about %lld bytes\n",
                double(QFile(path).size()) / (1 << 20), second, qlonglong(snapshot(0, 0).size()));

    resetPeak();
    qint64 before = resident();
    QElapsedTimer timer;
    timer.start();
    const SpeakerTimeline streamed = SpeakerTimeline::fromCallLog(path, start, end);
    report("line by line (the hand-over)", timer.nsecsElapsed() / 1e9, peak() - before, streamed);

    resetPeak();
    before = resident();
    timer.restart();
    SpeakerTimeline whole;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            whole = SpeakerTimeline::fromSnapshots(CallSnapshot::fromLog(file.readAll()), start, end);
    }
    report("the whole file at once (before)", timer.nsecsElapsed() / 1e9, peak() - before, whole);
    return streamed == whole ? 0 : 1;
}
