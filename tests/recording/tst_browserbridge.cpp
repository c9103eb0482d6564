// The browser bridge over real loopback sockets: the parser's quirks, the exact bytes of every
// answer (also as curl receives them), whose Origin it serves, the status while idle and while
// recording, the listen retries, and the bounds that keep one local process from tying it up.

#include "recording/bridge/browserbridge.h"
#include "recording/bridge/consentnote.h"
#include "recording/bridge/extensionid.h"

#include "testmain.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <mutex>
#include <unistd.h>

using namespace std::chrono_literals;
using Request = BrowserBridge::Request;
using OptText = std::optional<QString>;

namespace {

// Binding port 0 makes the system pick an unused port. The probe closes on return, so the number
// is free at that moment but nobody holds it. Callers pass it to makeBridge() at once.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// An empty `received` alone is ambiguous, since it may mean a refusal or a bridge that never
// reacted. Tests that expect silence therefore check `closed` too, which stays false on a timeout.
struct Exchange {
    QByteArray received;
    bool closed = false;
};

// Sends `chunks` with `gapMs` between them and reads until the bridge closes the connection.
Exchange exchange(quint16 port, const QList<QByteArray> &chunks, int gapMs = 0, int timeoutMs = 5000)
{
    Exchange out;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // qWaitFor keeps this thread's event loop turning, unlike the blocking waitForConnected().
    // Status answers need that, because they call back into this thread. If no connection comes in
    // time, the caller gets an empty Exchange with `closed` false.
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return out;
    for (const QByteArray &chunk : chunks) {
        socket.write(chunk);
        // Pushes the chunk to the system now, so that with a gap it can reach the bridge as a
        // separate read. With gapMs at 0, TCP may still join neighbouring chunks.
        socket.flush();
        if (gapMs > 0)
            QTest::qWait(gapMs);
    }
    // The bridge ends each answer by closing, so the end of the connection marks the end of the
    // data and no Content-Length is read here. The buffer is drained before the state is tested.
    out.closed = QTest::qWaitFor(
        [&] {
            out.received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    out.received += socket.readAll();
    // This is QObject::disconnect(), which drops the signal connections of the socket. It does not
    // close the network connection; that would be disconnectFromHost().
    socket.disconnect();
    return out;
}

// Builds the expected bytes with the bridge's own Response::bytes(). A change in that serializer
// would shift both sides of a comparison, so the literals below pin the format independently.
QByteArray answer(const QByteArray &status, const QByteArray &body = {})
{
    return BrowserBridge::Response{status, body}.bytes();
}

// Written out by hand rather than through answer(), so that a changed header, header order or line
// ending fails a test. Even these bodiless answers carry Content-Length: 0 and announce the close.
const QByteArray noContent = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const QByteArray notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const QByteArray forbidden = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// `output` holds the header block as well as the body, because curl() passes -i. An `exitCode` of
// -1 means the process did not end normally, for instance because it was killed after the wait.
struct CurlResult {
    int exitCode = -1;
    QByteArray output;
};

CurlResult curl(const QStringList &arguments, const QByteArray &input = {}, const QString &asUser = {})
{
    QProcess process;
    // -s with -S hides the progress meter but keeps errors, and -i puts status line and headers
    // into the output so it can be compared with a whole answer. --max-time 5 ends curl before the
    // 10 s wait below runs out.
    QStringList args{QStringLiteral("-sS"), QStringLiteral("-i"), QStringLiteral("--max-time"), QStringLiteral("5")};
    args += arguments;
    if (asUser.isEmpty()) {
        process.start(QStringLiteral("curl"), args);
    } else {
        // The "--" ends runuser's own options, so the curl arguments after it, which start with
        // dashes, are left to curl.
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), asUser, QStringLiteral("--"),
                                                            QStringLiteral("curl")} + args);
    }
    // Requests made with "@-" read their body from standard input until it ends. Closing the write
    // channel supplies that end; without it curl would keep waiting for more.
    process.write(input);
    process.closeWriteChannel();
    // The bridge answers from its own thread, and the GUI-thread callbacks need this loop.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000)) {
        process.kill();
        process.waitForFinished();
    }
    // A killed or crashed curl has no meaningful exit code, so it is mapped to -1 and cannot pass
    // for a success.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

} // namespace

