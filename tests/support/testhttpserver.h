#pragma once
// A small HTTP/1.1 server for tests, on a plain QTcpServer in the test's own thread: each path
// answers with scripted replies, and every request is recorded with its headers and body. One
// request per connection; every answer closes the connection. Listens on 127.0.0.x only.
//
//     TestHttpServer server;
//     QVERIFY(server.listen());
//     server.reply("/v1/models", {401});
//     ... point the code at server.url() ...
//     QCOMPARE(server.requests().first().header("authorization"), "Bearer key");

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

class TestHttpServer : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Reply {
        Reply(int status = 200, const QByteArray &body = {}, int delayMs = 0)
            : status(status), body(body), delayMs(delayMs)
        {
        }

        int status = 200;
        QByteArray body;
        Headers headers;
        // How long the server waits before it answers.
        int delayMs = 0;
        // Sent with "Transfer-Encoding: chunked", one chunk per element, in place of `body`.
        QList<QByteArray> chunks;
        // Each chunk after the first waits until release() lets it go; without a release the
        // server stays silent.
        bool stepped = false;
        // After the last chunk the connection closes without the chunked body's end.
        bool cut = false;
    };

    struct Request {
        QByteArray method;
        // As sent: the path and the query.
        QByteArray target;
        // Names as sent; values with the leading blanks taken off and nothing else.
        Headers headers;
        QByteArray body;
        // The host and port the server was reached on.
        QByteArray localAddress;

        QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
        bool hasHeader(const QByteArray &name) const;
        // The first header of that name, compared without case.
        QByteArray header(const QByteArray &name) const;
    };

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    // `address` must be a 127.0.0.x address; 0 picks a free port.
    bool listen(const QHostAddress &address = QHostAddress(QStringLiteral("127.0.0.1")), quint16 port = 0);
    quint16 port() const;
    // "http://<address>:<port>" followed by `path`.
    QUrl url(const QString &path = {}) const;

    // From now on `path` answers with `reply`, forgetting replies queued before.
    void reply(const QByteArray &path, const Reply &reply);
    // Queues a reply for `path`: each request takes the next one, and the last one stays.
    void enqueue(const QByteArray &path, const Reply &reply);
    // A redirect to `location`.
    static Reply redirect(const QUrl &location, int status = 302);

    // Requests in the order they were read. A path without replies answers 404.
    const QList<Request> &requests() const { return m_requests; }
    int count(const QByteArray &path) const;

    // A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
    static quint16 closedPort();

    // Writes the next chunk of the oldest stepped reply still being written (after its last
    // chunk, its end); false when no stepped reply waits.
    bool release();
    // Chunks of stepped replies still held back.
    int heldChunks() const;

Q_SIGNALS:
    void received(const TestHttpServer::Request &request);

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Reply &reply, bool head);
    void drop(QTcpSocket *socket);
    void writeChunked(QTcpSocket *socket, const Reply &reply);
    void endChunked(QTcpSocket *socket, bool cut);

    struct Stepping {
        QTcpSocket *socket = nullptr;
        QList<QByteArray> chunks;
        bool cut = false;
    };

    QTcpServer *m_server = nullptr;
    QHash<QByteArray, QQueue<Reply>> m_replies;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    QList<Stepping> m_stepping;
};
