#include "library/textsearch.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace TextSearch {

QString foldYo(const QString &text)
{
    // Most texts hold no ё: they are shared, not copied.
    const auto yo = [](QChar c) { return c == QChar(0x0451) || c == QChar(0x0401); };
    if (std::none_of(text.cbegin(), text.cend(), yo))
        return text;
    QString folded = text;
    for (QChar &c : folded) {
        if (c == QChar(0x0451))
            c = QChar(0x0435);
        else if (c == QChar(0x0401))
            c = QChar(0x0415);
    }
    return folded;
}

namespace {

const QString ellipsis = QStringLiteral("…");

// Finds the matches of the folded `needle` in the folded `haystack` from `from` on, giving each
// to `take` until it returns false.
template <typename Take>
void matches(const QString &haystack, const QString &needle, qsizetype from, Take take)
{
    if (needle.isEmpty())
        return;
    // Made at the first candidate: a search over many texts that mostly miss (the meeting
    // search over a whole library) segments none of them.
    std::optional<QTextBoundaryFinder> graphemes;
    const auto atBoundary = [&graphemes, &haystack](qsizetype position) {
        if (!graphemes)
            graphemes.emplace(QTextBoundaryFinder::Grapheme, haystack);
        graphemes->setPosition(position);
        return graphemes->isAtBoundary();
    };
    while (from <= haystack.size()) {
        const qsizetype at = haystack.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        // Case folding in QString keeps each character's UTF-16 length, so the match in the
        // haystack is exactly as long as the query.
        const qsizetype end = at + needle.size();
        if (!atBoundary(at) || !atBoundary(end)) {
            from = at + 1;
            continue;
        }
        if (!take(TextRange{at, needle.size()}))
            break;
        from = end;
    }
}

} // namespace

QList<TextRange> searchRanges(const QString &text, const QString &query, bool first)
{
    const QString needle = foldYo(query);
    QList<TextRange> ranges;
    matches(foldYo(text), needle, 0, [&](TextRange range) {
        ranges.append(range);
        return !first;
    });
    return ranges;
}

std::optional<TextRange> firstMatch(const QString &haystack, const QString &needle, qsizetype from)
{
    std::optional<TextRange> found;
    matches(haystack, needle, from, [&found](TextRange range) {
        found = range;
        return false;
    });
    return found;
}

std::optional<Snippet> snippet(const QString &text, const QString &query, int before, int after)
{
    const QList<TextRange> found = searchRanges(text, query, true);
    if (found.isEmpty())
        return std::nullopt;
    return snippetAround(text, found.first(), before, after);
}

Snippet snippetAround(const QString &text, TextRange match, int before, int after, qsizetype *endAt)
{
    const qsizetype size = text.size();
    // Characters as the reader counts them: an emoji or a letter with its accents is one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);

    qsizetype start = match.position;
    graphemes.setPosition(match.position);
    for (int i = 0; i < before && start > 0; ++i) {
        const qsizetype previous = graphemes.toPreviousBoundary();
        start = previous < 0 ? 0 : previous;
    }
    if (start > 0) {
        // The word cut at the start goes, unless nothing before the match is whitespace.
        for (qsizetype i = start; i < match.position; ++i) {
            if (text.at(i).isSpace()) {
                start = i + 1;
                break;
            }
        }
    }

    qsizetype end = match.end();
    graphemes.setPosition(match.end());
    for (int i = 0; i < after && end < size; ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        end = next < 0 ? size : next;
    }
    if (endAt)
        *endAt = end;
    if (end < size) {
        // The word cut at the end goes too, with the whitespace before it.
        for (qsizetype i = end - 1; i >= match.end(); --i) {
            if (text.at(i).isSpace()) {
                end = i;
                break;
            }
        }
    }

    const bool cutStart = start > 0;
    const bool cutEnd = end < size;
    Snippet out;
    out.text = (cutStart ? ellipsis : QString()) + text.mid(start, end - start) + (cutEnd ? ellipsis : QString());
    out.match = TextRange{(cutStart ? ellipsis.size() : 0) + match.position - start, match.length};
    return out;
}

} // namespace TextSearch