// Lets a std::optional<QString> travel through QTest::addColumn and QFETCH, so that the tables can
// tell a missing header from an empty one.
Q_DECLARE_METATYPE(OptText)

class TestBrowserBridge : public QObject {
    Q_OBJECT

    std::mutex m_mutex;
    // Filled from the bridge's callbacks and read by the tests, so it is touched under m_mutex, as
    // is m_hellos.
    QList<QByteArray> m_bodies;
    // One entry for each hello. An empty optional records a hello that came without a usable
    // version, which differs from no hello at all.
    QList<OptText> m_hellos;
    // The start time the bridge reports, empty while idle. Tests set it without the lock, because
    // recordingSince() gets this object as its context and the status answer waits for this
    // thread.
    std::optional<QDateTime> m_since;
    // The port of the latest makeBridge() call. A test that builds a second bridge would have to
    // save the first port itself.
    quint16 m_port = 0;

    // The callback captures `this` and may run on the bridge's thread, hence the lock. The bridges
    // are locals of the test functions, so this object outlives them.
    BrowserBridge::Receive receiver()
    {
        return [this](const QByteArray &body) {
            const std::lock_guard lock(m_mutex);
            m_bodies.append(body);
        };
    }

    // Returns a copy, so the caller compares without holding the lock. Do not call it while
    // holding m_mutex: std::mutex is not recursive, and the same holds for callbacks().
    QList<QByteArray> bodies()
    {
        const std::lock_guard lock(m_mutex);
        return m_bodies;
    }

    // Bodies and hellos are summed because the answers() table only asks whether something was
    // handed on, with 0 for a refused request and 1 for an accepted POST.
    int callbacks()
    {
        const std::lock_guard lock(m_mutex);
        return m_bodies.size() + m_hellos.size();
    }

