// The one HTTP client against servers on 127.0.0.1: the body handed on piece by piece as it
// arrives, redirects to another origin refused when asked, cancelled requests that call nothing
// back, and the kinds of failure a caller words for the user.

#include "services/http.h"

#include "testhttpserver.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Collects what one request calls back. The piece callback from post() appends to pieces and codes
// in step, and the callback from keep() fills answer. An empty answer thus means the final
// callback has not run, which the tests use both to wait for the end and to show that nothing came
// after a cancel.
struct Received {
    QList<QByteArray> pieces;
    QList<int> codes;
    std::optional<Http::Answer> answer;
};

// The callback holds the shared_ptr by value, so one that runs after the test function has
// returned still writes to live memory. timeoutMs becomes Qt's transfer timeout, which counts time
// without any bytes moving rather than the length of the whole exchange.
Http::Request post(const QUrl &url, std::shared_ptr<Received> into, int timeoutMs = 10000)
{
    Http::Request request;
    request.verb = "POST";
    request.request = QNetworkRequest(url);
    request.request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.request.setTransferTimeout(timeoutMs);
    request.body = "{}";
    // Expected on the wire as "Bearer secret" in piecesArriveBeforeTheEnd(), and expected to be
    // absent at the other origin in redirects().
    request.bearer = QStringLiteral("secret");
    request.piece = [into](int code, const QByteArray &piece) {
        into->codes.append(code);
        into->pieces.append(piece);
    };
    return request;
}

Http::Done keep(std::shared_ptr<Received> into)
{
    return [into](const Http::Answer &answer) { into->answer = answer; };
}

} // namespace

class TestHttp : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHttpServer> m_server;

