// The user's changes to a processed meeting, written into its folder at once.

#include "library/meeting.h"

#include "library/export.h"
#include "library/library.h"

#include "services/log.h"
#include "services/regularfile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace {

const QLatin1String textKey("text");
const QLatin1String speakerKey("speaker");
const QLatin1String wordsKey("words");

enum class Rewrite { Failed, NotSegments, Written };

// The elements of `value` when every one of them is an object.
std::optional<QList<QJsonObject>> objects(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<QJsonObject> result;
    result.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        result.append(element.toObject());
    }
    return result;
}

QJsonArray toArray(const QList<QJsonObject> &objects)
{
    QJsonArray array;
    for (const QJsonObject &object : objects)
        array.append(object);
    return array;
}

bool isString(const QJsonObject &object, QLatin1String key, const QString &value)
{
    const QJsonValue member = object.value(key);
    return member.isString() && member.toString() == value;
}

// The file is rewritten from its generic reading, not from `Segment`, so that members the engine
// adds later pass through even though this program has never heard of them.
Rewrite rewriteSegments(const QString &path, const std::function<void(QList<QJsonObject> &)> &change,
                        QString *error)
{
    const auto fail = [&](const QString &sentence) {
        if (error)
            *error = sentence;
        return Rewrite::Failed;
    };
    const RegularFile::Result file = RegularFile::read(path, RegularFile::segmentsLimit);
    if (!file.ok()) {
        const QString reason = file.exists() ? file.reason : qt_error_string(ENOENT);
        return fail(QStringLiteral("Не удалось прочитать %1: %2").arg(path, reason));
    }
    const QByteArray &bytes = file.bytes;

    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parsed);
    if (parsed.error != QJsonParseError::NoError)
        return fail(QStringLiteral("Не удалось прочитать %1: %2").arg(path, parsed.errorString()));
    std::optional<QList<QJsonObject>> segments =
        document.isArray() ? objects(document.array()) : std::nullopt;
    if (!segments)
        return Rewrite::NotSegments;

    change(*segments);

    QString reason;
    if (!replaceFile(path, QJsonDocument(toArray(*segments)).toJson(QJsonDocument::Compact), &reason))
        return fail(QStringLiteral("Не удалось сохранить %1: %2").arg(path, reason));
    return Rewrite::Written;
}

// Spaces and tabs only: a line break the user typed into a name is part of the name.
bool isBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// Whether an edit of the meeting in `folder` must wait for the library's move: refused, with
// the user's sentence.
bool refused(const QString &folder, QString *error)
{
    if (!Library::refusesWrite(folder))
        return false;
    if (error)
        *error = Library::movingText();
    return true;
}

} // namespace

bool Meeting::edit(const QList<TextChange> &changes, QString *error)
{
    if (refused(m_folder, error))
        return false;
    const auto apply = [&changes](QList<QJsonObject> &segments) {
        for (const TextChange &change : changes) {
            const Turn::Range range = change.turn.segments;
            // Clamped rather than tested index by index: a stale turn may reach far past the
            // file, and its indices outside it are skipped anyway.
            const qsizetype from = std::max<qsizetype>(range.lower, 0);
            const qsizetype to = std::min<qsizetype>(range.upper, segments.size());
            for (qsizetype i = from; i < to; ++i)
                segments[i].insert(textKey, i == range.lower ? change.text : QString());
        }
    };
    const Rewrite result = rewriteSegments(path(MeetingFile::segments), apply, error);
    if (result == Rewrite::Failed)
        return false;
    if (result == Rewrite::Written) {
        reloadSegments();
        Export::autoExport(*this, Export::folder());
    }
    return true;
}

void Meeting::rename(const QString &label, const QString &to)
{
    if (refused(m_folder, nullptr))
        return;
    Meta meta = m_meta;
    if (isBlank(to))
        meta.names.remove(label);
    else
        meta.names.insert(label, to);
    // setMeta() recolours, so the speaker's colour follows the new name.
    setMeta(meta);
    saveMetaOrTell();
    Export::autoExport(*this, Export::folder());
}

