// The processing queue end to end, with a scripted stand-in for the engine: meetings added to
// a library run one at a time, oldest first, through their stages to done or failed; results
// the program cannot read go aside before a run writes its own.
#include "engine/enginerun.h"
#include "engine/processingqueue.h"
#include "enginetestkit.h"
#include "fakenotificationcenter.h"
#include "testmain.h"
#include "brokenresults.h"
#include "loglines.h"
#include "unreadablefile.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/notifier.h"
#include "services/installid.h"

#include <QScopeGuard>
#include <QTimer>

#include <unistd.h>

using namespace EngineTest;

namespace {

// The stand-in reads "--out <folder>" and the source, reports its stages, and writes what the
// engine leaves in a meeting folder. A source whose name holds "broken" fails instead.
const QByteArray engineScript = R"(
out=""; source=""
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="$2"; shift ;;
    *.m4a|*.wav) source="$1" ;;
  esac
  shift
done
echo "$source" >> "$0.order"
case "$source" in
  *broken*) echo "Traceback (most recent call last):" >&2; echo "RuntimeError: audio decode failed" >&2; exit 1 ;;
esac
echo '{"stage":"audio","progress":0}'
echo '{"stage":"asr","progress":0.5}'
echo '{"stage":"diarize","progress":0}'
echo '{"stage":"summary","progress":0}'
printf '%s' '[{"start":0,"end":2.5,"text":"Привет всем","speaker":"SPEAKER_00","words":[{"word":"Привет","start":0,"end":1},{"word":"всем","start":1.2,"end":2}]}]' > "$out/segments.json"
printf '%s' '{"title":"Планёрка","speakers":[],"short":["SPEAKER_00 поздоровался"],"decisions":[],"tasks":[],"open_questions":[]}' > "$out/summary.json"
echo "# Планёрка" > "$out/meeting.md"
echo '{"stage":"done","progress":1}'
)";

// A library in the sandbox whose queue runs the engine.
LibraryOptions optionsIn(Sandbox &sandbox)
{
    LibraryOptions options;
    options.root = sandbox.home.file("library");
    options.fullUserName = QStringLiteral("Тест");
    return options;
}

// Adds the meetings "a 01.01.2025" (older) and "b 02.01.2025" in one call.
bool addTwoMeetings(Sandbox &sandbox, Library &library)
{
    const QString a = sandbox.home.file("import/a 01.01.2025.m4a");
    const QString b = sandbox.home.file("import/b 02.01.2025.m4a");
    if (!writeFile(a, "x") || !writeFile(b, "x"))
        return false;
    library.add({a, b});
    return true;
}

// Adds the one meeting "a".
bool addOneMeeting(Sandbox &sandbox, Library &library)
{
    const QString file = sandbox.home.file("import/a.m4a");
    if (!writeFile(file, "x"))
        return false;
    library.add({file});
    return true;
}

// A password store that takes its time: a read without waiting answers only when the test
// lets it, as a keyring busy on a loaded machine does.
class SlowSecretStore : public MemorySecretStore {
public:
    void readLater(const QString &service, const QString &account, QObject *context,
                   std::function<void(std::optional<QByteArray>)> done) override
    {
        pending << [this, service, account, guard = QPointer<QObject>(context), done] {
            if (guard)
                done(read(service, account));
        };
    }
    // Answers the reads asked so far; true when there were any.
    bool answer()
    {
        const QList<std::function<void()>> asked = std::exchange(pending, {});
        for (const auto &one : asked)
            one();
        return !asked.isEmpty();
    }
    QList<std::function<void()>> pending;
};

struct Trace {
    QString meeting;
    QString state;
};

} // namespace

class TestEngineQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void meetingsRunOldestFirstAndAreAnnounced()
    {
        Sandbox sandbox;
        auto clock = std::make_shared<VirtualClock>();
        Engine::setClock(clock);
        StandIn uv(sandbox.places.tools, "uv", engineScript);
        QVERIFY(uv.ok);
        auto center = std::make_shared<FakeNotificationCenter>();
        Notifier notifier(center);

        Library library(optionsIn(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());

        const QString older = sandbox.home.file("import/Созвон 12.03.2025 10-00-00.m4a");
        const QString newer = sandbox.home.file("import/Созвон 12.03.2025 11-00-00.m4a");
        const QString broken = sandbox.home.file("import/broken 11.03.2025.m4a");
        for (const QString &f : {older, newer, broken})
            QVERIFY(writeFile(f, "not really audio"));

        QList<Trace> trace;
        auto follow = [&](Meeting *m) {
            connect(m, &Meeting::stateChanged, this, [&trace, m] {
                const auto &s = m->state();
                QString text = s.isRunning() ? "running " + s.stage : s.isDone() ? "done" : s.isFailed() ? "failed" : "queued";
                trace.append({QFileInfo(m->meta().source).completeBaseName(), text});
            });
        };
        // Files added in one call: the oldest is taken first, whatever the order given.
        library.add({newer, older, broken});
        QCOMPARE(library.meetings().size(), 3);
        for (Meeting *m : library.meetings())
            follow(m);

        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 20000);
        for (Meeting *m : library.meetings()) {
            if (m->meta().source == broken) {
                QVERIFY(m->state().isFailed());
                QCOMPARE(m->state().message, QString("RuntimeError: audio decode failed"));
            } else {
                QVERIFY(m->state().isDone());
                QCOMPARE(m->title(), QString("Планёрка"));
                QCOMPARE(m->turns().size(), 1);
            }
        }

        // The engine saw the meetings oldest first.
        QFile order(uv.path() + ".order");
        QVERIFY(order.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(order.readAll()).split('\n', Qt::SkipEmptyParts), (QStringList{broken, older, newer}));

        // Each successful meeting went through the stages in order, and one meeting finished
        // before the next started.
        QStringList seen;
        for (const Trace &t : trace)
            seen << t.meeting + ": " + t.state;
        const QString a = QFileInfo(older).completeBaseName();
        const QString b = QFileInfo(newer).completeBaseName();
        const QStringList expectedOlder{a + ": running asr", a + ": running diarize", a + ": running summary", a + ": done"};
        const qsizetype start = seen.indexOf(a + ": running asr");
        QVERIFY2(start >= 0, qPrintable(seen.join("; ")));
        QCOMPARE(seen.mid(start, 4), expectedOlder);
        QVERIFY(seen.indexOf(b + ": running audio") > seen.indexOf(a + ": done"));

        // A notification for each first processing, none for the failure.
        QCOMPARE(center->added.size(), 2);
        for (const NotificationRequest &r : center->added)
            QCOMPARE(r.title, QString("Планёрка"));
    }

    void theNextMeetingWaitsForTheAnnouncement()
    {
        Sandbox sandbox;
        Engine::setClock(std::make_shared<VirtualClock>());
        StandIn uv(sandbox.places.tools, "uv", engineScript);
        auto center = std::make_shared<FakeNotificationCenter>();
        center->answerAtOnce = false;
        Notifier notifier(center);
        Library library(optionsIn(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());
        QVERIFY(addTwoMeetings(sandbox, library));
        Meeting *first = library.meeting(library.libraryRoot() + "/a 01.01.2025");
        Meeting *second = library.meeting(library.libraryRoot() + "/b 02.01.2025");
        QVERIFY(first && second);

        // The first run is done, but its announcement is still waiting for the desktop: every
        // step after the run has been taken, and still the next meeting waits.
        QTRY_VERIFY_WITH_TIMEOUT(first->state().isDone() && !center->pending.isEmpty(), 20000);
        bool flushed = false;
        QTimer::singleShot(0, this, [&flushed] { flushed = true; });
        QTRY_VERIFY(flushed);
        QVERIFY(second->state().isQueued());

        // Answering lets the queue go on, one answer at a time.
        QTRY_VERIFY_WITH_TIMEOUT((center->answer(), second->state().isDone() && queue.isProcessing()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT((center->answer(), !queue.isProcessing()), 20000);
        QCOMPARE(center->added.size(), 2);
    }

    void retryingAProcessedMeetingAnnouncesNothing()
    {
        Sandbox sandbox;
        Engine::setClock(std::make_shared<VirtualClock>());
        StandIn uv(sandbox.places.tools, "uv", engineScript);
        auto center = std::make_shared<FakeNotificationCenter>();
        Notifier notifier(center);
        Library library(optionsIn(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());
        QVERIFY(addOneMeeting(sandbox, library));
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 20000);
        QCOMPARE(center->added.size(), 1);

        Meeting *m = library.meetings().first();
        m->setState(Meeting::State::queued());
        library.pump();
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 20000);
        QVERIFY(m->state().isDone());
        QCOMPARE(center->added.size(), 1);
    }

    void aRunKeepsUnreadableResultsAside_data()
    {
        BrokenResults::addRows();
    }

    void aRunKeepsUnreadableResultsAside()
    {
        QFETCH(BrokenResults::Kind, broken);
        Sandbox sandbox;
        Engine::setClock(std::make_shared<VirtualClock>());
        StandIn uv(sandbox.places.tools, "uv", engineScript);
        LogLines log(sandbox.home.file("Talvoren.log"));
        Library library(optionsIn(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());
        QVERIFY(addOneMeeting(sandbox, library));
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 20000);
        Meeting *m = library.meetings().first();
        QVERIFY(m->state().isDone());

        // Results that cannot be read, and a file already at the first name a result goes aside
        // under, which stays as it is.
        const QDir folder(m->folder());
        QStringList made;
        for (const QString &file : {MeetingFile::segments, MeetingFile::summary}) {
            QVERIFY(QFile::remove(folder.filePath(file)));
            QVERIFY(BrokenResults::make(folder.filePath(file), broken));
            made << UnreadableFile::snapshot(folder.filePath(file));
        }
        if (BrokenResults::readableHere(broken))
            QSKIP("the superuser reads a file of mode 000");
        QVERIFY(writeFile(folder.filePath("summary.unreadable.json"), "earlier"));
        const QByteArray earlier = UnreadableFile::snapshot(folder.filePath("summary.unreadable.json"));

        // "Пересобрать резюме".
        m->setState(Meeting::State::queued());
        library.pump();
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 20000);
        QVERIFY(m->state().isDone());
        QVERIFY(m->summary());
        QCOMPARE(m->turns().size(), 1);
        QCOMPARE(UnreadableFile::snapshot(folder.filePath("segments.unreadable.json")), made.at(0));
        QCOMPARE(UnreadableFile::snapshot(folder.filePath("summary.unreadable-2.json")), made.at(1));
        QCOMPARE(UnreadableFile::snapshot(folder.filePath("summary.unreadable.json")), earlier);
        const QString name = folder.dirName();
        QCOMPARE(log.all().filter(QStringLiteral("отложен")),
                 (QStringList{QStringLiteral("нечитаемый segments.json встречи «%1» (%2) отложен как segments.unreadable.json")
                                  .arg(name, BrokenResults::reason(broken, folder.filePath("segments.json"))),
                              QStringLiteral("нечитаемый summary.json встречи «%1» (%2) отложен как summary.unreadable-2.json")
                                  .arg(name, BrokenResults::reason(broken, folder.filePath("summary.json")))}));
    }

    void aFileThatCannotGoAsideStopsTheRun()
    {
        if (::geteuid() == 0)
            QSKIP("the superuser renames in a folder of mode 555");
        Sandbox sandbox;
        Engine::setClock(std::make_shared<VirtualClock>());
        StandIn uv(sandbox.places.tools, "uv", engineScript);
        Library library(optionsIn(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());
        QVERIFY(addOneMeeting(sandbox, library));
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 20000);
        Meeting *m = library.meetings().first();
        const QString summary = QDir(m->folder()).filePath(MeetingFile::summary);
        QVERIFY(QFile::remove(summary));
        QVERIFY(writeFile(summary, "{"));
        const QByteArray before = UnreadableFile::snapshot(summary);
        const QFile::Permissions kept = QFile::permissions(m->folder());
        QVERIFY(QFile::setPermissions(m->folder(), QFile::ReadOwner | QFile::ExeOwner));
        const auto restore = qScopeGuard([&] { QFile::setPermissions(m->folder(), kept); });
        const qsizetype runs = QFile(uv.path() + ".order").size();

        m->setState(Meeting::State::queued());
        library.pump();
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 20000);
        QVERIFY(m->state().isFailed());
        QCOMPARE(m->state().message,
                 QStringLiteral("Не удалось переименовать нечитаемый summary.json, а новая обработка записала бы поверх "
                                "него: нет прав на запись"));
        QCOMPARE(QFile(uv.path() + ".order").size(), runs); // the engine did not start
        QCOMPARE(UnreadableFile::snapshot(summary), before);
    }

    void secretsPerProvider_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("cloudURL");
        QTest::addColumn<bool>("keysStored");
        QTest::addColumn<Vars>("expected");

        // "<id>" stands for the installation's identifier.
        QTest::newRow("openAI with a key")
            << "openAI" << "" << true
            << Vars{{"OPENAI_API_KEY", "sk-openai-0123456789"}, {"SCRIBE_MODEL", "gpt-6-luna"}, {"HF_TOKEN", "hf_token_0123456789"}};
        QTest::newRow("openAI without a key") << "openAI" << "" << false << Vars{{"SCRIBE_MODEL", "gpt-6-luna"}};
        QTest::newRow("openAI ignores cloudURL")
            << "openAI" << "http://127.0.0.1:8000" << false << Vars{{"SCRIBE_MODEL", "gpt-6-luna"}};
        QTest::newRow("openRouter with a key")
            << "openRouter" << "" << true
            << Vars{{"OPENAI_API_KEY", "sk-or-0123456789"}, {"OPENAI_BASE_URL", "https://openrouter.ai/api/v1"},
                    {"SCRIBE_MODEL", "openai/gpt-6-luna"}, {"HF_TOKEN", "hf_token_0123456789"}};
        QTest::newRow("openRouter without a key")
            << "openRouter" << "" << false
            << Vars{{"OPENAI_BASE_URL", "https://openrouter.ai/api/v1"}, {"SCRIBE_MODEL", "openai/gpt-6-luna"}};
        QTest::newRow("cloud with cloudURL")
            << "cloud" << "http://127.0.0.1:8000" << false
            << Vars{{"OPENAI_API_KEY", "<id>"}, {"OPENAI_BASE_URL", "http://127.0.0.1:8000/v1"}, {"SCRIBE_MODEL", "auto"}};
        QTest::newRow("cloud with cloudURL ending in a slash")
            << "cloud" << "https://scribe.example/" << true
            << Vars{{"OPENAI_API_KEY", "<id>"}, {"OPENAI_BASE_URL", "https://scribe.example//v1"},
                    {"SCRIBE_MODEL", "auto"}, {"HF_TOKEN", "hf_token_0123456789"}};
        QTest::newRow("cloud with a login in cloudURL: as without one")
            << "cloud" << "https://anna:s3cret@scribe.example" << false
            << Vars{{"OPENAI_BASE_URL", "https://cloud.talvoren.invalid/v1"}, {"SCRIBE_MODEL", "auto"}};
        QTest::newRow("cloud without cloudURL, keys never used")
            << "cloud" << "" << true
            << Vars{{"OPENAI_BASE_URL", "https://cloud.talvoren.invalid/v1"}, {"SCRIBE_MODEL", "auto"},
                    {"HF_TOKEN", "hf_token_0123456789"}};
    }

    void secretsPerProvider()
    {
        QFETCH(QString, provider);
        QFETCH(QString, cloudURL);
        QFETCH(bool, keysStored);
        QFETCH(Vars, expected);

        Sandbox sandbox;
        sandbox.setSetting("summaryProvider", provider);
        if (!cloudURL.isEmpty())
            sandbox.setSetting("cloudURL", cloudURL);
        if (keysStored) {
            Keychain::write("openai", "sk-openai-0123456789");
            Keychain::write("openrouter", "sk-or-0123456789");
            Keychain::write("huggingface", "hf_token_0123456789");
        }
        std::optional<Vars> secrets;
        QObject context;
        Engine::secretsLater(&context, [&secrets](const Vars &read) { secrets = read; });
        QTRY_VERIFY(secrets);
        if (expected.value("OPENAI_API_KEY") == "<id>") {
            // The identifier is made on first use and is the one the install ping announces.
            expected["OPENAI_API_KEY"] = Install::id(Defaults::standard());
            QCOMPARE(expected["OPENAI_API_KEY"].size(), 36);
        }
        QCOMPARE(*secrets, expected);
    }

    void cloudProviderAsksForASummaryWhenConfigured()
    {
        Sandbox sandbox;
        Engine::setClock(std::make_shared<VirtualClock>());
        sandbox.setSetting("summaryProvider", "cloud");
        sandbox.setSetting("cloudURL", "http://127.0.0.1:8000");
        StandIn uv(sandbox.places.tools, "uv", engineScript);
        auto center = std::make_shared<FakeNotificationCenter>();
        Notifier notifier(center);
        Library library(optionsIn(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());
        QVERIFY(addOneMeeting(sandbox, library));
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 20000);

        QVERIFY(uv.ran());
        QVERIFY2(!uv.arguments().contains("--no-summary"), qPrintable(uv.arguments().join(' ')));
        QCOMPARE(uv.environment().value("OPENAI_API_KEY"), Install::id(Defaults::standard()));
        QCOMPARE(uv.environment().value("OPENAI_BASE_URL"), QString("http://127.0.0.1:8000/v1"));
    }

    // A meeting added is queued and the window goes on while the password store is asked for
    // the keys; the engine starts with them once they come. Cancelled before, nothing starts.
    void theQueueDoesNotWaitForThePasswordStore_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("chosen");
        // Without a chosen provider the store tells which: OpenRouter's key is asked for first,
        // then OpenAI's.
        QTest::addColumn<int>("reads");
        QTest::newRow("the keys come") << false << true << 2;
        QTest::newRow("the provider, too, comes from the store") << false << false << 4;
        QTest::newRow("cancelled while they are read") << true << true << 2;
    }
    void theQueueDoesNotWaitForThePasswordStore()
    {
        QFETCH(bool, cancelled);
        QFETCH(bool, chosen);
        QFETCH(int, reads);
        Sandbox sandbox;
        auto slow = std::make_shared<SlowSecretStore>();
        Keychain::setStore(slow);
        if (chosen)
            sandbox.setSetting("summaryProvider", "openAI");
        QVERIFY(Keychain::write("openai", "sk-openai-0123456789"));
        QVERIFY(Keychain::write("huggingface", "hf_token_0123456789"));
        StandIn uv(sandbox.places.tools, "uv", engineScript);
        Library library(optionsIn(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());

        QVERIFY(addOneMeeting(sandbox, library));
        // Back from the import with the meeting under way, the store not answered yet.
        QVERIFY(queue.isProcessing());
        QVERIFY(library.meetings().first()->state().isRunning());
        QCOMPARE(slow->pending.size(), 1);
        QTest::qWait(200);
        QVERIFY(!uv.ran());
        if (cancelled)
            queue.cancel();
        // The provider's key, then the token, each read once the one before has answered.
        for (int read = 0; read < reads; ++read)
            QVERIFY2(slow->answer(), qPrintable(QString::number(read)));
        QVERIFY(!slow->answer());
        if (cancelled) {
            QTest::qWait(300);
            QVERIFY(!uv.ran());
            QVERIFY(queue.isProcessing());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!queue.isProcessing(), 20000);
        QVERIFY(uv.ran());
        QCOMPARE(uv.environment().value("OPENAI_API_KEY"), QString("sk-openai-0123456789"));
        QCOMPARE(uv.environment().value("HF_TOKEN"), QString("hf_token_0123456789"));
    }

    void cancelledRunChangesNothingAndStopsTheQueue()
    {
        Sandbox sandbox;
        StandIn uv(sandbox.places.tools, "uv",
                   "trap 'echo term >> \"$0.signals\"; exit 143' TERM\n"
                   "touch \"$0.trapped\"\n"
                   "echo '{\"stage\":\"audio\",\"progress\":0}'\n"
                   "while :; do sleep 0.05; done\n");
        Library library(optionsIn(sandbox));
        ProcessingQueue queue(library);
        QTRY_VERIFY(library.isLoaded());
        QVERIFY(addTwoMeetings(sandbox, library));
        // Cancel only once the engine listens for it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uv.path() + ".trapped"), 10000);
        queue.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uv.path() + ".signals"), 10000);
        // The cancelled run has ended once it is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!queue.findChild<Engine::Run *>(), 10000);
        Meeting *first = library.meeting(library.libraryRoot() + "/a 01.01.2025");
        Meeting *second = library.meeting(library.libraryRoot() + "/b 02.01.2025");
        QVERIFY(first && second);
        QVERIFY(first->state().isRunning());
        QVERIFY(second->state().isQueued());
        QVERIFY(queue.isProcessing());
        library.pump();
        QVERIFY(second->state().isQueued());
    }
};

QTEST_GUILESS_MAIN(TestEngineQueue)
#include "tst_enginequeue.moc"
