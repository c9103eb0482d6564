// The preparation of the engine's package environment, against a scripted stand-in for `uv`.

#include "enginetestkit.h"
#include "testmain.h"

#include "engine/enginepreparation.h"
#include "engine/setupjob.h"

#include <QTest>

using namespace EngineTest;

class TestEnginePrepare : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandAndMarker_data()
    {
        QTest::addColumn<QString>("recognition");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("otherMarker");
        QTest::newRow("here") << "local" << QStringList{"sync", "--frozen", "--inexact", "--extra", "local"}
                              << ".talvoren-ready" << ".talvoren-ready-cloud";
        QTest::newRow("cloud") << "cloud" << QStringList{"sync", "--frozen", "--inexact"} << ".talvoren-ready-cloud"
                               << ".talvoren-ready";
    }

    void commandAndMarker()
    {
        QFETCH(QString, recognition);
        QFETCH(QStringList, arguments);
        QFETCH(QString, marker);
        QFETCH(QString, otherMarker);
        Sandbox sandbox;
        sandbox.setSetting("recognition", recognition);
        // The sync's own arguments are kept aside: a local preparation runs uv again.
        StandIn uv(sandbox.places.tools, "uv", "[ \"$1\" = sync ] && cp \"$record.args\" \"$record.sync\"\nexit 0");

        const auto outcome = outcomeOf(Engine::runPreparation({}));
        QVERIFY(outcome && outcome->succeeded());
        QFile sync(uv.path() + ".sync");
        QVERIFY(sync.open(QIODevice::ReadOnly));
        QStringList synced = QString::fromUtf8(sync.readAll()).split(QChar(0));
        synced.removeLast();
        QCOMPARE(synced, arguments);
        QCOMPARE(QDir(uv.workingFolder()).canonicalPath(), QDir(*sandbox.places.bundled).canonicalPath());
        const Vars env = uv.environment();
        QCOMPARE(env.value("UV_PROJECT_ENVIRONMENT"), sandbox.places.environmentFolder);
        QCOMPARE(env.value("UV_FROZEN"), QString("1"));
        QVERIFY(QFile::exists(sandbox.places.environmentFolder + u'/' + marker));
        QVERIFY(!QFile::exists(sandbox.places.environmentFolder + u'/' + otherMarker));
        QCOMPARE(Engine::isPrepared(), true);
    }

    void localPackagesMustImport_data()
    {
        QTest::addColumn<QByteArray>("check");
        QTest::addColumn<bool>("ready");
        QTest::newRow("they import") << QByteArray("exit 0") << true;
        QTest::newRow("they are missing")
            << QByteArray("echo \"ModuleNotFoundError: No module named 'faster_whisper'\" >&2\nexit 1") << false;
    }

    void localPackagesMustImport()
    {
        QFETCH(QByteArray, check);
        QFETCH(bool, ready);
        Sandbox sandbox;
        sandbox.setSetting("recognition", "local");
        StandIn uv(sandbox.places.tools, "uv", "[ \"$1\" = sync ] && exit 0\n" + check);

        const auto outcome = outcomeOf(Engine::runPreparation({}));
        QVERIFY(outcome);
        // The last run of uv was the check, in the engine's folder with the engine's environment.
        QCOMPARE(uv.arguments(), (QStringList{"run", "--no-sync", "--extra", "local", "python", "-c",
                                              "import faster_whisper, pyannote.audio"}));
        QCOMPARE(QDir(uv.workingFolder()).canonicalPath(), QDir(*sandbox.places.bundled).canonicalPath());
        QCOMPARE(uv.environment().value("UV_PROJECT_ENVIRONMENT"), sandbox.places.environmentFolder);
        QCOMPARE(QFile::exists(sandbox.places.environmentFolder + "/.talvoren-ready"), ready);
        QCOMPARE(Engine::isPrepared(), ready);
        if (ready) {
            QVERIFY(outcome->succeeded());
        } else {
            QCOMPARE(shownText(outcome), QString("Локальное распознавание не готово: его пакеты не установились"));
            QVERIFY2(sandbox.log().contains("No module named 'faster_whisper'"), qPrintable(sandbox.log()));
        }
    }

    void cancellingDuringTheCheckStopsIt()
    {
        Sandbox sandbox;
        sandbox.setSetting("recognition", "local");
        StandIn uv(sandbox.places.tools, "uv",
                   "[ \"$1\" = sync ] && exit 0\n"
                   "trap 'echo TERM > \"$record.signal\"; exit 143' TERM\n"
                   "touch \"$record.checking\"\n"
                   "while :; do sleep 0.05; done");
        QPointer<Engine::Preparation> preparation = Engine::runPreparation({});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uv.path() + ".checking"), 10000);
        preparation->cancel();
        const auto outcome = outcomeOf(preparation.data());
        QVERIFY(outcome && outcome->cancelled);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uv.path() + ".signal"), 10000);
        QVERIFY(!Engine::isPrepared());
    }

    void progressLinesReachTheCallerTrimmed()
    {
        Sandbox sandbox;
        StandIn uv(sandbox.places.tools, "uv",
                   "echo 'standard output is not shown'\n"
                   "printf '  Resolved 120 packages in 3ms \\t\\n\\t\\n   \\n' >&2\n"
                   "printf 'Downloading torch\\rDownloaded torch\\r\\n' >&2\n"
                   "printf ' Installed 120 packages' >&2\n"
                   "exit 0");

        QStringList details;
        const auto outcome = outcomeOf(Engine::runPreparation([&](const QString &line) { details << line; }));
        QVERIFY(outcome && outcome->succeeded());
        QCOMPARE(details, (QStringList{"Resolved 120 packages in 3ms", "Downloading torch", "Downloaded torch",
                                       "Installed 120 packages"}));
    }

    void failure_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("the last line, trimmed")
            << QByteArray("printf 'Resolving\\n  error: no lock file  \\n' >&2\nexit 2") << "error: no lock file"
            << "окружение движка не собралось: error: no lock file";
        QTest::newRow("a last line of spaces: the exit status")
            << QByteArray("printf 'error: boom\\n   \\n' >&2\nexit 2") << "uv завершился с кодом 2"
            << "окружение движка не собралось: \n";
        QTest::newRow("no error output") << QByteArray("exit 5") << "uv завершился с кодом 5"
                                         << "окружение движка не собралось: \n";
    }

    void failure()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        Sandbox sandbox;
        StandIn uv(sandbox.places.tools, "uv", body);

        const auto outcome = outcomeOf(Engine::runPreparation({}));
        QCOMPARE(shownText(outcome), text);
        QVERIFY2(sandbox.log().contains(logged), qPrintable(sandbox.log()));
        QVERIFY(!Engine::isPrepared());
    }

    void cancellingTerminatesUv()
    {
        Sandbox sandbox;
        StandIn uv(sandbox.places.tools, "uv",
                   "trap 'echo TERM > \"$record.signal\"; exit 143' TERM\n"
                   "echo 'Resolved 1 package' >&2\n"
                   "while :; do sleep 0.05; done");

        QPointer<Engine::Preparation> preparation;
        preparation = Engine::runPreparation([&](const QString &) { preparation->cancel(); });
        const auto outcome = outcomeOf(preparation.data());
        QVERIFY(outcome && outcome->cancelled);
        QVERIFY(QFile::exists(uv.path() + ".signal"));
        QVERIFY(!sandbox.log().contains("окружение движка"));
        QVERIFY(!Engine::isPrepared());
    }

    void aSecondRequestJoinsTheRunUnderWay()
    {
        Sandbox sandbox;
        // The cloud's needs come in one run of uv.
        sandbox.setSetting("recognition", "cloud");
        // Each run is noted; the sync waits for the test's word before it ends.
        StandIn uv(sandbox.places.tools, "uv",
                   "echo run >> \"$record.runs\"\n"
                   "echo 'Resolved 3 packages' >&2\n"
                   "while [ ! -e \"$record.go\" ]; do sleep 0.02; done\n"
                   "echo 'Installed 3 packages' >&2\n"
                   "exit 0");
        Engine::SetupJob *job = Engine::prepare();
        QSignalSpy lines(job, &Engine::SetupJob::line);
        QSignalSpy ends(job, &Engine::SetupJob::finished);
        QSignalSpy running(job, &Engine::SetupJob::runningChanged);
        QVERIFY(job->isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(job->lastLine(), QString("Resolved 3 packages"), 10000);
        // Asked for again from elsewhere: the same job, no second uv.
        QCOMPARE(Engine::prepare(), job);
        QCOMPARE(&Engine::preparation(), job);
        QVERIFY(writeFile(uv.path() + ".go", ""));
        QVERIFY(ends.wait(10000));
        QVERIFY(!job->isRunning());
        QCOMPARE(ends.count(), 1);
        QVERIFY(ends.at(0).at(0).value<Engine::Outcome>().succeeded());
        QCOMPARE(running.count(), 1);
        QCOMPARE(lines.count(), 2);
        // The last line stays for a window built after the run.
        QCOMPARE(job->lastLine(), QString("Installed 3 packages"));
        QFile runs(uv.path() + ".runs");
        QVERIFY(runs.open(QIODevice::ReadOnly));
        QCOMPARE(runs.readAll(), QByteArray("run\n"));
        QVERIFY(Engine::isPrepared());
    }

    void secretsInTheInheritedEnvironmentStayOutOfTheLog()
    {
        Sandbox sandbox;
        const QByteArray token = "hf_inherited_0123456789";
        qputenv("HF_TOKEN", token);
        StandIn uv(sandbox.places.tools, "uv", "echo \"error: token $HF_TOKEN refused\" >&2\nexit 1");
        const auto outcome = outcomeOf(Engine::runPreparation({}));
        qunsetenv("HF_TOKEN");
        QVERIFY(!shownText(outcome).contains(QString::fromLatin1(token)));
        QVERIFY(!sandbox.log().contains(QString::fromLatin1(token)));
    }
};

QTEST_GUILESS_MAIN(TestEnginePrepare)
#include "tst_engineprepare.moc"
