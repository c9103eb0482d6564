// The live key test of the summary step, against a local server standing in for OpenAI and
// OpenRouter, with a clock the test moves: one request per pause in typing, late answers
// dropped, the trimmed key sent, nothing sent for the cloud service or a blank key; and the
// summary screen reloading the stored key when the provider changes.

#include "engine/setup.h"
#include "onboarding/keytest.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/summarystep.h"
#include "onboardingbench.h"
#include "services/keychain.h"
#include "services/reducemotion.h"
#include "ui/crossfade.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The services' base addresses set in init() are /openai and /openrouter on the same local server,
// so the path of a request tells which provider was asked. Changing a base there means changing
// these constants too, or the prepared replies no longer match.
const QByteArray openAIPath = "/openai/v1/models";
const QByteArray openRouterPath = "/openrouter/api/v1/key";

// Flattens the optional status into one string, so that QCOMPARE can compare it and print both
// sides on a failure. The prefix keeps an accepted and a refused key apart even when their texts
// are equal, and "none" stands for no status at all.
QString described(const std::optional<Setup::Status> &status)
{
    if (!status)
        return QStringLiteral("none");
    switch (status->kind()) {
    case Setup::Status::Kind::Checking: return QStringLiteral("checking");
    case Setup::Status::Kind::Ok: return QStringLiteral("ok: ") + status->text();
    case Setup::Status::Kind::Problem: return QStringLiteral("problem: ") + status->text();
    }
    return {};
}

} // namespace

// Two kinds of time run side by side here. The pause after typing follows the manual clock and
// passes only through advance(), while requests and answers travel over a real local connection in
// real time. A step of the clock is therefore followed by a QTRY_ check when an answer is
// expected, or by a short real wait when none may come.
class TestKeyTest : public QObject {
    Q_OBJECT

    TestHttpServer m_server;
    // Replaced before each test function and data row, so no time or waiting timer is carried over
    // from the test before. KeyTest and SummaryStep take this same object, which lets a test move
    // their time from outside.
    std::shared_ptr<ManualClock> m_clock;

private Q_SLOTS:
    // One server listens for the whole run, so its list of requests may already hold those of
    // earlier tests. That is why the tests take a count first and compare with that count plus
    // one.
    void initTestCase() { QVERIFY(m_server.listen()); }

    // The replies are set anew every time because a test may replace them:
    // aChangeDropsTheAnswerUnderWay() leaves a delayed one on the OpenAI path.
    void init()
    {
        m_clock = std::make_shared<ManualClock>();
        Setup::Services services;
        services.openAI = m_server.url("/openai");
        services.openRouter = m_server.url("/openrouter");
        services.huggingFace = m_server.url("/hub");
        Setup::setServices(services);
        m_server.reply(openAIPath, {200, "{\"data\":[]}"});
        m_server.reply(openRouterPath, {200, "{\"data\":{}}"});
    }

    void cleanup() { Setup::resetServices(); }

    // The keys are typed at 0, 200, 400 and 600 ms, and the loop ends at 800 ms, 200 ms after the
    // last one. Another 399 ms make 599 and nothing has happened yet; 2 more make 601 and the
    // check is running. So the pause is 600 ms, counted from the last restart and not from the
    // first.
    void oneRequestAfterTheLastKeystroke()
    {
        const int before = m_server.count(openAIPath);
        KeyTest test(m_clock);
        for (const QString &typed : {"s", "sk", "sk-", "sk-1"}) {
            test.restart(SummaryProvider::OpenAI, typed);
            m_clock->advance(200ms);
        }
        QCOMPARE(described(test.status()), QString("none"));
        m_clock->advance(399ms);
        QCOMPARE(described(test.status()), QString("none"));
        m_clock->advance(2ms);
        QCOMPARE(described(test.status()), QString("checking"));
        QTRY_COMPARE(described(test.status()), QString("ok: Ключ OpenAI работает"));
        // Exactly one more request than before shows that the three unfinished keys were never
        // sent; the header then shows that the one sent was the last.
        QCOMPARE(m_server.count(openAIPath), before + 1);
        QCOMPARE(m_server.requests().constLast().header("authorization"), QByteArray("Bearer sk-1"));
    }

