// The real engine behind the application's queue: a spoken recording added to a library goes
// through `uv` (a stand-in that runs the engine with python3, as `uv run` would) to the engine
// in engine/, which asks the stand-in recognition and summary services on 127.0.0.1, and the
// meeting ends done with its speakers, turns and summary, or failed with the engine's reason.
#include "enginetestkit.h"
#include "testmain.h"
#include "engine/meetingstatus.h"
#include "engine/processingqueue.h"
#include "library/library.h"
#include "library/meeting.h"
#include "services/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

using namespace EngineTest;

namespace {

const QString engineFolder = QDir::cleanPath(QStringLiteral(TEST_SOURCE_DIR "/../../engine"));
const QString key = QStringLiteral("sk-endtoend-5e4d3c2b1a");

// `uv run [--extra local] scribe.py …` in the engine folder, minus uv's own environment.
const QByteArray uvScript = R"(
[ "$1" = run ] && shift
[ "$1" = --extra ] && shift 2
exec python3 "$@"
)";

// The user's own voice until about 1 s, then Анна, as the recorder leaves it beside the file.
const QByteArray timeline = R"({"speaking":[{"speaker":"Анна","start":1.1,"end":2.5}],"selfMuted":[],)"
                            R"("me":"Тест Тестов","mic":[{"start":0.05,"end":0.95}],"call":[{"start":1.1,"end":2.5}]})";

// The stand-in services of engine/tests/fakeserver.py, in a process of their own.
class Services {
public:
    Services(const QString &folder, const QStringList &options = {})
        : m_portFile(folder + QStringLiteral("/port")), m_log(folder + QStringLiteral("/requests.jsonl"))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"), QStringList{engineFolder + QStringLiteral("/tests/fakeserver.py"),
                                                               QStringLiteral("--port-file"), m_portFile,
                                                               QStringLiteral("--log"), m_log}
                                                       + options);
        if (!QTest::qWaitFor([this] { return QFile::exists(m_portFile); }, 15000))
            return;
        QFile file(m_portFile);
        if (file.open(QIODevice::ReadOnly))
            m_port = file.readAll().trimmed().toInt();
    }

    ~Services()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool ok() const { return m_port > 0; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    QList<QJsonObject> requests(const QString &path) const
    {
        QList<QJsonObject> found;
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return found;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject request = QJsonDocument::fromJson(line).object();
            if (request.value(QStringLiteral("path")).toString() == path)
                found << request;
        }
        return found;
    }

private:
    QProcess m_process;
    QString m_portFile;
    QString m_log;
    int m_port = 0;
};

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A spoken recording in the recorder's format, with the call's speaker timeline beside it.
QString record(Sandbox &sandbox)
{
    const QString wav = sandbox.home.file(QStringLiteral("speech.wav"));
    const QString m4a = sandbox.home.file(QStringLiteral("import/Созвон 12.03.2025 10-00-00.m4a"));
    QDir().mkpath(QFileInfo(m4a).path());
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, QStringLiteral("Hello everyone. Let us plan the release.")})
        || !run(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                           QStringLiteral("-y"), QStringLiteral("-i"), wav, QStringLiteral("-ac"),
                                           QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac"), m4a}))
        return {};
    writeFile(sandbox.home.file(QStringLiteral("import/Созвон 12.03.2025 10-00-00.speakers.json")), timeline);
    return m4a;
}

