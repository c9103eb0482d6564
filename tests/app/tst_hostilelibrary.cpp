// The real program on a library that a hostile user has filled by hand: FIFOs, a socket, a
// folder and a huge sparse file where meeting files belong, broken JSON, a title of 300,000
// characters, a recording folder whose call log is a FIFO. The program lists the other
// meetings, opens its window on the newest one, says once in the log why it passed over each
// folder, never waits on a file, and ends within the grace of a SIGTERM. A transcript that
// keeps its workers busy for long does not hold the program either: SIGTERM, SIGINT and SIGHUP
// each end it within five seconds while it reads one.
#include "libraryfixture.h"
#include "longtranscripts.h"
#include "testenv.h"
#include "testmain.h"

#include "engine/childstop.h"
#include "library/formats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The environment of the program on the library at `root`, on the session's X server when
// there is one: a window title it cannot take ends the program there, not offscreen.
QProcessEnvironment programEnvironment(const QString &root, const QString &runtime)
{
    QProcessEnvironment env = TestSession::programEnvironment(root, runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               TestSession::hasDisplay() ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    return env;
}

// Whether a thread of the program's shared pool has been at work for half a second: the scan
// of the small meetings takes far less, so a reading of the long transcript is under way.
bool workerBusy(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
        if (!name.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)
            || !name.readAll().startsWith("Thread (pooled)"))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12 && (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 2 >= ::sysconf(_SC_CLK_TCK))
            return true;
    }
    return false;
}

QStringList messages(const QString &logFile)
{
    QFile file(logFile);
    QStringList out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << line.section(QLatin1String("  "), 1);
    return out;
}

} // namespace

