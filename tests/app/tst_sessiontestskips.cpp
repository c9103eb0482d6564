// The tests that ask for the X server run on the xcb platform, whose application object aborts
// without a display before a test function could look. Started outside the headless session
// they must skip with a reason, not abort.
#include "testmain.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

class TestSessionTestSkips : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void skipsWithoutTheSession_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("test");
        QTest::newRow("tray") << "talvoren_tests_menubar_session" << "tst_tray";
        QTest::newRow("record hot key") << "talvoren_tests_recording_session" << "tst_recordhotkey";
        QTest::newRow("recording tab") << "talvoren_tests_settings_session" << "tst_recordingtablive";
        QTest::newRow("settings screenshots") << "talvoren_tests_settings_session" << "tst_settingsscreenshots";
        QTest::newRow("general screens") << "talvoren_tests_settings_session" << "tst_generalscreens";
    }

    void skipsWithoutTheSession()
    {
        QFETCH(QString, program);
        QFETCH(QString, test);
        const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + program;
        if (!QFileInfo(path).isExecutable())
            QSKIP("the session tests are not built");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(path, {test});
        QVERIFY(run.waitForStarted());
        QVERIFY(run.waitForFinished(30000));
        const QString output = QString::fromUtf8(run.readAll());
        QVERIFY2(run.exitStatus() == QProcess::NormalExit, qPrintable(output));
        QVERIFY2(run.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("SKIP")), qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("run the tests through scripts/test-session")), qPrintable(output));
        QVERIFY2(output.contains(QLatin1String(" 0 failed")), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestSessionTestSkips)
#include "tst_sessiontestskips.moc"