    void aChangeDropsTheAnswerUnderWay()
    {
        KeyTest test(m_clock);
        // The first answer comes late and would say the key works.
        m_server.reply(openAIPath, {200, "{\"data\":[]}", 400});
        m_server.enqueue(openAIPath, {401});
        test.restart(SummaryProvider::OpenAI, "sk-old");
        m_clock->advance(600ms);
        // Waits until the old key has really reached the server. Without this the restart below
        // could come before the request went out, and no late answer would be put to the test.
        QTRY_VERIFY(m_server.requests().constLast().header("authorization") == "Bearer sk-old");
        QCOMPARE(described(test.status()), QString("checking"));
        // The restart clears the shown status at once. The manual clock then stands still during
        // the 700 ms of real waiting, which is longer than the 400 ms delay of the old answer, so
        // a status appearing in that time could come only from the old key.
        test.restart(SummaryProvider::OpenAI, "sk-new");
        QCOMPARE(described(test.status()), QString("none"));
        // The old answer arrives meanwhile and never shows.
        QTest::qWait(700);
        QCOMPARE(described(test.status()), QString("none"));
        m_clock->advance(600ms);
        QTRY_COMPARE(described(test.status()), QString("problem: Ключ OpenAI не подошёл"));
        QCOMPARE(m_server.requests().constLast().header("authorization"), QByteArray("Bearer sk-new"));
    }

