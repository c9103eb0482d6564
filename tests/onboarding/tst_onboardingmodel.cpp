// The onboarding model: steps and their direction, the recognition choice, the installation of
// the local engine against stand-in `uv` and `ffmpeg`, and the summary key against a keychain
// kept in memory (also one that refuses every write).

#include "../engine/enginetestkit.h"
#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "engine/setupjob.h"
#include "onboarding/onboardingmodel.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

using namespace EngineTest;
using Step = OnboardingModel::Step;
using Job = OnboardingModel::Job;

// Lets a Step travel in a QVariant, which addColumn<Step>() and QFETCH(Step, …) rely on. The macro
// specialises a template of Qt's, so it must stay outside the anonymous namespace below.
Q_DECLARE_METATYPE(OnboardingModel::Step)

namespace {

// Counts the writes a keychain is asked for.
class CountingStore : public MemorySecretStore {
public:
    // The call is counted before the base class decides, so a refused write counts as well. A
    // count of 0 thus means that the store was not even asked.
    bool store(const QString &service, const QString &account, const QByteArray &value) override
    {
        ++stores;
        return MemorySecretStore::store(service, account, value);
    }
    std::optional<QByteArray> read(const QString &service, const QString &account) override
    {
        ++reads;
        return MemorySecretStore::read(service, account);
    }
    // Tests set these back to 0 after their own preparation, so that what is counted comes from
    // the model.
    int stores = 0;
    int reads = 0;
};

// The stand-in for uv: "run" (the ffmpeg fetch) prints the fetched program's path or fails,
// "sync" prints progress and ends with `syncExit`, each run noted in uv.runs. `hold`: the sync
// waits until the file "<uv>.go" exists.
QByteArray uvScript(const QString &fetched, bool fetchFails, int syncExit, bool hold = false)
{
    QByteArray script = "echo \"$1\" >> \"$record.runs\"\n"
                        "case \"$1\" in\n"
                        "run)\n";
    // The path goes to standard output and the error to standard error, as a caller that reads the
    // program's path from the output needs them kept apart.
    if (fetchFails)
        script += "  echo 'error: Failed to fetch imageio-ffmpeg' >&2\n  exit 1\n";
    else
        script += "  echo '" + fetched.toUtf8() + "'\n  exit 0\n";
    script += ";;\n"
              "sync)\n";
    // Keeps the preparation running for as long as the test wants, so that a second call can be
    // made during it without depending on timing.
    if (hold)
        script += "  while [ ! -e \"$record.go\" ]; do sleep 0.02; done\n";
    // The order of these lines matters. The last one printed is what the tests expect as the
    // detail of a successful run, and the error added below comes after them to become the
    // failure's text.
    script += "  echo 'Resolved 12 packages' >&2\n"
              "  echo 'Installed 12 packages' >&2\n";
    if (syncExit != 0)
        script += "  echo 'error: no space left on device' >&2\n";
    script += "  exit " + QByteArray::number(syncExit) + "\n;;\nesac\n";
    return script;
}

// The arguments of the runs, in order. A file that cannot be opened gives an empty list, which is
// how "uv never ran" reads in the tests. The text "run\nsync\n" gives {"run", "sync"}: the empty
// part after the last newline is dropped.
QStringList runsOf(const StandIn &uv)
{
    QFile file(uv.path() + ".runs");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Tests that build a model build a Sandbox first, because the stored settings, the secrets and the
// folders searched for tools are arranged through it. Choices and tools are put in place before
// the model is constructed, and a test that wants its own secret store sets it after the Sandbox.
// Changes of step and the installation finish from the event loop, so those tests wait or process
// events before they look at the result.
class TestOnboardingModel : public QObject {
    Q_OBJECT

    // Setup checks go to a port nobody listens on, so a check that runs ends fast and offline.
    void offlineServices()
    {
        Setup::Services services;
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()));
        services.openAI = services.openRouter = services.huggingFace = nowhere;
        Setup::setServices(services);
    }

    // The model at `step`, reached the way the bar gets there.
    static void moveTo(OnboardingModel &model, Step step)
    {
        // go() leaves the step as it was and the change follows from the event loop, so the helper
        // waits for it. A failed QTRY_COMPARE returns from this helper and not from the test that
        // called it.
        model.go(step);
        QTRY_COMPARE(model.step(), step);
    }

private Q_SLOTS:
    // Runs after every test function and data row, also after a failed one, so the closed port
    // from offlineServices() does not stay set for the next.
    void cleanup() { Setup::resetServices(); }

