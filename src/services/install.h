#pragma once
// Announces a new installation to the cloud service once: at every launch, until the service
// has answered one announcement with 204, it posts the installation's random identifier and the
// program's version, and nothing else. The flag and the identifier live in the settings store
// the ping is handed. Nothing is logged, shown or reported; a failed ping is tried again at the
// next launch. GUI thread only; the request is never waited on.

#include <QByteArray>
#include <QFuture>
#include <QNetworkRequest>
#include <QString>

#include <optional>

class Defaults;

namespace Install {

// The announcement: the request and the JSON body it carries.
struct Announcement {
    QNetworkRequest request;
    QByteArray body;
};

// Sends the announcement unless it was answered already, under a test run, or when the
// cloud service's address is not a web address. The future finishes when the ping has ended,
// however it ended. `defaults` must outlive it.
QFuture<void> pingIfNeeded(Defaults &defaults);

// The announcement for the cloud service at `base` (used as text: "/v1/install" is appended
// as it is); none when that does not make an http or https address.
std::optional<Announcement> request(Defaults &defaults, const QString &base);

} // namespace Install
