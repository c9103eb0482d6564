// Pictures of the settings screen on a real X server, as the user sees it, in light and dark: the
// glossary with a refused edit, the extension never heard from and on line, the about tab with
// the engine block open and folded, the permissions. Each picture is taken of the screen, so it
// holds what the window server was given; it must show more than an empty window. The PNGs land
// in $TALVOREN_SCREENSHOTS, else in "screenshots" beside the test program.
#include "../engine/enginetestkit.h"
#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "library/glossary.h"
#include "permissionsbench.h"
#include "recording/bridge/extensionlink.h"
#include "services/reducemotion.h"
#include "settings/glossaryfields.h"
#include "settings/glossaryrow.h"
#include "settings/glossarysettings.h"
#include "settings/settingsroute.h"
#include "settings/settingsscreen.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "ui/theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QWindow>

using EngineTest::Sandbox;

class TestSettingsScreenshots : public QObject {
    Q_OBJECT

    QString m_out;

    // How many distinct colours a picture holds, counted on a grid: an empty window has one.
    static int colours(const QImage &image)
    {
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                seen.insert(image.pixel(x, y));
        return int(seen.size());
    }

    // Shows `tab` in a window of the screen's size, takes the screen's picture of it in both
    // schemes, and checks that each shows a drawn page.
    void shoot(const QString &name, SettingsTab tab, const SettingsModels &models,
               const std::function<void(SettingsScreen &)> &prepare = {})
    {
        for (const bool dark : {false, true}) {
            Theme::apply(dark ? Appearance::Dark : Appearance::Light);
            SettingsRoute::shared().setTab(tab);
            SettingsScreen screen(models);
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            if (prepare)
                prepare(screen);
            // Two turns of the event loop: layouts settle, then the window server has the frame.
            QTest::qWait(200);
            const QImage picture = screen.screen()->grabWindow(screen.winId()).toImage();
            QCOMPARE(picture.size() / picture.devicePixelRatio(), SettingsScreen::fixedSize());
            QVERIFY2(colours(picture) > 40, qPrintable(name));
            const QString file = QDir(m_out).filePath(name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
            QVERIFY(picture.save(file));
            QVERIFY(QFileInfo(file).size() > 10000);
        }
        Theme::apply(Appearance::Light);
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay(), "an X server");
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        m_out = qEnvironmentVariable("TALVOREN_SCREENSHOTS",
                                     QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
        QVERIFY(QDir().mkpath(m_out));
        Setup::Services nowhere;
        nowhere.openAI = nowhere.openRouter = nowhere.huggingFace =
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()));
        Setup::setServices(nowhere);
    }

    void cleanupTestCase() { Setup::resetServices(); }

    void theFourTabs()
    {
        Sandbox sandbox;
        Settings::setRecognition(Recognition::Cloud);
        PermissionsBench bench(sandbox.folder(QStringLiteral("bench")));
        bench.installBrowsers({QStringLiteral("google-chrome")});
        bench.setMicrophone(false);
        QVERIFY(bench.refresh());
        Setup setup;
        setup.setEngine(Setup::Status::ok(QStringLiteral("Всё на месте")));
        setup.setSummary(Setup::Status::ok(QStringLiteral("Облачный сервис отвечает")));
        setup.setHuggingFace(Setup::Status::ok(QStringLiteral("Модель спикеров — в приложении")));
        Glossary glossary(sandbox.folder(QStringLiteral("library")));
        glossary.setText(QStringLiteral("Kubernetes ← кубернетис, кубер\nТалворен ← талворин\nJira ← джира\nGrafana\n"
                                        "PostgreSQL ← постгрес\nАнна Коваленко ← коваленка\nРетроспектива\n"));
        SettingsModels models{setup, bench.permissions(), Clock::steady()};
        models.glossary = &glossary;

        shoot(QStringLiteral("glossary-refusal"), SettingsTab::Glossary, models, [](SettingsScreen &screen) {
            auto *page = static_cast<GlossarySettings *>(screen.page());
            GlossaryRow *row = page->rows().value(1);
            row->termField()->setText(QStringLiteral("Talvoren #1"));
            row->commit();
            QVERIFY(!row->refusal().isEmpty());
        });

        shoot(QStringLiteral("extension-never"), SettingsTab::Extension, models);
        ExtensionLink::shared().saw(QStringLiteral("meet"), QStringLiteral("1.4.2"));
        shoot(QStringLiteral("extension-online"), SettingsTab::Extension, models);

        // uv is there but the environment is not built: the engine block stands open.
        EngineTest::StandIn uv(sandbox.places.tools, QStringLiteral("uv"), "exit 0");
        EngineTest::writeFile(*sandbox.places.bundled + QStringLiteral("/scribe.py"), "print()\n");
        shoot(QStringLiteral("about-engine-open"), SettingsTab::About, models, [](SettingsScreen &screen) {
            auto *page = static_cast<SettingsPage *>(screen.page());
            page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        });
        EngineTest::StandIn ffmpeg(sandbox.places.tools, QStringLiteral("ffmpeg"), "exit 0");
        EngineTest::writeFile(Engine::environmentRoot() + QStringLiteral("/.talvoren-ready-cloud"), "");
        shoot(QStringLiteral("about-engine-closed"), SettingsTab::About, models);

        shoot(QStringLiteral("permissions"), SettingsTab::Permissions, models);
    }
};

QTEST_MAIN(TestSettingsScreenshots)
#include "tst_settingsscreenshots.moc"