class TestHostileLibrary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theProgramHoldsAndQuitsInTime()
    {
        TempHome home;
        QTemporaryDir runtime;
        const QString root = home.file(QStringLiteral("Library"));

        // Two meetings that must be listed; the newest has a title of 300,000 characters and
        // FIFOs for every file of its own that the program reads.
        MeetingSpec older;
        older.folder = QStringLiteral("older");
        older.date = QDateTime::currentDateTime().addDays(-2);
        older.title = QStringLiteral("Планёрка");
        older.speakers = {{QStringLiteral("SPEAKER_00"), 60}};
        QVERIFY(LibraryFixture::write(root, older));
        MeetingSpec newest = older;
        newest.folder = QStringLiteral("long");
        newest.date = QDateTime::currentDateTime().addDays(-1);
        newest.title = QString(300000, u'Т');
        QVERIFY(LibraryFixture::write(root, newest));
        for (const QString &file : {MeetingFile::segments, MeetingFile::summary, MeetingFile::notes,
                                    MeetingFile::speakers, MeetingFile::callLog}) {
            QFile::remove(QDir(root).filePath(QStringLiteral("long/") + file));
            QVERIFY(fifo(QDir(root).filePath(QStringLiteral("long/") + file)));
        }

        // Folders whose meta.json is refused, each for its own reason.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/fifo")));
        QVERIFY(fifo(root + QStringLiteral("/fifo/meta.json")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/socket")));
        QLocalServer socket;
        QVERIFY(socket.listen(root + QStringLiteral("/socket/meta.json")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/folder/meta.json")));
        QVERIFY(write(root + QStringLiteral("/sparse/meta.json"), {}));
        QVERIFY(QFile::resize(root + QStringLiteral("/sparse/meta.json"), 3LL << 30));
        QVERIFY(write(root + QStringLiteral("/invalid/meta.json"), "{\"source\": "));
        // The root's own files as FIFOs, and a recording left behind without sound whose call
        // log is one: the recovery reads the log's link, then moves the folder to the Trash.
        QVERIFY(fifo(root + QStringLiteral("/rooms.json")));
        const QString recording = root + QStringLiteral("/Записи/Созвон 05.03.2026 14-07-09");
        QVERIFY(QDir().mkpath(recording));
        QVERIFY(fifo(recording + QStringLiteral("/call.jsonl")));

        const QProcessEnvironment env = programEnvironment(root, runtime.path());
        const QString logFile = home.file(QStringLiteral(".local/state/Talvoren/Talvoren.log"));

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TALVOREN_BINARY), {QStringLiteral("-onboarded"), QStringLiteral("YES")});
        QVERIFY(program.waitForStarted());

        const QStringList refused{
            QStringLiteral("пропускаю папку «fifo»: meta.json — не обычный файл"),
            QStringLiteral("пропускаю папку «socket»: meta.json — не обычный файл"),
            QStringLiteral("пропускаю папку «folder»: meta.json — не обычный файл"),
            QStringLiteral("пропускаю папку «sparse»: meta.json — больше 1 МБ"),
            QStringLiteral("пропускаю папку «invalid»: meta.json — не JSON"),
        };
        const QString page = QStringLiteral("расшифровка встречи «long» не прочитана: segments.json — не обычный файл");
        const QString summary = QStringLiteral("резюме встречи «long» не прочитано: summary.json — не обычный файл");
        const QString recovered = QStringLiteral("пустая недописанная запись убрана в Корзину: Созвон 05.03.2026 14-07-09");
        // The scan, the window's page of the newest meeting and the recovery have all been
        // through their files: nothing waited on a FIFO.
        const bool through = QTest::qWaitFor(
            [&] {
                const QStringList seen = messages(logFile);
                return std::all_of(refused.begin(), refused.end(), [&](const QString &l) { return seen.contains(l); })
                    && seen.contains(page) && seen.contains(summary) && seen.contains(recovered);
            },
            30000);
        QVERIFY2(through, qPrintable(messages(logFile).join(QLatin1Char('\n'))));
        // Still there a moment later: the window took its title.
        QTest::qWait(1000);
        QCOMPARE(program.state(), QProcess::Running);

        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(int(Engine::ChildStop::grace.count()) + 5000));
        const qint64 took = quitting.elapsed();
        qInfo("ended %lld ms after SIGTERM", took);
        QVERIFY2(took < Engine::ChildStop::grace.count(), qPrintable(QString::number(took)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);

        // Each refusal once.
        const QStringList seen = messages(logFile);
        for (const QString &line : refused + QStringList{page, summary})
            QVERIFY2(seen.count(line) == 1, qPrintable(line));
        // A rooms file that is no file is said once, so that nothing writes over it unawares;
        // the recordings folder passes without a word.
        QCOMPARE(seen.filter(QStringLiteral("rooms.json")).size(), 1);
        QVERIFY2(seen.filter(QStringLiteral("rooms.json")).first().startsWith(QStringLiteral("названия комнат не прочитаны: ")),
                 qPrintable(seen.filter(QStringLiteral("rooms.json")).first()));
        for (const QString &line : seen)
            QVERIFY2(!line.contains(QStringLiteral("«Записи»")), qPrintable(line));
    }
    void quitsInTimeWhileAWorkerReads_data()
    {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<int>("signal");

        for (const char *transcript : {"mismatched words", "two million words"}) {
            QTest::addRow("%s, SIGTERM", transcript) << QString::fromLatin1(transcript) << SIGTERM;
            QTest::addRow("%s, SIGINT", transcript) << QString::fromLatin1(transcript) << SIGINT;
            QTest::addRow("%s, SIGHUP", transcript) << QString::fromLatin1(transcript) << SIGHUP;
        }
    }

    void quitsInTimeWhileAWorkerReads()
    {
        QFETCH(QString, transcript);
        QFETCH(int, signal);

        TempHome home;
        QTemporaryDir runtime;
        const QString root = home.file(QStringLiteral("Library"));
        // The newest meeting, which the window opens on, gets the long transcript.
        const std::optional<QString> newest = LibraryFixture::writeOlderAndNewest(root);
        QVERIFY(newest);
        const QString file = QDir(*newest).filePath(MeetingFile::segments);
        QVERIFY(transcript == u"mismatched words" ? LongTranscripts::writeMismatched(file)
                                                  : LongTranscripts::writeTwoMillionWords(file));

        QProcess program;
        program.setProcessEnvironment(programEnvironment(root, runtime.path()));
        program.start(QStringLiteral(TALVOREN_BINARY), {QStringLiteral("-onboarded"), QStringLiteral("YES")});
        QVERIFY(program.waitForStarted());
        QVERIFY2(QTest::qWaitFor([&] { return workerBusy(program.processId()); }, 60000),
                 "no worker took up the transcript");
        QCOMPARE(program.state(), QProcess::Running);

        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(program.processId()), signal);
        QVERIFY(program.waitForFinished(60000));
        const qint64 took = quitting.elapsed();
        qInfo("ended %lld ms after signal %d", took, signal);
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }
};

QTEST_GUILESS_MAIN(TestHostileLibrary)
#include "tst_hostilelibrary.moc"
