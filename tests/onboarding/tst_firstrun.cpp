// A first run as a new user meets it: the onboarding window shown, with or without an address of
// the user's own cloud service and with or without uv, walked by Return, real clicks and typed
// keys. What each step preselects, what "Дальше" does, what the texts say and what the done
// step's cards end up saying; the address field's checks as the person types it.

#include "engine/setup.h"
#include "onboarding/cloudaddressfield.h"
#include "onboarding/donestep.h"
#include "onboarding/enginestep.h"
#include "onboarding/onboardingbar.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/steplayout.h"
#include "onboarding/summarystep.h"
#include "onboardingbench.h"
#include "services/defaults.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "ui/buttonstyles.h"
#include "ui/segmentedpicker.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using Step = OnboardingModel::Step;
using Kind = OnboardingBar::Action::Kind;
using Mark = FieldStatus::Mark;

Q_DECLARE_METATYPE(FieldStatus::Mark)

namespace {

const QString notSet = QStringLiteral("Облачный сервис не настроен: укажи адрес своего сервиса");
const QString engineHeld = QStringLiteral("Сначала укажи адрес сервиса\u00A0— или выбери «На этом компьютере»");
const QString summaryHeld = QStringLiteral("Сначала укажи адрес сервиса\u00A0— или выбери OpenAI или OpenRouter");

// A home whose settings hold `cloudURL` before the onboarding reads them, the engine's own files
// in place, uv and ffmpeg when asked for, and the window shown and active.
struct FirstRun {
    FirstRun(const std::optional<QString> &cloudURL, bool uv)
    {
        Defaults::resetStandard();
        if (cloudURL)
            Defaults::standard().set(QStringLiteral("cloudURL"), *cloudURL);
        bench.emplace(dir.path());
        Setup::Services services;
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()));
        services.openAI = services.openRouter = services.huggingFace = nowhere;
        Setup::setServices(services);
        bench->placeEngine();
        if (uv) {
            bench->installTool(QStringLiteral("uv"));
            bench->installTool(QStringLiteral("ffmpeg"));
        }
    }
    ~FirstRun() { Setup::resetServices(); }

    OnboardingWindow &show()
    {
        OnboardingWindow &w = bench->window();
        w.show();
        QApplication::setActiveWindow(&w);
        static_cast<void>(QTest::qWaitForWindowActive(&w));
        return w;
    }

    void goTo(Step step)
    {
        bench->model().go(step);
        QTRY_COMPARE(bench->model().step(), step);
        bench->window().settle();
    }

    // Return as the person presses it, then the step's screen at rest.
    void pressReturn()
    {
        QTest::keyClick(&bench->window(), Qt::Key_Return);
        QCoreApplication::processEvents();
        bench->window().settle();
    }

    template<typename Screen>
    Screen *screen()
    {
        return static_cast<Screen *>(bench->window().screen());
    }

    OnboardingBar &bar() { return *bench->window().bar(); }
    OnboardingModel &model() { return bench->model(); }

    TempHome home;
    QTemporaryDir dir;
    std::optional<OnboardingBench> bench;
};

void click(SegmentedPicker *picker, int index)
{
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center().toPoint());
}

// Clicks into `field` and types `text` key by key.
void type(QLineEdit *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QTest::keyClicks(field, text);
}

void clear(QLineEdit *field)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
}

std::optional<QString> storedAddress()
{
    return Defaults::standard().string(QStringLiteral("cloudURL"));
}

} // namespace

class TestFirstRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromWelcomeToDone_data()
    {
        QTest::addColumn<std::optional<QString>>("cloudURL");
        QTest::addColumn<bool>("uv");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("engineSubtitle");
        QTest::addColumn<QString>("recognitionCard");
        QTest::addColumn<QString>("summaryCard");
        const std::optional<QString> none;
        const QString here = "Расшифровка идёт прямо на этом компьютере, без облака. Всё нужное для неё поставлю сам.";
        const QString hereNoUv =
            "Расшифровка идёт прямо на этом компьютере, без облака. Сначала нужен uv\u00A0— остальное поставлю сам.";
        const QString noUv = "Нет uv";
        const QString firstRecording = "Соберётся при первой записи";
        const QString transcript = "Только стенограмма";
        const QString cloudSummary = "Через Talvoren Cloud";
        QTest::newRow("no address, no uv") << none << false << false << hereNoUv << noUv << transcript;
        QTest::newRow("no address, uv") << none << true << false << here << firstRecording << transcript;
        QTest::newRow("https, no uv") << std::optional<QString>("https://llm.example.org/v1") << false << true
                                      << "Звук распознаётся на сервере llm.example.org" << noUv << cloudSummary;
        QTest::newRow("https, uv") << std::optional<QString>("https://llm.example.org/v1") << true << true
                                   << "Звук распознаётся на сервере llm.example.org" << firstRecording << cloudSummary;
        QTest::newRow("loopback http, uv") << std::optional<QString>("http://127.0.0.1:8000") << true << true
                                           << "Звук распознаётся на сервере 127.0.0.1:8000" << firstRecording
                                           << cloudSummary;
        QTest::newRow("plain http elsewhere: none") << std::optional<QString>("http://llm.example.org") << true << false
                                                    << here << firstRecording << transcript;
        QTest::newRow("not an address: none") << std::optional<QString>("llm") << false << false << hereNoUv << noUv
                                              << transcript;
        QTest::newRow("blank: none") << std::optional<QString>("  ") << true << false << here << firstRecording
                                     << transcript;
    }

    // The window walked by Return alone: the cloud is preselected only with an address it can
    // use, the tool that is missing is named with its command, and nothing is promised.
    void fromWelcomeToDone()
    {
        QFETCH(std::optional<QString>, cloudURL);
        QFETCH(bool, uv);
        QFETCH(bool, cloud);
        QFETCH(QString, engineSubtitle);
        QFETCH(QString, recognitionCard);
        QFETCH(QString, summaryCard);
        FirstRun run(cloudURL, uv);
        run.show();
        QCOMPARE(run.model().recognition(), cloud ? Recognition::Cloud : Recognition::Local);
        QCOMPARE(run.model().provider(), cloud ? SummaryProvider::Cloud : SummaryProvider::OpenAI);

        run.goTo(Step::Engine);
        auto *engine = run.screen<EngineStep>();
        QCOMPARE(engine->picker()->current(), cloud ? 0 : 1);
        QCOMPARE(engine->addressPanel()->isVisible(), cloud);
        QCOMPARE(engine->layout()->subtitle(), engineSubtitle);
        QCOMPARE(engine->command(), uv ? QString() : QString("sudo apt install pipx &&\npipx install uv"));
        QVERIFY(run.bar().nextButton()->isVisible());
        QVERIFY(run.bar().nextButton()->isEnabled());
        run.pressReturn();
        QTRY_COMPARE(run.model().step(), Step::Summary);

        auto *summary = run.screen<SummaryStep>();
        QCOMPARE(summary->picker()->current(), cloud ? 0 : 1);
        QCOMPARE(summary->keyShown(), !cloud);
        QCOMPARE(summary->addressShown(), cloud);
        // OpenAI's key may be skipped; the cloud with its address goes on.
        QCOMPARE(run.bar().current().kind, cloud ? Kind::Next : Kind::Skip);
        run.pressReturn();
        QTRY_COMPARE(run.model().step(), Step::Browser);
        QCOMPARE(Defaults::standard().string("summaryProvider"), cloud ? std::optional<QString>("cloud") : std::nullopt);

        run.pressReturn();
        QTRY_COMPARE(run.model().step(), Step::Done);
        auto *done = run.screen<DoneStep>();
        QCOMPARE(done->shown().at(1).title, cloud ? QString("Talvoren Cloud") : QString("Распознавание"));
        QCOMPARE(done->shown().at(1).state, recognitionCard);
        QVERIFY(!done->shown().at(1).ok);
        QCOMPARE(done->shown().at(2).state, summaryCard);
        // Offscreen there is never a tray host.
        QCOMPARE(done->whereFoundText(), DoneStep::whereFound(false));
    }

    void typingTheAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<Mark>("mark");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("subtitle");
        const QString saved = "Адрес сохранён";
        const QString hint = "Сервис, совместимый с OpenAI, без «/v1»: https или этот компьютер";
        const QString needsHttps = "Без https можно только к этому компьютеру";
        const QString notAnAddress = "Нужен адрес вида https://сервер";
        QTest::newRow("https") << "https://llm.example.org/v1" << std::optional<QString>("https://llm.example.org/v1")
                               << Mark::Ok << saved << "Звук распознаётся на сервере llm.example.org";
        QTest::newRow("spaces around") << "  https://llm.example.org  " << std::optional<QString>("https://llm.example.org")
                                       << Mark::Ok << saved << "Звук распознаётся на сервере llm.example.org";
        QTest::newRow("loopback http") << "http://127.0.0.1:8000" << std::optional<QString>("http://127.0.0.1:8000")
                                       << Mark::Ok << saved << "Звук распознаётся на сервере 127.0.0.1:8000";
        QTest::newRow("localhost") << "http://localhost:8000/" << std::optional<QString>("http://localhost:8000/")
                                   << Mark::Ok << saved << "Звук распознаётся на сервере localhost:8000";
        QTest::newRow("plain http elsewhere") << "http://llm.example.org" << std::optional<QString>() << Mark::Problem
                                              << needsHttps << notSet;
        QTest::newRow("no scheme") << "llm.example.org" << std::optional<QString>() << Mark::Problem << notAnAddress
                                   << notSet;
        QTest::newRow("another scheme") << "ftp://llm.example.org" << std::optional<QString>() << Mark::Problem
                                        << notAnAddress << notSet;
        QTest::newRow("a query") << "https://llm.example.org/v1?key=1" << std::optional<QString>() << Mark::Problem
                                 << "Адрес без «?» и «#»\u00A0— только сервер и путь" << notSet;
        QTest::newRow("only spaces") << "   " << std::optional<QString>() << Mark::None << hint << notSet;
        const QString login = "Адрес без имени и пароля\u00A0— ключи лежат в хранилище паролей";
        QTest::newRow("user and password") << "https://anna:s3cret@llm.example.org/v1" << std::optional<QString>()
                                           << Mark::Problem << login << notSet;
        QTest::newRow("user only") << "https://anna@llm.example.org" << std::optional<QString>() << Mark::Problem
                                   << login << notSet;
        QTest::newRow("password only") << "http://:s3cret@127.0.0.1:8000" << std::optional<QString>()
                                       << Mark::Problem << login << notSet;
    }

    // Choosing the cloud without an address holds the step; the address is checked at every key
    // and stored only when it can be used.
    void typingTheAddress()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, stored);
        QFETCH(Mark, mark);
        QFETCH(QString, line);
        QFETCH(QString, subtitle);
        FirstRun run(std::nullopt, true);
        run.show();
        run.goTo(Step::Engine);
        auto *engine = run.screen<EngineStep>();
        QVERIFY(!engine->addressPanel()->isVisible());
        click(engine->picker(), 0);
        QCOMPARE(run.model().recognition(), Recognition::Cloud);
        QVERIFY(engine->addressPanel()->isVisible());
        QCOMPARE(engine->layout()->subtitle(), notSet);
        QVERIFY(run.bar().nextButton()->isVisible());
        QVERIFY(!run.bar().nextButton()->isEnabled());
        QCOMPARE(run.bar().nextButton()->toolTip(), engineHeld);
        run.pressReturn();
        QCOMPARE(run.model().step(), Step::Engine);

        type(engine->address()->field(), typed);
        QCOMPARE(storedAddress(), stored);
        QCOMPARE(engine->address()->status().mark, mark);
        QCOMPARE(engine->address()->status().text, line);
        QCOMPARE(engine->layout()->subtitle(), subtitle);
        // What the person typed stays as typed, whatever was stored.
        QCOMPARE(engine->address()->field()->text(), typed);
        QCOMPARE(run.bar().nextButton()->isEnabled(), stored.has_value());
        run.pressReturn();
        QTRY_COMPARE(run.model().step(), stored ? Step::Summary : Step::Engine);
    }

    // Taking the address back holds the step again, and the other step's field shows what the
    // first one stored.
    void anAddressTakenBack()
    {
        FirstRun run(std::nullopt, true);
        run.show();
        run.goTo(Step::Engine);
        auto *engine = run.screen<EngineStep>();
        click(engine->picker(), 0);
        type(engine->address()->field(), "https://llm.example.org");
        QVERIFY(run.bar().nextButton()->isEnabled());
        clear(engine->address()->field());
        QCOMPARE(storedAddress(), std::nullopt);
        QVERIFY(!run.bar().nextButton()->isEnabled());
        QCOMPARE(engine->address()->status().mark, Mark::None);
        // Back on this computer the step goes on without an address.
        click(engine->picker(), 1);
        QVERIFY(!engine->addressPanel()->isVisible());
        QVERIFY(run.bar().nextButton()->isEnabled());
        click(engine->picker(), 0);
        type(engine->address()->field(), "http://127.0.0.1:9000");
        run.pressReturn();
        QTRY_COMPARE(run.model().step(), Step::Summary);

        auto *summary = run.screen<SummaryStep>();
        click(summary->picker(), 0);
        QVERIFY(summary->addressShown());
        QCOMPARE(summary->address()->field()->text(), QString("http://127.0.0.1:9000"));
        QCOMPARE(summary->layout()->subtitle(), "Резюме и чат пишет сервер 127.0.0.1:9000\u00A0— своего ключа не нужно");
        QVERIFY(run.bar().nextButton()->isEnabled());
    }

    void theSummaryStepFollowsTheAddress_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("provider");
        QTest::newRow("nothing chosen: the cloud") << QString() << "cloud";
        QTest::newRow("OpenAI picked") << "picked" << "openAI";
        QTest::newRow("OpenAI's key typed") << "typed" << "openAI";
    }

    // With no address at start the summaries default to OpenAI; the address typed on the engine
    // step makes the cloud the default, unless the person has made a choice on the summary step.
    void theSummaryStepFollowsTheAddress()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, provider);
        const SummaryProvider shown = *SummaryProvider::fromRaw(provider);
        FirstRun run(std::nullopt, true);
        run.show();
        QCOMPARE(run.model().provider(), SummaryProvider::OpenAI);
        if (!chosen.isEmpty()) {
            run.goTo(Step::Summary);
            auto *summary = run.screen<SummaryStep>();
            QCOMPARE(summary->picker()->current(), 1);
            if (chosen == "picked") {
                click(summary->picker(), 1);
            } else {
                type(summary->keyField(), "sk-typed");
                QCOMPARE(run.model().key(), QString("sk-typed"));
            }
        }
        run.goTo(Step::Engine);
        auto *engine = run.screen<EngineStep>();
        click(engine->picker(), 0);
        // Half typed, the address changes nothing; the provider moves, if at all, once it can be used.
        type(engine->address()->field(), "https:/");
        QCOMPARE(storedAddress(), std::nullopt);
        QCOMPARE(run.model().provider(), SummaryProvider::OpenAI);
        type(engine->address()->field(), "/llm.example.org");
        QCOMPARE(storedAddress(), std::optional<QString>("https://llm.example.org"));
        QCOMPARE(run.model().provider(), shown);
        run.pressReturn();
        QTRY_COMPARE(run.model().step(), Step::Summary);
        auto *summary = run.screen<SummaryStep>();
        QCOMPARE(summary->picker()->current(), int(SummaryProvider::allCases().indexOf(shown)));
        QCOMPARE(summary->addressShown(), shown == SummaryProvider::Cloud);
        if (chosen == "typed")
            QCOMPARE(run.model().key(), QString("sk-typed"));
        // Taking the address back leaves the summary step as it is.
        if (shown == SummaryProvider::Cloud) {
            clear(summary->address()->field());
            QCOMPARE(run.model().provider(), SummaryProvider::Cloud);
            QVERIFY(summary->addressShown());
        }
    }

    // On the summary step the cloud without an address is held too, and goes on once it has one.
    void summariesInTheCloudNeedTheAddress()
    {
        FirstRun run(std::nullopt, true);
        run.show();
        run.goTo(Step::Summary);
        auto *summary = run.screen<SummaryStep>();
        QCOMPARE(summary->picker()->current(), 1);
        click(summary->picker(), 0);
        QCOMPARE(run.model().provider(), SummaryProvider::Cloud);
        QVERIFY(!summary->keyShown());
        QVERIFY(summary->addressShown());
        QCOMPARE(summary->layout()->subtitle(), notSet);
        // The cloud service takes no key: none is said to be kept.
        QCOMPARE(summary->layout()->noteView()->note()->text,
                 "В сеть уходит только текст стенограммы, звук остаётся на этом компьютере.");
        QVERIFY(!run.bar().nextButton()->isEnabled());
        QCOMPARE(run.bar().nextButton()->toolTip(), summaryHeld);
        run.pressReturn();
        QCOMPARE(run.model().step(), Step::Summary);

        type(summary->address()->field(), "https://llm.example.org");
        QCOMPARE(summary->layout()->subtitle(), "Резюме и чат пишет сервер llm.example.org\u00A0— своего ключа не нужно");
        QVERIFY(run.bar().nextButton()->isEnabled());
        run.pressReturn();
        QTRY_COMPARE(run.model().step(), Step::Browser);
        QCOMPARE(Defaults::standard().string("summaryProvider"), std::optional<QString>("cloud"));
    }
};

QTEST_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