    void stepsHaveRawValues()
    {
        QCOMPARE(OnboardingModel::allSteps().size(), 7);
        // The seven steps have the raw values 0 to 6 without a gap, and each goes there and back
        // unchanged. The values just outside, -1 and 7, give no step, so a raw value from
        // elsewhere has to be checked before it is dereferenced.
        for (int raw = 0; raw < 7; ++raw)
            QCOMPARE(OnboardingModel::raw(*OnboardingModel::step(raw)), raw);
        QCOMPARE(OnboardingModel::step(-1), std::nullopt);
        QCOMPARE(OnboardingModel::step(7), std::nullopt);
    }

    void goToTheSameStepDoesNothing()
    {
        Sandbox sandbox;
        OnboardingModel model;
        QSignalSpy steps(&model, &OnboardingModel::stepChanged);
        QSignalSpy directions(&model, &OnboardingModel::forwardChanged);
        model.go(Step::Welcome);
        // A change of step would arrive from the event loop, so the counts mean something only
        // after pending events were handled.
        QCoreApplication::processEvents();
        QCOMPARE(steps.count(), 0);
        QCOMPARE(directions.count(), 0);
        QCOMPARE(model.step(), Step::Welcome);
    }

    void goSetsTheDirectionFirst_data()
    {
        QTest::addColumn<Step>("from");
        QTest::addColumn<Step>("to");
        QTest::addColumn<bool>("forward");
        QTest::newRow("welcome to how") << Step::Welcome << Step::How << true;
        QTest::newRow("done back to engine") << Step::Done << Step::Engine << false;
        QTest::newRow("summary to browser") << Step::Summary << Step::Browser << true;
        QTest::newRow("how back to welcome") << Step::How << Step::Welcome << false;
    }

    void goSetsTheDirectionFirst()
    {
        QFETCH(Step, from);
        QFETCH(Step, to);
        QFETCH(bool, forward);
        Sandbox sandbox;
        OnboardingModel model;
        // A new model already stands at Welcome, and go() to the current step sends no signal.
        if (from != Step::Welcome)
            moveTo(model, from);
        // The direction is set inside go() itself while the step still has its old value. A screen
        // built on stepChanged can therefore read forward() and get the direction of this very
        // change.
        model.go(to);
        // The direction is there before the step changes, so the new screen knows it.
        QCOMPARE(model.forward(), forward);
        QCOMPARE(model.step(), from);
        // Created after go() and before events run, so it leaves out the changes made by moveTo()
        // and still catches this one.
        QSignalSpy steps(&model, &OnboardingModel::stepChanged);
        QVERIFY(steps.wait(5000));
        QCOMPARE(model.step(), to);
        QCOMPARE(steps.count(), 1);
    }

    void restartDropsAStepChangeUnderWay()
    {
        Sandbox sandbox;
        OnboardingModel model;
        model.go(Step::How);
        // The change to How is still waiting when restart() is called. Were it not dropped,
        // processing the events would carry the model from Welcome to How after the restart.
        model.restart();
        QCoreApplication::processEvents();
        QCOMPARE(model.step(), Step::Welcome);
    }

