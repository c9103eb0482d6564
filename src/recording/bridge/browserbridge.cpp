#include "recording/bridge/browserbridge.h"

#include "recording/bridge/consentnote.h"
#include "recording/bridge/extensionid.h"
#include "recording/bridge/socketowner.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <charconv>
#include <unistd.h>

namespace {

constexpr int maxAttempts = 30;
const QByteArray headerEnd = QByteArrayLiteral("\r\n\r\n");

// The value of the first line that starts with `name` (lower case) and a colon, in any letter
// case; the request line is searched too, and a blank before the colon hides the header.
std::optional<QString> header(const QStringList &lines, QLatin1String name)
{
    for (const QString &line : lines) {
        if (line.size() <= name.size() || line.at(name.size()) != QLatin1Char(':'))
            continue;
        bool same = true;
        for (qsizetype i = 0; i < name.size() && same; ++i) {
            const char16_t c = line.at(i).unicode();
            same = (c < 128 ? char16_t(QChar::toLower(c)) : c) == char16_t(name.at(i).unicode());
        }
        if (!same)
            continue;
        qsizetype start = name.size() + 1, end = line.size();
        auto blank = [&](qsizetype i) { return line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t'); };
        while (start < end && blank(start))
            ++start;
        while (end > start && blank(end - 1))
            --end;
        return line.mid(start, end - start);
    }
    return std::nullopt;
}

// A decimal with an optional sign; anything else, out of range or below zero counts as 0.
qint64 contentLength(const std::optional<QString> &value)
{
    if (!value)
        return 0;
    QByteArray text = value->toLatin1();
    if (text.startsWith('+'))
        text.remove(0, 1);
    qint64 number = 0;
    const char *end = text.constData() + text.size();
    const auto [stop, error] = std::from_chars(text.constData(), end, number);
    if (text.isEmpty() || error != std::errc() || stop != end || number < 0)
        return 0;
    return number;
}

struct Head {
    QStringList lines;
    qsizetype bodyStart = 0;
    qint64 length = 0;
};

std::optional<Head> head(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf(headerEnd);
    if (end < 0)
        return std::nullopt;
    Head h;
    h.lines = QString::fromUtf8(bytes.left(end)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    h.bodyStart = end + headerEnd.size();
    h.length = contentLength(header(h.lines, QLatin1String("content-length")));
    return h;
}

} // namespace

// The bridge's thread: the listener and the connections, each serving one request.
class BridgeServer : public QObject {
public:
    BridgeServer(BrowserBridge *bridge, quint16 port, std::chrono::milliseconds retryEvery,
                 BrowserBridge::Limits limits)
        : m_bridge(bridge), m_port(port), m_retryEvery(retryEvery), m_limits(limits)
    {
    }

    void listen(int attempt)
    {
        ++m_attempts;
        delete m_server;
        m_server = new QTcpServer(this);
        if (m_server->listen(QHostAddress::LocalHost, m_port)) {
            connect(m_server, &QTcpServer::newConnection, this, &BridgeServer::accept);
            m_listening = true;
            return;
        }
        delete m_server;
        m_server = nullptr;
        if (attempt < maxAttempts)
            QTimer::singleShot(m_retryEvery, this, [this, attempt] { listen(attempt + 1); });
    }

    std::atomic<int> m_attempts{0};
    std::atomic<bool> m_listening{false};

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            if (m_open >= m_limits.connections || !fromOurUser(*socket)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            serve(socket);
        }
    }

    static bool fromOurUser(const QTcpSocket &socket)
    {
        const std::optional<uint> owner = SocketOwner::find(socket.peerAddress(), socket.peerPort(),
                                                            socket.localAddress(), socket.localPort());
        return owner && *owner == uint(::geteuid());
    }

    void serve(QTcpSocket *socket)
    {
        ++m_open;
        socket->setParent(this);
        socket->setReadBufferSize(m_limits.chunk);
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });

        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] { drop(socket); });
        deadline->start(m_limits.deadline);

        auto buffer = std::make_shared<QByteArray>();
        auto needed = std::make_shared<qsizetype>(-1); // the whole request's size once its head is in
        auto answering = std::make_shared<bool>(false);
        auto read = [this, socket, buffer, needed, answering] {
            while (!*answering && socket->bytesAvailable() > 0) {
                buffer->append(socket->read(m_limits.chunk));
                if (*needed < 0) {
                    const qsizetype end = buffer->indexOf(headerEnd);
                    if ((end < 0 ? buffer->size() : end) >= m_limits.header)
                        return drop(socket);
                    // Content-Length decides no allocation: a claim beyond the buffer's limit
                    // only means the request can never complete.
                    if (const std::optional<Head> h = end >= 0 ? head(*buffer) : std::nullopt)
                        *needed = h->bodyStart + qsizetype(std::min<qint64>(h->length, m_limits.buffer + 1));
                }
                if (*needed >= 0 && buffer->size() >= *needed) {
                    if (const std::optional<BrowserBridge::Request> request = BrowserBridge::parse(*buffer)) {
                        *answering = true;
                        buffer->clear();
                        return answer(socket, *request);
                    }
                }
                if (buffer->size() > m_limits.buffer)
                    return drop(socket);
            }
        };
        connect(socket, &QTcpSocket::readyRead, this, read);
        auto ended = [socket, answering] {
            if (!*answering)
                drop(socket);
        };
        connect(socket, &QTcpSocket::readChannelFinished, this, ended);
        connect(socket, &QTcpSocket::errorOccurred, this, ended);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        read();
    }

    void answer(QTcpSocket *socket, const BrowserBridge::Request &request)
    {
        auto *watcher = new QFutureWatcher<BrowserBridge::Response>(socket);
        connect(watcher, &QFutureWatcherBase::finished, socket, [this, socket, watcher, request] {
            const QFuture<BrowserBridge::Response> future = watcher->future();
            if (future.isCanceled() || future.resultCount() == 0)
                return drop(socket);
            const BrowserBridge::Response response = future.result();
            m_bridge->answered(request, response);
            socket->write(response.bytes());
            socket->disconnectFromHost();
        });
        watcher->setFuture(m_bridge->respond(request));
    }

    // Closed without an answer.
    static void drop(QTcpSocket *socket)
    {
        socket->abort();
        socket->deleteLater();
    }

    BrowserBridge *m_bridge;
    quint16 m_port;
    std::chrono::milliseconds m_retryEvery;
    BrowserBridge::Limits m_limits;
    QTcpServer *m_server = nullptr;
    int m_open = 0;
};

