// The engine block of the tab "О программе" against stand-ins for uv in a sandbox, with the setup
// checks pointed at a server on 127.0.0.1 that counts them: when the block stands open,
// ffmpeg's installation and the environment's build from their buttons, what follows each, and
// a page built while a run goes on.
#include "../engine/enginetestkit.h"
#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "engine/setupjob.h"
#include "settings/aboutsettings.h"
#include "settings/enginestatus.h"
#include "settings/settingscontrols.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "ui/buttonstyles.h"
#include "ui/setupbanner.h"
#include "ui/statuspill.h"
#include "ui/themedlabel.h"

#include <QTest>

using namespace std::chrono_literals;
using EngineTest::Sandbox;
using EngineTest::StandIn;

class TestAboutEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<AboutSettings> m_page;

    EngineStatus &engine() const { return *m_page->engine(); }

    void build()
    {
        m_page = std::make_unique<AboutSettings>(AboutSettings::Context{*m_setup});
        m_page->resize(651, 560);
        m_page->show();
    }

    // Each setup check asks the server for OpenAI's models once.
    int checks() const { return m_server->count("/v1/models"); }

    void expectChecks(int count)
    {
        QTRY_COMPARE_WITH_TIMEOUT(checks(), count, 10000);
        QTest::qWait(150);
        QCOMPARE(checks(), count);
    }

    QString scribe() const { return *m_sandbox->places.bundled + QStringLiteral("/scribe.py"); }

    // A program that uv's package would provide, and a stand-in uv that prints its path.
    QString fetchedFFmpeg()
    {
        const QString fetched = m_sandbox->folder(QStringLiteral("cache/uv/imageio_ffmpeg/binaries")) + QStringLiteral("/ffmpeg-linux64");
        EngineTest::writeFile(fetched, "#!/bin/sh\necho ffmpeg\n", EngineTest::executable);
        return fetched;
    }

    void waitForJobs()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!Engine::ffmpegInstallation().isRunning() && !Engine::preparation().isRunning(), 20000);
    }

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<Sandbox>();
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
        m_server->reply("/v1/models", {200, R"({"data":[{"id":"gpt-6-luna"}]})"});
        Setup::Services services;
        services.openAI = m_server->url();
        services.openRouter = m_server->url();
        services.huggingFace = m_server->url(QStringLiteral("/hub"));
        services.timeout = 10s;
        Setup::setServices(services);
        m_sandbox->secrets->store(QString::fromLatin1(Keychain::service), QStringLiteral("openai"), "sk-test");
        Settings::setSummaryProvider(SummaryProvider::OpenAI);
        Settings::setRecognition(Recognition::Cloud);
        EngineTest::writeFile(scribe(), "print('engine')\n");
        m_setup = std::make_unique<Setup>();
    }

    void cleanup()
    {
        m_page.reset();
        Engine::ffmpegInstallation().cancel();
        Engine::preparation().cancel();
        waitForJobs();
        m_setup.reset();
        Setup::resetServices();
        m_server.reset();
        m_sandbox.reset();
    }

    void whenTheEngineNeedsAttention_data()
    {
        QTest::addColumn<Setup::Status>("engine");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("preparing");
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<bool>("uv");
        QTest::addColumn<bool>("attention");
        const Setup::Status ok = Setup::Status::ok(QString());
        const Setup::Status problem = Setup::Status::problem(QStringLiteral("Не нашёл ffmpeg"));
        const Setup::Status checking = Setup::Status::checking();
        QTest::newRow("a problem of the check") << problem << false << false << true << true << true;
        QTest::newRow("a failed installation") << ok << true << false << true << true << true;
        QTest::newRow("a build under way") << ok << false << true << true << true << true;
        QTest::newRow("all in place") << ok << false << false << true << true << false;
        QTest::newRow("uv, not built, still checking") << checking << false << false << false << true << true;
        QTest::newRow("no uv, still checking") << checking << false << false << false << false << false;
        QTest::newRow("no uv, checked") << problem << false << false << false << false << true;
    }

    void whenTheEngineNeedsAttention()
    {
        QFETCH(Setup::Status, engine);
        QFETCH(bool, failed);
        QFETCH(bool, preparing);
        QFETCH(bool, prepared);
        QFETCH(bool, uv);
        QFETCH(bool, attention);
        QCOMPARE(EngineStatus::needsAttention(engine, failed, preparing, prepared, uv), attention);
    }

    // Everything in place: one closed row that says so; opened, the pills and the check.
    void allInPlaceFoldsAway()
    {
        StandIn uv(m_sandbox->places.tools, QStringLiteral("uv"), "exit 0");
        StandIn ffmpeg(m_sandbox->places.tools, QStringLiteral("ffmpeg"), "exit 0");
        EngineTest::writeFile(Engine::environmentRoot() + QStringLiteral("/.talvoren-ready-cloud"), "");
        m_setup->setEngine(Setup::Status::ok(QStringLiteral("Всё на месте")));
        build();
        QVERIFY(!engine().engineNeedsAttention());
        QVERIFY(!engine().fold()->isHidden());
        QVERIFY(engine().uvRow()->isHidden());
        engine().fold()->click();
        QVERIFY(!engine().uvRow()->isHidden());
        QVERIFY(!engine().ffmpegPill()->isHidden());
        QVERIFY(engine().installButton()->isHidden());
        QVERIFY(!engine().environmentPill()->isHidden());
        QCOMPARE(EngineStatus::detail(engine().environmentRow()), QString("Библиотеки распознавания на месте"));
        QCOMPARE(engine().checkStatus()->text(), QString("Всё на месте"));
        QVERIFY(engine().checkAgainButton()->isHidden());
        QCOMPARE(EngineStatus::detail(engine().uvRow()), EngineStatus::shortPath(uv.path()));
        QVERIFY(EngineStatus::detail(engine().uvRow()).startsWith(QStringLiteral("~/")));
    }

    void withoutUvBothButtonsAreOff()
    {
        build();
        QVERIFY(!engine().engineNeedsAttention());
        m_setup->check();
        QTRY_VERIFY(m_setup->engine().isProblem());
        QVERIFY(engine().engineNeedsAttention());
        QCOMPARE(EngineStatus::detail(engine().uvRow()), QString("Не найден"));
        QVERIFY(!engine().installButton()->isEnabled());
        QVERIFY(!engine().prepareButton()->isEnabled());
        QVERIFY(!engine().checkAgainButton()->isHidden());
    }

    void anInstallationEndsWithACheck()
    {
        const QString fetched = fetchedFFmpeg();
        StandIn uv(m_sandbox->places.tools, QStringLiteral("uv"), "echo \"" + fetched.toUtf8() + "\"");
        build();
        QVERIFY(engine().engineNeedsAttention());
        QVERIFY(!engine().installButton()->isHidden());
        QVERIFY(engine().installButton()->isEnabled());
        const int before = checks();
        // Heard apart from its row, it says what it installs.
        QCOMPARE(engine().installButton()->accessibleName(), QString("Установить ffmpeg"));
        engine().installButton()->click();
        QCOMPARE(engine().installButton()->text(), QString("Ставлю…"));
        QCOMPARE(engine().installButton()->accessibleName(), QString("Ставлю ffmpeg…"));
        QVERIFY(!engine().installButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!engine().ffmpegPill()->isHidden(), 20000);
        QCOMPARE(EngineStatus::detail(engine().ffmpegRow()), EngineStatus::shortPath(m_sandbox->places.tools + QStringLiteral("/ffmpeg")));
        QVERIFY(engine().errorLine()->isHidden() || !engine().errorLine()->isVisible());
        expectChecks(before + 1);
    }

    void aFailedInstallationShowsItsLastLine()
    {
        StandIn uv(m_sandbox->places.tools, QStringLiteral("uv"),
                   "printf 'error: Failed to fetch imageio-ffmpeg\\n  Caused by: <dns> error\\n\\n' >&2\nexit 2");
        m_setup->setEngine(Setup::Status::ok(QString()));
        build();
        const int before = checks();
        engine().installButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(engine().installButton()->text(), QString("Установить"), 20000);
        QVERIFY(engine().installButton()->isEnabled());
        QCOMPARE(engine().installError(), std::optional<QString>("  Caused by: <dns> error"));
        QVERIFY(engine().errorLine()->isVisible());
        QCOMPARE(engine().errorLine()->text(), QString("  Caused by: <dns> error"));
        QCOMPARE(engine().errorLine()->textFormat(), Qt::PlainText);
        QVERIFY(engine().engineNeedsAttention());
        expectChecks(before + 1);
    }

    // A build shows "Начинаю…", then uv's lines, and "Собрано"; no check follows it.
    void buildingTheEnvironment()
    {
        StandIn uv(m_sandbox->places.tools, QStringLiteral("uv"),
                   "echo 'Resolved 12 packages' >&2\nwhile [ ! -e \"$0.go\" ]; do sleep 0.05; done\n"
                   "echo 'Installed 12 packages' >&2\nexit 0");
        build();
        QVERIFY(engine().prepareButton()->isEnabled());
        const int before = checks();
        engine().prepareButton()->click();
        QCOMPARE(EngineStatus::detail(engine().environmentRow()), QString("Начинаю…"));
        QVERIFY(!engine().prepareSpinner()->isHidden());
        QVERIFY(engine().prepareButton()->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(EngineStatus::detail(engine().environmentRow()), QString("Resolved 12 packages"), 20000);
        QVERIFY(engine().engineNeedsAttention());
        EngineTest::writeFile(uv.path() + QStringLiteral(".go"), "");
        QTRY_VERIFY_WITH_TIMEOUT(!engine().environmentPill()->isHidden(), 20000);
        QCOMPARE(EngineStatus::detail(engine().environmentRow()), QString("Библиотеки распознавания на месте"));
        QVERIFY(!engine().preparing());
        QTest::qWait(300);
        QCOMPARE(checks(), before);
    }

    // The run goes on when the page goes; a page built meanwhile shows it and its end.
    void aRebuiltPageJoinsTheRunningJob()
    {
        const QString fetched = fetchedFFmpeg();
        StandIn uv(m_sandbox->places.tools, QStringLiteral("uv"),
                   "while [ ! -e \"$0.go\" ]; do sleep 0.05; done\necho \"" + fetched.toUtf8() + "\"");
        build();
        const int before = checks();
        engine().installButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(uv.ran(), 20000);
        m_page.reset();
        QVERIFY(Engine::ffmpegInstallation().isRunning());

        build();
        QCOMPARE(engine().installButton()->text(), QString("Ставлю…"));
        QVERIFY(!engine().installButton()->isEnabled());
        // A press meanwhile starts nothing new.
        engine().installFFmpeg();
        EngineTest::writeFile(uv.path() + QStringLiteral(".go"), "");
        QTRY_VERIFY_WITH_TIMEOUT(!engine().ffmpegPill()->isHidden(), 20000);
        QVERIFY(engine().installButton()->isHidden());
        expectChecks(before + 1);
    }
};

QTEST_MAIN(TestAboutEngine)
#include "tst_aboutengine.moc"
