// The build installed as a packager installs it (`cmake --install` into a prefix of its own,
// with whatever install folders the build was configured with) runs: its launcher finds the
// program where the install put it, the program takes its single-instance socket, and a
// SIGTERM ends it with 0.
#include "testenv.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestInstalledCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anInstalledCopyRuns()
    {
        const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
        if (cmake.isEmpty())
            QSKIP("needs cmake");
        // The build tree: bin/talvoren lies in it.
        const QString build = QFileInfo(QStringLiteral(TALVOREN_BINARY)).dir().absoluteFilePath(QStringLiteral(".."));
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(cmake, {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAll().constData());

        TempHome home;
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcessEnvironment env = TestSession::programEnvironment(home.file(QStringLiteral("Library")), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(prefix.filePath(QStringLiteral("bin/talvoren")), {QStringLiteral("--autostart")});
        QVERIFY(program.waitForStarted());
        const auto listening = [&runtime] {
            return !QDir(runtime.path()).entryList({QStringLiteral("talvoren-*.sock")}, QDir::System).isEmpty();
        };
        QElapsedTimer waited;
        waited.start();
        while (!listening() && program.state() == QProcess::Running && waited.elapsed() < 20000)
            QTest::qWait(20);
        QVERIFY2(listening(), qPrintable(QStringLiteral("exit code %1: %2")
                                             .arg(program.exitCode())
                                             .arg(QString::fromLocal8Bit(program.readAll()))));
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestInstalledCopy)
#include "tst_installedcopy.moc"
