// The first run on the test session's desktop: the summary key stored in the session's real
// Secret Service, or refused by a password store that keeps nothing; the done step and the last
// window's closing on a desktop with a tray host (trayer, an XEmbed tray) and without one. The
// windows are shown on the session's X server and driven with real clicks and keys.

#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "fakenotificationcenter.h"
#include "faketraysources.h"
#include "menubar/backgroundnotice.h"
#include "onboarding/donestep.h"
#include "onboarding/onboardingbar.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/summarystep.h"
#include "onboardingbench.h"
#include "platform/linux/secretservicestore.h"
#include "services/defaults.h"
#include "services/keychain.h"
#include "services/settings.h"
#include "services/windowhandoff.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "trayhost.h"
#include "ui/buttonstyles.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

using Step = OnboardingModel::Step;

namespace {

// A bench whose checks ask a closed port, its window shown and active at `step`.
struct Desk {
    Desk()
    {
        Setup::Services services;
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()));
        services.openAI = services.openRouter = services.huggingFace = nowhere;
        Setup::setServices(services);
    }
    ~Desk() { Setup::resetServices(); }

    OnboardingWindow &showAt(Step step)
    {
        OnboardingWindow &w = bench.window();
        w.show();
        QApplication::setActiveWindow(&w);
        static_cast<void>(QTest::qWaitForWindowExposed(&w));
        bench.model().go(step);
        if (!QTest::qWaitFor([&] { return bench.model().step() == step; }))
            return w;
        w.settle();
        return w;
    }

    TempHome home;
    QTemporaryDir dir;
    OnboardingBench bench{dir.path()};
};