    void recognitionIsStoredAtEveryAssignment_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("assigned");
        QTest::newRow("equal value") << "cloud" << int(Recognition::Cloud);
        QTest::newRow("new value") << "cloud" << int(Recognition::Local);
        QTest::newRow("nothing stored before") << QString() << int(Recognition::Cloud);
    }

    // In the first row "cloud" is stored, removed behind the model's back and assigned again. The
    // setting must be back and engineVersion one higher, though recognitionChanged stays silent
    // because the value is the same.
    void recognitionIsStoredAtEveryAssignment()
    {
        QFETCH(QString, stored);
        QFETCH(int, assigned);
        Sandbox sandbox;
        // A null string means that nothing is stored, which is not the same as storing an empty
        // text.
        if (!stored.isNull())
            sandbox.setSetting("recognition", stored);
        OnboardingModel model;
        const Recognition value = Recognition::Value(assigned);
        QSignalSpy changes(&model, &OnboardingModel::recognitionChanged);
        const bool differs = model.recognition() != value;
        const int version = model.engineVersion();
        // Without this the row with an equal value would pass even if the assignment wrote
        // nothing, since the old setting would still be there.
        Defaults::standard().remove("recognition");
        model.setRecognition(value);
        QCOMPARE(model.engineVersion(), version + 1);
        QCOMPARE(Defaults::standard().string("recognition"), std::optional<QString>(value.rawValue()));
        // Observers hear only of a different value.
        QCOMPARE(changes.count(), differs ? 1 : 0);
    }

    void toolsMustBeRunnable_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("runnable");
        QTest::addColumn<bool>("expected");
        QTest::newRow("in the tools folder") << "tools" << true << true;
        QTest::newRow("in ~/.local/bin") << "local" << true << true;
        QTest::newRow("not executable") << "tools" << false << false;
        QTest::newRow("nowhere, no fallback") << QString() << false << false;
        QTest::newRow("only the fallback") << "fallback" << true << true;
    }

    // A tool counts when its file may be executed, in the tools folder, in another searched folder
    // or in the fallback one. A file of the right name without that permission counts as missing.
    // Both tools are put in the same place, so one expected value serves both.
    void toolsMustBeRunnable()
    {
        QFETCH(QString, where);
        QFETCH(bool, runnable);
        QFETCH(bool, expected);
        Sandbox sandbox;
        const QFileDevice::Permissions permissions =
            runnable ? executable : QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QString folder;
        if (where == "tools")
            folder = sandbox.places.tools;
        else if (where == "local")
            folder = sandbox.searchFolder("local");
        else if (where == "fallback")
            folder = sandbox.places.fallbackFolder;
        if (!folder.isEmpty()) {
            QVERIFY(writeFile(folder + "/uv", "#!/bin/sh\n", permissions));
            QVERIFY(writeFile(folder + "/ffmpeg", "#!/bin/sh\n", permissions));
        }
        // Built once the files are in place, so the answer does not depend on the model noticing
        // files that appear later.
        OnboardingModel model;
        QCOMPARE(model.hasUV(), expected);
        QCOMPARE(model.hasFFmpeg(), expected);
    }

    void install_data()
    {
        QTest::addColumn<bool>("ffmpegThere");
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<bool>("fetchFails");
        QTest::addColumn<int>("syncExit");
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("versions");
        QTest::newRow("everything in place") << true << true << false << 0 << QStringList() << QString() << 1;
        QTest::newRow("ffmpeg missing") << false << true << false << 0 << QStringList{"run"} << QString() << 2;
        QTest::newRow("not prepared") << true << false << false << 0 << QStringList{"sync"} << QString() << 1;
        QTest::newRow("neither") << false << false << false << 0 << QStringList{"run", "sync"} << QString() << 2;
        // No preparation after a failed ffmpeg installation.
        QTest::newRow("ffmpeg fails") << false << false << true << 0 << QStringList{"run"}
                                      << "error: Failed to fetch imageio-ffmpeg" << 1;
        QTest::newRow("preparation fails") << true << false << false << 3 << QStringList{"sync"}
                                           << "error: no space left on device" << 1;
    }

    // The installation has up to two stages, each left out when its result is already there: "run"
    // fetches ffmpeg and "sync" prepares the environment. `versions` is how far engineVersion
    // rises: one for the end of the job, whether it failed or not, and one more when ffmpeg was
    // fetched. So "neither" gives 2, and "ffmpeg fails" gives 1 and never reaches "sync".
    void install()
    {
        QFETCH(bool, ffmpegThere);
        QFETCH(bool, prepared);
        QFETCH(bool, fetchFails);
        QFETCH(int, syncExit);
        QFETCH(QStringList, runs);
        QFETCH(QString, failure);
        QFETCH(int, versions);
        Sandbox sandbox;
        // The recognition is fixed because the marker of a prepared environment, written below,
        // carries its name.
        sandbox.setSetting("recognition", "cloud");
        const QString fetched = sandbox.folder("cache/uv") + "/ffmpeg-static";
        QVERIFY(writeFile(fetched, "#!/bin/sh\necho ffmpeg\n", executable));
        StandIn uv(sandbox.places.tools, "uv", uvScript(fetched, fetchFails, syncExit));
        QVERIFY(uv.ok);
        if (ffmpegThere)
            QVERIFY(writeFile(sandbox.searchFolder("system2") + "/ffmpeg", "#!/bin/sh\n", executable));
        if (prepared)
            QVERIFY(writeFile(sandbox.places.environmentFolder + "/.talvoren-ready-cloud", ""));

        OnboardingModel model;
        model.install();
        // Running at once, before any work.
        QCOMPARE(model.prepareJob(), Job::running());
        QCOMPARE(model.prepareDetail(), QString());
        // Read before the event loop runs again, so the rises of the version during the job are
        // counted from here.
        const int version = model.engineVersion();
        QTRY_VERIFY_WITH_TIMEOUT(!model.prepareJob().isRunning(), 20000);
        QCOMPARE(model.prepareJob(), failure.isEmpty() ? Job::idle() : Job::failed(failure));
        // The list is compared in order, so it also proves that ffmpeg is fetched before the
        // environment is prepared.
        QCOMPARE(runsOf(uv), runs);
        QCOMPARE(model.engineVersion(), version + versions);
        if (runs.contains("sync") && syncExit == 0) {
            QCOMPARE(model.prepareDetail(), QString("Installed 12 packages"));
            QVERIFY(Engine::isPrepared());
        }
        // When ffmpeg was missing and the fetch worked, the same model must see the tool without
        // being built again.
        if (!fetchFails && !ffmpegThere)
            QVERIFY(model.hasFFmpeg());
    }

    void aSecondInstallJoinsTheRunUnderWay()
    {
        Sandbox sandbox;
        sandbox.setSetting("recognition", "cloud");
        QVERIFY(writeFile(sandbox.searchFolder("system2") + "/ffmpeg", "#!/bin/sh\n", executable));
        StandIn uv(sandbox.places.tools, "uv", uvScript(QString(), false, 0, true));
        QVERIFY(uv.ok);

        OnboardingModel model;
        QSignalSpy ends(&Engine::preparation(), &Engine::SetupJob::finished);
        model.install();
        QTRY_VERIFY_WITH_TIMEOUT(Engine::preparation().isRunning(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(runsOf(uv), QStringList{"sync"}, 10000);
        model.install();
        // A window built now (the settings' page, say) finds the same job.
        QVERIFY(Engine::prepare() == &Engine::preparation());
        QCOMPARE(model.prepareJob(), Job::running());
        QVERIFY(writeFile(uv.path() + ".go", ""));
        QTRY_COMPARE_WITH_TIMEOUT(model.prepareJob(), Job::idle(), 20000);
        QCOMPARE(runsOf(uv), QStringList{"sync"});
        QCOMPARE(ends.count(), 1);
        QCOMPARE(Engine::preparation().lastLine(), QString("Installed 12 packages"));
    }

    // restart() takes the step, direction, welcome, key and choices back to their beginning, but
    // not the result of the preparation. The failure must still be there afterwards, so its
    // message is not lost when the onboarding starts over.
    void restartKeepsAFailedPreparation()
    {
        Sandbox sandbox;
        sandbox.setSetting("recognition", "cloud");
        QVERIFY(writeFile(sandbox.searchFolder("system2") + "/ffmpeg", "#!/bin/sh\n", executable));
        StandIn uv(sandbox.places.tools, "uv", uvScript(QString(), false, 2));
        OnboardingModel model;
        model.install();
        // The job has to end first; a restart during the run would test something else.
        QTRY_VERIFY_WITH_TIMEOUT(model.prepareJob().isFailed(), 20000);
        moveTo(model, Step::Summary);
        model.setWelcomed(true);
        model.setKey("typed");
        // The stored choices: no recognition (the fallback then names one) and OpenAI.
        Defaults::standard().remove("recognition");
        sandbox.setSetting("summaryProvider", "openAI");
        model.restart();
        QCOMPARE(model.step(), Step::Welcome);
        QVERIFY(model.forward());
        QVERIFY(!model.welcomed());
        QCOMPARE(model.key(), QString());
        QCOMPARE(model.provider(), SummaryProvider(SummaryProvider::OpenAI));
        // Compared with Recognition::current() because the stored choice was removed above, so the
        // model has to take the fallback.
        QCOMPARE(model.recognition(), Recognition::current());
        // The fallback is written as the choice: with no cloud address, this computer.
        QCOMPARE(Defaults::standard().string("recognition"), std::optional<QString>("local"));
        QCOMPARE(model.prepareJob(), Job::failed("error: no space left on device"));
    }

    void loadKey_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("field");
        QTest::newRow("later load keeps the edit") << "openAI" << "sk-stored" << false << "sk-edited";
        QTest::newRow("forced load replaces the edit") << "openAI" << "sk-stored" << true << "sk-stored";
        QTest::newRow("forced load with nothing stored") << "openRouter" << QString() << true << "";
        QTest::newRow("cloud reads nothing") << "cloud" << "sk-stored" << true << "";
    }

    // The first load fills the field, the edit replaces it, and the second load is the one under
    // test. Without `force` the edit survives. With it the field takes what is stored, and that is
    // an empty text when there is nothing, so the edit does not stay behind under another
    // provider's name.
    void loadKey()
    {
        QFETCH(QString, provider);
        QFETCH(QString, stored);
        QFETCH(bool, force);
        QFETCH(QString, field);
        Sandbox sandbox;
        auto store = std::make_shared<CountingStore>();
        Keychain::setStore(store);
        sandbox.setSetting("summaryProvider", provider);
        // Both accounts get the key, so in the cloud row there is something to find. An empty
        // field and no reads there show that the store was not asked, and not merely that it was
        // empty.
        if (!stored.isNull()) {
            Keychain::write("openai", stored);
            Keychain::write("openrouter", stored);
        }
        OnboardingModel model;
        model.loadKey(false);
        model.setKey("sk-edited");
        // The first load may read the store; the count is meant for the second one alone.
        store->reads = 0;
        model.loadKey(force);
        QCOMPARE(model.key(), field);
        if (provider == "cloud")
            QCOMPARE(store->reads, 0);
    }

    void firstLoadFillsTheField()
    {
        Sandbox sandbox;
        Keychain::write("openai", "sk-stored");
        sandbox.setSetting("summaryProvider", "openAI");
        OnboardingModel model;
        model.loadKey(false);
        QCOMPARE(model.key(), QString("sk-stored"));
        // Holds with no call to saveKey(): the loaded key equals the stored one, and the settings
        // already name this provider.
        QVERIFY(model.keySaved());
    }

    void saveKey_data()
    {
        QTest::addColumn<QString>("storedProvider");
        QTest::addColumn<QString>("storedKey");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("providerAfter");
        QTest::addColumn<QString>("keyAfter");
        QTest::addColumn<bool>("checked");
        QTest::newRow("only spaces") << "openAI" << QString() << "openAI" << "   \n" << false << true << "openAI" << QString()
                                     << false;
        QTest::newRow("already stored") << "openAI" << "sk-1" << "openAI" << "sk-1" << false << true << "openAI" << "sk-1"
                                        << false;
        QTest::newRow("new key") << "openAI" << "sk-1" << "openAI" << "sk-2" << false << true << "openAI" << "sk-2" << true;
        QTest::newRow("same key, other provider")
            << "openAI" << "sk-1" << "openRouter" << "sk-1" << false << true << "openRouter" << "sk-1" << true;
        QTest::newRow("trimmed") << QString() << QString() << "openRouter" << "  sk-or-3\t\n" << false << true
                                 << "openRouter" << "sk-or-3" << true;
        // The password store keeps nothing: neither the provider nor "saved" may claim otherwise.
        QTest::newRow("refused") << "openAI" << QString() << "openRouter" << "sk-or-4" << true << false << "openAI"
                                 << QString() << false;
        QTest::newRow("cloud chosen") << "openAI" << QString() << "cloud" << QString() << false << true << "cloud"
                                      << QString() << true;
        QTest::newRow("cloud already stored") << "cloud" << QString() << "cloud" << QString() << false << true << "cloud"
                                              << QString() << false;
    }

    // saveKey() answers whether the step may go on, not whether something was written: a blank key
    // and an unchanged one give true. `checked` tells whether saving set off a new engine check,
    // which happens when the key or the provider really changed. A refused key gives false, leaves
    // the old provider in the settings and starts no check.
    void saveKey()
    {
        QFETCH(QString, storedProvider);
        QFETCH(QString, storedKey);
        QFETCH(QString, provider);
        QFETCH(QString, typed);
        QFETCH(bool, refuse);
        QFETCH(bool, result);
        QFETCH(QString, providerAfter);
        QFETCH(QString, keyAfter);
        QFETCH(bool, checked);
        Sandbox sandbox;
        offlineServices();
        auto store = std::make_shared<CountingStore>();
        Keychain::setStore(store);
        if (!storedProvider.isNull())
            sandbox.setSetting("summaryProvider", storedProvider);
        const SummaryProvider chosen = *SummaryProvider::fromRaw(provider);
        // The key is stored under the chosen provider's account, not that of the provider in the
        // settings. In "same key, other provider" sk-1 already lies under OpenRouter while the
        // settings name OpenAI, so the choice is the one thing left to save. The cloud service has
        // no account, and its rows store no key.
        if (!storedKey.isNull())
            Keychain::write(chosen.keychainAccount().value_or("openai"), storedKey);
        store->stores = 0;
        // Refusal begins after the preparation; set earlier, it would refuse the test's own write
        // as well.
        store->failStores = refuse;

        // As the summary screen does it: the stored key first, then what the user typed.
        OnboardingModel model;
        model.setProvider(chosen);
        model.loadKey(false);
        model.setKey(typed);
        Setup setup;
        // Set up before saving, so that a check started within saveKey() is not missed. The events
        // processed afterwards bring in signals that arrive later.
        QSignalSpy checks(&setup, &Setup::engineChanged);
        QCOMPARE(model.saveKey(setup), result);
        QCoreApplication::processEvents();
        QCOMPARE(checks.count() > 0, checked);
        QCOMPARE(Defaults::standard().string("summaryProvider").value_or(QString()), providerAfter);
        if (const auto account = chosen.keychainAccount())
            QCOMPARE(Keychain::read(*account).value_or(QString()), keyAfter);
        if (provider == "cloud")
            QCOMPARE(store->stores, 0);
        // A key equal to the stored one is not written again, so going through the step a second
        // time leaves the password store alone.
        if (QTest::currentDataTag() == QByteArray("already stored"))
            QCOMPARE(store->stores, 0);
        if (refuse) {
            QCOMPARE(model.keyProblem(), std::optional<QString>(OnboardingModel::keyNotStoredText()));
            QVERIFY(!model.keySaved());
            QVERIFY2(sandbox.log().contains("ключ openrouter не сохранился: нет доступа к хранилищу паролей"),
                     qPrintable(sandbox.log()));
            // The log may name the account that was not stored but must never hold the key itself.
            // The trimmed text is searched for, since the typed spaces could otherwise hide a
            // match.
            QVERIFY(!sandbox.log().contains(typed.trimmed()));
        } else {
            QCOMPARE(model.keyProblem(), std::nullopt);
        }
        // Leaves out the rows with nothing stored at the end: the blank key and the cloud service
        // have no saved key to speak of.
        if (result && !keyAfter.isEmpty()) {
            // The field keeps its spaces, yet the key counts as saved.
            QCOMPARE(model.key(), typed);
            QVERIFY(model.keySaved());
        }
    }

    void aProblemGoesWithTheNextEdit()
    {
        Sandbox sandbox;
        sandbox.secrets->failStores = true;
        OnboardingModel model;
        model.setProvider(SummaryProvider::OpenAI);
        model.setKey("sk-5");
        // Needs no offlineServices(): a refused save starts no check, as the "refused" row of
        // saveKey() shows.
        Setup setup;
        QVERIFY(!model.saveKey(setup));
        QVERIFY(model.keyProblem());
        // The edit alone clears the problem, with no new attempt to save, though the store still
        // refuses.
        model.setKey("sk-55");
        QCOMPARE(model.keyProblem(), std::nullopt);
    }

    void keySavedFollowsTheProviderTheSettingsName()
    {
        Sandbox sandbox;
        Keychain::write("openrouter", "sk-or-1");
        sandbox.setSetting("summaryProvider", "openAI");
        OnboardingModel model;
        model.setProvider(SummaryProvider::OpenRouter);
        model.loadKey(true);
        QCOMPARE(model.key(), QString("sk-or-1"));
        QVERIFY(model.hasKey());
        // Stored, but the settings name another provider: next will store the choice.
        QVERIFY(!model.keySaved());
        // The setting is changed with no call to the model, and keySaved() turns true at once. It
        // is worked out from the settings whenever it is asked, so it must not be replaced by a
        // flag set while saving.
        sandbox.setSetting("summaryProvider", "openRouter");
        QVERIFY(model.keySaved());
        // Blanks alone are no key, in line with saveKey(), which trims before it stores.
        model.setKey(" \t");
        QVERIFY(!model.hasKey());
    }

    void forgetKeyEmptiesTheField()
    {
        Sandbox sandbox;
        OnboardingModel model;
        model.setProvider(SummaryProvider::OpenAI);
        model.setKey("sk-typed");
        model.forgetKey();
        QCOMPARE(model.key(), QString());
        // An empty field never counts as saved, although nothing is stored for this provider
        // either and the two would be equal.
        QVERIFY(!model.keySaved());
    }
};

// The model needs an event loop but no windows, so these tests run without a display.
QTEST_GUILESS_MAIN(TestOnboardingModel)
#include "tst_onboardingmodel.moc"
