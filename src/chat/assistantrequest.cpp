/*
 * Asks the chosen chat-completions service and turns its byte stream into pieces of text. answer()
 * gets the address and credential from endpoint(), builds the JSON with body() and gives
 * Http::send two callbacks that share one Stream. The first cuts a 200 reply into lines and passes
 * the text that chunk() finds to delta, or collects the body of any other reply; the second picks
 * the outcome and calls finished. The idle timeout is one value for the whole process, read as
 * each request is built, so a change reaches later requests only.
 */
#include "chat/assistant.h"

#include "engine/setup.h"
#include "services/defaults.h"
#include "services/installid.h"
#include "services/keychain.h"
#include "services/cloudaddress.h"
#include "services/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace {

// The most of an error body that is read: enough for any message a service words.
constexpr qsizetype largestErrorBody = 1024 * 1024;
constexpr int tokenLimit = 8000;

std::chrono::milliseconds &idleSlot()
{
    // A local static handed out by reference, so the getter and the setter work on the same value.
    static std::chrono::milliseconds timeout = std::chrono::seconds(300);
    return timeout;
}

// `path` under `base`, keeping whatever path the base has.
QUrl under(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString prefix = base.path();
    // The added path starts with its own slash: a base path "/proxy/" gives
    // "/proxy/v1/chat/completions", not a double slash.
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

// A delta without content, or with null, still counts as a choice: {"delta":{"role":"assistant"}}
// passes, {"delta":{"content":5}} does not.
bool isChoice(const QJsonValue &choice)
{
    if (!choice.isObject())
        return false;
    const QJsonValue delta = choice.toObject().value(QLatin1String("delta"));
    if (!delta.isObject())
        return false;
    const QJsonValue content = delta.toObject().value(QLatin1String("content"));
    return content.isUndefined() || content.isNull() || content.isString();
}

// What one request has read so far.
struct Stream {
    // Holds the unfinished line between network pieces, so one splitter has to serve the whole
    // request.
    Assistant::LineSplitter lines;
    // Filled only when the status code is not 200.
    QByteArray errorBody;
    Chats::Delta delta;
    Chats::Finished finished;
    QString host;

    void pieces(const QStringList &read)
    {
        for (const QString &line : read)
            if (const auto piece = Assistant::chunk(line))
                delta(*piece);
    }
};

} // namespace

namespace Assistant {

QString noKey(SummaryProvider provider)
{
    switch (SummaryProvider::Value(provider)) {
    case SummaryProvider::OpenAI:
        return QStringLiteral("Чату нужен ключ OpenAI — его вписывают в настройках");
    case SummaryProvider::OpenRouter:
        return QStringLiteral("Чату нужен ключ OpenRouter — его вписывают в настройках");
    case SummaryProvider::Cloud:
        break;
    }
    return QStringLiteral("Чату нужен ключ OpenAI или OpenRouter — его вписывают в настройках");
}

std::optional<QString> chunk(const QString &line)
{
    // Blank lines between events and other stream fields end here. The prefix is six characters
    // long, which is what mid(6) below cuts off.
    if (!line.startsWith(QLatin1String("data: ")))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QStringView(line).mid(6).toUtf8(), &error);
    // The closing "data: [DONE]" is not JSON and drops out here; the end of the stream is known
    // from the request finishing, not from this line.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue choices = document.object().value(QLatin1String("choices"));
    if (!choices.isArray())
        return std::nullopt;
    const QJsonArray list = choices.toArray();
    // A chunk reads whole or not at all: one choice that is no choice spoils it.
    for (const QJsonValue &choice : list)
        if (!isChoice(choice))
            return std::nullopt;
    // first() below needs an element.
    if (list.isEmpty())
        return std::nullopt;
    // Further choices had to be well formed above, but their text is not used.
    const QJsonValue content = list.first().toObject().value(QLatin1String("delta")).toObject().value(QLatin1String("content"));
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}

