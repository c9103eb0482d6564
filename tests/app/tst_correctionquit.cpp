// The real program asked to quit while a word correction is being written. Its window opens on
// a meeting; the user double clicks a word, types its correction and presses Return (xdotool
// plays the mouse and the keyboard on the session's X server); as soon as the rewrite of
// segments.json opens the file, the quit comes: a SIGTERM, or the session bus going away (a
// logout), which libgio turns into a SIGTERM of the program's own. The program ends within five
// seconds. A rewrite that fits the quit's allowance (three hours of talk) is finished: the file
// holds the correction, whole. One that outlives it (two million words, about 60 MB) is given
// up: the file is the old one, byte for byte, and the log names the meeting and the correction
// lost. Nothing is ever left beside the file, and a quit by the bus says so in the log.
#include "fileopens.h"
#include "libraryfixture.h"
#include "longtranscripts.h"
#include "testenv.h"
#include "testmain.h"
#include "xdotool.h"

#include "library/formats.h"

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

enum class Transcript { ThreeHours, TwoMillionWords };
enum class Quit { Signal, BusGone };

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

// Whether a thread of the process is named `name`.
bool hasThread(qint64 pid, const QByteArray &name)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A session bus of the test's own, which it can take away from the program.
class OwnBus {
public:
    explicit OwnBus(const QString &folder)
    {
        m_address = QStringLiteral("unix:path=%1/bus").arg(folder);
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                                     QStringLiteral("--print-pid"), QStringLiteral("--address=") + m_address});
        if (daemon.waitForFinished(10000) && daemon.exitCode() == 0)
            m_pid = daemon.readAllStandardOutput().trimmed().toLongLong();
    }
    ~OwnBus() { end(); }
    OwnBus(const OwnBus &) = delete;
    OwnBus &operator=(const OwnBus &) = delete;

    bool started() const { return m_pid > 0; }
    QString address() const { return m_address; }
    void end()
    {
        if (m_pid > 0)
            ::kill(pid_t(std::exchange(m_pid, 0)), SIGTERM);
    }

private:
    QString m_address;
    qint64 m_pid = 0;
};

} // namespace

Q_DECLARE_METATYPE(Transcript)
Q_DECLARE_METATYPE(Quit)

class TestCorrectionQuit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCorrectionAtTheQuit_data()
    {
        QTest::addColumn<Transcript>("transcript");
        QTest::addColumn<Quit>("quit");
        QTest::addColumn<bool>("held");
        QTest::newRow("three hours, SIGTERM") << Transcript::ThreeHours << Quit::Signal << true;
        QTest::newRow("three hours, the session bus goes") << Transcript::ThreeHours << Quit::BusGone << true;
        QTest::newRow("two million words, SIGTERM") << Transcript::TwoMillionWords << Quit::Signal << false;
    }

    void aCorrectionAtTheQuit()
    {
        QFETCH(Transcript, transcript);
        QFETCH(Quit, quit);
        QFETCH(bool, held);
        REQUIRE_SESSION(TestSession::hasDisplay(), "an X server");
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        REQUIRE_SESSION(quit != Quit::BusGone || !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(),
                        "dbus-daemon");
        TempHome home;
        QTemporaryDir runtime;
        const QString root = home.file(QStringLiteral("Library"));
        // The newest meeting, which the window opens on.
        const std::optional<QString> newest = LibraryFixture::writeOlderAndNewest(root);
        QVERIFY(newest);
        const QString folder = *newest;
        const QString file = QDir(folder).filePath(MeetingFile::segments);
        QVERIFY(transcript == Transcript::ThreeHours ? LongTranscripts::writeThreeHours(file)
                                                     : LongTranscripts::writeTwoMillionWords(file));
        const QByteArray before = contents(file);
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        QProcessEnvironment env = TestSession::programEnvironment(root, runtime.path());
        std::optional<OwnBus> bus;
        if (quit == Quit::BusGone) {
            bus.emplace(runtime.path());
            QVERIFY(bus->started());
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        } else {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        }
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
        // libgio's connection to the bus, the one that raises SIGTERM when the bus goes, is made
        // by the password store's first question.
        if (quit == Quit::BusGone)
            QVERIFY2(QTest::qWaitFor([&] { return hasThread(pid, "gdbus"); }, 60000), "no connection of libgio's");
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
        FileOpens opens({folder});
        QVERIFY(opens.watching());
        XDoTool::run({QStringLiteral("key"), QStringLiteral("Return")});
        // The rewrite has begun: it reads the file it is to replace.
        QVERIFY2(QTest::qWaitFor([&] { return opens.take().contains(file); }, 20000), "the correction was not written");

        QElapsedTimer quitting;
        quitting.start();
        if (quit == Quit::Signal)
            ::kill(pid_t(pid), SIGTERM);
        else
            bus->end();
        QVERIFY(program.waitForFinished(60000));
        const qint64 took = quitting.elapsed();
        qInfo("ended %lld ms after the quit", took);
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        const QByteArray after = contents(file);
        const QString log = QString::fromUtf8(contents(home.file(QStringLiteral(".local/state/Talvoren/Talvoren.log"))));
        const QString lost = QStringLiteral("Правка не записана, программа закрывается: исправление текста во встрече «long» — ") + file;
        if (held) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(after, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(document.array().size(), QJsonDocument::fromJson(before).array().size());
            QVERIFY(after.contains("fixed"));
            QVERIFY2(!log.contains(QStringLiteral("не записана")), qPrintable(log));
        } else {
            QVERIFY(after == before);
            QVERIFY2(log.contains(lost), qPrintable(log));
        }
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
        if (quit == Quit::BusGone)
            QVERIFY2(log.contains(QStringLiteral("программу завершил обрыв связи с сеансовой шиной D-Bus")), qPrintable(log));
    }

private:
    // Where in the window a word of the transcript stands, as shares of its width and height.
    static constexpr double wordAcross = 0.5;
    static constexpr double wordDown = 0.6;
};

QTEST_GUILESS_MAIN(TestCorrectionQuit)
#include "tst_correctionquit.moc"
