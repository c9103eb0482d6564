// The engine's run over one meeting, against a scripted stand-in for `uv`.

#include "enginetestkit.h"
#include "testmain.h"

#include "engine/enginerun.h"
#include "services/settings.h"

#include <QTest>

using namespace EngineTest;

namespace {

struct Report {
    QString stage;
    double progress;
    double at;
    bool operator==(const Report &o) const
    {
        return stage == o.stage && qFuzzyCompare(progress + 1, o.progress + 1) && qAbs(at - o.at) < 0.001;
    }
};

char *toString(const Report &r)
{
    return QTest::toString(QString("(%1, %2 at %3 s)").arg(r.stage).arg(r.progress).arg(r.at));
}

// The words of a command line with the names' pairs in a fixed order, since their order is free.
QStringList normalised(QStringList args)
{
    const qsizetype names = args.indexOf("--names");
    if (names >= 0 && names + 1 < args.size()) {
        QStringList pairs = args[names + 1].split(u',');
        pairs.sort();
        args[names + 1] = pairs.join(u',');
    }
    return args;
}

QByteArray line(const char *stage, double progress)
{
    return "echo '{\"stage\":\"" + QByteArray(stage) + "\",\"progress\":" + QByteArray::number(progress) + "}'\n";
}

} // namespace

class TestEngineRun : public QObject {
    Q_OBJECT

    // A meeting folder and its audio, as the queue would hand them over.
    struct Meeting {
        explicit Meeting(Sandbox &sandbox)
            : folder(sandbox.folder("library/2024-05-01 10-00")), source(sandbox.home.file("rec/call 1.m4a"))
        {
        }
        QString folder;
        QString source;
    };

private Q_SLOTS:
    void arguments_data()
    {
        QTest::addColumn<QString>("recognition");
        QTest::addColumn<Vars>("names");
        QTest::addColumn<Vars>("secrets");
        QTest::addColumn<bool>("glossary");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("cloud, a key and a glossary")
            << "cloud" << Vars() << Vars{{"OPENAI_API_KEY", "sk-1234567890"}} << true
            << QStringList{"run", "scribe.py", "<source>", "--out", "<folder>", "--glossary", "<glossary>"};
        QTest::newRow("here, one name, no key, no glossary")
            << "local" << Vars{{"S1", "Анна"}} << Vars() << false
            << QStringList{"run",      "--extra", "local",   "scribe.py", "<source>",
                           "--out",    "<folder>", "--names", "S1=Анна",  "--no-summary"};
        QTest::newRow("an empty key still asks for a summary")
            << "cloud" << Vars() << Vars{{"OPENAI_API_KEY", ""}} << false
            << QStringList{"run", "scribe.py", "<source>", "--out", "<folder>"};
        QTest::newRow("other secrets do not ask for a summary")
            << "cloud" << Vars() << Vars{{"HF_TOKEN", "hf_1234567890"}, {"SCRIBE_MODEL", "auto"}} << false
            << QStringList{"run", "scribe.py", "<source>", "--out", "<folder>", "--no-summary"};
        QTest::newRow("names joined unescaped into one word")
            << "cloud" << Vars{{"S2", "Борис Петров"}, {"S1", "Анна=А,"}} << Vars{{"OPENAI_API_KEY", "k"}} << false
            << QStringList{"run", "scribe.py", "<source>", "--out", "<folder>", "--names", "S1=Анна=А,,S2=Борис Петров"};
    }

    void arguments()
    {
        QFETCH(QString, recognition);
        QFETCH(Vars, names);
        QFETCH(Vars, secrets);
        QFETCH(bool, glossary);
        QFETCH(QStringList, expected);
        Sandbox sandbox;
        Meeting meeting(sandbox);
        sandbox.setSetting("recognition", recognition);
        if (glossary)
            QVERIFY(writeFile(sandbox.places.glossary, "Talvoren <- талворен\n"));
        StandIn uv(sandbox.places.tools, "uv", "exit 0");

        expected.replaceInStrings("<source>", meeting.source)
            .replaceInStrings("<folder>", meeting.folder)
            .replaceInStrings("<glossary>", sandbox.places.glossary);
        const Engine::Command command = Engine::runCommand(meeting.source, meeting.folder, names, secrets);
        QCOMPARE(command.program, uv.path());
        QCOMPARE(command.workingFolder, *sandbox.places.bundled);
        QCOMPARE(normalised(command.arguments), normalised(expected));
    }