// What the queue needs around the real engine: the engine folder as the bundled one, the
// stand-in uv, cloud recognition at the stand-in services, and an OpenAI key for summaries.
void configure(Sandbox &sandbox, const Services &services)
{
    sandbox.places.bundled = engineFolder;
    Engine::setPlaces(sandbox.places);
    sandbox.setSetting(QStringLiteral("recognition"), QStringLiteral("cloud"));
    sandbox.setSetting(QStringLiteral("cloudURL"), services.url());
    sandbox.setSetting(QStringLiteral("summaryProvider"), QStringLiteral("openAI"));
    sandbox.setSetting(QStringLiteral("summaryModel"), QStringLiteral("e2e-model"));
    Keychain::write(QStringLiteral("openai"), key);
    // The OpenAI provider sets no base address of its own, so the inherited one reaches the engine.
    qputenv("OPENAI_BASE_URL", (services.url() + QStringLiteral("/v1")).toUtf8());
    for (const char *name : {"OPENAI_API_KEY", "HF_TOKEN", "TALVOREN_CLOUD_URL", "SCRIBE_ASR", "SCRIBE_LANGUAGE",
                             "SCRIBE_MODEL", "SCRIBE_SUMMARY_LANGUAGE", "SCRIBE_SUMMARY_DETAIL", "SCRIBE_SUMMARY_NOTES",
                             "SCRIBE_PIECE_SECONDS", "SCRIBE_HTTP_TIMEOUT", "SCRIBE_HTTP_RETRIES"})
        qunsetenv(name);
    qputenv("SCRIBE_HTTP_RETRIES", "0");
    // The engine's sources stay as they are in the work tree.
    qputenv("PYTHONDONTWRITEBYTECODE", "1");
}

LibraryOptions options(Sandbox &sandbox)
{
    LibraryOptions o;
    o.root = sandbox.home.file(QStringLiteral("library"));
    o.fullUserName = QStringLiteral("Тест Тестов");
    return o;
}

} // namespace

class TestScribeEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *tool : {"python3", "ffmpeg", "espeak-ng"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
        QVERIFY2(QFile::exists(engineFolder + QStringLiteral("/scribe.py")), qPrintable(engineFolder));
    }

    void cleanup() { qunsetenv("OPENAI_BASE_URL"); }

    void aRecordingBecomesADoneMeeting()
    {
        Sandbox sandbox;
        Engine::setClock(std::make_shared<VirtualClock>());
        Services services(sandbox.home.path());
        QVERIFY(services.ok());
        configure(sandbox, services);
        StandIn uv(sandbox.places.tools, QStringLiteral("uv"), uvScript);
        QVERIFY(uv.ok);
        QVERIFY(writeFile(sandbox.places.glossary, "Релиз ← release\n"));
        const QString source = record(sandbox);
        QVERIFY(!source.isEmpty());

        Library library(options(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());
        QList<QString> stages;
        library.add({source});
        QCOMPARE(library.meetings().size(), 1);
        Meeting *meeting = library.meetings().first();
        connect(meeting, &Meeting::stateChanged, this, [&stages, meeting] {
            if (meeting->state().isRunning() && (stages.isEmpty() || stages.last() != meeting->state().stage))
                stages << meeting->state().stage;
        });
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 90000);

        QVERIFY2(meeting->state().isDone(), qPrintable(meeting->state().message));
        QCOMPARE(stages, (QList<QString>{"audio", "asr", "align", "diarize", "summary"}));

        // Speakers from the call's timeline: the user's own voice, then Анна; the glossary's term.
        const QList<Turn> &turns = meeting->turns();
        QCOMPARE(turns.size(), 2);
        QCOMPARE(turns[0].speaker, std::optional<QString>("Тест Тестов"));
        QCOMPARE(turns[0].text, QString("Hello everyone."));
        QCOMPARE(turns[1].speaker, std::optional<QString>("Анна"));
        QCOMPARE(turns[1].text, QString("Let us plan the Релиз."));
        QCOMPARE(turns[1].times.size(), 5);
        QCOMPARE(turns[1].times[0], 1.2);

        QVERIFY(meeting->summary().has_value());
        QCOMPARE(meeting->summary()->title, QString("Release planning"));
        QCOMPARE(meeting->summary()->tasks.size(), 1);
        for (const char *file : {"meeting.md", "audio.m4a", "segments.json", "summary.json", "speakers.json"})
            QVERIFY2(QFile::exists(meeting->folder() + '/' + file), file);
        QCOMPARE(QDir(meeting->folder()).entryList(QDir::Hidden | QDir::NoDotAndDotDot | QDir::AllEntries).size(), 6);

        // What the application passed, and what the services were asked.
        QCOMPARE(uv.arguments(), (QStringList{"run", "scribe.py", source, "--out", meeting->folder(), "--glossary",
                                              sandbox.places.glossary}));
        QCOMPARE(QFileInfo(uv.workingFolder()).canonicalFilePath(), QFileInfo(engineFolder).canonicalFilePath());
        const auto recognition = services.requests("/v1/audio/transcriptions");
        QCOMPARE(recognition.size(), 1);
        QCOMPARE(recognition[0]["authorization"].toString(), "Bearer " + key);
        QCOMPARE(recognition[0]["fields"].toObject()["response_format"].toArray().first().toString(), "verbose_json");
        QCOMPARE(recognition[0]["fields"].toObject()["prompt"].toArray().first().toString(), "Релиз");
        const auto chat = services.requests("/v1/chat/completions");
        QCOMPARE(chat.size(), 1);
        QCOMPARE(chat[0]["json"].toObject()["model"].toString(), "e2e-model");
        QVERIFY(!sandbox.log().contains(key));
    }

    void theCloudProviderSummarisesWithoutAKeyOfTheUser()
    {
        Sandbox sandbox;
        Engine::setClock(std::make_shared<VirtualClock>());
        Services services(sandbox.home.path());
        QVERIFY(services.ok());
        configure(sandbox, services);
        sandbox.setSetting(QStringLiteral("summaryProvider"), QStringLiteral("cloud"));
        Keychain::write(QStringLiteral("openai"), QString());
        qunsetenv("OPENAI_BASE_URL");
        StandIn uv(sandbox.places.tools, QStringLiteral("uv"), uvScript);
        const QString source = record(sandbox);
        QVERIFY(!source.isEmpty());

        Library library(options(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());
        library.add({source});
        Meeting *meeting = library.meetings().first();
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 90000);

        QVERIFY2(meeting->state().isDone(), qPrintable(meeting->state().message));
        QVERIFY(meeting->summary().has_value());
        QCOMPARE(meeting->summary()->title, QString("Release planning"));
        // The service knows the installation by its identifier, on both of its requests.
        const QString id = Settings::installID(Defaults::standard()).value_or(QString());
        QCOMPARE(id.size(), 36);
        const auto chat = services.requests("/v1/chat/completions");
        QCOMPARE(chat.size(), 1);
        QCOMPARE(chat[0]["authorization"].toString(), "Bearer " + id);
        QCOMPARE(services.requests("/v1/audio/transcriptions")[0]["authorization"].toString(), "Bearer " + id);
        QVERIFY(!sandbox.log().contains(id));
    }

    void aRefusedKeyFailsTheMeetingWithItsReason()
    {
        Sandbox sandbox;
        Engine::setClock(std::make_shared<VirtualClock>());
        Services services(sandbox.home.path(), {QStringLiteral("--fail-chat"), QStringLiteral("401")});
        QVERIFY(services.ok());
        configure(sandbox, services);
        StandIn uv(sandbox.places.tools, QStringLiteral("uv"), uvScript);
        const QString source = record(sandbox);
        QVERIFY(!source.isEmpty());

        Library library(options(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());
        library.add({source});
        Meeting *meeting = library.meetings().first();
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 90000);

        QVERIFY(meeting->state().isFailed());
        QCOMPARE(meeting->state().message, QString("Summary service rejected the API key (HTTP 401 Unauthorized)"));
        QCOMPARE(MeetingStatus::explain(meeting->state().message),
                 QString("Сервис резюме не принял ключ — проверь его в настройках"));
        QVERIFY(!QFile::exists(meeting->folder() + "/meeting.md"));
        QVERIFY(QFile::exists(meeting->folder() + "/segments.json"));
        QVERIFY(!sandbox.log().contains(key));
    }
};

QTEST_GUILESS_MAIN(TestScribeEndToEnd)
#include "tst_scribeendtoend.moc"
