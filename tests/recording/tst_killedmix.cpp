// The real program killed or crashed while its recovery mixes a recording that an earlier run
// left: the mix's ffmpeg ends with it, and where one lives on, the next launch's recovery starts
// its own ffmpeg on that recording only once the one left behind has ended, so one file never
// has two writers. ffmpeg is a stand-in in the program's tools folder that notes when it starts
// and ends.
#include "testenv.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Whether process `pid` has ended: gone, or a zombie that nobody has reaped yet.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')');
    return name < 0 || line.mid(name + 2, 1) == "Z";
}

enum class OnTerm { Ends, Ignored };

// A library whose recordings folder holds a recording of an earlier run that was never mixed,
// and an ffmpeg that runs `body` between its notes.
struct LeftRecording {
    LeftRecording(const QByteArray &body, OnTerm term)
    {
        const QString folder = library() + QStringLiteral("/Записи/старая запись");
        QDir().mkpath(folder);
        QProcess tone;
        tone.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                              QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-c:a"),
                                              QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("adts"),
                                              folder + QStringLiteral("/mic.aac")});
        made = tone.waitForFinished(30000) && tone.exitCode() == 0;
        const QString tools = home.file(QStringLiteral(".local/share/com.brenholt.talvoren/bin"));
        QDir().mkpath(tools);
        QFile ffmpeg(tools + QStringLiteral("/ffmpeg"));
        const QByteArray note = "\"" + QFile::encodeName(notes()) + "\"";
        made = made && ffmpeg.open(QIODevice::WriteOnly)
            && ffmpeg.write("#!/bin/sh\n" + QByteArray(term == OnTerm::Ignored ? "trap '' TERM\n" : "") + "echo \"start $$\" >> "
                            + note + "\n" + body + "\necho \"end $$\" >> " + note + "\n")
                > 0;
        ffmpeg.close();
        made = made && ffmpeg.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString library() const { return home.file(QStringLiteral("Library")); }
    QString notes() const { return home.file(QStringLiteral("ffmpeg.notes")); }

    QStringList noted() const
    {
        QFile file(notes());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    // The program, started as the desktop starts it, in its own runtime folder.
    void launch(QProcess &program)
    {
        QProcessEnvironment env = TestSession::programEnvironment(library(), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TALVOREN_BINARY), {QStringLiteral("--autostart")});
    }

    // The ids of the ffmpeg runs noted as started, once there are `count` of them.
    QList<qint64> started(qsizetype count, int ms = 30000) const
    {
        QList<qint64> ids;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            ids.clear();
            for (const QString &line : noted())
                if (line.startsWith(QLatin1String("start ")))
                    ids << line.mid(6).toLongLong();
            if (ids.size() >= count)
                break;
            QTest::qWait(20);
        }
        return ids;
    }

    TempHome home;
    QTemporaryDir runtime;
    bool made = false;
};

void quitProgram(QProcess &program)
{
    if (program.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(program.processId()), SIGTERM);
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
    }
}

} // namespace

class TestKilledMix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("needs ffmpeg to make a track");
    }

    void theMixEndsWithTheProgram_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("killed") << SIGKILL;
        QTest::newRow("crashed") << SIGSEGV;
    }

    void theMixEndsWithTheProgram()
    {
        QFETCH(int, signal);
        LeftRecording left("exec sleep 600", OnTerm::Ends);
        QVERIFY(left.made);
        QProcess program;
        left.launch(program);
        const QList<qint64> mixes = left.started(1);
        QCOMPARE(mixes.size(), 1);
        QVERIFY(!processEnded(mixes.first()));
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(10000));
        QVERIFY2(QTest::qWaitFor([&] { return processEnded(mixes.first()); }, 5000), "the mix outlived the program");
    }

    void theNextLaunchWaitsForTheMixLeftBehind()
    {
        // An ffmpeg of the killed run that does not end at once.
        LeftRecording left("sleep 5", OnTerm::Ignored);
        QVERIFY(left.made);
        QProcess killed;
        left.launch(killed);
        QCOMPARE(left.started(1).size(), 1);
        QCOMPARE(::kill(pid_t(killed.processId()), SIGKILL), 0);
        QVERIFY(killed.waitForFinished(10000));

        QProcess next;
        left.launch(next);
        const QList<qint64> mixes = left.started(2);
        QCOMPARE(mixes.size(), 2);
        QVERIFY(QTest::qWaitFor([&] { return left.noted().size() == 4; }, 20000));
        quitProgram(next);
        QCOMPARE(left.noted(), (QStringList{QStringLiteral("start %1").arg(mixes[0]), QStringLiteral("end %1").arg(mixes[0]),
                                           QStringLiteral("start %1").arg(mixes[1]), QStringLiteral("end %1").arg(mixes[1])}));
    }
};

QTEST_GUILESS_MAIN(TestKilledMix)
#include "tst_killedmix.moc"
