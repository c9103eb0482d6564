// The tray item on a real X server with a real tray host (trayer, an XEmbed tray).
#include "faketraysources.h"
#include "menubar/menubar.h"
#include "menubar/menupanel.h"
#include "services/windowhandoff.h"
#include "testenv.h"
#include "testmain.h"
#include "trayhost.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

class TestTray : public QObject {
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

    void withoutATrayHostTheStartUpTaskStillRuns()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        MenuBar bar;
        QStringList opened;
        bar.start([&](const QString &id) { opened << id; });
        WindowHandOff::setPending(QStringLiteral("main"));
        QCOMPARE(opened, QStringList{"main"});
    }

    void iconAppearsInTheTrayHost()
    {
        QVERIFY2(m_trayer.start(), "trayer is missing; scripts/setup installs it");
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);

        FakeTrayRecorder recorder;
        MenuBarModels models;
        models.recorder = &recorder;
        MenuBar bar(models);
        bar.start([](const QString &) {});
        QTRY_VERIFY_WITH_TIMEOUT(bar.trayIcon()->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!bar.trayIcon()->geometry().isEmpty(), 5000);
        QCOMPARE(bar.trayIcon()->toolTip(), QString("Talvoren — автозапись выключена"));
        QVERIFY(!bar.trayIcon()->icon().isNull());

        // The tool tip follows the recorder; the tray host keeps the icon.
        recorder.setAuto(true);
        QCOMPARE(bar.trayIcon()->toolTip(), QString("Talvoren — жду созвон"));
        recorder.setStartedAt(QDateTime::currentDateTimeUtc());
        QCOMPARE(bar.trayIcon()->toolTip(), QString("Talvoren — идёт запись"));
        QVERIFY(bar.trayIcon()->isVisible());

        // A click on the icon opens the panel next to it.
        bar.togglePanel();
        QVERIFY(bar.panel());
        QTRY_VERIFY(bar.panel()->isVisible());
        const QRect icon = bar.trayIcon()->geometry();
        const QRect panel = bar.panel()->frameGeometry();
        QVERIFY2(panel.top() >= icon.bottom(), qPrintable(QString("panel at %1, icon ends at %2").arg(panel.top()).arg(icon.bottom())));
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
