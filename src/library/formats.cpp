#include "library/formats.h"

#include "services/jsonelements.h"
#include "services/jsonfield.h"
#include "services/log.h"
#include "services/newfile.h"
#include "services/quitting.h"
#include "services/regularfile.h"
#include "services/workpools.h"
#include "services/writereason.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stop_token>
#include <unistd.h>

namespace {

bool stringList(const QJsonValue &value, QStringList &out)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    out.clear();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isString())
            return false;
        out.append(element.toString());
    }
    return true;
}

template<typename T>
bool recordList(const QJsonValue &value, QList<T> &out)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    out.clear();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        std::optional<T> record = T::fromJson(element);
        if (!record)
            return false;
        out.append(std::move(*record));
    }
    return true;
}

std::optional<QJsonValue> parse(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isObject())
        return QJsonValue(document.object());
    if (document.isArray())
        return QJsonValue(document.array());
    return std::nullopt;
}

// The file's bytes when it is a regular file within `limit`; otherwise none, with the reason in
// `refusal` when something is there.
std::optional<QByteArray> readFile(const QString &path, qint64 limit, QString *refusal = nullptr)
{
    RegularFile::Result file = RegularFile::read(path, limit);
    if (!file.ok()) {
        if (refusal)
            *refusal = file.reason;
        return std::nullopt;
    }
    return std::move(file.bytes);
}

// Why bytes that were read still give no record.
QString unparsed(const QByteArray &data)
{
    QJsonParseError error;
    QJsonDocument::fromJson(data, &error);
    return error.error != QJsonParseError::NoError ? QStringLiteral("не JSON") : QStringLiteral("не тот формат");
}

// The record of type T in the file at `path`; none, with the reason in `refusal` when something
// is there, when it is no regular file within `limit` or gives no record.
template<typename T>
std::optional<T> readRecord(const QString &path, qint64 limit, QString *refusal)
{
    const std::optional<QByteArray> data = readFile(path, limit, refusal);
    if (!data)
        return std::nullopt;
    std::optional<T> record = T::fromJson(*data);
    if (!record && refusal)
        *refusal = unparsed(*data);
    return record;
}

// The same words for the stream of a list's elements.
QString refusalOf(JsonElements::Outcome outcome)
{
    return outcome == JsonElements::Outcome::NotJson ? QStringLiteral("не JSON") : QStringLiteral("не тот формат");
}

// Sets an optional member on a rewrite of `raw`. Clearing removes only a value this record
// wrote; a null the engine wrote stays as it was.
void putOptional(QJsonObject &object, QLatin1String key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
    else if (!object.value(key).isNull())
        object.remove(key);
}

void putOptional(QJsonObject &object, QLatin1String key, const std::optional<double> &value)
{
    if (value)
        object.insert(key, *value);
    else if (!object.value(key).isNull())
        object.remove(key);
}

// summary.json's keys as its reader sees them: "open_questions" is "openQuestions". Leading
// and trailing underscores stay; a key without inner underscores stays as it is, so the
// camel-case spelling reads too.
QString fromSnakeCase(const QString &key)
{
    qsizetype first = 0;
    while (first < key.size() && key.at(first) == u'_')
        ++first;
    qsizetype last = key.size() - 1;
    while (last >= first && key.at(last) == u'_')
        --last;
    if (first > last)
        return key;
    const QStringList parts = key.mid(first, last - first + 1).split(u'_', Qt::SkipEmptyParts);
    if (parts.size() == 1)
        return key;
    QString converted = key.left(first) + parts.first().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i)
        converted += parts.at(i).left(1).toUpper() + parts.at(i).mid(1).toLower();
    return converted + key.mid(last + 1);
}

std::optional<QJsonObject> snakeCaseObject(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QJsonObject converted;
    for (auto it = object.begin(); it != object.end(); ++it)
        converted.insert(fromSnakeCase(it.key()), it.value());
    return converted;
}

template<typename T>
QJsonArray toArray(const QList<T> &records)
{
    QJsonArray array;
    for (const T &record : records)
        array.append(record.toJson());
    return array;
}

