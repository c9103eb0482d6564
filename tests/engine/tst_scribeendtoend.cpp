// The real engine behind the application's queue: a spoken recording added to a library goes
// through `uv` (a stand-in that runs the engine with python3, as `uv run` would) to the engine
// in engine/, which asks the stand-in recognition and summary services on 127.0.0.1, and the
// meeting ends done with its speakers, turns and summary, or failed with the engine's reason.
// A rebuild of the summary from the meeting page keeps everything the person made.
#include "enginetestkit.h"
#include "testmain.h"
#include "engine/meetingstatus.h"
#include "engine/processingqueue.h"
#include "library/library.h"
#include "library/meeting.h"
#include "meeting/meetingdetail.h"
#include "meeting/meetingheader.h"
#include "meeting/summarysection.h"
#include "services/settings.h"
#include "ui/paragraph.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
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
        // Python on a machine whose cores are all busy may take a while to come up; one that
        // could not start or ended at once is told apart at once.
        if (!QTest::qWaitFor([this] { return QFile::exists(m_portFile) || m_process.state() == QProcess::NotRunning; },
                             60000)
            || !QFile::exists(m_portFile))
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

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not there>");
}

// The meeting's files that the person shaped or the engine left for playback, by name.
QMap<QString, QByteArray> kept(const Meeting &meeting)
{
    QMap<QString, QByteArray> files;
    for (const char *name : {"segments.json", "meta.json", "notes.md", "speakers.json", "audio.m4a", "summary.json",
                             "meeting.md"})
        files.insert(QString::fromLatin1(name), contents(meeting.folder() + u'/' + QString::fromLatin1(name)));
    return files;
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

    // A processed meeting that the person corrected, merged and named, and «Пересобрать резюме»
    // from its page: the summary service gets the transcript as it stands and nothing goes to be
    // recognised. With a key a new summary comes; without one, or when the service refuses, the
    // earlier summary stays and the page says why above it.
    void aRebuildKeepsWhatThePersonMade_data()
    {
        QTest::addColumn<QStringList>("service"); // the options of the services the rebuild meets
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QString>("title");       // of the summary shown after the rebuild
        QTest::addColumn<QString>("note");        // the title of the note above it; empty: none
        QTest::newRow("a new summary") << QStringList{"--summary-title", "Квазар planning"} << true
                                       << "Квазар planning" << QString();
        QTest::newRow("no key") << QStringList{} << false << "Release planning" << "Новое резюме не написано";
        QTest::newRow("the service refuses") << QStringList{"--fail-chat", "401"} << true << "Release planning"
                                             << "Новое резюме не написалось";
    }

    void aRebuildKeepsWhatThePersonMade()
    {
        QFETCH(QStringList, service);
        QFETCH(bool, withKey);
        QFETCH(QString, title);
        QFETCH(QString, note);
        Sandbox sandbox;
        Engine::setClock(std::make_shared<VirtualClock>());
        Services first(sandbox.folder(QStringLiteral("first")));
        QVERIFY(first.ok());
        configure(sandbox, first);
        StandIn uv(sandbox.places.tools, QStringLiteral("uv"), uvScript);
        QVERIFY(writeFile(sandbox.places.glossary, "Релиз ← release\n"));
        const QString source = record(sandbox);
        QVERIFY(!source.isEmpty());

        Library library(options(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());
        library.add({source});
        Meeting *meeting = library.meetings().first();
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 90000);
        QVERIFY2(meeting->state().isDone(), qPrintable(meeting->state().message));
        QCOMPARE(meeting->summary()->title, QString("Release planning"));

        // The person opens the meeting. The engine heard «Релиз»; the person hears «Квазар», takes
        // Анна for themselves, names the one speaker left and writes a note.
        MeetingDetail page(meeting, &library, nullptr);
        page.resize(1100, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!meeting->meta().fresh.has_value());
        const QList<Turn> heard = meeting->turns();
        QCOMPARE(heard.size(), 2);
        QVERIFY(meeting->edit({Meeting::TextChange{heard[1], QStringLiteral("Let us plan the Квазар.")}}));
        QVERIFY(meeting->merge(QStringLiteral("Анна"), QStringLiteral("Тест Тестов")));
        QTRY_VERIFY(!meeting->isWritingEdits());
        meeting->rename(QStringLiteral("Тест Тестов"), QStringLiteral("Тестовый"));
        QVERIFY(meeting->saveNotes(QStringLiteral("Спросить про Квазар")));
        QCOMPARE(meeting->labels(), QStringList{"Тест Тестов"});
        const QMap<QString, QByteArray> before = kept(*meeting);
        QVERIFY(before.value("segments.json").contains("Квазар"));
        QVERIFY(!before.value("segments.json").contains("Анна"));
        QStringList texts;
        for (const Turn &turn : meeting->turns())
            texts << turn.text;

        // The services of the rebuild, and the key as the row has it.
        Services second(sandbox.folder(QStringLiteral("second")), service);
        QVERIFY(second.ok());
        configure(sandbox, second);
        if (!withKey)
            QVERIFY(Keychain::write(QStringLiteral("openai"), QString()));
        QList<QString> stages;
        connect(meeting, &Meeting::stateChanged, this, [&stages, meeting] {
            if (meeting->state().isRunning() && (stages.isEmpty() || stages.last() != meeting->state().stage))
                stages << meeting->state().stage;
        });

        // «Действия со встречей» → «Пересобрать резюме».
        QMetaObject::invokeMethod(page.actionsMenu(), "aboutToShow");
        QAction *rebuild = page.actionsMenu()->actions().value(0);
        QVERIFY(rebuild);
        QCOMPARE(rebuild->text(), QStringLiteral("Пересобрать резюме"));
        QVERIFY(rebuild->isEnabled());
        rebuild->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!meeting->state().isQueued() && !meeting->state().isRunning(), 90000);
        QTRY_VERIFY(!queue.isProcessing());

        // Nothing went to be recognised; the summary service read the person's words.
        QCOMPARE(first.requests("/v1/audio/transcriptions").size(), 1);
        QCOMPARE(second.requests("/v1/audio/transcriptions").size(), 0);
        const auto chat = second.requests("/v1/chat/completions");
        QCOMPARE(chat.size(), withKey ? 1 : 0);
        if (withKey) {
            const QString prompt = QString::fromUtf8(QJsonDocument(chat[0]["json"].toObject()).toJson());
            QVERIFY2(prompt.contains(QStringLiteral("Тест Тестов: Let us plan the Квазар.")), qPrintable(prompt));
            QVERIFY2(prompt.contains(QStringLiteral("Тест Тестов is Тестовый")), qPrintable(prompt));
        }
        QCOMPARE(stages, (withKey ? QList<QString>{"audio", "summary"} : QList<QString>{"audio"}));

        // What the person made is on the disk as it was, and on the page.
        const QMap<QString, QByteArray> after = kept(*meeting);
        for (const QString &name : {"segments.json", "meta.json", "notes.md", "speakers.json", "audio.m4a"})
            QVERIFY2(after.value(name) == before.value(name), qPrintable(name));
        QStringList shown;
        for (const Turn &turn : meeting->turns())
            shown << turn.text;
        QCOMPARE(shown, texts);
        QCOMPARE(meeting->labels(), QStringList{"Тест Тестов"});
        QCOMPARE(meeting->speakerName(QStringLiteral("Тест Тестов")), QStringLiteral("Тестовый"));

        // The summary: a new one, or the earlier one left byte for byte with the reason above it.
        QVERIFY(meeting->summary());
        QCOMPARE(meeting->summary()->title, title);
        SummarySection *section = page.header() ? page.header()->summary() : nullptr;
        QVERIFY(section);
        QWidget *failed = section->failedNote();
        QWidget *keptNote = section->keptNote();
        QCOMPARE(failed && failed->isVisible(), note == QStringLiteral("Новое резюме не написалось"));
        QCOMPARE(keptNote && keptNote->isVisible(), note == QStringLiteral("Новое резюме не написано"));
        QVERIFY(section->bullets(QStringLiteral("Коротко")).size() == 1);
        if (note.isEmpty()) {
            QVERIFY(meeting->state().isDone());
            QVERIFY(after.value("summary.json").contains("Квазар planning"));
        } else {
            QCOMPARE(after.value("summary.json"), before.value("summary.json"));
            QWidget *card = failed && failed->isVisible() ? failed : keptNote;
            QStringList said;
            for (QWidget *part : card->findChildren<QWidget *>())
                if (auto *label = qobject_cast<QLabel *>(part))
                    said << label->text();
            QCOMPARE(said.value(0), note);
        }
        if (note == QStringLiteral("Новое резюме не написалось")) {
            QVERIFY(meeting->state().isFailed());
            QCOMPARE(meeting->state().message, QString("Summary service rejected the API key (HTTP 401 Unauthorized)"));
            QCOMPARE(section->failedText(), QStringLiteral("Сервис резюме не принял ключ — проверь его в настройках. "
                                                           "Прежнее резюме ниже, оно не тронуто."));
            // The readable record of the earlier run stays: the meeting is still processed.
            QCOMPARE(after.value("meeting.md"), before.value("meeting.md"));
        } else {
            QVERIFY(meeting->state().isDone());
            const QString document = QString::fromUtf8(after.value("meeting.md"));
            QVERIFY2(document.contains(QStringLiteral("# ") + title), qPrintable(document));
            QVERIFY2(document.contains(QStringLiteral("**Тестовый** [00:00]")), qPrintable(document));
            QVERIFY2(document.contains(QStringLiteral("Let us plan the Квазар.")), qPrintable(document));
        }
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

QTEST_MAIN(TestScribeEndToEnd)
#include "tst_scribeendtoend.moc"