    std::unique_ptr<BrowserBridge> makeBridge(quint16 port, BridgeLimits limits = {})
    {
        m_port = port;
        // The constructor already makes the first listen attempt, before the callbacks below are
        // set. Tests must send nothing until this function has returned.
        auto bridge = std::make_unique<BrowserBridge>(receiver(), port, 10ms, limits);
        bridge->setHello([this](const OptText &version) {
            const std::lock_guard lock(m_mutex);
            m_hellos.append(version);
        });
        bridge->setRecordingSince(BridgeWiring::recordingSince(this, [this] { return m_since; }));
        return bridge;
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so counts such as the
    // `received` column start from zero each time.
    void init()
    {
        const std::lock_guard lock(m_mutex);
        m_bodies.clear();
        m_hellos.clear();
        m_since.reset();
    }

    // ---- parsing ----

    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<OptText>("origin");
        QTest::addColumn<OptText>("host");
        QTest::addColumn<QByteArray>("body");

        // The optional columns separate "header absent" from "header present but empty". In rows
        // with `complete` false, the later columns are mere fillers, because parse() returns
        // before comparing them.
        const OptText none;
        QTest::newRow("no blank line yet") << QByteArray("GET /status HTTP/1.1\r\nHost: a\r\n") << false << "" << ""
                                           << none << none << QByteArray();
        QTest::newRow("body still short") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc") << false
                                          << "" << "" << none << none << QByteArray();
        QTest::newRow("body complete") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcde") << true
                                       << "POST" << "/x" << none << none << QByteArray("abcde");
        QTest::newRow("any letter case, no space after the colon")
            << QByteArray("POST /x HTTP/1.1\r\ncOnTeNt-LeNgTh:3\r\nORIGIN: chrome-extension://Ab\r\nhost:\tLocalHost \r\n\r\nabc")
            << true << "POST" << "/x" << OptText("chrome-extension://Ab") << OptText("LocalHost") << QByteArray("abc");
        // The name is compared together with its trailing space, so neither header is recognised.
        // The length then counts as absent, and "abc" is not taken as a body.
        QTest::newRow("space before the colon hides the header")
            << QByteArray("POST /x HTTP/1.1\r\nContent-Length : 3\r\nOrigin : https://web\r\n\r\nabc") << true << "POST"
            << "/x" << none << none << QByteArray();
        // When a header is repeated, the first value wins and the second is ignored.
        QTest::newRow("first of two headers") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n") << true << "GET"
                                              << "/" << none << OptText("a") << QByteArray();
        // A leading plus is accepted: "+2" is read as 2 and takes "ab" out of "abc".
        QTest::newRow("plus sign") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: +2\r\n\r\nabc") << true << "POST"
                                   << "/x" << none << none << QByteArray("ab");
        // This and the next three rows share one rule: a length that is negative or not a number
        // counts as zero. The request is then complete as soon as its header ends, instead of
        // waiting for a body.
        QTest::newRow("negative") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: -2\r\n\r\nabc") << true << "POST"
                                  << "/x" << none << none << QByteArray();
        // The digits before the junk are not used: "2x" gives an empty body, not "ab".
        QTest::newRow("garbage") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 2x\r\n\r\nabc") << true << "POST"
                                 << "/x" << none << none << QByteArray();
        QTest::newRow("empty") << QByteArray("POST /x HTTP/1.1\r\nContent-Length:\r\n\r\nabc") << true << "POST" << "/x"
                               << none << none << QByteArray();
        // Twenty nines do not fit into 64 bits. The value falls back to zero rather than wrapping
        // round to some other length.
        QTest::newRow("overflow") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\nabc")
                                  << true << "POST" << "/x" << none << none << QByteArray();
        // Bytes beyond the announced length are dropped, so two of the six remain. They are not
        // kept as the start of another request.
        QTest::newRow("longer body is cut") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcdef") << true
                                            << "POST" << "/x" << none << none << QByteArray("ab");
        // Without the header the bytes after the blank line do not count, and the parser does not
        // wait for more of them.
        QTest::newRow("no Content-Length: empty body") << QByteArray("POST /x HTTP/1.1\r\n\r\nabc") << true << "POST"
                                                       << "/x" << none << none << QByteArray();
        // Runs of spaces separate the words as one space would, and the path ends before the
        // question mark.
        QTest::newRow("query dropped, runs of spaces")
            << QByteArray("GET   /status?x=1   HTTP/1.1\r\n\r\n") << true << "GET" << "/status" << none << none
            << QByteArray();
        // A request line without a target gets "/" as its path, and the next row shows the same
        // for an empty line, with an empty method. Both are complete requests, not unfinished
        // ones.
        QTest::newRow("one word") << QByteArray("GET\r\n\r\n") << true << "GET" << "/" << none << none << QByteArray();
        QTest::newRow("no request line") << QByteArray("\r\n\r\n") << true << "" << "/" << none << none << QByteArray();
        // The byte 0xff cannot occur in UTF-8, so the path holds the replacement character U+FFFD
        // and the request is not rejected.
        QTest::newRow("invalid UTF-8 replaced") << QByteArray("GET /\xff HTTP/1.1\r\n\r\n") << true << "GET"
                                                << QStringLiteral("/\ufffd") << none << none << QByteArray();
    }

    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, complete);
        // No value means "read more and try again", not an error. Malformed input still gives a
        // Request, as the table shows.
        const std::optional<Request> request = BrowserBridge::parse(bytes);
        QCOMPARE(request.has_value(), complete);
        if (!complete)
            return;
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(OptText, origin);
        QFETCH(OptText, host);
        QFETCH(QByteArray, body);
        QCOMPARE(request->method, method);
        QCOMPARE(request->path, path);
        QCOMPARE(request->origin, origin);
        QCOMPARE(request->host, host);
        QCOMPARE(request->body, body);
    }

    void isLoopback_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("localhost") << "localhost" << true;
        // Letter case and a port suffix do not matter. The port number itself is not compared with
        // the one the bridge listens on, since this function sees nothing but the text.
        QTest::newRow("LocalHost with port") << "LocalHost:47811" << true;
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.0.0.1 with port") << "127.0.0.1:47811" << true;
        // The colons inside the brackets belong to the address and must not be mistaken for the
        // start of a port.
        QTest::newRow("[::1]") << "[::1]" << true;
        QTest::newRow("[::1] with port") << "[::1]:47811" << true;
        QTest::newRow("127.0.0.2") << "127.0.0.2" << false;
        QTest::newRow("a name") << "evil.example:47811" << false;
        // The whole name has to match. A prefix test would let this one through.
        QTest::newRow("localhost as a subdomain") << "localhost.evil.example" << false;
        // An empty Host is refused, while a request with no Host header at all is served; see "no
        // Host, no Origin" in answers_data().
        QTest::newRow("empty") << "" << false;
    }

    void isLoopback()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(BrowserBridge::isLoopback(host), loopback);
    }

    void status()
    {
        const QJsonObject idle = QJsonDocument::fromJson(BrowserBridge::status(std::nullopt)).object();
        QCOMPARE(idle.value("app").toString(), QString("Talvoren"));
        QCOMPARE(idle.value("version").toString(), QString(TALVOREN_VERSION));
        QCOMPARE(idle.value("recording"), QJsonValue(false));
        // The key is missing while idle, not null or zero, so a reader can test for its presence.
        QVERIFY(!idle.contains("startedAt"));
        QCOMPARE(idle.value("note").toString(), ConsentNote::message());
        // Pins the set to app, version, recording and note. A field added to the idle status fails
        // here until this number is raised.
        QCOMPARE(idle.size(), 4);

        // The 123 at the end matters: a time cut to whole seconds would come out as 1741183629000
        // and fail the check.
        const QDateTime since = QDateTime::fromMSecsSinceEpoch(1741183629123, Qt::UTC);
        const QByteArray recording = BrowserBridge::status(since);
        QVERIFY(!recording.contains('\n'));
        // Compared as text, because parsing would hide a number written with an exponent or
        // spacing. It has to appear digit for digit, in compact JSON.
        QVERIFY(recording.contains("\"startedAt\":1741183629123"));
        QCOMPARE(QJsonDocument::fromJson(recording).object().value("recording"), QJsonValue(true));
    }

    // ---- answers over the socket ----

    void answers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("response"); // "status" stands for the idle status answer
        QTest::addColumn<int>("received"); // bodies and hellos handed on

        // A placeholder that answers() swaps for the full status answer, which spares the table
        // from building it in each row.
        const QByteArray status = "status";
        // Ends with its own line break, so a row adds one more "\r\n" to finish the header block,
        // or further headers first.
        const QByteArray ext = "Origin: " + extensionOrigin().toLatin1() + "\r\n";
        // A well-formed extension origin with a 32-letter id. It shows that the chrome-extension
        // scheme alone is not enough; the id has to match as well.
        const QByteArray otherExt = "Origin: chrome-extension://abcdefghijklmnopabcdefghijklmnop\r\n";
        QTest::newRow("status") << "GET /status HTTP/1.1\r\nHost: 127.0.0.1:47811\r\n" + ext + "\r\n" << status << 0;
        QTest::newRow("status with a query") << QByteArray("GET /status?x=1 HTTP/1.1\r\n\r\n") << status << 0;
        QTest::newRow("no Host, no Origin") << QByteArray("GET /status HTTP/1.1\r\n\r\n") << status << 0;
        QTest::newRow("Host localhost") << QByteArray("GET /status HTTP/1.1\r\nHost: LOCALHOST:47811\r\n\r\n") << status << 0;
        QTest::newRow("Host [::1]") << QByteArray("GET /status HTTP/1.1\r\nHost: [::1]:47811\r\n\r\n") << status << 0;
        QTest::newRow("Host of another address") << QByteArray("GET /status HTTP/1.1\r\nHost: 10.0.0.5:47811\r\n\r\n")
                                                 << forbidden << 0;
        QTest::newRow("Host of a name") << QByteArray("GET /status HTTP/1.1\r\nHost: attacker.example\r\n\r\n") << forbidden
                                        << 0;
        QTest::newRow("web page Origin") << QByteArray("GET /status HTTP/1.1\r\nOrigin: https://evil.example\r\n\r\n")
                                         << forbidden << 0;
        // The next two rows change our own Origin slightly, in letter case and by a trailing
        // slash. Both are refused, so the comparison is exact, unlike the one for Host.
        const QByteArray ours = extensionOrigin().toLatin1();
        QTest::newRow("our Origin in capitals") << "GET /status HTTP/1.1\r\nOrigin: " + ours.toUpper() + "\r\n\r\n"
                                                << forbidden << 0;
        QTest::newRow("our Origin and a slash") << "GET /status HTTP/1.1\r\nOrigin: " + ours + "/\r\n\r\n"
                                                << forbidden << 0;
        QTest::newRow("another extension's status")
            << "GET /status HTTP/1.1\r\nHost: 127.0.0.1:47811\r\n" + otherExt + "\r\n" << forbidden << 0;
        // The length 17 matches {"version":"2.0"} exactly, so the request is complete and the
        // refusal comes from its Origin. The 0 at the end shows that the hello callback did not
        // run.
        QTest::newRow("another extension's hello")
            << "POST /hello HTTP/1.1\r\n" + otherExt + "Content-Length: 17\r\n\r\n{\"version\":\"2.0\"}" << forbidden << 0;
        QTest::newRow("another extension's snapshot")
            << "POST /snapshot HTTP/1.1\r\n" + otherExt + "Content-Length: 2\r\n\r\n{}" << forbidden << 0;
        // A request without an Origin is accepted, which is how local tools such as curl post. An
        // Origin that is present has to be ours.
        QTest::newRow("no Origin, snapshot")
            << QByteArray("POST /snapshot HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}") << noContent << 1;
        // Browsers send the literal text "null" for pages with an opaque origin. It counts as a
        // foreign Origin, not as a missing one.
        QTest::newRow("web page posting") << QByteArray("POST /snapshot HTTP/1.1\r\nOrigin: null\r\nContent-Length: 2\r\n\r\n{}")
                                          << forbidden << 0;
        // Methods are compared with their letter case, so "get" is an unknown method. The Origin
        // is ours in this and the next rows, which makes the answer 404 and not 403.
        QTest::newRow("lower-case method") << "get /status HTTP/1.1\r\n" + ext + "\r\n" << notFound << 0;
        QTest::newRow("HEAD") << "HEAD /status HTTP/1.1\r\n" + ext + "\r\n" << notFound << 0;
        // This is what a browser's preflight looks like. It gets a plain 404 without any
        // Access-Control header, so the browser will not go on to the real request.
        QTest::newRow("OPTIONS") << "OPTIONS /status HTTP/1.1\r\n" + ext + "Access-Control-Request-Method: POST\r\n\r\n"
                                 << notFound << 0;
        QTest::newRow("path letter case") << "GET /Status HTTP/1.1\r\n" + ext + "\r\n" << notFound << 0;
        QTest::newRow("other GET") << "GET / HTTP/1.1\r\n" + ext + "\r\n" << notFound << 0;
        QTest::newRow("DELETE") << "DELETE /status HTTP/1.1\r\n" + ext + "\r\n" << notFound << 0;
        QTest::newRow("hello") << "POST /hello HTTP/1.1\r\n" + ext + "Content-Length: 17\r\n\r\n{\"version\":\"2.0\"}"
                               << noContent << 1;
        QTest::newRow("snapshot") << "POST /snapshot HTTP/1.1\r\n" + ext + "Content-Length: 2\r\n\r\n{}" << noContent << 1;
        // Apart from /hello, the path of a POST does not select anything: its body goes to the
        // snapshot receiver, even for "/".
        QTest::newRow("any other POST") << QByteArray("POST /?x=1 HTTP/1.1\r\nContent-Length: 1\r\n\r\nx") << noContent << 1;
    }

    void answers()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, response);
        QFETCH(int, received);
        // Declared before the bridge, so it is destroyed after it. The callback below holds a
        // reference to this list and must not outlive it.
        QList<QByteArray> told;
        const auto bridge = makeBridge(freePort());
        QVERIFY(bridge->isListening());
        bridge->setAnswered([&](const Request &, const BrowserBridge::Response &response) {
            const std::lock_guard lock(m_mutex);
            told.append(response.bytes());
        });
        const Exchange result = exchange(m_port, {request});
        QVERIFY(result.closed);
        if (response == "status")
            response = answer("200 OK", BrowserBridge::status(std::nullopt));
        QCOMPARE(result.received, response);
        // callbacks() takes m_mutex itself, so it has to run before the lock on the next line.
        QCOMPARE(callbacks(), received);
        const std::lock_guard lock(m_mutex);
        // Exactly one answer is reported for one request, and it carries the same bytes the client
        // received.
        QCOMPARE(told, QList<QByteArray>{response});
    }

    void statusWhileRecording()
    {
        const auto bridge = makeBridge(freePort());
        // Set after the bridge exists, which shows that the start time is asked for at each
        // request and not copied at construction.
        m_since = QDateTime::fromMSecsSinceEpoch(1741183629123, Qt::UTC);
        const Exchange result = exchange(m_port, {"GET /status HTTP/1.1\r\nHost: localhost\r\n\r\n"});
        QCOMPARE(result.received, answer("200 OK", BrowserBridge::status(m_since)));
        QVERIFY(result.received.contains("\"recording\":true"));
        QVERIFY(result.received.contains("\"startedAt\":1741183629123"));
    }

    void helloReportsItsVersion_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<OptText>("version");
        // Keys other than "version" are ignored, and the text is handed on as it stands.
        QTest::newRow("version 2.0") << QByteArray("{\"version\":\"2.0\",\"other\":1}") << OptText("2.0");
        QTest::newRow("not JSON") << QByteArray("hello") << OptText();
        // A number is not turned into text. This hello still counts, but without a version, just
        // like a body that is not JSON or is empty.
        QTest::newRow("version a number") << QByteArray("{\"version\":2}") << OptText();
        QTest::newRow("empty") << QByteArray() << OptText();
    }

    void helloReportsItsVersion()
    {
        QFETCH(QByteArray, body);
        QFETCH(OptText, version);
        const auto bridge = makeBridge(freePort());
        const QByteArray request =
            "POST /hello HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // The answer is 204 for each row, so the sender cannot tell whether its version was
        // understood.
        QCOMPARE(exchange(m_port, {request}).received, noContent);
        const std::lock_guard lock(m_mutex);
        QCOMPARE(m_hellos, QList<OptText>{version});
        QVERIFY(m_bodies.isEmpty());
    }

    void requestInChunksIsAnsweredOnceAfterItsLastByte()
    {
        const auto bridge = makeBridge(freePort());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
        // The cuts fall inside the path, inside a header name, between the last header and the
        // blank line, and twice inside the ten-byte body. A parser that assumed whole lines per
        // read would fail.
        const QList<QByteArray> chunks{"POST /snap", "shot HTTP/1.1\r\nConte", "nt-Length: 10\r\n", "\r\n",
                                       "01234", "5678", "9"};
        for (const QByteArray &chunk : chunks) {
            // Checked before each chunk, the last one included: with 9 of 10 body bytes sent there
            // must be no answer, no close and no body handed on.
            QCOMPARE(socket.bytesAvailable(), 0);
            QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
            QVERIFY(bodies().isEmpty());
            socket.write(chunk);
            socket.flush();
            // Gives the bridge time to read this chunk by itself, and gives a premature answer
            // time to arrive before the next checks.
            QTest::qWait(30);
        }
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(socket.readAll(), noContent);
        QCOMPARE(bodies(), QList<QByteArray>{"0123456789"});
        socket.disconnect();
    }

    void curlReceivesTheExactBytes()
    {
        const auto bridge = makeBridge(freePort());
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_port);

        const CurlResult status = curl({base + "/status"});
        QCOMPARE(status.exitCode, 0);
        QCOMPARE(status.output, answer("200 OK", BrowserBridge::status(std::nullopt)));

        m_since = QDateTime::fromMSecsSinceEpoch(1741183629000, Qt::UTC);
        const CurlResult recording = curl({"-H", "Origin: " + extensionOrigin(), base + "/status"});
        QCOMPARE(recording.output, answer("200 OK", BrowserBridge::status(m_since)));

        const QByteArray snapshot = "{\"platform\":\"meet\",\"t\":1,\"participants\":[]}";
        // --data-binary turns the request into a POST and sends standard input unchanged, whereas
        // -d would strip line breaks from a file.
        const CurlResult posted = curl({"-H", "Origin: " + extensionOrigin(), "--data-binary", "@-", base + "/snapshot"},
                                       snapshot);
        QCOMPARE(posted.output, noContent);
        QCOMPARE(bodies(), QList<QByteArray>{snapshot});

        const CurlResult options = curl({"-X", "OPTIONS", base + "/status"});
        QCOMPARE(options.output, notFound);
        const CurlResult foreign = curl({"-H", "Origin: https://evil.example", base + "/status"});
        QCOMPARE(foreign.output, forbidden);
        const CurlResult otherExtension =
            curl({"-H", "Origin: chrome-extension://abcdefghijklmnopabcdefghijklmnop", "--data-binary", "@-",
                  base + "/snapshot"},
                 snapshot);
        QCOMPARE(otherExtension.output, forbidden);
        // Still the one snapshot from before: the refused post left nothing behind.
        QCOMPARE(bodies(), QList<QByteArray>{snapshot});
    }

    void anotherUserGetsNoAnswer()
    {
        // Switching users needs root, so an ordinary run skips this test instead of failing it.
        if (::geteuid() != 0)
            QSKIP("needs root to run curl as another user");
        if (QStandardPaths::findExecutable("runuser").isEmpty())
            QSKIP("needs runuser");
        const auto bridge = makeBridge(freePort());
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
        // The address, Origin and body are ones that would get a 204 from the bridge's own user,
        // so the user is the one thing that differs.
        const CurlResult result =
            curl({"-H", "Origin: " + extensionOrigin(), "--data-binary", "@-", base + "/snapshot"}, "{}", "nobody");
        QVERIFY2(result.exitCode != 0, qPrintable(QString::number(result.exitCode)));
        // The connection ends without a single byte. Other refusals send a 403, but here the
        // client gets no HTTP answer at all.
        QCOMPARE(result.output, QByteArray());
        QVERIFY(bodies().isEmpty());
        // The bridge's own user is still served.
        QCOMPARE(curl({base + "/status"}).exitCode, 0);
    }

    // ---- listening ----

    void takenPortIsTriedThirtyTimes()
    {
        // Holds the port until the test ends. It is declared before the bridge and so outlives it,
        // which makes every attempt fail.
        QTcpServer blocker;
        QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));
        const auto bridge = makeBridge(blocker.serverPort());
        QVERIFY(bridge->attempts() >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(bridge->attempts(), 30, 5000);
        // After another 100 ms the count is still 30, so the bridge has given up and is not merely
        // between two tries.
        QTest::qWait(100);
        QCOMPARE(bridge->attempts(), 30);
        QVERIFY(!bridge->isListening());
    }

    void portFreedInTimeIsTaken()
    {
        auto blocker = std::make_unique<QTcpServer>();
        QVERIFY(blocker->listen(QHostAddress::LocalHost, 0));
        const quint16 port = blocker->serverPort();
        const auto bridge = makeBridge(port);
        // Waits for the third attempt, so that the port is freed while retries are under way. It
        // has to happen well before the thirtieth, after which the bridge would no longer take it.
        QTRY_VERIFY(bridge->attempts() >= 3);
        blocker.reset();
        QTRY_VERIFY(bridge->isListening());
        const int attempts = bridge->attempts();
        QTest::qWait(100);
        // Once the bridge listens, the retries stop and the count stays where it was.
        QCOMPARE(bridge->attempts(), attempts);
        QCOMPARE(exchange(port, {"POST /x HTTP/1.1\r\n\r\n"}).received, noContent);
    }

    // ---- bounds ----

    void seventeenthConnectionIsClosed()
    {
        const auto bridge = makeBridge(freePort());
        const quint16 port = m_port;
        std::vector<std::unique_ptr<QTcpSocket>> open;
        // Each socket sends a request line but no blank line. Such a request is unfinished, so the
        // bridge keeps the connection open and its place stays taken.
        for (int i = 0; i < 16; ++i) {
            open.push_back(std::make_unique<QTcpSocket>());
            open.back()->connectToHost(QHostAddress::LocalHost, port);
            // Each one is accepted before the next comes.
            open.back()->write("GET /status HTTP/1.1\r\n");
            QTRY_COMPARE(open.back()->state(), QAbstractSocket::ConnectedState);
            QTest::qWait(10);
        }
        // This request is complete and would normally get a status. It is closed without an answer
        // because sixteen connections are already open.
        const Exchange extra = exchange(port, {"GET /status HTTP/1.1\r\n\r\n"});
        QVERIFY(extra.closed);
        QCOMPARE(extra.received, QByteArray());

        // The sixteen are still served.
        open.front()->write("\r\n");
        // The "\r\n" just sent is the missing blank line, so the held request is now complete and
        // gets its answer.
        QTRY_COMPARE(open.front()->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(open.front()->readAll(), answer("200 OK", BrowserBridge::status(std::nullopt)));
        for (auto &socket : open)
            socket->disconnect();
        // Destroying the sockets closes the connections that are still open. The bridge notices
        // this a little later, hence the retrying check below.
        open.clear();
        // Once they are gone there is room again.
        QTRY_COMPARE(exchange(port, {"POST /x HTTP/1.1\r\n\r\n"}).received, noContent);
    }

    void slowRequestIsClosedUnanswered_data()
    {
        QTest::addColumn<QByteArray>("sent");
        // The rows stop at three stages: before the first byte, within the header, and after 2 of
        // 5 body bytes. The deadline has to cover them all.
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a header") << QByteArray("GET /status HTTP/1.1\r\nHo");
        QTest::newRow("body missing") << QByteArray("POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nab");
    }

    void slowRequestIsClosedUnanswered()
    {
        QFETCH(QByteArray, sent);
        BridgeLimits limits;
        // A short deadline keeps the test quick. The 3000 ms given to exchange() is far longer, so
        // a close within that time comes from the bridge.
        limits.deadline = 150ms;
        const auto bridge = makeBridge(freePort(), limits);
        QElapsedTimer timer;
        timer.start();
        const Exchange result = exchange(m_port, {sent}, 0, 3000);
        QVERIFY(result.closed);
        // Shows that the bridge waited and did not close at once. The bound is 100 rather than 150
        // to leave room for coarse timers.
        QVERIFY(timer.elapsed() >= 100);
        QCOMPARE(result.received, QByteArray());
        QVERIFY(bodies().isEmpty());
    }

    void oversizeRequestIsClosedUnanswered()
    {
        const auto bridge = makeBridge(freePort());
        // Announces twice the limit, and the test sends about half of it, so the request can never
        // become complete. The close has to come from the size of what was received.
        const QByteArray head = "POST /x HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n";
        const Exchange result = exchange(m_port, {head, QByteArray(1000001, 'x'), QByteArray(1000, 'y')});
        QVERIFY(result.closed);
        QCOMPARE(result.received, QByteArray());
        QVERIFY(bodies().isEmpty());

        // Exactly at the limit a request is still read and answered.
        const QByteArray body(1000000 - 44, 'z');
        const QByteArray atLimit = "POST /x HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        // Guards the 44 used above. If the header text changes, this fails first and points at the
        // sum instead of the limit.
        QCOMPARE(atLimit.size(), 44);
        QCOMPARE(exchange(m_port, {atLimit + body}).received, noContent);
        QCOMPARE(bodies().size(), 1);
        QCOMPARE(bodies().first().size(), body.size());
    }

    void endlessHeaderIsClosedUnanswered()
    {
        const auto bridge = makeBridge(freePort());
        QByteArray header = "GET /status HTTP/1.1\r\n";
        // Runs past 16384 bytes without ever adding a blank line, so the header cannot end. The
        // bridge must stop at its header bound, long before the limit for whole requests.
        while (header.size() < 20000)
            header += "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
        const Exchange endless = exchange(m_port, {header});
        QVERIFY(endless.closed);
        QCOMPARE(endless.received, QByteArray());

        // A header block just under 16 KiB is fine.
        QByteArray under = "GET /status HTTP/1.1\r\nX-Filler: ";
        // The text so far is 32 bytes, so 16351 letters bring it to 16383. The closing "\r\n\r\n"
        // is added when sending and does not count towards the bound.
        under += QByteArray(16 * 1024 - 1 - under.size(), 'a');
        QCOMPARE(under.size(), 16383);
        QCOMPARE(exchange(m_port, {under + "\r\n\r\n"}).received,
                 answer("200 OK", BrowserBridge::status(std::nullopt)));
        // One more letter makes 16384, and the same request is now closed unanswered. The header
        // has to stay below 16 KiB, not just within it.
        under += 'a';
        QCOMPARE(exchange(m_port, {under + "\r\n\r\n"}).received, QByteArray());
    }

    void destroyedWhileAnswering()
    {
        // A status request whose answer waits for the GUI thread: the bridge goes away first.
        auto bridge = makeBridge(freePort());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QTRY_COMPARE(socket.state(), QAbstractSocket::ConnectedState);
        socket.write("GET /status HTTP/1.1\r\n\r\n");
        socket.flush();
        QTest::qWait(50);
        // Destruction has to return and end the connection even though a client is still attached
        // to it.
        bridge.reset();
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        socket.disconnect();
        // Turns the event loop once more after the bridge is gone, so that a callback still queued
        // for it would run here and show up as a crash.
        QTest::qWait(20);
    }

};

// Starts a QCoreApplication without a display. The event loop it provides is what the sockets,
// timers and queued calls above run on.
QTEST_GUILESS_MAIN(TestBrowserBridge)
#include "tst_browserbridge.moc"