// A writer of its own for meta.json, because the file's bytes are fixed: two-space indents,
// keys sorted, UTF-8 as is, and "/" left alone so paths and links stay readable.
class PrettyWriter {
public:
    void string(const QString &text)
    {
        QString escaped;
        escaped.reserve(text.size() + 2);
        escaped += u'"';
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '"': escaped += QLatin1String("\\\""); break;
            case '\\': escaped += QLatin1String("\\\\"); break;
            case '\b': escaped += QLatin1String("\\b"); break;
            case '\f': escaped += QLatin1String("\\f"); break;
            case '\n': escaped += QLatin1String("\\n"); break;
            case '\r': escaped += QLatin1String("\\r"); break;
            case '\t': escaped += QLatin1String("\\t"); break;
            default:
                if (c.unicode() < 0x20)
                    escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    escaped += c;
            }
        }
        escaped += u'"';
        // A lone surrogate cannot be UTF-8; toUtf8() puts a replacement character in its place.
        m_out += escaped.toUtf8();
    }

    void boolean(bool value) { m_out += value ? "true" : "false"; }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    void key(const QString &name)
    {
        element();
        string(name);
        m_out += ": ";
    }

    // Starts the next member or array element of the open container on a line of its own.
    void element()
    {
        if (m_counts.isEmpty())
            return;
        if (m_counts.last() > 0)
            m_out += ',';
        m_out += '\n';
        m_out += QByteArray(2 * m_counts.size(), ' ');
        ++m_counts.last();
    }

    QByteArray bytes() const { return m_out + '\n'; }

private:
    void open(char bracket)
    {
        m_out += bracket;
        m_counts.append(0);
    }

    void close(char bracket)
    {
        const int count = m_counts.takeLast();
        if (count > 0) {
            m_out += '\n';
            m_out += QByteArray(2 * m_counts.size(), ' ');
        }
        m_out += bracket;
    }

    QByteArray m_out;
    QList<int> m_counts;
};

} // namespace

// ---- files ----------------------------------------------------------------------------------

std::optional<QString> replaceRefusal(const QString &path)
{
    // Qt's own words for a file it may not replace name the file, which the caller's sentence
    // names already; the system's reason does not.
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0 && errno != ENOENT)
        return qt_error_string(errno);
    return std::nullopt;
}

PendingFile::PendingFile(const QString &path) : m_path(path) {}

PendingFile::~PendingFile() = default;

bool PendingFile::write(const QByteArray &bytes, QString *reason)
{
    const auto fail = [&](const QString &why) {
        m_file.reset();
        if (reason)
            *reason = why;
        return false;
    };
    if (const std::optional<QString> refusal = replaceRefusal(m_path))
        return fail(*refusal);
    m_file = std::make_unique<NewFile>(m_path);
    // Every write, the sync and the close are checked: a file that a full disk cut short, or that
    // a network disk refused only at the sync, is never committed.
    if (QString why; !m_file->open(&why) || !m_file->write(bytes, &why))
        return fail(why);
    return true;
}

bool PendingFile::commit(QString *reason, const std::stop_token &stop)
{
    const std::unique_ptr<NewFile> file = std::move(m_file);
    if (!file) {
        if (reason)
            *reason = qt_error_string(EBADF);
        return false;
    }
    if (!file->commit(reason, NewFile::Folder::Synced, stop))
        return false;
    // A refusal of this file after the write is news again.
    Log::written(m_path);
    return true;
}

namespace {

bool replaceNow(const QString &path, const QByteArray &bytes, QString *reason, const std::stop_token &stop = {})
{
    PendingFile file(path);
    return file.write(bytes, reason) && file.commit(reason, stop);
}

bool onGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// The GUI thread waits at the quit for nothing longer than the quit lets work finish: the write
// runs on a worker, and one that is still waiting for the disk then is told to give up, which it
// does before its file takes the old one's place, whenever the disk answers.
bool replaceWithinQuit(const QString &path, const QByteArray &bytes, QString *reason)
{
    struct Write {
        std::stop_source stop;
        QSemaphore ended;
        bool written = false;
        QString reason;
    };
    const QDeadlineTimer by = Quitting::finishBy();
    const auto givenUp = [&] {
        if (reason)
            *reason = givenUpAtQuit;
        return false;
    };
    if (Quitting::millisecondsLeft(by) == 0)
        return givenUp();
    const auto write = std::make_shared<Write>();
    WorkPools::brief()->start([write, path, bytes] {
        if (!write->stop.stop_requested())
            write->written = replaceNow(path, bytes, &write->reason, write->stop.get_token());
        write->ended.release();
    });
    if (!write->ended.tryAcquire(1, Quitting::millisecondsLeft(by))) {
        write->stop.request_stop();
        // It may have ended just now, and then it holds as it ended.
        if (!write->ended.tryAcquire(1, 0))
            return givenUp();
    }
    if (reason)
        *reason = write->reason;
    return write->written;
}

} // namespace

