// The browser extension in a real Chromium under the session's X server, talking to the real
// bridge wired to a call log and an extension link as the recorder wires them: the extension
// greets the bridge with its version from its own origin, posts snapshots of a Meet-like page
// that decode strictly and carry the page's address, and the page's own request for the status
// is refused. The extension is the staged copy, with the test's ports written in.

#include "library/callsnapshot.h"
#include "recording/bridge/browserbridge.h"
#include "recording/bridge/calllog.h"
#include "recording/bridge/extensionid.h"
#include "recording/bridge/extensionlink.h"
#include "services/defaults.h"
#include "testenv.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <mutex>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// From the browser's start, everything is seen within this time or the test fails.
constexpr int browserMs = 30000;

const QString stagedExtension = QFileInfo(QStringLiteral(TALVOREN_BINARY)).absolutePath()
                                + QStringLiteral("/../share/talvoren/extension");
const QString fixtures = QStringLiteral(TALVOREN_SOURCE_DIR "/extension/tests/fixtures");
// A meeting code, so the Meet reader takes the page for a room.
const QByteArray roomPath = "/abc-defg-hij";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        const bool copied = it.fileInfo().isDir() ? QDir().mkpath(target) : QFile::copy(source, target);
        if (!copied)
            return false;
    }
    return true;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One request the bridge answered, as the browser sent it.
struct Answer {
    QString method;
    QString path;
    std::optional<QString> origin;
    QByteArray status;
};

