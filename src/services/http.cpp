#include "services/http.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace {

QNetworkAccessManager *network()
{
    // Owned by the application object, so it goes before the event loop's objects do.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared)
        shared = new QNetworkAccessManager(QCoreApplication::instance());
    return shared;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

Http::Failure failureOf(QNetworkReply::NetworkError error, bool begun)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return begun ? Http::Failure::Cut : Http::Failure::Connect;
    case QNetworkReply::SslHandshakeFailedError:
        return Http::Failure::Tls;
    case QNetworkReply::TimeoutError:
    // Qt ends a request that outlasts its transfer timeout by cancelling it; cancellations of
    // our own never get here.
    case QNetworkReply::OperationCanceledError:
        return Http::Failure::Timeout;
    default:
        return begun ? Http::Failure::Cut : Http::Failure::Other;
    }
}

// One request and the redirects it meets.
class Exchange : public QObject {
public:
    static Http::Call start(const Http::Request &request, Http::Done done)
    {
        if (!Http::isWebAddress(request.request.url()) || (request.bearer && !Http::fitsInHeader(*request.bearer))) {
            Http::Answer answer;
            answer.failure = Http::Failure::Other;
            answer.error = QStringLiteral("unsupported URL");
            done(answer);
            return {};
        }
        auto *exchange = new Exchange(network());
        exchange->m_request = request;
        exchange->m_url = request.request.url();
        exchange->m_credentialed = request.bearer.has_value();
        exchange->m_done = std::move(done);
        exchange->send();
        return Http::Call(exchange);
    }

    void cancel()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_done = nullptr;
        m_request.piece = nullptr;
        if (QNetworkReply *reply = m_reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
        deleteLater();
    }

    bool isRunning() const { return !m_ended; }

private:
    using QObject::QObject;

    void send()
    {
        QNetworkRequest request = m_request.request;
        request.setUrl(m_url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (m_credentialed && Http::carriesCredential(m_url))
            request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_request.bearer->toUtf8());
        m_body.clear();
        m_tooLarge = false;
        m_begun = false;
        m_handsOn.reset();
        if (m_request.verb == "HEAD")
            m_reply = network()->head(request);
        else if (m_request.verb == "POST")
            m_reply = network()->post(request, m_request.body);
        else
            m_reply = network()->get(request);
        connect(m_reply.data(), &QIODevice::readyRead, this, &Exchange::read);
        connect(m_reply.data(), &QNetworkReply::finished, this, &Exchange::received);
    }

    // Whether the body of the current reply is the answer's, not that of a redirect followed.
    bool handsOn()
    {
        if (!m_handsOn) {
            const QVariant code = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            m_handsOn = code.isValid() && !redirectTarget(m_reply, code.toInt());
        }
        return *m_handsOn;
    }

    void read()
    {
        const QByteArray chunk = m_reply->readAll();
        if (chunk.isEmpty())
            return;
        m_begun = true;
        if (m_request.piece && handsOn()) {
            const QPointer<Exchange> alive(this);
            m_request.piece(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), chunk);
            // The caller may have cancelled meanwhile.
            if (!alive || m_ended)
                return;
        }
        if (!m_request.keepBody || m_tooLarge)
            return;
        if (m_body.size() + chunk.size() > Http::largestBody) {
            m_tooLarge = true;
            m_body.clear();
            m_reply->abort();
            return;
        }
        m_body += chunk;
    }

    void received()
    {
        QNetworkReply *reply = m_reply;
        if (!m_tooLarge && reply->isOpen() && reply->bytesAvailable() > 0) {
            read();
            if (m_ended)
                return;
        }
        reply->disconnect(this);
        reply->deleteLater();

        Http::Answer answer;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        if (m_tooLarge) {
            answer.failure = Http::Failure::Other;
            answer.error = QStringLiteral("response too large");
            return finish(answer);
        }
        // Codes below the content errors are failures to get an answer at all. Above them Qt
        // names the HTTP status itself, which is then the answer; an error with a status below
        // 400 is a transfer that broke off.
        const bool broken = error != QNetworkReply::NoError
            && (error < QNetworkReply::ContentAccessDenied || (code.isValid() && code.toInt() < 400));
        if (!code.isValid() || broken) {
            answer.code = code.isValid() ? code.toInt() : 0;
            answer.failure = error == QNetworkReply::NoError ? Http::Failure::Other
                                                              : failureOf(error, code.isValid());
            answer.error = reply->errorString();
            return finish(answer);
        }
        answer.answered = true;
        answer.code = code.toInt();
        if (const auto next = redirectTarget(reply, answer.code)) {
            m_credentialed = m_credentialed && sameOrigin(m_url, *next);
            // As browsers do, a redirected POST goes on as a GET unless the status keeps it.
            if (m_request.verb == "POST" && answer.code != 307 && answer.code != 308) {
                m_request.verb = "GET";
                m_request.body.clear();
                m_request.request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
            }
            m_url = *next;
            ++m_hops;
            send();
            return;
        }
        answer.body = m_body;
        finish(answer);
    }

    std::optional<QUrl> redirectTarget(QNetworkReply *reply, int code) const
    {
        static const QList<int> redirects{301, 302, 303, 307, 308};
        if (!redirects.contains(code) || m_hops >= Http::mostRedirects)
            return std::nullopt;
        QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (location.isEmpty())
            location = QUrl::fromEncoded(reply->rawHeader(QByteArrayLiteral("Location")));
        if (location.isEmpty())
            return std::nullopt;
        const QUrl next = m_url.resolved(location);
        if (!Http::isWebAddress(next))
            return std::nullopt;
        if (m_url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
            return std::nullopt;
        if (!m_request.crossOriginRedirects && !sameOrigin(m_url, next))
            return std::nullopt;
        return next;
    }

    void finish(const Http::Answer &answer)
    {
        m_ended = true;
        const Http::Done done = std::move(m_done);
        m_done = nullptr;
        m_request.piece = nullptr;
        deleteLater();
        if (done)
            done(answer);
    }

    Http::Request m_request;
    QUrl m_url;
    bool m_credentialed = false;
    Http::Done m_done;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_tooLarge = false;
    // Some of the current reply's body has arrived.
    bool m_begun = false;
    std::optional<bool> m_handsOn;
    bool m_ended = false;
    int m_hops = 0;
};

} // namespace

namespace Http {

void Call::cancel()
{
    if (auto *exchange = static_cast<Exchange *>(m_exchange.data()))
        exchange->cancel();
}

bool Call::isRunning() const
{
    const auto *exchange = static_cast<const Exchange *>(m_exchange.data());
    return exchange && exchange->isRunning();
}

Call send(const Request &request, Done done)
{
    return Exchange::start(request, std::move(done));
}

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

bool carriesCredential(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool namesLogin(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype marker = trimmed.indexOf(QLatin1String("://"));
    const qsizetype start = marker < 0 ? 0 : marker + 3;
    qsizetype end = start;
    while (end < trimmed.size() && !QStringView(u"/?#").contains(trimmed.at(end)))
        ++end;
    return trimmed.mid(start, end - start).contains(QLatin1Char('@'));
}

bool fitsInHeader(const QString &secret)
{
    for (const QChar c : secret)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    return true;
}

} // namespace Http
