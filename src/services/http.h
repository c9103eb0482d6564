#pragma once
// The program's one HTTP client: the setup checks, the install ping and (later) the chat send
// their requests through it. It follows redirects itself, because Qt's own redirect handling
// keeps every header when it follows a redirect to another host: a credential goes along only
// while each hop stays on the origin the request was made for, and a step down from https to
// http is not taken (its redirect status is then the answer). A body larger than the cap is
// not read to its end. Requests run on the GUI thread's one QNetworkAccessManager and are
// never waited on; `done` is called once, on the GUI thread, possibly before send() returns
// when the request cannot be made at all.

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Http {

// The largest body that is kept; a longer answer fails as "response too large".
inline constexpr qint64 largestBody = qint64(32) << 20;
inline constexpr int mostRedirects = 10;

struct Request {
    // "GET", "HEAD" or "POST".
    QByteArray verb = "GET";
    // The address, headers and transfer timeout; the redirect policy is the client's own.
    QNetworkRequest request;
    // POST only.
    QByteArray body;
    // Sent as "Authorization: Bearer <value>" to the request's own origin only.
    std::optional<QString> bearer;
    // Whether the answer's body is kept for `done`.
    bool keepBody = false;
};

// An HTTP answer, or the failure to get one.
struct Answer {
    bool answered = false;
    int code = 0;
    // Why sending failed, as the network layer words it.
    QString error;
    QByteArray body;
};

using Done = std::function<void(const Answer &)>;

void send(const Request &request, Done done);

// An http or https address with a host.
bool isWebAddress(const QUrl &url);
// A line break or NUL in a header value would end the header early and let the rest of the
// secret be read as headers of its own; such a value is never sent.
bool fitsInHeader(const QString &secret);

} // namespace Http
