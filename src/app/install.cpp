/*
 * Announces an installation by posting its id and version as JSON, and records success in the
 * defaults so that later calls send nothing. The request is built separately from the sending, and
 * a base address it can't use means no network work at all. The returned future says only that the
 * attempt is over, not that it succeeded.
 */
#include "app/install.h"

#include "app/appdelegate.h"
#include "services/defaults.h"
#include "services/installid.h"
#include "services/settings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QUrl>

#include <memory>

namespace Install {

namespace {

// A stalled transfer is aborted after 60 seconds, which still emits finished and so completes the
// future.
constexpr int timeoutMs = 60000;

QString shortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

} // namespace

QFuture<void> pingIfNeeded(Defaults &defaults)
{
    // Shared with the reply's handler, which finishes it after this function has returned.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();

    // A test run never announces anything, whoever asks.
    const std::optional<Announcement> announcement = AppDelegate::isTestRun() || Settings::installPinged(defaults)
        ? std::nullopt
        : request(defaults, Settings::cloudURL());
    if (!announcement) {
        promise->finish();
        return future;
    }

    auto *network = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkReply *reply = network->post(announcement->request, announcement->body);
    // The handler keeps a bare pointer, so `defaults` must outlive the reply.
    Defaults *store = &defaults;
    QObject::connect(reply, &QNetworkReply::finished, network, [reply, network, store, promise] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Only 204 sets the flag. A 200, an error status or no HTTP answer at all leaves it unset,
        // and a later call tries again.
        if (status.isValid() && status.toInt() == 204)
            Settings::setInstallPinged(*store, true);
        reply->deleteLater();
        network->deleteLater();
        // Finished after the flag is stored, so whoever waits on the future reads the updated
        // setting.
        promise->finish();
    });
    return future;
}

std::optional<Announcement> request(Defaults &defaults, const QString &base)
{
    // A base of "localhost" gives "localhost/v1/install", which has no scheme or host, so the
    // check below returns nullopt.
    const QUrl url(base + QStringLiteral("/v1/install"), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;

    Announcement announcement{QNetworkRequest(url), {}};
    announcement.request.setTransferTimeout(timeoutMs);
    announcement.request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("id"), id(defaults)}, {QStringLiteral("version"), shortVersion()}};
    announcement.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return announcement;
}

} // namespace Install