    void environment_data()
    {
        QTest::addColumn<Vars>("settings");
        QTest::addColumn<Vars>("secrets");
        // Expected values; "<absent>" for a variable that must not be there.
        QTest::addColumn<Vars>("expected");
        const QString cloud = Settings::defaultCloudURL;
        QTest::newRow("nothing set")
            << Vars{{"recognition", "cloud"}} << Vars()
            << Vars{{"SCRIBE_LANGUAGE", "auto"}, {"SCRIBE_ASR", "cloud"}, {"TALVOREN_CLOUD_URL", cloud},
                    {"SCRIBE_SUMMARY_DETAIL", "normal"}, {"SCRIBE_SUMMARY_LANGUAGE", "Russian"},
                    {"OPENAI_API_KEY", "<absent>"}};
        QTest::newRow("settings are used as stored")
            << Vars{{"recognition", "local"}, {"callLanguage", "de"}, {"cloudURL", "https://c.example.test/"},
                    {"summaryDetail", "short"}, {"summaryNotes", " коротко "}}
            << Vars()
            << Vars{{"SCRIBE_LANGUAGE", "de"}, {"SCRIBE_ASR", "local"}, {"TALVOREN_CLOUD_URL", "https://c.example.test/"},
                    {"SCRIBE_SUMMARY_DETAIL", "short"}, {"SCRIBE_SUMMARY_NOTES", "коротко"}};
        // (Speech heard in the cloud with such an address starts no engine at all:
        // aRefusedCloudAddressIsSaidAtOnce.)
        QTest::newRow("an address with a login is given to nobody")
            << Vars{{"recognition", "local"}, {"cloudURL", "https://anna:s3cret@c.example.test/"}} << Vars()
            << Vars{{"SCRIBE_ASR", "local"}, {"TALVOREN_CLOUD_URL", cloud}, {"OPENAI_API_KEY", "<absent>"}};
        QTest::newRow("the settings win over secrets of the same name")
            << Vars{{"recognition", "cloud"}, {"callLanguage", "fi"}}
            << Vars{{"SCRIBE_ASR", "local"}, {"SCRIBE_LANGUAGE", "en"}, {"TALVOREN_CLOUD_URL", "https://other.test"},
                    {"SCRIBE_SUMMARY_DETAIL", "detailed"}}
            << Vars{{"SCRIBE_ASR", "cloud"}, {"SCRIBE_LANGUAGE", "fi"}, {"TALVOREN_CLOUD_URL", cloud},
                    {"SCRIBE_SUMMARY_DETAIL", "normal"}};
        QTest::newRow("secrets reach the engine")
            << Vars{{"recognition", "cloud"}}
            << Vars{{"OPENAI_API_KEY", "sk-abcdefgh12345678"}, {"OPENAI_BASE_URL", "https://openrouter.ai/api/v1"},
                    {"SCRIBE_MODEL", "openai/gpt-6-luna"}, {"HF_TOKEN", "hf_abcdefgh1234"}}
            << Vars{{"OPENAI_API_KEY", "sk-abcdefgh12345678"}, {"OPENAI_BASE_URL", "https://openrouter.ai/api/v1"},
                    {"SCRIBE_MODEL", "openai/gpt-6-luna"}, {"HF_TOKEN", "hf_abcdefgh1234"}};
        QTest::newRow("without notes a secret's notes stay")
            << Vars{{"recognition", "cloud"}} << Vars{{"SCRIBE_SUMMARY_NOTES", "from the queue"}}
            << Vars{{"SCRIBE_SUMMARY_NOTES", "from the queue"}};
    }

