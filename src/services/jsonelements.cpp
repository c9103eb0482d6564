#include "services/jsonelements.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// JSON's blanks; any other byte below the space ends a run of them and is an error.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipBlanks(const char *data, qsizetype size, qsizetype at)
{
    while (at < size && isBlank(data[at]))
        ++at;
    return at;
}

// One past the last byte of the value that begins at `from`, judged by brackets and quotes
// alone; the parse of what it marks decides whether that is a value. -1 when the input ends
// inside a string or a bracket.
qsizetype valueEnd(const char *data, qsizetype size, qsizetype from)
{
    qsizetype depth = 0;
    bool inString = false;
    for (qsizetype i = from; i < size; ++i) {
        const char c = data[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                if (depth == 0)
                    return i + 1;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            if (depth == 0)
                return i;
            if (--depth == 0)
                return i + 1;
            break;
        case ',':
            if (depth == 0)
                return i;
            break;
        default:
            if (depth == 0 && isBlank(c))
                return i;
        }
    }
    return depth == 0 && !inString ? size : -1;
}

} // namespace

namespace JsonElements {

Outcome each(const QByteArray &json, const std::function<bool(const QJsonValue &)> &take,
             const std::stop_token &stop)
{
    const char *data = json.constData();
    const qsizetype size = json.size();
    qsizetype at = 0;
    // A UTF-8 byte order mark, skipped where Qt's reader skips it.
    if (size > 3 && json.startsWith("\xEF\xBB\xBF"))
        at = 3;
    at = skipBlanks(data, size, at);
    if (at >= size || data[at] != '[') {
        QJsonParseError error;
        QJsonDocument::fromJson(json, &error);
        return error.error == QJsonParseError::NoError ? Outcome::Refused : Outcome::NotJson;
    }
    at = skipBlanks(data, size, at + 1);
    bool taking = true;
    // Each element is parsed as the one element of an array, so it stands as deep in brackets
    // as it does in the file and the reader's nesting limit counts alike.
    QByteArray alone;
    if (at < size && data[at] == ']') {
        ++at;
    } else {
        for (;;) {
            if (stop.stop_requested())
                return Outcome::Stopped;
            const qsizetype end = valueEnd(data, size, at);
            if (end <= at)
                return Outcome::NotJson;
            alone.clear();
            alone.reserve(end - at + 2);
            alone.append('[').append(data + at, end - at).append(']');
            QJsonParseError error;
            const QJsonDocument parsed = QJsonDocument::fromJson(alone, &error);
            if (error.error != QJsonParseError::NoError || parsed.array().size() != 1)
                return Outcome::NotJson;
            if (taking && !take(parsed.array().first()))
                taking = false;
            at = skipBlanks(data, size, end);
            if (at >= size)
                return Outcome::NotJson;
            if (data[at] == ']') {
                ++at;
                break;
            }
            if (data[at] != ',')
                return Outcome::NotJson;
            at = skipBlanks(data, size, at + 1);
        }
    }
    if (skipBlanks(data, size, at) < size)
        return Outcome::NotJson;
    return taking ? Outcome::Taken : Outcome::Refused;
}

} // namespace JsonElements