QStringList LineSplitter::push(const QByteArray &bytes)
{
    QStringList out;
    const qsizetype n = bytes.size();
    // Returning before m_afterCR is reset matters: an empty piece between a CR and its LF must not
    // make the pair count as two line ends.
    if (n == 0)
        return out;
    qsizetype i = 0;
    // "ab\r" followed by "\ncd\n" gives "ab", then "cd". Without this skip an empty line would
    // come between them.
    if (m_afterCR && bytes.at(0) == '\n')
        i = 1;
    m_afterCR = false;
    qsizetype start = i;
    for (; i < n; ++i) {
        const char c = bytes.at(i);
        if (c != '\n' && c != '\r')
            continue;
        // The length check happens in take(), so m_dropping must be looked at after it. Decoding
        // waits for the whole line, which lets a UTF-8 character split between pieces come
        // together first.
        take(bytes.constData() + start, i - start);
        if (!m_dropping)
            out << QString::fromUtf8(m_line);
        // The line end closes a dropped line as well, and the next one is read normally.
        m_dropping = false;
        m_line.clear();
        if (c == '\r') {
            if (i + 1 < n) {
                if (bytes.at(i + 1) == '\n')
                    ++i;
            } else {
                // Whether an LF follows is known only with the next piece. The line itself has
                // already been given out.
                m_afterCR = true;
            }
        }
        start = i + 1;
    }
    // The tail has no end yet and waits in m_line for the next push() or for finish().
    take(bytes.constData() + start, n - start);
    return out;
}

void LineSplitter::take(const char *bytes, qsizetype size)
{
    if (m_dropping)
        return;
    // Checked before appending, so m_line never grows past longestLine; a line of exactly that
    // length is kept.
    if (m_line.size() + size > longestLine) {
        m_dropping = true;
        m_line = QByteArray();
        return;
    }
    m_line.append(bytes, size);
}

std::optional<QString> LineSplitter::finish()
{
    // All three members end up in their initial state, so the splitter can take another stream. An
    // empty or dropped last line gives none.
    m_afterCR = false;
    const bool dropped = std::exchange(m_dropping, false);
    if (m_line.isEmpty() || dropped)
        return std::nullopt;
    const QString last = QString::fromUtf8(m_line);
    m_line.clear();
    return last;
}

std::variant<Endpoint, Failure> endpoint()
{
    Endpoint out;
    out.provider = SummaryProvider::current();
    out.model = out.provider.model();
    switch (SummaryProvider::Value(out.provider)) {
    case SummaryProvider::OpenAI:
    case SummaryProvider::OpenRouter: {
        const bool openAI = out.provider == SummaryProvider::OpenAI;
        out.bearer = Keychain::read(openAI ? QStringLiteral("openai") : QStringLiteral("openrouter"));
        // answer() dereferences the bearer without a check, so an endpoint must not be returned
        // without one.
        if (!out.bearer)
            return Failure{noKey(out.provider)};
        out.url = openAI ? under(Setup::services().openAI, QStringLiteral("/v1/chat/completions"))
                         : under(Setup::services().openRouter, QStringLiteral("/api/v1/chat/completions"));
        break;
    }
    case SummaryProvider::Cloud: {
        // The built-in address answers nowhere: without one of the user's own there is no
        // service to ask.
        if (!Settings::hasCloudURL())
            return Failure{noKey(out.provider)};
        const std::optional<QString> address = CloudAddress::given();
        if (!address)
            return Failure{QStringLiteral("Адрес облачного сервиса в настройках не годится — исправь его на вкладке «Расшифровка»")};
        QString base = address->trimmed();
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        // Strict parsing refuses a malformed address instead of mending it, so the check below
        // sees what the user typed. A path in the address is kept, as under() does for the others.
        out.url = QUrl(base + QStringLiteral("/v1/chat/completions"), QUrl::StrictMode);
        if (!Http::isWebAddress(out.url))
            return Failure{QStringLiteral("Адрес облачного сервиса в настройках не годится — исправь его на вкладке «Расшифровка»")};
        // The cloud service knows the installation by its identifier, as the engine's runs do.
        out.bearer = Install::id(Defaults::standard());
        break;
    }
    }
    return out;
}

