#pragma once
// src/recording/bridge: the recording side's link with the Talvoren browser extension.
//
// - `BrowserBridge` (here): a minimal HTTP/1.1 server on 127.0.0.1:47811 that the extension
//   asks for the recording state, greets with its version and posts call snapshots to. It
//   lives on its own thread ("talvoren.browser") and knows nothing of recordings: it hands
//   what it receives to the owner's callbacks, which it calls on that thread.
// - `CallLog` (calllog.h): what the recorder keeps of the snapshots: the latest one, the
//   running recording's call.jsonl, its meeting link, and the recent page addresses.
// - `SpeakerTimeline` (speakertimeline.h): who spoke when, built from a call log.
// - `ExtensionLink` (extensionlink.h) and `ConsentNote` (consentnote.h).
// - `CallSnapshot` (callsnapshot.h): one snapshot, the line format of call.jsonl.
//
// The recorder owns the bridge and the call log for the whole run; the extension link is one
// shared GUI-thread object. Everything but the bridge's own thread runs on the GUI thread;
// `onGuiThread` makes the callbacks that hop there.
//
// Of the requests that carry an Origin the bridge answers only those of Talvoren's own extension
// (extensionid.h): a web page or another extension gets "403 Forbidden". A request without an
// Origin (Chromium's service worker sends its GETs without one) passes on to the Host rule. As
// any local process can reach it, the bridge also keeps what a loopback service needs: a cap on
// open connections, a deadline for a whole request, a cap on the header block and on the
// buffer, and no answer at all to a connection from another user of the machine.

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class QThread;
class BridgeServer;

// What one connection to the bridge may cost.
struct BridgeLimits {
    int connections = 16;                      // open at once; more are closed at once
    std::chrono::milliseconds deadline{10000}; // to deliver a whole request and be answered
    qsizetype header = 16 * 1024;              // a header block this long without its end
    qsizetype buffer = 1000000;                // buffered bytes still read on
    qsizetype chunk = 65536;                   // the most bytes one read takes
};

class BrowserBridge {
public:
    // The endpoint's port on 127.0.0.1.
    static constexpr quint16 port = 47811;

    // The body of every snapshot POST.
    using Receive = std::function<void(const QByteArray &body)>;
    // "POST /hello": the version the extension announced, when its body gave one.
    using Hello = std::function<void(const std::optional<QString> &version)>;
    // "GET /status": the start of the running recording, none while idle. The answer waits for
    // the future without blocking the bridge's thread.
    using RecordingSince = std::function<QFuture<std::optional<QDateTime>>()>;

    struct Request {
        QString method;  // the first word of the request line; empty when it has none
        QString path;    // the second word up to its first "?"; "/" when there is none
        std::optional<QString> origin;
        QByteArray body; // exactly Content-Length bytes
        std::optional<QString> host;

        bool operator==(const Request &) const = default;
    };

    struct Response {
        QByteArray status; // "200 OK"
        QByteArray body;

        bool operator==(const Response &) const = default;
        // The bytes on the wire: status line, Content-Type only with a body, Content-Length,
        // "Connection: close", the body.
        QByteArray bytes() const;
    };

    using Limits = BridgeLimits;

    // Starts the bridge's thread and makes the first listen attempt before returning. A
    // failed attempt (the port is taken) is retried `retryEvery` later, 30 attempts in all,
    // then the bridge stays silent. Nothing is logged.
    explicit BrowserBridge(Receive receive, quint16 port = BrowserBridge::port,
                           std::chrono::milliseconds retryEvery = std::chrono::seconds(1), Limits limits = {});
    ~BrowserBridge();
    BrowserBridge(const BrowserBridge &) = delete;
    BrowserBridge &operator=(const BrowserBridge &) = delete;

    // Set by the owner right after construction.
    void setHello(Hello hello);
    void setRecordingSince(RecordingSince recordingSince);

    // Told of every answer just before it goes out, with its request, on the bridge's thread:
    // what a browser sent and what it got, for the tests that drive a real browser.
    using Answered = std::function<void(const Request &request, const Response &response)>;
    void setAnswered(Answered answered);

    // Listen attempts made so far, and whether one of them listens now.
    int attempts() const;
    bool isListening() const;

    // The request in the bytes received so far; none while it is incomplete.
    static std::optional<Request> parse(const QByteArray &bytes);
    // Whether a Host header value names the loopback: 127.0.0.1, localhost or ::1, with or
    // without a port.
    static bool isLoopback(const QString &host);
    // The status body: compact JSON with "app", "version", "recording", "startedAt" (while
    // recording, in milliseconds since 1970) and "note" (the consent message).
    static QByteArray status(const std::optional<QDateTime> &recordingSince);

    // The answer to one request; calls the callbacks on the calling thread.
    QFuture<Response> respond(const Request &request) const;

private:
    friend class BridgeServer;

    void answered(const Request &request, const Response &response) const;

    Receive m_receive;
    mutable std::mutex m_mutex;
    Hello m_hello;
    RecordingSince m_recordingSince;
    Answered m_answered;
    QThread *m_thread = nullptr;
    BridgeServer *m_server = nullptr;
};

// Callbacks for the bridge that do their work on the GUI thread, and only while `context`
// (a GUI-thread object) still exists; the bridge's thread never waits for them.
namespace BridgeWiring {
BrowserBridge::Receive receive(QObject *context, std::function<void(const QByteArray &)> handle);
BrowserBridge::Hello hello(QObject *context, std::function<void(const std::optional<QString> &)> handle);
// The answer is none when `context` is gone.
BrowserBridge::RecordingSince recordingSince(QObject *context, std::function<std::optional<QDateTime>()> read);
} // namespace BridgeWiring