BrowserBridge::BrowserBridge(Receive receive, quint16 port, std::chrono::milliseconds retryEvery, Limits limits)
    : m_receive(std::move(receive))
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("talvoren.browser"));
    m_server = new BridgeServer(this, port, retryEvery, limits);
    m_server->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(m_server, [server = m_server] { server->listen(1); }, Qt::BlockingQueuedConnection);
}

BrowserBridge::~BrowserBridge()
{
    QMetaObject::invokeMethod(m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void BrowserBridge::setHello(Hello hello)
{
    const std::lock_guard lock(m_mutex);
    m_hello = std::move(hello);
}

void BrowserBridge::setRecordingSince(RecordingSince recordingSince)
{
    const std::lock_guard lock(m_mutex);
    m_recordingSince = std::move(recordingSince);
}

void BrowserBridge::setAnswered(Answered answered)
{
    const std::lock_guard lock(m_mutex);
    m_answered = std::move(answered);
}

void BrowserBridge::answered(const Request &request, const Response &response) const
{
    Answered answered;
    {
        const std::lock_guard lock(m_mutex);
        answered = m_answered;
    }
    if (answered)
        answered(request, response);
}

int BrowserBridge::attempts() const
{
    return m_server->m_attempts.load();
}

bool BrowserBridge::isListening() const
{
    return m_server->m_listening.load();
}

std::optional<BrowserBridge::Request> BrowserBridge::parse(const QByteArray &bytes)
{
    const std::optional<Head> h = head(bytes);
    if (!h || bytes.size() - h->bodyStart < h->length)
        return std::nullopt;
    Request request;
    const QStringList words = h->lines.isEmpty()
        ? QStringList()
        : h->lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    request.method = words.value(0);
    const QString target = words.size() >= 2 ? words.at(1) : QStringLiteral("/");
    request.path = target.left(target.indexOf(QLatin1Char('?')));
    request.origin = header(h->lines, QLatin1String("origin"));
    request.body = bytes.mid(h->bodyStart, qsizetype(h->length));
    request.host = header(h->lines, QLatin1String("host"));
    return request;
}

bool BrowserBridge::isLoopback(const QString &host)
{
    QString name;
    if (host.startsWith(QLatin1Char('[')))
        name = host.left(host.indexOf(QLatin1Char(']'))).mid(1);
    else
        name = host.left(host.indexOf(QLatin1Char(':')));
    name = name.toLower();
    return name == QLatin1String("127.0.0.1") || name == QLatin1String("localhost") || name == QLatin1String("::1");
}

QByteArray BrowserBridge::status(const std::optional<QDateTime> &recordingSince)
{
    QJsonObject object{{QStringLiteral("app"), QStringLiteral("Talvoren")},
                       {QStringLiteral("version"), QStringLiteral(TALVOREN_VERSION)},
                       {QStringLiteral("recording"), recordingSince.has_value()},
                       {QStringLiteral("note"), ConsentNote::message()}};
    if (recordingSince)
        object.insert(QStringLiteral("startedAt"), QJsonValue(recordingSince->toMSecsSinceEpoch()));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QFuture<BrowserBridge::Response> BrowserBridge::respond(const Request &request) const
{
    const auto ready = [](const char *status) {
        return QtFuture::makeReadyFuture(Response{QByteArray(status), {}});
    };
    // Web pages and every other extension carry their own origin; ours is fixed by its key.
    if (request.origin && *request.origin != extensionOrigin())
        return ready("403 Forbidden");
    if (request.host && !isLoopback(*request.host))
        return ready("403 Forbidden");

    if (request.method == QLatin1String("GET") && request.path == QLatin1String("/status")) {
        RecordingSince recordingSince;
        {
            const std::lock_guard lock(m_mutex);
            recordingSince = m_recordingSince;
        }
        if (!recordingSince)
            return QtFuture::makeReadyFuture(Response{"200 OK", status(std::nullopt)});
        return recordingSince().then([](const std::optional<QDateTime> &since) {
            return Response{"200 OK", status(since)};
        });
    }
    if (request.method == QLatin1String("POST") && request.path == QLatin1String("/hello")) {
        Hello hello;
        {
            const std::lock_guard lock(m_mutex);
            hello = m_hello;
        }
        if (hello) {
            const QJsonValue version = QJsonDocument::fromJson(request.body).object().value(QLatin1String("version"));
            hello(version.isString() ? std::optional<QString>(version.toString()) : std::nullopt);
        }
        return ready("204 No Content");
    }
    if (request.method == QLatin1String("POST")) {
        if (m_receive)
            m_receive(request.body);
        return ready("204 No Content");
    }
    return ready("404 Not Found");
}

QByteArray BrowserBridge::Response::bytes() const
{
    QByteArray out = "HTTP/1.1 " + status + "\r\n";
    if (!body.isEmpty())
        out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out + body;
}

namespace BridgeWiring {

namespace {

// Runs `job` on the GUI thread if `guard` still exists then. The application object outlives
// every GUI-thread object, so posting to it is safe from any thread.
void onGuiThread(const QPointer<QObject> &guard, std::function<void()> job)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [guard, job = std::move(job)] {
            if (guard)
                job();
        },
        Qt::QueuedConnection);
}

} // namespace

BrowserBridge::Receive receive(QObject *context, std::function<void(const QByteArray &)> handle)
{
    const QPointer<QObject> guard(context);
    return [guard, handle = std::move(handle)](const QByteArray &body) {
        onGuiThread(guard, [handle, body] { handle(body); });
    };
}

BrowserBridge::Hello hello(QObject *context, std::function<void(const std::optional<QString> &)> handle)
{
    const QPointer<QObject> guard(context);
    return [guard, handle = std::move(handle)](const std::optional<QString> &version) {
        onGuiThread(guard, [handle, version] { handle(version); });
    };
}

BrowserBridge::RecordingSince recordingSince(QObject *context, std::function<std::optional<QDateTime>()> read)
{
    const QPointer<QObject> guard(context);
    return [guard, read = std::move(read)] {
        auto promise = std::make_shared<QPromise<std::optional<QDateTime>>>();
        promise->start();
        QFuture<std::optional<QDateTime>> future = promise->future();
        QCoreApplication *app = QCoreApplication::instance();
        if (!app) {
            promise->addResult(std::nullopt);
            promise->finish();
            return future;
        }
        QMetaObject::invokeMethod(
            app,
            [guard, read, promise] {
                promise->addResult(guard ? read() : std::nullopt);
                promise->finish();
            },
            Qt::QueuedConnection);
        return future;
    };
}

} // namespace BridgeWiring
