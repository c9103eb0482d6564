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

Q_SIGNALS:
    void received(const TestHttpServer::Request &request);

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Reply &reply, bool head);
    void drop(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
    QHash<QByteArray, QQueue<Reply>> m_replies;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};
