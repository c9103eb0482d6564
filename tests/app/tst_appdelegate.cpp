/*
 * Drives the application delegate and the window hand-off without any real window: the opener the
 * tests install only records the identifiers it is handed. A request made before an opener exists
 * waits in WindowHandOff and is delivered on installation, so a test may install the opener before
 * or after the step it checks. The hand-off, the defaults and the environment are shared by the
 * whole process, so init() and cleanup() reset them around each test.
 */
#include "app/appdelegate.h"
#include "services/defaults.h"
#include "services/windowhandoff.h"
#include "testenv.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

class TestAppDelegate : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Identifiers in the order the opener received them, duplicates included.
    QStringList m_opened;

    void installOpener()
    {
        WindowHandOff::setOpener([this](const QString &id) { m_opened << id; });
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::setLaunchArguments({});
        WindowHandOff::reset();
        m_opened.clear();
        // testRunAsksForNothing() sets this variable and leaves it set, so without this line it
        // would carry over into the tests that follow.
        qunsetenv("XCTestConfigurationFilePath");
    }

    void cleanup()
    {
        WindowHandOff::reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    void onlyTheLastRequestBeforeTheOpenerCounts()
    {
        WindowHandOff::setPending(QStringLiteral("onboarding"));
        WindowHandOff::setPending(QStringLiteral("main"));
        QVERIFY(m_opened.isEmpty());
        installOpener();
        QCOMPARE(m_opened, QStringList{"main"});
        // Delivery also empties the slot, so the same request cannot be carried out twice.
        QCOMPARE(WindowHandOff::pending(), std::optional<QString>());
    }

    void requestsAfterTheOpenerAreCarriedOutAtOnce()
    {
        installOpener();
        WindowHandOff::setPending(QStringLiteral("main"));
        WindowHandOff::setPending(QStringLiteral("main"));
        QCOMPARE(m_opened, (QStringList{"main", "main"}));
    }

    void startWindowAtLaunch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Empty means that nothing is stored, which is a different case from a stored "false".
        QTest::addColumn<QString>("onboarded");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("first launch") << QStringList{"talvoren"} << "" << QStringList{"onboarding"};
        QTest::newRow("onboarded") << QStringList{"talvoren"} << "true" << QStringList{"main"};
        QTest::newRow("not onboarded") << QStringList{"talvoren"} << "false" << QStringList{"onboarding"};
        QTest::newRow("login item") << QStringList{"talvoren", "--autostart"} << "true" << QStringList{};
        QTest::newRow("onboarded from the arguments")
            << QStringList{"talvoren", "-onboarded", "YES"} << "" << QStringList{"main"};
    }

    void startWindowAtLaunch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, onboarded);
        QFETCH(QStringList, opened);
        Defaults::setLaunchArguments(arguments);
        if (!onboarded.isEmpty())
            Defaults::standard().set("onboarded", onboarded);
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching(arguments);
        // Installed only after the launch: the delegate's request, if there was one, is pending by
        // now and reaches m_opened here.
        installOpener();
        QCOMPARE(m_opened, opened);
    }

    void testRunAsksForNothing()
    {
        // With the same arguments and nothing stored, the "first launch" row opens onboarding;
        // this variable alone makes the difference.
        qputenv("XCTestConfigurationFilePath", "/dev/null");
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching({"talvoren"});
        installOpener();
        QVERIFY(m_opened.isEmpty());
    }

    void reopen_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("no visible window") << false << QStringList{"onboarding"};
        QTest::newRow("a window is visible") << true << QStringList{};
    }

    void relaunch_data()
    {
        QTest::addColumn<bool>("startable");
        QTest::newRow("the new instance starts: the program quits") << true;
        QTest::newRow("it cannot start: the program keeps running") << false;
    }

    void relaunch()
    {
        QFETCH(bool, startable);
        // A stand-in for the shell that writes down what it was given.
        const QString shell = m_home->file(startable ? "sh" : "missing-sh");
        const QString given = m_home->file("given");
        if (startable) {
            QFile script(shell);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // printf repeats its format for each argument, so every argument lands on a line of
            // its own; "$@" leaves out the script's own path.
            script.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + given + "'\n").toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Stays empty if the timer below never runs, which the comparison tells apart from a
        // returned false.
        std::optional<bool> relaunched;
        // Called from inside the event loop, because a quit requested before exec() would have no
        // loop to end.
        QTimer::singleShot(0, [&] { relaunched = AppDelegate::relaunch(shell); });
        // Only a program that did not quit gets here.
        QTimer::singleShot(500, [] { QCoreApplication::exit(7); });
        const int code = QCoreApplication::exec();
        QCOMPARE(relaunched, std::optional<bool>(startable));
        QCOMPARE(code, startable ? 0 : 7);
        if (startable) {
            // The stand-in writes its three lines at once.
            QTRY_VERIFY(QFileInfo(given).size() > 0);
            QFile written(given);
            QVERIFY(written.open(QIODevice::ReadOnly));
            // After -c and the command, sh takes the next argument as $0, so exec "$0" starts this
            // very program again, one second later.
            QCOMPARE(QString::fromUtf8(written.readAll()).split('\n', Qt::SkipEmptyParts),
                     (QStringList{"-c", "sleep 1; exec \"$0\" --relaunched", QCoreApplication::applicationFilePath()}));
        }
    }

    void reopen()
    {
        QFETCH(bool, visible);
        QFETCH(QStringList, opened);
        installOpener();
        AppDelegate delegate;
        // The answer is true in both rows, even when no window is asked for.
        QVERIFY(delegate.applicationShouldHandleReopen(visible));
        QCOMPARE(m_opened, opened);
    }
};

QTEST_GUILESS_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
