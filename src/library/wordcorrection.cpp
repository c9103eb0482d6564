#include "library/wordcorrection.h"

#include "library/glossary.h"
#include "library/segmentsrewrite.h"
#include "library/wordfind.h"

#include <algorithm>

namespace {

// The edits as they go to the file, and what they make of `turns`.
PreparedEdit preparedFrom(const QList<Turn> &turns, const QList<SegmentsRewrite::Change> &changes)
{
    PreparedEdit edit{changes, turns, turns};
    if (!changes.isEmpty())
        SegmentsRewrite::apply(edit.shown, changes);
    return edit;
}

} // namespace

namespace WordCorrection {

qsizetype count(const QList<Turn> &turns, const QString &word)
{
    qsizetype total = 0;
    // Without the word rule over every turn: a long meeting's turns are not cut into words.
    for (const Turn &turn : turns)
        total += WordFind::equalTo(turn.text, word).size();
    return total;
}

std::optional<Place> place(const QList<Turn> &turns, qsizetype turn, qsizetype word, const QString &text)
{
    const auto found = std::find_if(turns.cbegin(), turns.cend(), [turn](const Turn &t) { return t.id == turn; });
    if (found == turns.cend())
        return std::nullopt;
    const QList<TextRange> words = Turns::words(found->text);
    if (word < 0 || word >= words.size())
        return std::nullopt;
    const TextRange range = words.at(word);
    if (QStringView(found->text).mid(range.position, range.length) != text)
        return std::nullopt;
    return Place{found->segments.lower, found->text.left(range.end()), range};
}

std::optional<qsizetype> find(const QList<Turn> &turns, const Place &place, qsizetype word)
{
    // Turns follow the file's order, so their first segments ascend.
    const auto found = std::lower_bound(turns.cbegin(), turns.cend(), place.segment,
                                        [](const Turn &turn, qsizetype lower) { return turn.segments.lower < lower; });
    if (found == turns.cend() || found->segments.lower != place.segment || !found->text.startsWith(place.lead))
        return std::nullopt;
    const QList<TextRange> words = Turns::words(found->text);
    if (word < 0 || word >= words.size() || words.at(word) != place.range)
        return std::nullopt;
    return found->id;
}

PreparedEdit one(const QList<Turn> &turns, const Place &place, qsizetype word, const QString &text,
                 const QString &replacement)
{
    QList<SegmentsRewrite::Change> changes;
    if (const std::optional<qsizetype> at = find(turns, place, word)) {
        const Turn &turn = turns.at(*at);
        const QString corrected = Glossary::replacing(text, turn.text, word, replacement);
        if (corrected != turn.text)
            changes.append(SegmentsRewrite::TextEdit{turn.segments, corrected, turn.text});
    }
    return preparedFrom(turns, changes);
}

PreparedEdit everywhere(const QList<Turn> &turns, const QString &word, const QString &replacement)
{
    QList<SegmentsRewrite::Change> changes;
    for (const Turn &turn : turns) {
        const QString corrected = Glossary::replacing(word, turn.text, std::nullopt, replacement);
        if (corrected != turn.text)
            changes.append(SegmentsRewrite::TextEdit{turn.segments, corrected, turn.text});
    }
    return preparedFrom(turns, changes);
}

} // namespace WordCorrection
