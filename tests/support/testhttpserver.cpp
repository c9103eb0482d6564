#include "testhttpserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Larger requests are refused: nothing the tests send comes near.
constexpr qsizetype largestHead = 64 * 1024;
constexpr qsizetype largestBody = 1024 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 429: return "Too Many Requests";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

bool bodiless(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

} // namespace

bool TestHttpServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray TestHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpServer::accept);
}

TestHttpServer::~TestHttpServer()
{
    // A socket tells `disconnected` while it is destroyed; nobody may be listening by then.
    for (QTcpSocket *socket : m_buffers.keys()) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    m_buffers.clear();
}

bool TestHttpServer::listen(const QHostAddress &address, quint16 port)
{
    if (!address.toString().startsWith(QLatin1String("127.0.0.")))
        return false;
    return m_server->listen(address, port);
}

quint16 TestHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl TestHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://%1:%2%3").arg(m_server->serverAddress().toString()).arg(port()).arg(path));
}

void TestHttpServer::reply(const QByteArray &path, const Reply &reply)
{
    m_replies[path].clear();
    m_replies[path].enqueue(reply);
}

void TestHttpServer::enqueue(const QByteArray &path, const Reply &reply)
{
    m_replies[path].enqueue(reply);
}

TestHttpServer::Reply TestHttpServer::redirect(const QUrl &location, int status)
{
    Reply r;
    r.status = status;
    r.headers = {{"Location", location.toEncoded()}};
    return r;
}

int TestHttpServer::count(const QByteArray &path) const
{
    int n = 0;
    for (const Request &r : m_requests)
        n += r.path() == path ? 1 : 0;
    return n;
}

quint16 TestHttpServer::closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void TestHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

void TestHttpServer::readFrom(QTcpSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    QByteArray &buffer = *it;
    buffer += socket->readAll();

    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer.size() > largestHead)
            answer(socket, {400}, false);
        return;
    }
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        answer(socket, {400}, false);
        return;
    }
    Request request;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    request.localAddress = socket->localAddress().toString().toLatin1() + ':' + QByteArray::number(socket->localPort());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            answer(socket, {400}, false);
            return;
        }
        QByteArray value = line.mid(colon + 1);
        while (value.startsWith(' ') || value.startsWith('\t'))
            value.remove(0, 1);
        request.headers.append({line.left(colon), value});
    }
    if (request.hasHeader("transfer-encoding")) {
        answer(socket, {400}, false);
        return;
    }
    bool ok = true;
    const qsizetype length = request.hasHeader("content-length") ? request.header("content-length").toLongLong(&ok) : 0;
    if (!ok || length < 0 || length > largestBody) {
        answer(socket, {400}, false);
        return;
    }
    if (buffer.size() - headEnd - 4 < length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.clear();
    // Later bytes on this connection are not read: it closes after the answer.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    Reply reply{404};
    auto routed = m_replies.find(request.path());
    if (routed != m_replies.end() && !routed->isEmpty())
        reply = routed->size() > 1 ? routed->dequeue() : routed->head();
    m_requests.append(request);
    Q_EMIT received(request);

    const bool head = request.method == "HEAD";
    if (reply.delayMs <= 0) {
        answer(socket, reply, head);
        return;
    }
    QTimer::singleShot(reply.delayMs, socket, [this, socket, reply, head] { answer(socket, reply, head); });
}

void TestHttpServer::answer(QTcpSocket *socket, const Reply &reply, bool head)
{
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    if (!reply.chunks.isEmpty() && !head) {
        writeChunked(socket, reply);
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    if (!bodiless(reply.status))
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!head && !bodiless(reply.status))
        out += reply.body;
    socket->write(out);
    socket->disconnectFromHost();
}

void TestHttpServer::writeChunked(QTcpSocket *socket, const Reply &reply)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    socket->write(out);
    QList<QByteArray> chunks = reply.chunks;
    if (!reply.stepped) {
        for (const QByteArray &chunk : chunks)
            socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        endChunked(socket, reply.cut);
        return;
    }
    const QByteArray first = chunks.takeFirst();
    socket->write(QByteArray::number(first.size(), 16) + "\r\n" + first + "\r\n");
    socket->flush();
    m_stepping.append({socket, chunks, reply.cut});
}

void TestHttpServer::endChunked(QTcpSocket *socket, bool cut)
{
    if (!cut)
        socket->write("0\r\n\r\n");
    socket->flush();
    socket->disconnectFromHost();
}

bool TestHttpServer::release()
{
    if (m_stepping.isEmpty())
        return false;
    Stepping &next = m_stepping.first();
    QTcpSocket *socket = next.socket;
    if (next.chunks.isEmpty()) {
        const bool cut = next.cut;
        m_stepping.removeFirst();
        endChunked(socket, cut);
        return true;
    }
    const QByteArray chunk = next.chunks.takeFirst();
    socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    socket->flush();
    return true;
}

int TestHttpServer::heldChunks() const
{
    int n = 0;
    for (const Stepping &stepping : m_stepping)
        n += int(stepping.chunks.size());
    return n;
}

void TestHttpServer::drop(QTcpSocket *socket)
{
    for (qsizetype i = m_stepping.size() - 1; i >= 0; --i)
        if (m_stepping.at(i).socket == socket)
            m_stepping.removeAt(i);
    m_buffers.remove(socket);
    socket->disconnect(this);
    socket->deleteLater();
}