bool replaceFile(const QString &path, const QByteArray &bytes, QString *reason)
{
    if (Quitting::hasBegun() && onGuiThread())
        return replaceWithinQuit(path, bytes, reason);
    return replaceNow(path, bytes, reason);
}

// ---- dates ----------------------------------------------------------------------------------

std::optional<QDateTime> MetaDate::parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(Z|([+-])([0-9]{2}):([0-9]{2}))$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (match.captured(7) != u"Z") {
        const int hours = number(9);
        const int minutes = number(10);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 60 + minutes) * 60;
        if (match.captured(8) == u"-")
            offset = -offset;
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

QString MetaDate::format(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    QDateTime utc = date.toUTC();
    utc = utc.addMSecs(-utc.time().msec());
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return {};
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// ---- Meta -----------------------------------------------------------------------------------

std::optional<Meta> Meta::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Meta meta;
    if (!JsonField::required(object, QLatin1String("source"), meta.source))
        return std::nullopt;
    QString added;
    if (!JsonField::required(object, QLatin1String("addedAt"), added))
        return std::nullopt;
    const std::optional<QDateTime> addedAt = MetaDate::parse(added);
    if (!addedAt)
        return std::nullopt;
    meta.addedAt = *addedAt;

    const QJsonValue names = object.value(QLatin1String("names"));
    if (names.isObject()) {
        const QJsonObject map = names.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            meta.names.insert(it.key(), it.value().toString());
        }
    } else if (!names.isUndefined() && !names.isNull()) {
        return std::nullopt;
    }

    const QJsonValue doneTasks = object.value(QLatin1String("doneTasks"));
    if (!doneTasks.isUndefined() && !doneTasks.isNull()) {
        QStringList tasks;
        if (!stringList(doneTasks, tasks))
            return std::nullopt;
        meta.doneTasks = QSet<QString>(tasks.begin(), tasks.end());
    }

    if (!JsonField::optional(object, QLatin1String("link"), meta.link)
        || !JsonField::optional(object, QLatin1String("app"), meta.app)
        || !JsonField::optional(object, QLatin1String("title"), meta.title)
        || !JsonField::optional(object, QLatin1String("exported"), meta.exported)
        || !JsonField::optional(object, QLatin1String("fresh"), meta.fresh))
        return std::nullopt;
    return meta;
}

std::optional<Meta> Meta::fromJson(const QByteArray &data)
{
    const std::optional<QJsonValue> value = parse(data);
    return value ? fromJson(*value) : std::nullopt;
}

std::optional<Meta> Meta::read(const QString &path, QString *refusal)
{
    return readRecord<Meta>(path, RegularFile::metaLimit, refusal);
}

std::optional<QByteArray> Meta::toJson() const
{
    const QString added = MetaDate::format(addedAt);
    if (added.isEmpty())
        return std::nullopt;

    PrettyWriter out;
    const auto optionalMember = [&](const char *key, const std::optional<QString> &value) {
        if (value) {
            out.key(QLatin1String(key));
            out.string(*value);
        }
    };

    // Members in sorted key order.
    out.beginObject();
    out.key(QStringLiteral("addedAt"));
    out.string(added);
    optionalMember("app", app);
    out.key(QStringLiteral("doneTasks"));
    out.beginArray();
    QStringList tasks(doneTasks.begin(), doneTasks.end());
    std::sort(tasks.begin(), tasks.end());
    for (const QString &task : std::as_const(tasks)) {
        out.element();
        out.string(task);
    }
    out.endArray();
    optionalMember("exported", exported);
    if (fresh) {
        out.key(QStringLiteral("fresh"));
        out.boolean(*fresh);
    }
    optionalMember("link", link);
    out.key(QStringLiteral("names"));
    out.beginObject();
    for (auto it = names.begin(); it != names.end(); ++it) {
        out.key(it.key());
        out.string(it.value());
    }
    out.endObject();
    out.key(QStringLiteral("source"));
    out.string(source);
    optionalMember("title", title);
    out.endObject();
    return out.bytes();
}

bool Meta::write(const QString &path, QString *error) const
{
    const auto fail = [&](const QString &reason) {
        // The log has the system's own words, once for as long as they stay the same.
        Log::refused(path, QStringLiteral("Не удалось сохранить %1: %2").arg(path, reason));
        if (error)
            *error = QStringLiteral("Не удалось сохранить %1: %2").arg(path, WriteReason::of(reason));
        return false;
    };
    const std::optional<QByteArray> bytes = toJson();
    if (!bytes)
        return fail(QStringLiteral("неверная дата добавления"));
    QString reason;
    if (!replaceFile(path, *bytes, &reason))
        return fail(reason);
    return true;
}

