// The program's end for a library's exit(), in a process of its own (this test program run again
// as a child) that calls it as the launcher would: the quit handlers it runs may hear the same
// trouble and call exit() again on the ending thread, and the process still ends with the code
// of the first call, which its log names.
#include "app/exitcall.h"

#include "loglines.h"
#include "testenv.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <cstring>

namespace {

const char childMode[] = "--end-twice";

// The child: ends with `first`, and the quit handler that ending runs calls it again with
// `again`, as Qt does when it hears a broken display once more.
[[noreturn]] void endTwice(int argc, char **argv, int first, int again)
{
    QCoreApplication application(argc, argv);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [again] { ExitCall::end(again); });
    ExitCall::end(first);
}

} // namespace

class TestExitCall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFirstCodeWins_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("again");
        QTest::newRow("again with another failure") << 3 << 7;
        QTest::newRow("a failure, then a clean end") << 1 << 0;
        QTest::newRow("a clean end, then a failure") << 0 << 1;
    }

    void theFirstCodeWins()
    {
        QFETCH(int, first);
        QFETCH(int, again);
        TempHome home;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("tst_exitcall"), QString::fromLatin1(childMode), QString::number(first),
                     QString::number(again)});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), first);
        const QStringList logged = LogLines(home.file(QStringLiteral(".local/state/Talvoren/Talvoren.log"))).all();
        QCOMPARE(logged, QStringList{QStringLiteral("программу завершил вызов exit(%1) из библиотеки").arg(first)});
    }
};

static int exitCallMain(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], childMode) == 0)
        endTwice(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    QCoreApplication application(argc, argv);
    TestExitCall test;
    return QTest::qExec(&test, argc, argv);
}
TALVOREN_TEST_RUNNER(exitCallMain)
#include "tst_exitcall.moc"
