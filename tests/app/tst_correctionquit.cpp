// The real program quits in time while a word correction is being written. Its window opens on
// a meeting of two million words (about 60 MB, the most the reader takes); the user double
// clicks a word, types its correction and presses Return (xdotool plays the mouse and the
// keyboard on the session's X server); while the worker rewrites segments.json, SIGTERM
// arrives. The program ends within five seconds, and segments.json is whole: the old file, or
// the new one with the correction, with nothing left beside it.
#include "libraryfixture.h"
#include "longtranscripts.h"
#include "testenv.h"
#include "testmain.h"
#include "xdotool.h"

#include "library/formats.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

// Processor time of the program's threads other than the GUI thread, together, in clock ticks.
qint64 workerTicks(qint64 pid)
{
    qint64 ticks = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
        if (task == QString::number(pid) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks += fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    return ticks;
}

// Processor time of the whole program, in clock ticks.
qint64 programTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCorrectionQuit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void quitsInTimeWhileACorrectionIsWritten()
    {
        REQUIRE_SESSION(TestSession::hasDisplay(), "an X server");
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        TempHome home;
        QTemporaryDir runtime;
        const QString root = home.file(QStringLiteral("Library"));
        // The newest meeting, which the window opens on.
        const std::optional<QString> newest = LibraryFixture::writeOlderAndNewest(root);
        QVERIFY(newest);
        const QString folder = *newest;
        const QString file = QDir(folder).filePath(MeetingFile::segments);
        QVERIFY(LongTranscripts::writeTwoMillionWords(file));
        const QByteArray before = contents(file);
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        QProcessEnvironment env = TestSession::programEnvironment(root, runtime.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TALVOREN_BINARY), {QStringLiteral("-onboarded"), QStringLiteral("YES")});
        QVERIFY(program.waitForStarted());
        const qint64 pid = program.processId();

        // The window stands and the transcript has been read: the program has been all but idle
        // for two seconds.
        const long perSecond = ::sysconf(_SC_CLK_TCK);
        qint64 last = programTicks(pid);
        int quiet = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         QTest::qWait(500);
                         const qint64 now = programTicks(pid);
                         quiet = now - last < perSecond / 20 ? quiet + 1 : 0;
                         last = now;
                         return quiet >= 4;
                     },
                     120000),
                 "the program did not settle");
        const QString window = XDoTool::windowOf(pid);
        QVERIFY2(!window.isEmpty(), "no window");
        const QString geometry = XDoTool::run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        const auto value = [&geometry](const char *name) {
            return QRegularExpression(QStringLiteral("%1=(\\d+)").arg(QLatin1String(name))).match(geometry).captured(1).toInt();
        };
        const int width = value("WIDTH");
        const int height = value("HEIGHT");
        QVERIFY2(width > 0 && height > 0, qPrintable(geometry));

        // A word in the middle of the transcript's column, well below the meeting's heading.
        const QPoint word(int(width * wordAcross), int(height * wordDown));
        XDoTool::run({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(word.x()),
                 QString::number(word.y())});
        XDoTool::run({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
        QTest::qWait(500);
        XDoTool::run({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        XDoTool::run({QStringLiteral("type"), QStringLiteral("fixed")});
        const qint64 idle = workerTicks(pid);
        XDoTool::run({QStringLiteral("key"), QStringLiteral("Return")});
        // The rewrite is under way on a worker: a fifth of a second of its work has been done.
        QVERIFY2(QTest::qWaitFor([&] { return workerTicks(pid) - idle >= perSecond / 5; }, 20000),
                 "no worker took up the correction");

        QElapsedTimer quitting;
        quitting.start();
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(program.waitForFinished(60000));
        const qint64 took = quitting.elapsed();
        qInfo("ended %lld ms after SIGTERM", took);
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);

        // The old file or the whole new one, and nothing beside it.
        const QByteArray after = contents(file);
        if (after != before) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(after, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(document.array().size(), QJsonDocument::fromJson(before).array().size());
            QVERIFY(after.contains("fixed"));
        }
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    }

private:
    // Where in the window a word of the transcript stands, as shares of its width and height.
    static constexpr double wordAcross = 0.5;
    static constexpr double wordDown = 0.6;
};

QTEST_GUILESS_MAIN(TestCorrectionQuit)
#include "tst_correctionquit.moc"
