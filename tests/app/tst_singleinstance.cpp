#include "app/singleinstance.h"
#include "testenv.h"
#include "testmain.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void secondClaimHandsOverAReopen()
    {
        const QString path = m_dir.filePath("one.sock");
        SingleInstance first(path);
        QCOMPARE(first.claim(), SingleInstance::Claim::Primary);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

        // A local socket connects in the kernel's backlog, so the second claim succeeds
        // before this thread's event loop accepts it.
        SingleInstance other(path);
        QCOMPARE(other.claim(), SingleInstance::Claim::HandedOver);
        QTRY_COMPARE(reopened.count(), 1);
    }

    void staleSocketIsTakenOver()
    {
        const QString path = m_dir.filePath("stale.sock");
        {
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        SingleInstance instance(path);
        QCOMPARE(instance.claim(), SingleInstance::Claim::Primary);
    }

    void secondLaunchOfTheProgramExits()
    {
        TempHome home;
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TALVOREN_LIBRARY", home.file("library"));
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(TALVOREN_BINARY, {"--autostart"});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(runtime.path()).entryList({"talvoren-*.sock"}, QDir::System).isEmpty(), 10000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(TALVOREN_BINARY, {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