// ---- Segment --------------------------------------------------------------------------------

std::optional<Segment::Word> Segment::Word::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    Word word;
    word.raw = value.toObject();
    if (!JsonField::required(word.raw, QLatin1String("word"), word.word)
        || !JsonField::optional(word.raw, QLatin1String("start"), word.start)
        || !JsonField::optional(word.raw, QLatin1String("end"), word.end))
        return std::nullopt;
    return word;
}

QJsonObject Segment::Word::toJson() const
{
    QJsonObject object = raw;
    object.insert(QLatin1String("word"), word);
    putOptional(object, QLatin1String("start"), start);
    putOptional(object, QLatin1String("end"), end);
    return object;
}

std::optional<Segment> Segment::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    Segment segment;
    segment.raw = value.toObject();
    if (!JsonField::required(segment.raw, QLatin1String("start"), segment.start)
        || !JsonField::required(segment.raw, QLatin1String("end"), segment.end)
        || !JsonField::required(segment.raw, QLatin1String("text"), segment.text)
        || !JsonField::optional(segment.raw, QLatin1String("speaker"), segment.speaker))
        return std::nullopt;
    const QJsonValue words = segment.raw.value(QLatin1String("words"));
    if (!words.isUndefined() && !words.isNull() && !recordList(words, segment.words))
        return std::nullopt;
    return segment;
}

Segment Segment::fromPhrase(const Phrase &phrase)
{
    Segment segment;
    segment.start = phrase.start;
    segment.end = phrase.end;
    segment.text = phrase.text;
    segment.speaker = phrase.speaker;
    return segment;
}

QJsonObject Segment::toJson() const
{
    QJsonObject object = raw;
    object.insert(QLatin1String("start"), start);
    object.insert(QLatin1String("end"), end);
    object.insert(QLatin1String("text"), text);
    putOptional(object, QLatin1String("speaker"), speaker);
    if (!words.isEmpty() || object.value(QLatin1String("words")).isArray())
        object.insert(QLatin1String("words"), toArray(words));
    return object;
}

std::optional<QList<Segment>> Segment::listFromJson(const QByteArray &data)
{
    QList<Segment> segments;
    if (!eachFromJson(data, [&](Segment &&segment) { segments.append(std::move(segment)); }))
        return std::nullopt;
    return segments;
}

std::optional<QList<Segment>> Segment::read(const QString &path, QString *refusal)
{
    QList<Segment> segments;
    if (!readEach(path, [&](Segment &&segment) { segments.append(std::move(segment)); }, refusal))
        return std::nullopt;
    return segments;
}

bool Segment::eachFromJson(const QByteArray &data, const std::function<void(Segment &&)> &take,
                           QString *refusal, const std::stop_token &stop)
{
    const JsonElements::Outcome outcome = JsonElements::each(data, [&](const QJsonValue &element) {
        std::optional<Segment> segment = fromJson(element);
        if (!segment)
            return false;
        take(std::move(*segment));
        return true;
    }, stop);
    if (outcome != JsonElements::Outcome::Taken && outcome != JsonElements::Outcome::Stopped && refusal)
        *refusal = refusalOf(outcome);
    return outcome == JsonElements::Outcome::Taken;
}

bool Segment::readEach(const QString &path, const std::function<void(Segment &&)> &take, QString *refusal,
                       const std::stop_token &stop)
{
    const std::optional<QByteArray> data = readFile(path, RegularFile::segmentsLimit, refusal);
    return data && eachFromJson(*data, take, refusal, stop);
}

QByteArray Segment::listToJson(const QList<Segment> &segments)
{
    return QJsonDocument(toArray(segments)).toJson(QJsonDocument::Compact);
}

// ---- Phrase ---------------------------------------------------------------------------------

std::optional<Phrase> Phrase::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Phrase phrase;
    if (!JsonField::required(object, QLatin1String("start"), phrase.start)
        || !JsonField::required(object, QLatin1String("end"), phrase.end)
        || !JsonField::required(object, QLatin1String("text"), phrase.text)
        || !JsonField::optional(object, QLatin1String("speaker"), phrase.speaker))
        return std::nullopt;
    return phrase;
}