private Q_SLOTS:
    // Qt Test runs this before each data row as well as each test function, so request counts and
    // prepared replies never carry over from one row to the next.
    void init()
    {
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
    }

    void cleanup() { m_server.reset(); }

    void piecesArriveBeforeTheEnd()
    {
        TestHttpServer::Reply reply;
        reply.chunks = {"data: one\n", "data: two\n", "data: three\n"};
        // A stepped reply sends its first chunk unasked and then waits for release(): the first
        // two calls let out chunks two and three, the third lets the reply end.
        reply.stepped = true;
        m_server->reply("/stream", reply);

        auto received = std::make_shared<Received>();
        Http::Request request = post(m_server->url("/stream"), received);
        // Without keepBody the answer's body stays empty and the pieces are the only copy, as
        // piecesOfAnErrorCarryItsStatus() checks.
        request.keepBody = true;
        Http::send(request, keep(received));

        // The server writes each next chunk only once the one before has been handed on, so
        // nothing here can pass by waiting for the whole body.
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(QTest::qWaitFor([&] { return received->pieces.size() == i; }, 10000));
            // Holds after the third piece too, because the end of the reply is still waiting for
            // the last release().
            QVERIFY(!received->answer);
            QVERIFY(m_server->release());
        }
        QVERIFY(QTest::qWaitFor([&] { return received->answer.has_value(); }, 10000));
        // The exact split can be compared only because the reply is stepped. Chunks sent freely
        // may arrive joined, so other tests compare pieces.join().
        QCOMPARE(received->pieces, (QList<QByteArray>{"data: one\n", "data: two\n", "data: three\n"}));
        QCOMPARE(received->codes, (QList<int>{200, 200, 200}));
        QVERIFY(received->answer->answered);
        QCOMPARE(received->answer->code, 200);
        QCOMPARE(received->answer->failure, Http::Failure::None);
        QCOMPARE(received->answer->body, QByteArray("data: one\ndata: two\ndata: three\n"));
        QCOMPARE(m_server->requests().first().header("authorization"), QByteArray("Bearer secret"));
    }

    void piecesOfAnErrorCarryItsStatus()
    {
        m_server->reply("/stream", {429, R"({"error":{"message":"slow down"}})"});
        auto received = std::make_shared<Received>();
        Http::send(post(m_server->url("/stream"), received), keep(received));
        QVERIFY(QTest::qWaitFor([&] { return received->answer.has_value(); }, 10000));
        // An error status is still a complete answer: answered is true and the code tells the
        // caller what happened. answered is false only where the exchange itself broke, as in
        // failures().
        QVERIFY(received->answer->answered);
        QCOMPARE(received->answer->code, 429);
        QCOMPARE(received->pieces.join(), QByteArray(R"({"error":{"message":"slow down"}})"));
        QVERIFY(received->answer->body.isEmpty());
    }

    void redirects_data()
    {
        QTest::addColumn<bool>("crossOrigin");
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("landed");
        QTest::addColumn<QByteArray>("pieces");
        QTest::newRow("same origin, followed") << false << true << 200 << true << QByteArray("landed");
        QTest::newRow("another origin refused: its status is the answer") << false << false << 307 << false
                                                                          << QByteArray("moved");
        QTest::newRow("another origin followed when allowed") << true << false << 200 << true << QByteArray("landed");
    }

    // The second server listens on a port of its own, which is enough to make it another origin.
    // The target of the redirect is picked per row, and its request count shows whether the
    // redirect was really followed.
    void redirects()
    {
        QFETCH(bool, crossOrigin);
        QFETCH(bool, sameOrigin);
        QFETCH(int, code);
        QFETCH(bool, landed);
        QFETCH(QByteArray, pieces);
        TestHttpServer other;
        QVERIFY(other.listen());
        TestHttpServer *landing = sameOrigin ? m_server.get() : &other;
        TestHttpServer::Reply moved = TestHttpServer::redirect(landing->url("/landing"), 307);
        // Tells the two outcomes apart: a refused redirect hands on "moved" with status 307, a
        // followed one only "landed" with 200.
        moved.body = "moved";
        m_server->reply("/stream", moved);
        landing->reply("/landing", {200, "landed"});

        auto received = std::make_shared<Received>();
        Http::Request request = post(m_server->url("/stream"), received);
        request.crossOriginRedirects = crossOrigin;
        Http::send(request, keep(received));
        QVERIFY(QTest::qWaitFor([&] { return received->answer.has_value(); }, 10000));
        QVERIFY(received->answer->answered);
        QCOMPARE(received->answer->code, code);
        QCOMPARE(landing->count("/landing"), landed ? 1 : 0);
        // A redirect that is followed hands nothing of its own body on.
        QCOMPARE(received->pieces.join(), pieces);
        // Has requests to look at only in the row where the cross-origin redirect is allowed.
        // There the request arrives, but the bearer must have been left behind.
        for (const auto &request : other.requests())
            QVERIFY(!request.hasHeader("authorization"));
    }

    void cancelledRequestsCallNothingBack_data()
    {
        QTest::addColumn<bool>("midStream");
        QTest::newRow("before the answer") << false;
        QTest::newRow("after the first piece") << true;
    }

    void cancelledRequestsCallNothingBack()
    {
        QFETCH(bool, midStream);
        TestHttpServer::Reply reply;
        reply.chunks = {"first", "second"};
        reply.stepped = true;
        // Leaves a gap between the server seeing the request and answering it, so the cancel falls
        // inside that gap.
        if (!midStream)
            reply.delayMs = 300;
        m_server->reply("/stream", reply);

        auto received = std::make_shared<Received>();
        Http::Call call = Http::send(post(m_server->url("/stream"), received), keep(received));
        QVERIFY(call.isRunning());
        if (midStream)
            QVERIFY(QTest::qWaitFor([&] { return received->pieces.size() == 1; }, 10000));
        else
            QVERIFY(QTest::qWaitFor([&] { return m_server->requests().size() == 1; }, 10000));
        call.cancel();
        QVERIFY(!call.isRunning());
        // A second cancel on a finished call must do no harm.
        call.cancel();
        // Lets the server go on with whatever it still holds back, so that a callback surviving
        // the cancel would have something to deliver.
        m_server->release();
        m_server->release();
        // Longer than the 300 ms delay of the first row, so a late answer would show up before the
        // checks below.
        QTest::qWait(600);
        QCOMPARE(received->pieces.size(), midStream ? 1 : 0);
        QVERIFY(!received->answer);
    }

    void aPieceHandlerMayCancel()
    {
        TestHttpServer::Reply reply;
        reply.chunks = {"first", "second"};
        m_server->reply("/stream", reply);
        auto received = std::make_shared<Received>();
        // The handler needs the Call that send() has yet to return, so it shares a slot which the
        // assignment from send() fills. This relies on send() not handing on a piece before it
        // returns.
        auto call = std::make_shared<Http::Call>();
        Http::Request request = post(m_server->url("/stream"), received);
        request.piece = [received, call](int, const QByteArray &piece) {
            received->pieces.append(piece);
            call->cancel();
        };
        *call = Http::send(request, keep(received));
        QVERIFY(QTest::qWaitFor([&] { return !received->pieces.isEmpty(); }, 10000));
        QTest::qWait(200);
        // Cancelling from inside the handler must stop both a further piece and the final
        // callback. Only the count is checked, since the two chunks may arrive as one piece.
        QCOMPARE(received->pieces.size(), 1);
        QVERIFY(!received->answer);
        QVERIFY(!call->isRunning());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<Http::Failure>("failure");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("pieces");
        QTest::newRow("closed port") << "closed" << Http::Failure::Connect << 0 << QByteArray();
        QTest::newRow("stream cut before its end") << "cut" << Http::Failure::Cut << 200 << QByteArray("partial");
        QTest::newRow("silent after the first piece") << "silent" << Http::Failure::Timeout << 200
                                                      << QByteArray("partial");
        QTest::newRow("silent from the start") << "mute" << Http::Failure::Timeout << 0 << QByteArray();
    }

    // Each row breaks the exchange at a different point. The code is whatever status had arrived
    // by then, 200 once the stream had begun and 0 before that, so a caller must look at answered
    // and not take a 200 for success.
    void failures()
    {
        QFETCH(QString, server);
        QFETCH(Http::Failure, failure);
        QFETCH(int, code);
        QFETCH(QByteArray, pieces);
        TestHttpServer::Reply reply;
        reply.chunks = {"partial", "rest"};
        if (server == "cut") {
            reply.chunks = {"partial"};
            reply.cut = true;
        } else if (server == "silent") {
            // Nobody calls release() here, so "partial" goes out and then nothing moves until the
            // timeout.
            reply.stepped = true;
        } else if (server == "mute") {
            // Far beyond the 300 ms given to post() below, so the timeout strikes before any
            // status arrives.
            reply.delayMs = 5000;
        }
        m_server->reply("/stream", reply);
        const QUrl url = server == "closed"
            ? QUrl(QStringLiteral("http://127.0.0.1:%1/stream").arg(TestHttpServer::closedPort()))
            : m_server->url("/stream");

        auto received = std::make_shared<Received>();
        Http::send(post(url, received, 300), keep(received));
        QVERIFY(QTest::qWaitFor([&] { return received->answer.has_value(); }, 10000));
        QVERIFY(!received->answer->answered);
        QCOMPARE(received->answer->failure, failure);
        QCOMPARE(received->answer->code, code);
        QVERIFY(!received->answer->error.isEmpty());
        QCOMPARE(received->pieces.join(), pieces);
    }

    // Over https any host may receive the credential; over plain http only this machine may, by
    // loopback address or as localhost.
    void carriesCredential_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("carries");
        QTest::newRow("https") << "https://api.example.com/v1" << true;
        QTest::newRow("https to an address") << "https://10.0.0.5:8443/v1" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/v1" << true;
        QTest::newRow("http to 127.0.0.2") << "http://127.0.0.2/v1" << true;
        QTest::newRow("http to localhost") << "http://LocalHost:9000/v1" << true;
        QTest::newRow("http to ::1") << "http://[::1]:9000/v1" << true;
        QTest::newRow("http to the local network") << "http://192.168.1.5:8000/v1" << false;
        QTest::newRow("http to a host name") << "http://example.com/v1" << false;
        // This is a name that DNS may resolve to any machine, so comparing only the start of the
        // host would send the credential out in clear text.
        QTest::newRow("a loopback-looking host name") << "http://127.0.0.1.example.com/v1" << false;
        // A loopback host is not enough by itself: the scheme has to be http or https.
        QTest::newRow("ftp") << "ftp://127.0.0.1/v1" << false;
    }

    void carriesCredential()
    {
        QFETCH(QString, url);
        QFETCH(bool, carries);
        QCOMPARE(Http::carriesCredential(QUrl(url)), carries);
    }
};

QTEST_MAIN(TestHttp)
#include "tst_http.moc"
