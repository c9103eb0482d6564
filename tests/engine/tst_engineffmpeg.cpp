// Installing ffmpeg through `uv`: a stand-in uv prints where the package put the program, and the
// installation copies it into the tools folder or explains why it could not.

#include "enginetestkit.h"
#include "testmain.h"

#include "engine/ffmpeginstall.h"
#include "engine/setupjob.h"

#include <QTest>

using namespace EngineTest;

namespace {

// A missing file reads as empty, which lets install() compare the target with an empty array when
// no program should have been put there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Apart from noUvAtAll, the tests put a scripted uv into the sandbox's "local" folder, where the
// engine looks it up, so the outcome depends on what that script prints and how it exits.
class TestEngineFFmpeg : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandIsPinned();
    void install_data();
    void install();
    void noUvAtAll();
};

void TestEngineFFmpeg::commandIsPinned()
{
    Sandbox sandbox;
    StandIn uv(sandbox.searchFolder("local"), "uv", "exit 0");
    const Engine::Command command = Engine::installFFmpegCommand();
    QCOMPARE(command.program, uv.path());
    QCOMPARE(command.arguments,
             (QStringList{"run", "--no-project", "--quiet", "--with", "imageio-ffmpeg==0.8.1", "python", "-c",
                          "import imageio_ffmpeg; print(imageio_ffmpeg.get_ffmpeg_exe())"}));
    QVERIFY(command.workingFolder.isEmpty());
}

// An empty `text` marks a row where the installation succeeds. Otherwise `text` is the exact
// message shown and `logged` a passage the log must contain; `previous` puts an older ffmpeg in
// place first.
void TestEngineFFmpeg::install_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");

    // $FETCHED is the program uv's package would provide; the stand-in prints its path.
    QTest::newRow("prints an existing program") << QByteArray("echo \"  $FETCHED\"") << false << "" << "";
    QTest::newRow("replaces an earlier copy") << QByteArray("echo \"$FETCHED\"") << true << "" << "";
    // uv exits with 0 here, so the missing file alone makes this a failure. The stderr line
    // becomes the message, although it is no error by itself.
    QTest::newRow("prints a path that does not exist")
        << QByteArray("echo 'Resolved 1 package' >&2\necho /nowhere/ffmpeg-linux64") << true
        << "Resolved 1 package" << "ffmpeg не поставился: Resolved 1 package\n";
    // The message is the last line that is not empty, with its indentation kept, while the log
    // gets the whole stderr including the blank line at its end.
    QTest::newRow("fails with an error tail")
        << QByteArray("printf 'error: Failed to fetch imageio-ffmpeg\\n  Caused by: dns error\\n\\n' >&2\nexit 2") << false
        << "  Caused by: dns error"
        << "ffmpeg не поставился: error: Failed to fetch imageio-ffmpeg\n  Caused by: dns error\n\n";
    // The exit status outweighs a valid path on stdout. With nothing on stderr the message falls
    // back to the general one, and the log line ends after the colon.
    QTest::newRow("prints the path but fails") << QByteArray("echo \"$FETCHED\"\nexit 1") << false
                                               << "ffmpeg не поставился" << "ffmpeg не поставился: \n";
    QTest::newRow("prints nothing") << QByteArray("exit 0") << false << "ffmpeg не поставился"
                                    << "ffmpeg не поставился: \n";
}

void TestEngineFFmpeg::install()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, previous);
    QFETCH(QString, text);
    QFETCH(QString, logged);

    Sandbox sandbox;
    // The file name differs from plain "ffmpeg", so the installation has to rename the program as
    // it copies it.
    const QString fetched = sandbox.folder("cache/uv/archive/imageio_ffmpeg/binaries") + "/ffmpeg-linux-x86_64-v7.0.2";
    const QByteArray program = "#!/bin/sh\necho 'ffmpeg version 7.0.2-static'\n";
    // Only the owner gets rights here, so the wider permissions checked on the target must have
    // been set by the installation and not carried over from this file.
    QVERIFY(writeFile(fetched, program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The assignment comes before the body because the body expands $FETCHED when the shell
    // reaches it.
    StandIn uv(sandbox.searchFolder("local"), "uv", "FETCHED='" + fetched.toUtf8() + "'\n" + body);
    QVERIFY(uv.ok);

    const QString target = sandbox.places.tools + "/ffmpeg";
    const QByteArray old = "#!/bin/sh\necho 'ffmpeg version 1.0 (old)'\n";
    if (previous)
        QVERIFY(writeFile(target, old, executable));

    // outcomeOf connects to `finished` after installFFmpeg has returned, so the result has to
    // arrive later through the event loop. An empty outcome means that the wait ran out.
    const auto outcome = outcomeOf(Engine::installFFmpeg());
    QVERIFY(outcome);
    QVERIFY(uv.ran());
    const QString log = sandbox.log();
    if (text.isEmpty()) {
        QVERIFY2(outcome->succeeded(), qPrintable(shownText(outcome) + "\n" + log));
        QCOMPARE(readAll(target), program);
        // For a file of the current user Qt reports the User flags next to the Owner ones, so they
        // are added to what writeFile would be given.
        QCOMPARE(QFile::permissions(target), executable | QFileDevice::ExeUser | QFileDevice::ReadUser
                                                 | QFileDevice::WriteUser);
        QCOMPARE(Engine::locate("ffmpeg"), std::optional<QString>(target));
        QVERIFY(log.contains("ffmpeg поставлен: " + target + "\n"));
        // The package's own copy stays where uv put it.
        QCOMPARE(readAll(fetched), program);
    } else {
        QCOMPARE(shownText(outcome), text);
        // A failed installation must leave an earlier copy byte for byte as it was, and must not
        // leave a partial file where there was none.
        QCOMPARE(readAll(target), previous ? old : QByteArray());
        QVERIFY2(log.contains(logged), qPrintable(log));
        QVERIFY(!log.contains("ffmpeg поставлен"));
    }
}

// No search folder holds a uv and the fallback folder does not exist, so the process cannot start
// at all. That case has its own message, unlike a uv that runs and fails.
void TestEngineFFmpeg::noUvAtAll()
{
    Sandbox sandbox;
    const auto outcome = outcomeOf(Engine::installFFmpeg());
    QCOMPARE(shownText(outcome), QString("Не нашёл программу uv — установи её и повтори (код 2)"));
    QVERIFY(!QFile::exists(sandbox.places.tools + "/ffmpeg"));
}

QTEST_GUILESS_MAIN(TestEngineFFmpeg)
#include "tst_engineffmpeg.moc"