QByteArray body(const Endpoint &endpoint, const QString &system, const QList<ChatMessage> &history)
{
    QJsonArray messages;
    messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}});
    // The history keeps its order after the system message; a failed entry is left out because its
    // text is no answer of the model.
    for (const ChatMessage &message : history) {
        if (message.failed)
            continue;
        messages.append(QJsonObject{
            {QStringLiteral("role"), message.fromUser ? QStringLiteral("user") : QStringLiteral("assistant")},
            {QStringLiteral("content"), message.text}});
    }
    QJsonObject object{{QStringLiteral("model"), endpoint.model},
                       {QStringLiteral("stream"), true},
                       {QStringLiteral("messages"), messages}};
    // The same limit under two names: OpenAI takes max_completion_tokens, the other two providers
    // get max_tokens.
    object.insert(endpoint.provider == SummaryProvider::OpenAI ? QStringLiteral("max_completion_tokens")
                                                               : QStringLiteral("max_tokens"),
                  tokenLimit);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Failure failureOf(int code, const QByteArray &body)
{
    LineSplitter splitter;
    QStringList lines = splitter.push(body);
    if (const auto last = splitter.finish())
        lines << *last;
    // Line ends in JSON can stand only between tokens, so joining the lines does not alter the
    // message. A body that is empty, cut short or not JSON falls through to the status code: 502
    // gives "Сервер ответил 502".
    const QJsonDocument document = QJsonDocument::fromJson(lines.join(QString()).toUtf8());
    const QJsonValue error = document.isObject() ? document.object().value(QLatin1String("error")) : QJsonValue();
    const QJsonValue message = error.isObject() ? error.toObject().value(QLatin1String("message")) : QJsonValue();
    if (message.isString())
        return {message.toString()};
    return {QStringLiteral("Сервер ответил %1").arg(code)};
}

Failure failureOf(const Http::Answer &answer, const QString &host)
{
    switch (answer.failure) {
    case Http::Failure::Connect:
        return {QStringLiteral("Нет связи с %1 — проверь интернет").arg(host)};
    case Http::Failure::Tls:
        return {QStringLiteral("Не удалось установить защищённое соединение с %1").arg(host)};
    case Http::Failure::Timeout:
        return {QStringLiteral("Сервер не отвечает — спроси ещё раз позже")};
    case Http::Failure::Cut:
        return {QStringLiteral("Связь оборвалась — ответ не дописан")};
    case Http::Failure::None:
    case Http::Failure::Other:
        break;
    }
    return {QStringLiteral("Нет связи: ") + answer.error};
}

Http::Call answer(const QString &system, const QList<ChatMessage> &history, Chats::Delta delta,
                  Chats::Finished finished)
{
    const std::variant<Endpoint, Failure> where = endpoint();
    if (const auto *failure = std::get_if<Failure>(&where)) {
        // Here, and for an unusable key below, finished runs before answer() returns, so the
        // caller must be ready for it before it has the call in hand.
        finished(failure->errorDescription);
        return {};
    }
    const Endpoint &to = std::get<Endpoint>(where);
    if (!Http::fitsInHeader(*to.bearer)) {
        // No service would take such a key: said as a service says it of an unusable one.
        finished(failureOf(401, {}).errorDescription);
        return {};
    }

    // Shared by both callbacks, which outlive this function; it goes when the last of them does.
    auto stream = std::make_shared<Stream>();
    stream->delta = std::move(delta);
    stream->finished = std::move(finished);
    stream->host = to.url.host();

    Http::Request request;
    request.verb = "POST";
    request.request = QNetworkRequest(to.url);
    request.request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Counts time without any bytes, not the length of the request, so a long answer that keeps
    // arriving is not stopped.
    request.request.setTransferTimeout(int(idleTimeout().count()));
    request.body = body(to, system, history);
    request.bearer = to.bearer;
    // The body holds transcripts: it goes to the origin the user chose and nowhere else.
    request.crossOriginRedirects = false;
    request.piece = [stream](int code, const QByteArray &piece) {
        if (code == 200) {
            stream->pieces(stream->lines.push(piece));
        } else if (stream->errorBody.size() < largestErrorBody) {
            // Only the room that is left is filled: with 1048000 bytes held, a piece of 1000 adds
            // 576, and later pieces are ignored.
            stream->errorBody += piece.left(largestErrorBody - stream->errorBody.size());
        }
    };
    return Http::send(request, [stream](const Http::Answer &answer) {
        // Tells whether the status code decides the outcome. An error reply cut off midway still
        // reports what the server said; a 200 cut off midway is an unfinished answer and goes to
        // the last branch as a broken connection.
        const bool status = answer.answered || (answer.failure == Http::Failure::Cut && answer.code != 200);
        if (status && answer.code == 200) {
            // The last event may lack a line end. It has to reach delta before finished is called,
            // or the end of the answer would be lost.
            if (const auto last = stream->lines.finish())
                stream->pieces({*last});
            stream->finished(std::nullopt);
        } else if (status) {
            stream->finished(failureOf(answer.code, stream->errorBody).errorDescription);
        } else {
            stream->finished(failureOf(answer, stream->host).errorDescription);
        }
    });
}

std::chrono::milliseconds idleTimeout()
{
    return idleSlot();
}

void setIdleTimeout(std::chrono::milliseconds timeout)
{
    idleSlot() = timeout;
}

} // namespace Assistant
