/*
 * Decides whether this installation still has to be announced, builds the announcement and sends
 * it. pingIfNeeded() asks request() for the message, hands it to the HTTP client and sets a stored
 * flag from the reply, and that flag keeps later calls from sending again.
 */
#include "services/install.h"

#include "services/cloudaddress.h"
#include "services/defaults.h"
#include "services/http.h"
#include "services/installid.h"
#include "services/settings.h"
#include "services/testrun.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QUrl>

#include <memory>

namespace Install {

namespace {

constexpr int timeoutMs = 60000;

// "0" stands in when the application has set no version, so the field is not sent empty.
QString shortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

} // namespace

QFuture<void> pingIfNeeded(Defaults &defaults)
{
    // Shared because std::function needs a copyable callback and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();

    // A test run never announces anything, whoever asks.
    const std::optional<Announcement> announcement = TestRun::isActive() || Settings::installPinged(defaults)
        ? std::nullopt
        : request(defaults, CloudAddress::base());
    if (!announcement) {
        // The caller gets a future that has already finished, so it needs no separate case for
        // nothing sent.
        promise->finish();
        return future;
    }

    Http::Request post;
    post.verb = "POST";
    post.request = announcement->request;
    post.body = announcement->body;
    Defaults *store = &defaults;
    Http::send(post, [store, promise](const Http::Answer &answer) {
        // Any other status, even 200, leaves the flag unset.
        if (answer.answered && answer.code == 204)
            Settings::setInstallPinged(*store, true);
        promise->finish();
    });
    return future;
}

std::optional<Announcement> request(Defaults &defaults, const QString &base)
{
    const QUrl url(base + QStringLiteral("/v1/install"), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;

    Announcement announcement{QNetworkRequest(url), {}};
    announcement.request.setTransferTimeout(timeoutMs);
    announcement.request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The identifier is asked for only after the address has passed, so a bad address does not
    // cause one to be made.
    const QJsonObject body{{QStringLiteral("id"), id(defaults)}, {QStringLiteral("version"), shortVersion()}};
    announcement.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return announcement;
}

} // namespace Install