    void whatIsTested_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("trimmed") << int(SummaryProvider::OpenRouter) << " \tsk-or-3 \n" << openRouterPath
                                 << QByteArray("Bearer sk-or-3");
        QTest::newRow("cloud: nothing") << int(SummaryProvider::Cloud) << "sk-4" << QByteArray() << QByteArray();
        QTest::newRow("blank: nothing") << int(SummaryProvider::OpenAI) << "  \n " << QByteArray() << QByteArray();
    }

    // An empty `sent` marks a row where no request may go out. The provider travels through the
    // table as an int and is turned back into its value here.
    void whatIsTested()
    {
        QFETCH(int, provider);
        QFETCH(QString, typed);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, sent);
        const qsizetype before = m_server.requests().size();
        KeyTest test(m_clock);
        test.restart(SummaryProvider::Value(provider), typed);
        // Well past the 600 ms pause, so a request that was going to be sent is due by now.
        m_clock->advance(2s);
        if (sent.isEmpty()) {
            // A request needs real time to arrive; comparing the count at once would pass even if
            // one had just been sent.
            QTest::qWait(100);
            QCOMPARE(m_server.requests().size(), before);
            QCOMPARE(described(test.status()), QString("none"));
            return;
        }
        QTRY_COMPARE(m_server.requests().size(), before + 1);
        QCOMPARE(m_server.requests().constLast().path(), path);
        QCOMPARE(m_server.requests().constLast().header("authorization"), sent);
    }

    void theScreenReloadsTheKeyOfANewProvider()
    {
        TempHome home;
        QTemporaryDir dir;
        OnboardingBench bench(dir.path());
        Keychain::write("openrouter", "sk-or-stored");
        bench.model().setProvider(SummaryProvider::OpenAI);
        SummaryStep step(bench.model(), m_clock);
        // The typed key is put in both the field and the model, so that the change of provider has
        // something to replace on the screen.
        step.keyField()->setText("sk-typed");
        bench.model().setKey("sk-typed");
        QVERIFY(step.keyShown());
        QCOMPARE(step.keyField()->placeholderText(), QString("sk-…"));

        const qsizetype before = m_server.requests().size();
        bench.model().setProvider(SummaryProvider::OpenRouter);
        QCOMPARE(step.keyField()->text(), QString("sk-or-stored"));
        QCOMPARE(step.keyField()->placeholderText(), QString("sk-or-…"));
        QCOMPARE(step.status().text, QString(" "));
        // The reloaded key is tested like a typed one, after the same pause, although nobody
        // touched the field.
        m_clock->advance(600ms);
        QTRY_COMPARE(m_server.requests().size(), before + 1);
        QCOMPARE(m_server.requests().constLast().path(), openRouterPath);
        QCOMPARE(m_server.requests().constLast().header("authorization"), QByteArray("Bearer sk-or-stored"));
        QTRY_COMPARE(step.status().mark, SummaryStep::StatusLook::Mark::Ok);

        // The cloud service: no key to show, nothing sent.
        bench.model().setProvider(SummaryProvider::Cloud);
        QVERIFY(!step.keyShown());
        // The count stays at the one request made for OpenRouter, even though the clock has moved
        // far past the pause.
        m_clock->advance(2s);
        QTest::qWait(100);
        QCOMPARE(m_server.requests().size(), before + 1);
    }

    // Each new status fades in over the old one on a spring and then stands alone; with reduced
    // motion it shows at once.
    void theStatusLineFadesBetweenStatuses_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    void theStatusLineFadesBetweenStatuses()
    {
        QFETCH(bool, reduce);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(reduce));
        // The motion setting is installed for the whole process, so the guard takes it back even
        // when a failed check returns early from the test.
        const auto restore = qScopeGuard([] { ReduceMotion::install(nullptr); });
        TempHome home;
        QTemporaryDir dir;
        OnboardingBench bench(dir.path());
        bench.model().setProvider(SummaryProvider::OpenAI);
        SummaryStep step(bench.model(), m_clock);
        step.resize(960, 600);
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        QCOMPARE(step.status().text, QString("Вставь ключ\u00A0— проверю сразу"));
        // The status a new step starts with stands at once; the fade belongs to changes after
        // that.
        QVERIFY(!step.statusFade()->running());

        // With a key present and no result yet the line turns from the prompt into a single space.
        // That change alone starts the fade, before any request is made.
        bench.model().setKey("sk-typed");
        QCOMPARE(step.status().text, QString(" "));
        QCOMPARE(step.statusFade()->running(), !reduce);
        QTRY_VERIFY(!step.statusFade()->running());
        QCOMPARE(step.statusFade()->progress(), 1.0);

        m_clock->advance(600ms);
        // The checking status may come and go before the answer, each change with its own fade.
        // Waiting for the Ok mark first makes sure that the fade awaited next is the last one.
        QTRY_COMPARE(step.status().mark, SummaryStep::StatusLook::Mark::Ok);
        QTRY_VERIFY(!step.statusFade()->running());
        QCOMPARE(step.statusFade()->progress(), 1.0);
    }

    void statusLines_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasKey");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("text");
        using Mark = SummaryStep::StatusLook::Mark;
        QTest::newRow("nothing typed") << "none" << false << QString() << int(Mark::None)
                                       << "Вставь ключ\u00A0— проверю сразу";
        QTest::newRow("waiting") << "none" << true << QString() << int(Mark::None) << " ";
        QTest::newRow("checking") << "checking" << true << QString() << int(Mark::Spinner) << "Проверяю ключ…";
        QTest::newRow("works") << "ok" << true << QString() << int(Mark::Ok) << "fine";
        QTest::newRow("refused") << "problem" << true << QString() << int(Mark::Problem) << "fine";
        QTest::newRow("not stored wins") << "ok" << true << OnboardingModel::keyNotStoredText() << int(Mark::Problem)
                                         << OnboardingModel::keyNotStoredText();
    }

    // Calls the static statusLook() directly, with no widget, clock or server. `hasKey` separates
    // the two rows without a status: the prompt for an empty field and a blank line for a key
    // still waiting. A storage problem goes before the result of the test, so a working key that
    // was not stored still shows as a problem.
    void statusLines()
    {
        QFETCH(QString, status);
        QFETCH(bool, hasKey);
        QFETCH(QString, problem);
        QFETCH(int, mark);
        QFETCH(QString, text);
        std::optional<Setup::Status> shown;
        if (status == "checking")
            shown = Setup::Status::checking();
        else if (status == "ok")
            shown = Setup::Status::ok("fine");
        else if (status == "problem")
            shown = Setup::Status::problem("fine");
        // An empty `problem` column means no problem, and is passed as nullopt and not as an empty
        // text.
        const auto look =
            SummaryStep::statusLook(shown, hasKey, problem.isEmpty() ? std::nullopt : std::optional<QString>(problem));
        QCOMPARE(int(look.mark), mark);
        QCOMPARE(look.text, text);
        // A problem may be cut on its line: its whole text is the help.
        if (look.mark == SummaryStep::StatusLook::Mark::Problem)
            QCOMPARE(look.help, look.text);
    }
};

// SummaryStep is a widget, so this runner has to create a full application object, unlike a test
// of the model alone.
QTEST_MAIN(TestKeyTest)
#include "tst_keytest.moc"
