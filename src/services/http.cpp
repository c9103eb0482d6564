#include "services/http.h"

#include <QCoreApplication>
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

// One request and the redirects it meets.
class Exchange : public QObject {
public:
    static void start(const Http::Request &request, Http::Done done)
    {
        if (!Http::isWebAddress(request.request.url()) || (request.bearer && !Http::fitsInHeader(*request.bearer))) {
            Http::Answer answer;
            answer.error = QStringLiteral("unsupported URL");
            done(answer);
            return;
        }
        auto *exchange = new Exchange(network());
        exchange->m_request = request;
        exchange->m_url = request.request.url();
        exchange->m_credentialed = request.bearer.has_value();
        exchange->m_done = std::move(done);
        exchange->send();
    }

private:
    using QObject::QObject;

    void send()
    {
        QNetworkRequest request = m_request.request;
        request.setUrl(m_url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (m_credentialed)
            request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_request.bearer->toUtf8());
        m_body.clear();
        m_tooLarge = false;
        if (m_request.verb == "HEAD")
            m_reply = network()->head(request);
        else if (m_request.verb == "POST")
            m_reply = network()->post(request, m_request.body);
        else
            m_reply = network()->get(request);
        connect(m_reply.data(), &QIODevice::readyRead, this, &Exchange::read);
        connect(m_reply.data(), &QNetworkReply::finished, this, &Exchange::received);
    }

    void read()
    {
        const QByteArray chunk = m_reply->readAll();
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
        reply->disconnect(this);
        reply->deleteLater();
        if (!m_tooLarge && reply->isOpen())
            read();

        Http::Answer answer;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // Codes below the content errors are failures to get an answer at all; the others come
        // with an HTTP status, which is the answer.
        if (m_tooLarge || !code.isValid()
            || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)) {
            answer.error = m_tooLarge ? QStringLiteral("response too large") : reply->errorString();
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
        return next;
    }

    void finish(const Http::Answer &answer)
    {
        const Http::Done done = std::move(m_done);
        m_done = nullptr;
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
    int m_hops = 0;
};

} // namespace

namespace Http {

void send(const Request &request, Done done)
{
    Exchange::start(request, std::move(done));
}

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

bool fitsInHeader(const QString &secret)
{
    for (const QChar c : secret)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    return true;
}

} // namespace Http