std::optional<QList<Phrase>> Phrase::listFromJson(const QByteArray &data, const std::stop_token &stop)
{
    QList<Phrase> phrases;
    const JsonElements::Outcome outcome = JsonElements::each(data, [&](const QJsonValue &element) {
        std::optional<Phrase> phrase = fromJson(element);
        if (phrase)
            phrases.append(std::move(*phrase));
        return phrase.has_value();
    }, stop);
    if (outcome != JsonElements::Outcome::Taken)
        return std::nullopt;
    return phrases;
}

std::optional<QList<Phrase>> Phrase::read(const QString &path, const std::stop_token &stop)
{
    const std::optional<QByteArray> data = readFile(path, RegularFile::segmentsLimit);
    return data ? listFromJson(*data, stop) : std::nullopt;
}

// ---- Summary --------------------------------------------------------------------------------

std::optional<Summary::Guess> Summary::Guess::fromJson(const QJsonValue &value)
{
    const std::optional<QJsonObject> converted = snakeCaseObject(value);
    if (!converted)
        return std::nullopt;
    const QJsonObject &object = *converted;
    Guess guess;
    if (!JsonField::required(object, QLatin1String("label"), guess.label)
        || !JsonField::optional(object, QLatin1String("name"), guess.name)
        || !JsonField::required(object, QLatin1String("evidence"), guess.evidence))
        return std::nullopt;
    return guess;
}

QJsonObject Summary::Guess::toJson() const
{
    QJsonObject object{{QLatin1String("label"), label}, {QLatin1String("evidence"), evidence}};
    putOptional(object, QLatin1String("name"), name);
    return object;
}

std::optional<Summary::ActionItem> Summary::ActionItem::fromJson(const QJsonValue &value)
{
    const std::optional<QJsonObject> converted = snakeCaseObject(value);
    if (!converted)
        return std::nullopt;
    const QJsonObject &object = *converted;
    ActionItem item;
    if (!JsonField::required(object, QLatin1String("who"), item.who)
        || !JsonField::required(object, QLatin1String("what"), item.what)
        || !JsonField::optional(object, QLatin1String("due"), item.due))
        return std::nullopt;
    return item;
}

QJsonObject Summary::ActionItem::toJson() const
{
    QJsonObject object{{QLatin1String("who"), who}, {QLatin1String("what"), what}};
    putOptional(object, QLatin1String("due"), due);
    return object;
}

std::optional<Summary> Summary::fromJson(const QJsonValue &value)
{
    const std::optional<QJsonObject> converted = snakeCaseObject(value);
    if (!converted)
        return std::nullopt;
    const QJsonObject &object = *converted;
    Summary summary;
    summary.raw = value.toObject();
    if (!JsonField::required(object, QLatin1String("title"), summary.title)
        || !recordList(object.value(QLatin1String("speakers")), summary.speakers)
        || !stringList(object.value(QLatin1String("short")), summary.shortPoints)
        || !stringList(object.value(QLatin1String("decisions")), summary.decisions)
        || !recordList(object.value(QLatin1String("tasks")), summary.tasks)
        || !stringList(object.value(QLatin1String("openQuestions")), summary.openQuestions))
        return std::nullopt;
    return summary;
}

std::optional<Summary> Summary::fromJson(const QByteArray &data)
{
    const std::optional<QJsonValue> value = parse(data);
    return value ? fromJson(*value) : std::nullopt;
}

std::optional<Summary> Summary::read(const QString &path, QString *refusal)
{
    return readRecord<Summary>(path, RegularFile::summaryLimit, refusal);
}

QJsonObject Summary::toJson() const
{
    QJsonObject object = raw;
    object.insert(QLatin1String("title"), title);
    object.insert(QLatin1String("speakers"), toArray(speakers));
    object.insert(QLatin1String("short"), QJsonArray::fromStringList(shortPoints));
    object.insert(QLatin1String("decisions"), QJsonArray::fromStringList(decisions));
    object.insert(QLatin1String("tasks"), toArray(tasks));
    object.insert(QLatin1String("open_questions"), QJsonArray::fromStringList(openQuestions));
    return object;
}

// ---- Tile -----------------------------------------------------------------------------------

std::optional<Tile> Tile::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    Tile tile;
    if (!JsonField::optional(value.toObject(), QLatin1String("me"), tile.me))
        return std::nullopt;
    return tile;
}

std::optional<Tile> Tile::fromJson(const QByteArray &data)
{
    const std::optional<QJsonValue> value = parse(data);
    return value ? fromJson(*value) : std::nullopt;
}

std::optional<Tile> Tile::read(const QString &path)
{
    const std::optional<QByteArray> data = readFile(path, RegularFile::speakersLimit);
    return data ? fromJson(*data) : std::nullopt;
}