// Chromium in a process group of its own, so that stopping it by its id also stops its
// renderers and helpers; stopped when this goes, whatever the test's outcome.
class Browser {
public:
    bool start(const QStringList &arguments, const QString &log)
    {
        m_process.setProgram(QStringLiteral("chromium"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(log);
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        m_group = pid_t(m_process.processId());
        return true;
    }

    ~Browser() { stop(); }

    void stop()
    {
        if (m_group <= 0)
            return;
        ::kill(-m_group, SIGTERM);
        if (!m_process.waitForFinished(5000))
            ::kill(-m_group, SIGKILL);
        m_process.waitForFinished(5000);
        // Helpers that outlived the browser itself.
        ::kill(-m_group, SIGKILL);
        m_group = 0;
    }

private:
    QProcess m_process;
    pid_t m_group = 0;
};

} // namespace

class TestExtensionEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Inside the test session (and so in CI) the browser must run; elsewhere it may be absent.
        const bool session = !qEnvironmentVariableIsEmpty("TALVOREN_TEST_SESSION");
        const bool display = TestSession::hasDisplay();
        const bool chromium = !QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty();
        if (!session && (!display || !chromium))
            QSKIP("needs chromium and an X server; run the tests through scripts/test-session");
        QVERIFY2(display, "the test session has no X server");
        QVERIFY2(chromium, "chromium is missing: scripts/setup installs it");
        QVERIFY2(QFileInfo::exists(stagedExtension + QStringLiteral("/manifest.json")), qPrintable(stagedExtension));
    }

    void extensionReachesTheBridgeAndThePageDoesNot()
    {
        TempHome home;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const quint16 port = freePort();
        const QString bridgeAddress = QStringLiteral("http://127.0.0.1:%1").arg(port);

        // The page: a Meet call that also asks the bridge for the status itself, as any web
        // page could.
        TestHttpServer pages;
        QVERIFY(pages.listen());
        QByteArray page = readFile(fixtures + QStringLiteral("/meet-call.html"));
        QVERIFY(page.contains("</body>"));
        page.replace("</body>", "<script>fetch(\"" + bridgeAddress.toLatin1()
                                    + "/status\").catch(() => {});</script>\n</body>");
        TestHttpServer::Reply reply(200, page);
        reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        pages.reply(roomPath, reply);
        const QString pageAddress = pages.url(QString::fromLatin1(roomPath)).toString();
        const QString pageOrigin = pages.url().toString();

        // The extension as the user loads it, reaching the bridge on the test's port and
        // running its Meet reader on the test's page.
        const QString extension = dir.filePath(QStringLiteral("extension"));
        QVERIFY(copyFolder(stagedExtension, extension));
        QJsonObject manifest = QJsonDocument::fromJson(readFile(extension + QStringLiteral("/manifest.json"))).object();
        const QString version = manifest.value(QStringLiteral("version")).toString();
        QVERIFY(!version.isEmpty());
        manifest.insert(QStringLiteral("host_permissions"), QJsonArray{bridgeAddress + QStringLiteral("/*")});
        QJsonArray scripts = manifest.value(QStringLiteral("content_scripts")).toArray();
        QJsonObject meet = scripts.at(0).toObject();
        QVERIFY(meet.value(QStringLiteral("js")).toArray().contains(QStringLiteral("content/readers/meet.js")));
        QJsonArray matches = meet.value(QStringLiteral("matches")).toArray();
        matches.append(QStringLiteral("http://127.0.0.1/*"));
        meet.insert(QStringLiteral("matches"), matches);
        scripts.replace(0, meet);
        manifest.insert(QStringLiteral("content_scripts"), scripts);
        QVERIFY(writeFile(extension + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson()));

        QByteArray worker = readFile(extension + QStringLiteral("/worker.js"));
        const QByteArray bridgeLine = "const bridge = \"http://127.0.0.1:47811\";";
        QCOMPARE(worker.count(bridgeLine), 1);
        worker.replace(bridgeLine, "const bridge = \"" + bridgeAddress.toLatin1() + "\";");
        QVERIFY(writeFile(extension + QStringLiteral("/worker.js"), worker));

        // The recorder's side: a recording that writes the snapshots into its call.jsonl.
        Defaults store(dir.filePath(QStringLiteral("Talvoren.conf")));
        ExtensionLink link(&store);
        CallLog log(link);
        const QString recording = dir.filePath(QStringLiteral("recording"));
        QVERIFY(QDir().mkpath(recording));
        log.begin(recording);
        const QDateTime startedAt = QDateTime::currentDateTimeUtc();

        std::mutex mutex;
        QList<Answer> answers;
        auto answered = [&](auto &&match) {
            const std::lock_guard lock(mutex);
            return std::any_of(answers.cbegin(), answers.cend(), match);
        };
        BrowserBridge bridge(log.receiver(), port);
        QVERIFY(bridge.isListening());
        bridge.setHello(BridgeWiring::hello(&link, [&link](const std::optional<QString> &version) {
            link.saw(std::nullopt, version);
        }));
        bridge.setRecordingSince(BridgeWiring::recordingSince(&log, [startedAt] { return std::optional(startedAt); }));
        bridge.setAnswered([&](const BrowserBridge::Request &request, const BrowserBridge::Response &response) {
            const std::lock_guard lock(mutex);
            answers.append({request.method, request.path, request.origin, response.status});
        });

        QStringList arguments{QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--no-default-browser-check"),
                              QStringLiteral("--disable-gpu"),
                              QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--disable-sync"),
                              QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-default-apps"),
                              QStringLiteral("--password-store=basic"),
                              QStringLiteral("--load-extension=") + extension};
        // The sandbox refuses to run as root, and CI runs as root.
        if (::geteuid() == 0)
            arguments << QStringLiteral("--no-sandbox");
        arguments << pageAddress;
        const QString browserLog = dir.filePath(QStringLiteral("chromium.log"));
        Browser browser;
        QVERIFY(browser.start(arguments, browserLog));
        auto explain = [&] { return qPrintable(QString::fromUtf8(readFile(browserLog).right(4000))); };

        const QString ours = extensionOrigin();
        const QDeadlineTimer deadline(browserMs);
        auto inTime = [&](auto &&done) {
            return QTest::qWaitFor(done, int(std::max<qint64>(deadline.remainingTime(), 1)));
        };
        // The hello, from the extension's origin, with the manifest's version.
        // The link hears the version while the request is answered; the answer is recorded once
        // it has been made, a moment later.
        QVERIFY2(inTime([&] { return link.version() == version; }), explain());
        QVERIFY2(inTime([&] {
                     return answered([&](const Answer &a) {
                         return a.method == "POST" && a.path == "/hello" && a.origin == ours
                             && a.status == "204 No Content";
                     });
                 }),
                 explain());
        // Snapshots of the page, also from the extension's origin.
        QVERIFY2(inTime([&] { return log.snapshots() >= 2; }), explain());
        QVERIFY2(inTime([&] {
                     return answered([&](const Answer &a) {
                         return a.method == "POST" && a.path == "/snapshot" && a.origin == ours
                             && a.status == "204 No Content";
                     });
                 }),
                 explain());
        // The page's own request, refused.
        QVERIFY2(inTime([&] {
                     return answered([&](const Answer &a) {
                         return a.method == "GET" && a.path == "/status" && a.origin == pageOrigin
                             && a.status == "403 Forbidden";
                     });
                 }),
                 explain());
        // The worker's own status request, answered: the toolbar badge can follow the recording.
        QVERIFY2(inTime([&] {
                     return answered([&](const Answer &a) {
                         return a.method == "GET" && a.path == "/status" && a.origin != pageOrigin
                             && a.status == "200 OK";
                     });
                 }),
                 explain());
        browser.stop();

        {
            const std::lock_guard lock(mutex);
            for (const Answer &a : answers) {
                // Every request of the extension came from its own origin or without one; only
                // the page was refused.
                const bool fromPage = a.origin == pageOrigin;
                QVERIFY2(!a.origin || *a.origin == ours || fromPage, qPrintable(a.origin.value_or(QString())));
                QCOMPARE(a.status == "403 Forbidden", fromPage);
            }
        }

        log.end();
        const QList<QByteArray> lines = readFile(QDir(recording).filePath(CallLog::fileName)).split('\n');
        QVERIFY(lines.size() >= 3);
        QVERIFY(lines.last().isEmpty());
        const QList<CallSnapshot::Participant> call{
            {QStringLiteral("Анна Смирнова"), true, false, true},
            {QStringLiteral("Борис Котов"), false, true, false},
            {QStringLiteral("Вера «Ви» Лис"), false, false, false},
        };
        for (const QByteArray &line : lines.first(lines.size() - 1)) {
            const std::optional<CallSnapshot> snapshot = CallSnapshot::fromJson(line);
            QVERIFY2(snapshot, line.constData());
            QCOMPARE(snapshot->url, std::optional(pageAddress));
            QCOMPARE(snapshot->platform, std::optional(QStringLiteral("meet")));
            QCOMPARE(snapshot->participants, call);
            QCOMPARE(snapshot->blind, std::nullopt);
            QVERIFY(std::abs(snapshot->t - double(QDateTime::currentMSecsSinceEpoch())) < 120000);
        }
        QCOMPARE(link.platform(), std::optional(QStringLiteral("meet")));
        QCOMPARE(log.link(), std::optional(pageAddress));
    }
};

QTEST_GUILESS_MAIN(TestExtensionEndToEnd)
#include "tst_extensionendtoend.moc"
