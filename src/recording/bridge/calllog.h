#pragma once
// What the recorder keeps of the call snapshots the browser extension posts: the latest body
// and when it came, the running recording's call.jsonl with its count of lines and its meeting
// link, and the page addresses of the last few seconds, which are all that Linux can tell of a
// browser's tabs (so this is the watch loop's `TabSource`, together with the extension link).
// The recorder owns one for the whole run and tells it when a recording begins and ends.
//
// Whatever a local process posts, memory and disk stay bounded: a body longer than
// `longestBody` is refused (not written), a recording's call.jsonl stops growing at its file
// limit (one log line says so), and the remembered addresses are few and cut short.
// GUI thread; the bridge's bodies arrive through `receiver()`.

#include "library/callsnapshot.h"
#include "recording/bridge/browserbridge.h"
#include "recording/detect/browsertabs.h"
#include "services/clock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ExtensionLink;

class CallLog : public QObject, public TabSource {
    Q_OBJECT
public:
    using Instant = Clock::Instant;

    struct Snapshot {
        QByteArray body;
        Instant at; // on the monotonic clock
    };

    // The file name inside a recording folder.
    static inline const QString fileName = QStringLiteral("call.jsonl");
    // The longest body written as a line; a 50-person snapshot is about 5 KB.
    static constexpr qsizetype longestBody = CallSnapshot::longestBody;
    // What one recording's call.jsonl grows to at most, as long as readers take it.
    static constexpr qint64 defaultFileLimit = RegularFile::callLogLimit;
    // Remembered page addresses are cut to this many characters.
    static constexpr qsizetype longestAddress = 2048;

    enum class Appended {
        Written,
        Failed,  // the system refused (disk full, folder gone): that line is lost
        TooLong, // longer than longestBody: not written
        Full,    // the line would take the file past its limit: not written
    };

    explicit CallLog(ExtensionLink &link, std::shared_ptr<Clock> clock = Clock::steady(),
                     QObject *parent = nullptr);

    // One snapshot body as posted, decodable or not: it becomes the latest, counts as a
    // contact of the extension and, while a recording runs, is appended to its call.jsonl.
    void received(const QByteArray &body);
    // A callback for the bridge that hands every body to received() on the GUI thread.
    BrowserBridge::Receive receiver();

    // Appends `bytes` and a line feed to `file`, creating it, unless the body is too long or
    // the line would take the file past `limit`. Never truncates: a failed append loses that
    // line and nothing else.
    static Appended append(const QByteArray &bytes, const QString &file, qint64 limit = defaultFileLimit);

    // The size a recording's call.jsonl stops at; tests make it small.
    void setFileLimit(qint64 limit) { m_fileLimit = limit; }
    qint64 fileLimit() const { return m_fileLimit; }
    // Whether the call log at `path` may have been stopped at `limit`: no longest body would
    // have fitted after its last line.
    static bool reachedLimit(const QString &path, qint64 limit = defaultFileLimit);

    // A recording starts writing into `folder`: the count and the link start afresh, and a
    // snapshot received less than 10 s ago becomes the first line of its call.jsonl.
    void begin(const QString &folder);
    // The captures stopped: later bodies are no longer appended. The count and the link stay
    // until the next recording begins.
    void end();

    const std::optional<Snapshot> &lastSnapshot() const { return m_lastSnapshot; }
    // Bodies appended during the running recording (the carried-over first line not counted),
    // lines the system refused included.
    int snapshots() const { return m_snapshots; }
    // Bodies of the running recording not written because they were longer than longestBody.
    int refused() const { return m_refused; }
    // Bodies of the running recording not written because its call.jsonl reached its limit.
    int unwritten() const { return m_unwritten; }
    // The running (or last) recording's call.jsonl reached its limit: nothing more was written.
    bool isFull() const { return m_full; }
    // The call's page address: the latest snapshot's "url" of this recording.
    const std::optional<QString> &link() const { return m_link; }
    const std::optional<QString> &folder() const { return m_folder; }

    bool contactWithin(std::chrono::milliseconds window) const override;
    QStringList addressesWithin(std::chrono::milliseconds window) const override;

private:
    struct Address {
        QString url;
        Instant at;
    };

    void remember(const QString &url, Instant at);

    ExtensionLink &m_extension;
    std::shared_ptr<Clock> m_clock;
    std::optional<Snapshot> m_lastSnapshot;
    std::optional<QString> m_folder;
    int m_snapshots = 0;
    int m_refused = 0;
    int m_unwritten = 0;
    bool m_full = false;
    qint64 m_fileLimit = defaultFileLimit;
    std::optional<QString> m_link;
    QList<Address> m_addresses;
};
