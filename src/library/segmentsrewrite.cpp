#include "library/segmentsrewrite.h"

#include "library/formats.h"
#include "library/library.h"
#include "library/speakers.h"
#include "library/wordfind.h"

#include "services/jsonelements.h"
#include "services/log.h"
#include "services/memory.h"
#include "services/newfile.h"
#include "services/regularfile.h"
#include "services/writereason.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

namespace {

const QLatin1String textKey("text");
const QLatin1String speakerKey("speaker");
const QLatin1String wordsKey("words");

bool isString(const QJsonObject &object, QLatin1String key, const QString &value)
{
    const QJsonValue member = object.value(key);
    return member.isString() && member.toString() == value;
}

// Whether every element of `array` is an object.
bool allObjects(const QJsonArray &array)
{
    return std::all_of(array.begin(), array.end(), [](const QJsonValueConstRef &element) { return element.isObject(); });
}

void change(qsizetype index, QJsonObject &segment, const SegmentsRewrite::TextEdit &edit)
{
    // A stale turn may reach past the file; its indices outside it meet no element.
    if (index < std::max<qsizetype>(edit.segments.lower, 0) || index >= edit.segments.upper)
        return;
    segment.insert(textKey, index == edit.segments.lower ? edit.text : QString());
}

void change(qsizetype, QJsonObject &segment, const SegmentsRewrite::SpeakerMerge &merge)
{
    if (!isString(segment, speakerKey, merge.label))
        return;
    segment.insert(speakerKey, merge.into);
    // A word of this speaker inside another speaker's segment stays where it is: the engine put
    // it there, and only whole segments change hands. Words are changed only when every one of
    // them is an object, as the reader would take them.
    const QJsonValue words = segment.value(wordsKey);
    if (!words.isArray() || !allObjects(words.toArray()))
        return;
    QJsonArray changed = words.toArray();
    for (qsizetype i = 0; i < changed.size(); ++i) {
        QJsonObject word = changed.at(i).toObject();
        if (isString(word, speakerKey, merge.label)) {
            word.insert(speakerKey, merge.into);
            changed.replace(i, word);
        }
    }
    segment.insert(wordsKey, changed);
}

// replaceFile() in pieces, asking `stop` between them: a quit need not wait for tens of
// megabytes to reach the disk, and a write given up leaves the old file and nothing beside it.
// False with the system's reason, or with none when it was stopped.
bool replace(const QString &path, const QByteArray &bytes, QString *reason, const std::stop_token &stop)
{
    if (const std::optional<QString> refusal = replaceRefusal(path)) {
        *reason = *refusal;
        return false;
    }
    NewFile file(path);
    if (!file.open(reason))
        return false;
    constexpr qsizetype piece = 4 * 1024 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        if (stop.stop_requested())
            return false;
        if (!file.write(bytes.constData() + at, std::min(piece, bytes.size() - at), reason))
            return false;
    }
    if (!file.commit(reason, NewFile::Folder::Synced, stop))
        return false;
    Log::written(path);
    return true;
}

// The word times of `turn` now that its text is `text`: the times of the words that stayed,
// the others placed between them.
QList<double> timesFor(const Turn &turn, const QString &text)
{
    // One word for another keeps every time where it was. Counted without the word rule: a
    // correction everywhere may change thousands of turns at once.
    if (turn.times.size() == WordFind::count(turn.text) && turn.times.size() == WordFind::count(text))
        return turn.times;
    const QList<TextRange> before = Turns::words(turn.text);
    QList<Segment::Word> heard;
    heard.reserve(before.size());
    for (qsizetype i = 0; i < before.size() && i < turn.times.size(); ++i) {
        Segment::Word word;
        word.word = turn.text.mid(before.at(i).position, before.at(i).length);
        word.start = turn.times.at(i);
        heard.append(word);
    }
    Turn changed = turn;
    changed.text = text;
    changed.phrases = {{0, turn.start}};
    return Turns::wordTimes(changed, heard);
}

// Where a corrected text differs from the text it was made on: the part between what both
// begin with and what both end with, as it stands in each.
struct TextDifference {
    qsizetype start = 0;
    qsizetype endBefore = 0; // in the text before
    qsizetype endAfter = 0;  // in the text after
};