bool Meeting::merge(const QString &label, const QString &into, QString *error)
{
    // Merging a speaker into itself would only take its name away.
    if (label == into)
        return true;
    if (refused(m_folder, error))
        return false;
    const auto apply = [&](QList<QJsonObject> &segments) {
        for (QJsonObject &segment : segments) {
            if (!isString(segment, speakerKey, label))
                continue;
            segment.insert(speakerKey, into);
            // A word of this speaker inside another speaker's segment stays where it is: the
            // engine put it there, and only whole segments change hands.
            std::optional<QList<QJsonObject>> words = objects(segment.value(wordsKey));
            if (!words)
                continue;
            for (QJsonObject &word : *words) {
                if (isString(word, speakerKey, label))
                    word.insert(speakerKey, into);
            }
            segment.insert(wordsKey, toArray(*words));
        }
    };
    const Rewrite result = rewriteSegments(path(MeetingFile::segments), apply, error);
    if (result == Rewrite::Failed)
        return false;
    if (result == Rewrite::NotSegments)
        return true;

    // The target keeps its own name; the merged speaker's name is not carried over.
    Meta meta = m_meta;
    meta.names.remove(label);
    setMeta(meta);
    if (!saveMeta(error))
        return false;
    reloadSegments();
    Export::autoExport(*this, Export::folder());
    return true;
}

void Meeting::setTask(const QString &task, bool done)
{
    if (refused(m_folder, nullptr))
        return;
    Meta meta = m_meta;
    if (done)
        meta.doneTasks.insert(task);
    else
        meta.doneTasks.remove(task);
    setMeta(meta);
    saveMetaOrTell();
    Export::autoExport(*this, Export::folder());
}

void Meeting::markSeen()
{
    // The mark stays until the meeting is opened at the library's new place.
    if (!m_meta.fresh.value_or(false) || Library::holdsWrites(m_folder))
        return;
    Meta meta = m_meta;
    // Absent, not false: the member leaves meta.json.
    meta.fresh.reset();
    setMeta(meta);
    saveMetaOrLog();
}

bool Meeting::notesFit(const QString &notes)
{
    return notes.toUtf8().size() <= RegularFile::notesLimit;
}

void Meeting::saveNotes(const QString &notes)
{
    // A file that was not read holds the user's notes all the same; over the limit, the file
    // written would read back as no notes at all.
    if (m_notesProblem || notes == m_notes || !notesFit(notes) || refused(m_folder, nullptr))
        return;
    setNotes(notes);
    const QString file = path(MeetingFile::notes);
    if (!notes.trimmed().isEmpty()) {
        QString reason;
        if (!replaceFile(file, notes.toUtf8(), &reason))
            tell(QStringLiteral("Не удалось сохранить %1: %2").arg(file, reason));
        return;
    }
    QFile existing(file);
    if (existing.exists() && !existing.remove())
        tell(QStringLiteral("Не удалось удалить %1: %2").arg(file, existing.errorString()));
}

void Meeting::reloadSegments()
{
    const std::optional<QList<Segment>> segments = Segment::read(path(MeetingFile::segments));
    if (!segments) {
        // The file holds the change; what is on screen catches up at the next load.
        Log::write(QStringLiteral("Расшифровка не перечитана после правки: %1")
                       .arg(path(MeetingFile::segments)));
        return;
    }
    setTurns(Turns::turns(*segments));
    index(*segments);
}

void Meeting::saveMetaOrLog()
{
    if (QString error; !saveMeta(&error))
        Log::write(error);
}

void Meeting::saveMetaOrTell()
{
    if (QString error; !saveMeta(&error))
        tell(error);
}

void Meeting::tell(const QString &sentence)
{
    Log::write(sentence);
    Q_EMIT notSaved(sentence);
}