void clickButton(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

class TestFirstRunDesktop : public QObject {
    Q_OBJECT

    TrayHost m_trayer;

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay(), "an X server");
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    }

    void cleanup()
    {
        WindowHandOff::reset();
        m_trayer.stop();
    }

    void summaryKey_data()
    {
        QTest::addColumn<bool>("refusing");
        QTest::newRow("the session's Secret Service") << false;
        QTest::newRow("a password store that keeps nothing") << true;
    }

    // A key the store keeps goes on with the step; one it refuses is told, stays as typed, and
    // the step may be skipped.
    void summaryKey()
    {
        QFETCH(bool, refusing);
        if (!refusing)
            REQUIRE_SESSION(TestSession::hasSecretService(), "a Secret Service on the session bus");
        Desk desk;
        if (!refusing)
            Keychain::setStore(std::make_shared<SecretServiceStore>());
        desk.bench.secrets().failStores = refusing;
        const auto forget = qScopeGuard([] { Keychain::write(QStringLiteral("openai"), QString()); });
        QVERIFY(!Keychain::read(QStringLiteral("openai")));

        OnboardingWindow &window = desk.showAt(Step::Summary);
        QCOMPARE(desk.bench.model().provider(), SummaryProvider::OpenAI);
        auto *summary = static_cast<SummaryStep *>(window.screen());
        QLineEdit *field = summary->keyField();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTest::keyClicks(field, QStringLiteral("sk-session-1"));
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        OnboardingBar *bar = window.bar();
        if (!refusing) {
            QTRY_COMPARE(desk.bench.model().step(), Step::Browser);
            QCOMPARE(Keychain::read(QStringLiteral("openai")), std::optional<QString>("sk-session-1"));
            QCOMPARE(Settings::summaryProvider(), std::optional<SummaryProvider>(SummaryProvider::OpenAI));
            return;
        }
        QCOMPARE(desk.bench.model().step(), Step::Summary);
        QCOMPARE(summary->status().text, Keychain::notKeptText());
        QCOMPARE(field->text(), QString("sk-session-1"));
        QVERIFY(bar->nextButton()->isVisible());
        QVERIFY(bar->skipButton()->isVisible());
        clickButton(bar->skipButton());
        QTRY_COMPARE(desk.bench.model().step(), Step::Browser);
        QCOMPARE(Keychain::read(QStringLiteral("openai")), std::nullopt);
        QCOMPARE(Settings::summaryProvider(), std::nullopt);
    }

    void trayHost_data()
    {
        QTest::addColumn<bool>("trayHost");
        QTest::newRow("no tray host") << false;
        QTest::newRow("a tray host") << true;
    }

    // Where Talvoren is found once its windows close, and the one notice that it goes on in the
    // background when nothing on the desktop shows it.
    void trayHost()
    {
        QFETCH(bool, trayHost);
        if (trayHost)
            QVERIFY2(m_trayer.start(), "trayer is missing; scripts/setup installs it");
        QTRY_COMPARE_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), trayHost, 10000);

        Desk desk;
        QWidget main;
        main.setWindowTitle(QStringLiteral("Talvoren"));
        WindowHandOff::setOpener([&main](const QString &id) {
            if (id == QLatin1String("main"))
                main.show();
        });
        auto center = std::make_shared<FakeNotificationCenter>();
        BackgroundNotice notice(center, {&desk.bench.window(), &main});

        OnboardingWindow &window = desk.showAt(Step::Done);
        auto *done = static_cast<DoneStep *>(window.screen());
        QCOMPARE(done->whereFoundText(), DoneStep::whereFound(trayHost));

        // The onboarding's end opens the main window: something is on screen, nothing is told.
        clickButton(done->finishButton());
        QTRY_VERIFY(main.isVisible());
        QVERIFY(!window.isVisible());
        QTest::qWait(50);
        QCOMPARE(center->added.size(), 0);

        // The main window closed as the window manager closes it.
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.windowHandle()->close();
        QTRY_VERIFY(!main.isVisible());
        if (trayHost) {
            QTest::qWait(50);
            QCOMPARE(center->added.size(), 0);
            QVERIFY(!Settings::backgroundNoticeShown());
            return;
        }
        QTRY_COMPARE(center->added.size(), 1);
        QCOMPARE(center->added.first(), BackgroundNotice::content());
        QCOMPARE(center->added.first().title, QString("Talvoren ждёт созвонов в фоне"));
        QVERIFY(Settings::backgroundNoticeShown());
        // A click on it brings the main window back.
        QVERIFY(center->respond(BackgroundNotice::identifier, NotificationCenter::defaultAction));
        QTRY_VERIFY(main.isVisible());

        // Once is enough, in this run and the next.
        main.close();
        QTest::qWait(50);
        BackgroundNotice nextRun(center, {&main});
        main.show();
        main.close();
        QTest::qWait(50);
        QCOMPARE(center->added.size(), 1);
    }

    void anAutomaticRecordingWithNothingOnScreen_data()
    {
        QTest::addColumn<bool>("trayHost");
        QTest::newRow("no tray host") << false;
        QTest::newRow("a tray host") << true;
    }

    // No window, no tray icon, no notification server: an automatic recording would be seen
    // nowhere, so it brings the main window, once per recording. With a tray host the icon
    // shows it and no window comes.
    void anAutomaticRecordingWithNothingOnScreen()
    {
        QFETCH(bool, trayHost);
        if (trayHost)
            QVERIFY2(m_trayer.start(), "trayer is missing; scripts/setup installs it");
        QTRY_COMPARE_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), trayHost, 10000);
        QWidget main;
        WindowHandOff::setOpener([&main](const QString &id) {
            if (id == QLatin1String("main"))
                main.show();
        });
        FakeTrayRecorder recorder;
        BackgroundNotice notice(nullptr, {&main});
        notice.watchRecorder(recorder);

        // A recording by hand is started from a window or the hot key: nothing comes.
        recorder.setStartedAt(QDateTime::currentDateTimeUtc());
        QTest::qWait(50);
        QVERIFY(!main.isVisible());
        recorder.setStartedAt(std::nullopt);

        recorder.setApp(QStringLiteral("Zoom"));
        recorder.setStartedAt(QDateTime::currentDateTimeUtc().addSecs(1));
        QTest::qWait(50);
        QCOMPARE(main.isVisible(), !trayHost);
        if (trayHost)
            return;
        // Closed by the person, it stays closed while that recording runs.
        main.close();
        recorder.setAuto(true);
        QTest::qWait(50);
        QVERIFY(!main.isVisible());
    }
};

static int run(int argc, char **argv)
{
    // Without an X server the test skips itself; the application object needs a platform
    // either way.
    if (!TestSession::hasDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestFirstRunDesktop test;
    return QTest::qExec(&test, argc, argv);
}
TALVOREN_TEST_RUNNER(run)
#include "tst_firstrundesktop.moc"
