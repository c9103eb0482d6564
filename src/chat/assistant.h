#pragma once
// The chat's stateless work: the meeting as text and the system prompt (assistantprompt.cpp),
// the streamed chat-completions request (assistantrequest.cpp), and answers rendered with
// bullets, inline Markdown and time-code links (assistantrender.cpp).
//
// The prompt functions touch only the values they are given and the meeting folders' files, so
// they run on any thread. The request runs on the GUI thread (it reads the keychain there) and
// never waits on it. Rendering is pure and runs wherever its document is used.

#include "chat/chats.h"
#include "chat/inlinemarkdown.h"
#include "engine/summaryprovider.h"
#include "library/formats.h"
#include "services/http.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTextDocument>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class Meeting;
class QTextBlockFormat;
class QTextCursor;

namespace Assistant {

// ---- the prompt ----

// What the prompt knows of one meeting, copied from it on the GUI thread so that the prompt can
// be written elsewhere while the meeting lives on (or goes).
struct Dossier {
    QString title;
    QDateTime date;
    std::optional<Summary> summary;
    // Speaker label → the name the user gave.
    QMap<QString, QString> names;
    // Where segments.json is read from.
    QString folder;

    static Dossier of(const Meeting &meeting);

    // Title, date, summary lists and, with `transcript`, the transcript by speaker with time
    // codes, read from the folder now; lines joined by "\n".
    QString asText(bool transcript) const;
};

// The prompt's first sentence with today's date as the locale writes it ("… Сегодня 7 марта
// 2025 г."): it ends with one full stop, whether or not the date ends with one of its own.
QString opening(const QString &today);

// The system prompt about `meetings` (in the order given). With `all` at most `budget`
// characters of meetings with transcripts: the first one that does not fit, and every one after
// it, gets its summary only. About one meeting the transcript always goes in.
QString prompt(const QList<Dossier> &meetings, bool all, const QSet<QString> &me, qsizetype budget,
               const QDate &today);

// ---- the request ----

// A failure of the request in the user's words.
struct Failure {
    QString errorDescription;
};

// "Чату нужен ключ OpenAI — его вписывают в настройках"; for the cloud service, which needs no
// key of its own but an address the user has not set, the keys that would do instead.
QString noKey(SummaryProvider provider);

// The text piece of one line of a server-sent event stream: only "data: " lines whose chunk
// decodes give one, from the first choice's delta.
std::optional<QString> chunk(const QString &line);

// Cuts a byte stream into lines ended by LF, CR LF or CR, wherever the pieces break (inside a
// UTF-8 character, between CR and LF). Lines come without their ends, decoded as UTF-8. A line
// longer than longestLine is dropped as it arrives, never held whole: no event of an answer
// that is kept comes near it.
class LineSplitter {
public:
    static constexpr qsizetype longestLine = qsizetype(4) << 20;

    QStringList push(const QByteArray &bytes);
    // The last line when it had no end.
    std::optional<QString> finish();

private:
    void take(const char *bytes, qsizetype size);

    QByteArray m_line;
    bool m_afterCR = false;
    // The line under way is too long and goes unread to its end.
    bool m_dropping = false;
};

// Where a question goes and with what credential, as the current settings and keychain say;
// the failure when it cannot go anywhere. GUI thread.
struct Endpoint {
    SummaryProvider provider = SummaryProvider::Cloud;
    QUrl url;
    std::optional<QString> bearer;
    QString model;
};
std::variant<Endpoint, Failure> endpoint();

// The JSON body of the request: the model, streaming, the system prompt and the history without
// failed answers, and the provider's token limit.
QByteArray body(const Endpoint &endpoint, const QString &system, const QList<ChatMessage> &history);

// The failure of an answer that is not the stream: "error"."message" of its body (lines joined
// by nothing), else "Сервер ответил <code>".
Failure failureOf(int code, const QByteArray &body);
// A request that got no whole answer, in Russian.
Failure failureOf(const Http::Answer &answer, const QString &host);

// Sends `history` after the system prompt to the provider chosen now and hands each piece of
// the answer to `delta` at once, then calls `finished` once with the failure's text or none.
// Returns the request under way (none when nothing was sent); GUI thread.
Http::Call answer(const QString &system, const QList<ChatMessage> &history, Chats::Delta delta,
                  Chats::Finished finished);

// How long a request may go without receiving anything; tests shorten it.
std::chrono::milliseconds idleTimeout();
void setIdleTimeout(std::chrono::milliseconds timeout);

// ---- answers ----

// A time code in a text: the range of the whole bracket (UTF-16 offsets) and its moment.
struct TimeCode {
    qsizetype position = 0;
    qsizetype length = 0;
    double seconds = 0;
    bool operator==(const TimeCode &) const = default;
};
QList<TimeCode> timecodes(const QString &text);

// "- " and "* " at the start of a line (after spaces and tabs) become "• ".
QString bullets(const QString &text);

// The answer as styled text: bullets, inline Markdown and, with `timecodes`, each time code a
// "talvoren-time://<seconds>" link in `linkColor` and `linkFont`. Web and mail links of the
// Markdown are links in `linkColor`; anything else stays text. Built through a text cursor, so
// no HTML is ever read and nothing is loaded.
std::unique_ptr<QTextDocument> rendered(const QString &text, bool timecodes, const QColor &linkColor,
                                        const QFont &linkFont);

// A rendered answer kept in step with its text as it grows. Whole lines whose rendering no later
// text can change are kept as they are: those before a blank line (a paragraph, which nothing
// open reaches past), and those of the last paragraph with no emphasis, bracket or code span
// left open in them. Only the rest is read and rendered again, so an answer that streams in
// costs the same at its end as at its beginning. Showing a text gives the document that
// rendered() makes of it.
class AnswerDocument {
public:
    AnswerDocument(bool timecodes, const QColor &linkColor, const QFont &linkFont);
    ~AnswerDocument();

    QTextDocument *document() const { return m_document.get(); }
    std::unique_ptr<QTextDocument> take() { return std::move(m_document); }
    // Every block of the document wears `format` (line spacing), the blocks to come too.
    void setBlockFormat(const QTextBlockFormat &format);

    // Shows `text`. Anything added to the document's end since (a caret) goes.
    void show(const QString &text);
    // Where the text that is shown ends in the document.
    int end() const { return m_end; }

private:
    // Renders `piece` as parsed (none: the parser gave up, so plain) at the cursor.
    void insert(QTextCursor &cursor, const QString &piece, const std::optional<QList<InlineMarkdown::Span>> &parsed);
    // Renders `shown`, the next lines of `text` after the kept ones as they are shown, and
    // keeps them.
    void keep(QTextCursor &cursor, const QString &text, const QString &shown,
              const std::optional<QList<InlineMarkdown::Span>> &parsed);

    std::unique_ptr<QTextDocument> m_document;
    bool m_timecodes;
    QColor m_linkColor;
    QFont m_linkFont;
    // The beginning of the text whose rendering is kept, as given, and where that rendering
    // ends in the document.
    QString m_keptSource;
    int m_keptEnd = 0;
    int m_end = 0;
};

} // namespace Assistant