    void environment()
    {
        QFETCH(Vars, settings);
        QFETCH(Vars, secrets);
        QFETCH(Vars, expected);
        Sandbox sandbox;
        Meeting meeting(sandbox);
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            sandbox.setSetting(it.key(), it.value());
        StandIn uv(sandbox.places.tools, "uv", "exit 0");

        // What the child really receives, not only what the command says.
        auto *run = Engine::run(meeting.source, meeting.folder, {}, secrets, {});
        QVERIFY(outcomeOf(run).value_or(Engine::Outcome::failed("timeout")).succeeded());
        const Vars env = uv.environment();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (it.value() == QLatin1String("<absent>"))
                QVERIFY2(!env.contains(it.key()), qPrintable(it.key()));
            else
                QCOMPARE(env.value(it.key(), "<absent>"), it.value());
        }
        QVERIFY(env.value("PATH").startsWith(sandbox.places.fallbackFolder + u':' + sandbox.places.tools + u':'));
        QCOMPARE(env.value("UV_PROJECT_ENVIRONMENT"), sandbox.places.environmentFolder);
    }

    void theChildGetsExactlyTheCommand_data()
    {
        QTest::addColumn<QString>("recognition");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("otherMarker");
        QTest::newRow("cloud") << "cloud" << ".talvoren-ready-cloud" << ".talvoren-ready";
        QTest::newRow("here") << "local" << ".talvoren-ready" << ".talvoren-ready-cloud";
    }

    void theChildGetsExactlyTheCommand()
    {
        QFETCH(QString, recognition);
        QFETCH(QString, marker);
        QFETCH(QString, otherMarker);
        Sandbox sandbox;
        Meeting meeting(sandbox);
        sandbox.setSetting("recognition", recognition);
        StandIn uv(sandbox.places.helpers, "uv", "exit 0");
        const Vars names{{"S1", "Анна"}, {"S2", "Борис"}};
        const Vars secrets{{"OPENAI_API_KEY", "sk-live-0123456789abcdef"}, {"HF_TOKEN", "hf_0123456789abcdef"}};

        auto *run = Engine::run(meeting.source, meeting.folder, names, secrets, {});
        const auto outcome = outcomeOf(run);
        QVERIFY(outcome && outcome->succeeded());

        QCOMPARE(uv.arguments(), Engine::runCommand(meeting.source, meeting.folder, names, secrets).arguments);
        QCOMPARE(QDir(uv.workingFolder()).canonicalPath(), QDir(*sandbox.places.bundled).canonicalPath());
        for (const QString &secret : secrets)
            for (const QString &word : uv.arguments())
                QVERIFY2(!word.contains(secret), "a secret on the command line");
        QVERIFY(QFile::exists(sandbox.places.environmentFolder + u'/' + marker));
        QVERIFY(!QFile::exists(sandbox.places.environmentFolder + u'/' + otherMarker));
    }

    void onlyWellFormedStagesReachTheCaller()
    {
        Sandbox sandbox;
        Meeting meeting(sandbox);
        auto clock = std::make_shared<VirtualClock>();
        Engine::setClock(clock);
        StandIn uv(sandbox.places.tools, "uv",
                   "echo 'Loading model…'\n"
                   "echo '{\"stage\":\"audio\"}'\n"
                   "echo '{\"stage\":\"audio\",\"progress\":\"half\"}'\n"
                   + line("audio", 0) + "echo '[1,2]'\n"
                   + "echo '{\"stage\":\"asr\",\"progress\":0.5,\"eta\":30}'\n" + line("done", 1));

        QList<QPair<QString, double>> reports;
        auto *run = Engine::run(meeting.source, meeting.folder, {}, {},
                                [&](const QString &stage, double progress) { reports.append({stage, progress}); });
        const auto outcome = outcomeOf(run);
        QVERIFY(outcome && outcome->succeeded());
        QCOMPARE(reports, (QList<QPair<QString, double>>{{"audio", 0.0}, {"asr", 0.5}}));
    }

    void stagesArePacedOnTheMonotonicClock()
    {
        Sandbox sandbox;
        Meeting meeting(sandbox);
        auto clock = std::make_shared<VirtualClock>();
        Engine::setClock(clock);
        // The whole burst is written at once, faster than any stage may be shown.
        StandIn uv(sandbox.places.tools, "uv",
                   line("audio", 0) + line("asr", 0.1) + line("asr", 0.6) + line("align", 0) + line("done", 1));

        QList<Report> reports;
        auto *run = Engine::run(meeting.source, meeting.folder, {}, {}, [&](const QString &stage, double progress) {
            reports.append({stage, progress, clock->seconds()});
        });
        const auto outcome = outcomeOf(run);
        QVERIFY(outcome && outcome->succeeded());
        QCOMPARE(reports, (QList<Report>{{"audio", 0, 0}, {"asr", 0.1, 0.45}, {"asr", 0.6, 0.45}, {"align", 0, 0.9}}));
        // "done" is paced too before the run ends.
        QVERIFY(qAbs(clock->seconds() - 1.35) < 0.001);
        QCOMPARE(clock->waits.size(), 3);
    }

    void failureText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("the last error line, empty lines after it dropped")
            << QByteArray("printf 'Traceback (most recent call last):\\n  File \"scribe.py\"\\n"
                          "ValueError: boom\\n\\n\\n' >&2\nexit 1")
            << "ValueError: boom";
        QTest::newRow("no error output: the exit status")
            << QByteArray("exit 3") << "движок завершился с кодом 3";
        QTest::newRow("standard output is not the error")
            << QByteArray("echo 'RuntimeError: on stdout'\nexit 4") << "движок завершился с кодом 4";
        QTest::newRow("killed by a signal: its number")
            << QByteArray("kill -KILL $$") << "движок завершился с кодом 9";
        QTest::newRow("spaces and a carriage return stay")
            << QByteArray("printf '  boom\\r\\n' >&2\nexit 1") << "  boom\r";
        QTest::newRow("an unterminated last line counts")
            << QByteArray("printf 'first\\nlast words' >&2\nexit 2") << "last words";
    }

    void failureText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        Sandbox sandbox;
        Meeting meeting(sandbox);
        StandIn uv(sandbox.places.tools, "uv", body);

        auto *run = Engine::run(meeting.source, meeting.folder, {}, {}, {});
        const auto outcome = outcomeOf(run);
        QVERIFY(outcome && !outcome->cancelled);
        QCOMPARE(shownText(outcome), text);
        QVERIFY(!QFile::exists(sandbox.places.environmentFolder + "/.talvoren-ready-cloud"));
        QVERIFY(!QFile::exists(sandbox.places.environmentFolder + "/.talvoren-ready"));
    }

    // Speech is to be heard in the cloud, but the address given for it was refused: the run ends
    // at once, in words, with where another is given, and starts no engine (the built-in address
    // it would fall back on answers nowhere); the address itself is neither said nor logged.
    void aRefusedCloudAddressIsSaidAtOnce_data()
    {
        QTest::addColumn<QString>("recognition");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        const QString where = QStringLiteral("\u00A0— укажи %1 на вкладке «Расшифровка» в настройках");
        QTest::newRow("a password in it")
            << "cloud" << "https://anna:secret@cloud.example.org"
            << "Адрес сервиса распознавания не принят: в нём имя или пароль" + where.arg("адрес без них");
        QTest::newRow("plain http to another computer")
            << "cloud" << "http://cloud.example.org"
            << "Адрес сервиса распознавания не принят (без https можно только к этому компьютеру)" + where.arg("верный");
        QTest::newRow("a usable address: the engine runs") << "cloud" << "https://cloud.example.org" << QString();
        QTest::newRow("speech heard here: the address is not asked for")
            << "local" << "https://anna:secret@cloud.example.org" << QString();
    }

    void aRefusedCloudAddressIsSaidAtOnce()
    {
        QFETCH(QString, recognition);
        QFETCH(QString, address);
        QFETCH(QString, text);
        Sandbox sandbox;
        Meeting meeting(sandbox);
        sandbox.setSetting("recognition", recognition);
        sandbox.setSetting("cloudURL", address);
        StandIn uv(sandbox.places.tools, "uv", "exit 0");

        const auto outcome = outcomeOf(Engine::run(meeting.source, meeting.folder, {}, {}, {}));
        QVERIFY(outcome && !outcome->cancelled);
        QCOMPARE(uv.ran(), text.isEmpty());
        QCOMPARE(shownText(outcome), text.isEmpty() ? QStringLiteral("<no failure>") : text);
        QVERIFY(!sandbox.log().contains("secret"));
        QVERIFY(!sandbox.log().contains("cloud.example.org"));
    }

    void failureIsLoggedWithTheLastTenLines()
    {
        Sandbox sandbox;
        Meeting meeting(sandbox);
        StandIn uv(sandbox.places.tools, "uv", "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo \"line $i\" >&2; done\nexit 2");

        // A folder given with a trailing slash is still named by its last component.
        auto *run = Engine::run(meeting.source, meeting.folder + u'/', {}, {}, {});
        QCOMPARE(shownText(outcomeOf(run)), QString("line 12"));
        QStringList tail;
        for (int i = 3; i <= 12; ++i)
            tail << QString("line %1").arg(i);
        const QString log = sandbox.log();
        QVERIFY2(log.contains("движок упал на «2024-05-01 10-00»:\n    " + tail.join("\n    ") + "\n"), qPrintable(log));
        QVERIFY(!log.contains("line 2\n"));
    }

    void aMegabyteOfErrorsKeepsOnlyItsTail()
    {
        Sandbox sandbox;
        Meeting meeting(sandbox);
        StandIn uv(sandbox.places.tools, "uv",
                   "echo 'the very first line' >&2\n"
                   "head -c 1048576 /dev/zero | tr '\\0' 'x' >&2\n"
                   "printf '\\nRuntimeError: final words\\n' >&2\n"
                   "exit 1");

        auto *run = Engine::run(meeting.source, meeting.folder, {}, {}, {});
        QCOMPARE(shownText(outcomeOf(run)), QString("RuntimeError: final words"));
        const QString log = sandbox.log();
        const qsizetype entry = log.indexOf("движок упал");
        QVERIFY(entry >= 0);
        QVERIFY2(log.size() - entry < 20000, qPrintable(QString::number(log.size() - entry)));
        QVERIFY(!log.contains("the very first line"));
    }

    void secretsStayOutOfTheLogAndTheMessage()
    {
        Sandbox sandbox;
        Meeting meeting(sandbox);
        StandIn uv(sandbox.places.tools, "uv",
                   "echo \"token $HF_TOKEN\" >&2\n"
                   "echo \"AuthenticationError: key $OPENAI_API_KEY was refused\" >&2\n"
                   "exit 1");
        const Vars secrets{{"OPENAI_API_KEY", "sk-live-0123456789abcdef"}, {"HF_TOKEN", "hf_0123456789abcdef"}};

        auto *run = Engine::run(meeting.source, meeting.folder, {}, secrets, {});
        const QString text = shownText(outcomeOf(run));
        QVERIFY2(text.startsWith("AuthenticationError: key ") && text.endsWith(" was refused"), qPrintable(text));
        const QString log = sandbox.log();
        QVERIFY(log.contains("движок упал"));
        for (const QString &secret : secrets) {
            QVERIFY2(!text.contains(secret), "secret in the message");
            QVERIFY2(!log.contains(secret), "secret in the log");
        }
    }

    void cancellingTerminatesTheEngine()
    {
        Sandbox sandbox;
        Meeting meeting(sandbox);
        StandIn uv(sandbox.places.tools, "uv",
                   "trap 'echo TERM > \"$record.signal\"; exit 143' TERM\n" + line("audio", 0)
                       + "while :; do sleep 0.05; done");

        QList<QString> stages;
        QPointer<Engine::Run> run;
        run = Engine::run(meeting.source, meeting.folder, {}, {}, [&](const QString &stage, double) {
            stages << stage;
            run->cancel();
        });
        const auto outcome = outcomeOf(run.data());
        QVERIFY(outcome);
        QVERIFY(outcome->cancelled);
        QVERIFY(!outcome->failure);
        QCOMPARE(stages, QList<QString>{"audio"});
        QVERIFY(QFile::exists(uv.path() + ".signal"));
        QVERIFY(!sandbox.log().contains("движок упал"));
        QVERIFY(!QFile::exists(sandbox.places.environmentFolder + "/.talvoren-ready-cloud"));
        QTRY_VERIFY(run.isNull());
    }

    void cancellingWhilePacingDeliversNothingMore()
    {
        Sandbox sandbox;
        Meeting meeting(sandbox);
        auto clock = std::make_shared<VirtualClock>();
        clock->holding = true;
        Engine::setClock(clock);
        StandIn uv(sandbox.places.tools, "uv",
                   "trap 'exit 143' TERM\n" + line("audio", 0) + line("asr", 0) + "while :; do sleep 0.05; done");

        QList<QString> stages;
        auto *run = Engine::run(meeting.source, meeting.folder, {}, {},
                                [&](const QString &stage, double) { stages << stage; });
        QTRY_COMPARE(clock->waits.size(), 1);
        QCOMPARE(stages, QList<QString>{"audio"});
        // "asr" waits its turn; the cancel comes before its wait ends.
        run->cancel();
        clock->release();
        const auto outcome = outcomeOf(run);
        QVERIFY(outcome && outcome->cancelled);
        QCOMPARE(stages, QList<QString>{"audio"});
    }

    void aFailedStartSaysWhy_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged"); // the log's line, up to the system's words when they are Qt's
        QTest::newRow("no uv anywhere") << "none" << "Не нашёл программу uv — установи её и повтори (код 2)"
                                        << "<fallback>/uv: " + qt_error_string(ENOENT);
        QTest::newRow("uv not executable") << "unexecutable" << "Не получилось запустить uv (код 13)"
                                           << "<fallback>/uv: " + qt_error_string(EACCES);
        QTest::newRow("no engine folder") << "no project" << "Не нашёл папку движка <project> (код 2)" << "<tools>/uv: ";
    }

    // The page says why in the person's words; the log names the program, with the system's.
    void aFailedStartSaysWhy()
    {
        QFETCH(QString, setup);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        Sandbox sandbox;
        Meeting meeting(sandbox);
        if (setup == "unexecutable") {
            QVERIFY(writeFile(sandbox.places.fallbackFolder + "/uv", "#!/bin/sh\nexit 0\n"));
        } else if (setup == "no project") {
            StandIn uv(sandbox.places.tools, "uv", "exit 0");
            QVERIFY(QDir(*sandbox.places.bundled).removeRecursively());
        }

        auto *run = Engine::run(meeting.source, meeting.folder, {}, {}, {});
        QCOMPARE(shownText(outcomeOf(run)), QString(text).replace("<project>", *sandbox.places.bundled));
        const QString log = sandbox.log();
        QVERIFY(!log.contains("движок"));
        const QString line = "программа не запустилась: "
            + logged.replace("<fallback>", sandbox.places.fallbackFolder).replace("<tools>", sandbox.places.tools);
        QVERIFY2(log.contains(line), qPrintable(log));
        QCOMPARE(log.count("программа не запустилась"), 1);
    }
};

QTEST_GUILESS_MAIN(TestEngineRun)
#include "tst_enginerun.moc"