TextDifference textDifference(const QString &before, const QString &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype start = 0;
    while (start < shorter && before.at(start) == after.at(start))
        ++start;
    qsizetype end = 0;
    while (end < shorter - start && before.at(before.size() - 1 - end) == after.at(after.size() - 1 - end))
        ++end;
    return {start, before.size() - end, after.size() - end};
}

// A correction that did not reach the file, as it stands in the text that the turn's next
// correction was made on: the part [start, end) of `text` held `was` before it.
struct LostText {
    QString text;
    qsizetype start = 0;
    qsizetype end = 0;
    QString was;
    bool gone = false; // a later correction could not be told apart from it
};

} // namespace

namespace SegmentsRewrite {

Outcome run(const QString &folder, const QList<Change> &changes, std::stop_token stop)
{
    const QString path = QDir(folder).filePath(MeetingFile::segments);
    Outcome outcome;
    // The log has the sentence with the system's words in `logged`, once for as long as they
    // stay the same; the person reads it with their own.
    const auto fail = [&](const QString &sentence, const QString &logged) {
        Log::refused(path, logged);
        outcome.result = Result::Failed;
        outcome.error = sentence;
        return outcome;
    };

    RegularFile::Result file = RegularFile::read(path, RegularFile::segmentsLimit);
    if (!file.ok()) {
        const QString sentence = QStringLiteral("Не удалось прочитать %1: %2");
        if (!file.exists())
            return fail(sentence.arg(path, WriteReason::of(ENOENT)), sentence.arg(path, qt_error_string(ENOENT)));
        return fail(sentence.arg(path, file.reason), sentence.arg(path, file.reason));
    }
    const qint64 read = file.bytes.size();

    // Its own stop, so that a result grown past the limit ends the pass as a quit does.
    std::stop_source ending;
    const std::stop_callback quitting(stop, [&ending] { ending.request_stop(); });
    bool notSegments = false;
    bool tooLarge = false;
    bool decoded = true;
    QByteArray written;
    // About as large as what was read: one allocation, not a doubling past the limit.
    written.reserve(qsizetype(std::min<qint64>(read + read / 16 + 2, RegularFile::segmentsLimit + 1)));
    written.append('[');
    TurnBuilder turns(ending.get_token());
    Speakers::Tally tally;
    qsizetype index = 0;
    const JsonElements::Outcome pass = JsonElements::each(
        file.bytes,
        [&](const QJsonValue &element) {
            if (!element.isObject()) {
                notSegments = true;
                return false;
            }
            QJsonObject segment = element.toObject();
            for (const Change &one : changes)
                std::visit([&](const auto &c) { change(index, segment, c); }, one);
            if (index > 0)
                written.append(',');
            written.append(QJsonDocument(segment).toJson(QJsonDocument::Compact));
            ++index;
            if (written.size() + 1 > RegularFile::segmentsLimit) {
                tooLarge = true;
                ending.request_stop();
                return true;
            }
            if (decoded) {
                if (const std::optional<Segment> parsed = Segment::fromJson(segment)) {
                    turns.add(*parsed);
                    tally.add(*parsed);
                } else {
                    decoded = false;
                }
            }
            return true;
        },
        ending.get_token());
    file.bytes = QByteArray();
    written.append(']');

    if (stop.stop_requested()) {
        outcome.result = Result::Stopped;
        return outcome;
    }
    if (tooLarge) {
        const QString sentence = QStringLiteral("Не удалось сохранить %1: с правкой файл стал бы больше %2 МБ, а "
                                                "столько программа не прочитает")
                                     .arg(path)
                                     .arg(RegularFile::segmentsLimit / RegularFile::MiB);
        return fail(sentence, sentence);
    }
    if (pass == JsonElements::Outcome::NotJson) {
        const QString sentence = QStringLiteral("Не удалось прочитать %1: не JSON").arg(path);
        return fail(sentence, sentence);
    }
    if (notSegments || pass != JsonElements::Outcome::Taken) {
        outcome.result = Result::NotSegments;
        return outcome;
    }
    // Written now, the change would stay behind in the library's old place.
    if (Library::holdsWrites(folder)) {
        outcome.result = Result::Moving;
        return outcome;
    }
    QString reason;
    if (!replace(path, written, &reason, stop)) {
        if (stop.stop_requested()) {
            outcome.result = Result::Stopped;
            return outcome;
        }
        const QString sentence = QStringLiteral("Не удалось сохранить %1: %2");
        return fail(sentence.arg(path, WriteReason::of(reason)), sentence.arg(path, reason));
    }
    written = QByteArray();
    outcome.result = Result::Written;
    if (decoded && !stop.stop_requested())
        outcome.transcript = Meeting::Transcript{turns.take(), Meeting::indexOf(tally)};
    // What the pass parsed and dropped is much more than what it keeps; it goes back to the
    // system now rather than staying with this thread's heap.
    if (read >= Memory::largeReading)
        Memory::release();
    return outcome;
}

bool apply(QList<Turn> &turns, const QList<Change> &changes)
{
    bool changed = false;
    for (const Change &one : changes) {
        if (const TextEdit *edit = std::get_if<TextEdit>(&one)) {
            // Turns follow the file's order, so their first segments ascend.
            const auto found = std::lower_bound(turns.cbegin(), turns.cend(), edit->segments.lower,
                                                [](const Turn &turn, qsizetype lower) { return turn.segments.lower < lower; });
            if (found == turns.cend() || found->segments != edit->segments || found->text == edit->text)
                continue;
            Turn &turn = turns[found - turns.cbegin()];
            turn.times = timesFor(turn, edit->text);
            turn.text = edit->text;
            turn.phrases = {{0, turn.start}};
            changed = true;
        } else if (const SpeakerMerge *merge = std::get_if<SpeakerMerge>(&one)) {
            for (qsizetype i = 0; i < turns.size(); ++i) {
                if (turns.at(i).speaker == merge->label) {
                    turns[i].speaker = merge->into;
                    changed = true;
                }
            }
        }
    }
    return changed;
}

QList<Change> withdrawn(const QList<Change> &lost, const QList<Change> &waiting)
{
    // Each turn's lost corrections together: from the text the first was made on to the text
    // the last made.
    std::map<std::pair<qsizetype, qsizetype>, std::pair<QString, QString>> lostTexts;
    for (const Change &one : lost) {
        if (const TextEdit *edit = std::get_if<TextEdit>(&one)) {
            const auto key = std::pair(edit->segments.lower, edit->segments.upper);
            const auto found = lostTexts.find(key);
            if (found == lostTexts.end())
                lostTexts.emplace(key, std::pair(edit->before, edit->text));
            else
                found->second.second = edit->text;
        }
    }
    std::map<std::pair<qsizetype, qsizetype>, LostText> turns;
    for (const auto &[key, texts] : lostTexts) {
        const TextDifference difference = textDifference(texts.first, texts.second);
        turns.emplace(key, LostText{texts.second, difference.start, difference.endAfter,
                                    texts.first.mid(difference.start, difference.endBefore - difference.start)});
    }

    QList<Change> kept;
    kept.reserve(waiting.size());
    for (const Change &one : waiting) {
        const TextEdit *edit = std::get_if<TextEdit>(&one);
        const auto found = edit ? turns.find(std::pair(edit->segments.lower, edit->segments.upper)) : turns.end();
        if (found == turns.end()) {
            kept.append(one);
            continue;
        }
        LostText &lostText = found->second;
        if (lostText.gone)
            continue;
        if (edit->before != lostText.text) {
            lostText.gone = true;
            continue;
        }
        // Apart means apart: a change that meets the lost one at its edge may have been made to
        // go with it.
        const TextDifference own = textDifference(edit->before, edit->text);
        const bool beforeIt = own.endBefore < lostText.start;
        const bool afterIt = own.start > lostText.end;
        if (!beforeIt && !afterIt) {
            lostText.gone = true;
            continue;
        }
        const qsizetype shift = beforeIt ? edit->text.size() - edit->before.size() : 0;
        TextEdit rebased = *edit;
        rebased.text = QString(edit->text).replace(lostText.start + shift, lostText.end - lostText.start, lostText.was);
        rebased.before = QString(edit->before).replace(lostText.start, lostText.end - lostText.start, lostText.was);
        kept.append(rebased);
        // The next correction of the turn was made on this one's text, where the lost change
        // stands `shift` further on.
        lostText.text = edit->text;
        lostText.start += shift;
        lostText.end += shift;
    }
    return kept;
}

} // namespace SegmentsRewrite
