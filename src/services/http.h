#pragma once
// The program's one HTTP client: the setup checks, the install ping and the chat send their
// requests through it. It follows redirects itself, because Qt's own redirect handling keeps
// every header when it follows a redirect to another host: a credential goes along only while
// each hop stays on the origin the request was made for, and a step down from https to http is
// not taken (its redirect status is then the answer). A caller may refuse redirects to another
// origin altogether. A credential is only ever sent over https or to this computer's own
// loopback address. A body larger than the cap is not read to its end.
//
// Requests run on the GUI thread's one QNetworkAccessManager and are never waited on; `done` is
// called once, on the GUI thread, possibly before send() returns when the request cannot be
// made at all. A caller that wants the answer as it arrives is handed each piece of the body
// before `done`. A request can be cancelled; after that nothing of it is called back.

#include <QByteArray>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Http {

// The largest body that is kept; a longer answer fails as "response too large".
inline constexpr qint64 largestBody = qint64(32) << 20;
inline constexpr int mostRedirects = 10;

// The answer's status and one piece of its body, as it arrived.
using Piece = std::function<void(int code, const QByteArray &piece)>;

struct Request {
    // "GET", "HEAD" or "POST".
    QByteArray verb = "GET";
    // The address, headers and transfer timeout; the redirect policy is the client's own.
    QNetworkRequest request;
    // POST only.
    QByteArray body;
    // Sent as "Authorization: Bearer <value>" to the request's own origin only, and only over
    // https or to the loopback address.
    std::optional<QString> bearer;
    // Whether the answer's body is kept for `done`.
    bool keepBody = false;
    // Each piece of the final answer's body as it arrives (the bodies of redirects that are
    // followed are not handed on). Pieces are kept for `done` only when `keepBody` says so.
    Piece piece;
    // Whether a redirect to another origin is followed (without the credential). When it is
    // not, the redirect's own status is the answer.
    bool crossOriginRedirects = true;
};

// Why no whole answer came.
enum class Failure {
    None,
    // The host could not be found or reached, or it refused the connection.
    Connect,
    // The secure connection could not be set up.
    Tls,
    // Nothing arrived for as long as the request's transfer timeout.
    Timeout,
    // The connection broke after the answer had begun.
    Cut,
    // Anything else; `error` says what.
    Other,
};

// An HTTP answer, or the failure to get one.
struct Answer {
    // A status and the whole body arrived.
    bool answered = false;
    // The status; also set when the answer began and then broke off.
    int code = 0;
    Failure failure = Failure::None;
    // Why sending failed, as the network layer words it.
    QString error;
    QByteArray body;
};

using Done = std::function<void(const Answer &)>;

// One request under way. Copies refer to the same request; a default one refers to none.
class Call {
public:
    Call() = default;
    explicit Call(QObject *exchange) : m_exchange(exchange) {}
    // Stops the request and closes its connection; neither `done` nor `piece` is called after
    // this. Does nothing once the request has ended.
    void cancel();
    // Sent and not yet ended or cancelled.
    bool isRunning() const;

private:
    QPointer<QObject> m_exchange;
};

Call send(const Request &request, Done done);

// An http or https address with a host.
bool isWebAddress(const QUrl &url);
// Whether a credential may travel to `url`: over https, or over plain http to this computer.
bool carriesCredential(const QUrl &url);
// Whether `text`, read as an address, names a user or a password before its host (an "@"
// between the "//" and the path), whether or not it parses: such an address would carry its
// secret in the clear wherever the address goes.
bool namesLogin(const QString &text);
// A line break or NUL in a header value would end the header early and let the rest of the
// secret be read as headers of its own; such a value is never sent.
bool fitsInHeader(const QString &secret);

} // namespace Http
