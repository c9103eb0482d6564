#include "library/textsearch.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>
#include <utility>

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

// A break between graphemes depends on the two characters beside it, for an emoji sequence or a
// pair of flag letters on the run of them before it, and here also on where the characters'
// scripts change (a blank or a mark takes the script of what stands before it). A blank, a tab or
// a line feed ends every run, and a letter of a script of its own after one starts the same
// scripts again whatever came before: the breaks past such a letter are the same in a stretch of
// the text that starts at it as in the whole text, and a stretch that takes in the character after
// a position decides that position. Segmenting only a word's stretch instead of all the text read
// so far is what lets a search judge a match in each of thousands of texts.
bool endsEveryRun(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool hasOwnScript(QChar c)
{
    const QChar::Script script = c.script();
    return !c.isSurrogate() && script != QChar::Script_Common && script != QChar::Script_Inherited
        && script != QChar::Script_Unknown;
}

bool beginsAfresh(QStringView text, qsizetype at)
{
    // A letter, not a mark: a mark first in a text joins nothing, while after a blank it joins it.
    return endsEveryRun(text[at - 1]) && text[at].isLetter() && hasOwnScript(text[at]);
}

// How far a stretch reaches for those characters before the whole text is segmented.
constexpr qsizetype stretchReach = 256;

// A stretch of the text around `from`..`to` with at least `margin` more on either side: from a
// letter that begins afresh (or the text's start) to just past a blank (or the text's end), looked
// for at most `reach` further out. None when the text has none of them that near.
std::optional<std::pair<qsizetype, qsizetype>> stretchAround(QStringView text, qsizetype from, qsizetype to,
                                                             qsizetype margin, qsizetype reach)
{
    qsizetype start = 0;
    if (from - margin > 0) {
        start = from - margin - 1;
        const qsizetype lowest = std::max<qsizetype>(0, start - reach);
        while (start > lowest && !beginsAfresh(text, start))
            --start;
        if (start > 0 && !beginsAfresh(text, start))
            return std::nullopt;
    }
    qsizetype end = text.size();
    // Blanks, marks and signs at the very start of a text take the script of the first letter of
    // one, wherever it stands: a stretch from the start takes that letter in.
    qsizetype lettered = to;
    if (start == 0) {
        lettered = 0;
        const qsizetype furthest = std::min(text.size(), to + reach);
        while (lettered < furthest && !hasOwnScript(text[lettered]))
            ++lettered;
        if (lettered == furthest && furthest < text.size())
            return std::nullopt;
    }
    if (std::max(to, lettered) + margin < text.size()) {
        end = std::max(to, lettered) + margin;
        const qsizetype highest = std::min(text.size(), end + reach);
        while (end < highest && !endsEveryRun(text[end]))
            ++end;
        if (end < highest)
            ++end;
        else if (highest < text.size())
            return std::nullopt;
    }
    return std::pair{start, end};
}

// Whether grapheme boundaries fall at positions of a text, segmenting only a stretch around each.
class Graphemes
{
public:
    explicit Graphemes(const QString &text) : m_text(text) {}

    bool isAtBoundary(qsizetype position)
    {
        if (position <= 0 || position >= m_text.size())
            return true;
        if (const auto stretch = stretchAround(m_text, position, position, 0, stretchReach)) {
            QTextBoundaryFinder local(QTextBoundaryFinder::Grapheme,
                                      QStringView(m_text).sliced(stretch->first, stretch->second - stretch->first));
            local.setPosition(position - stretch->first);
            return local.isAtBoundary();
        }
        // A long run without a blank (a text in a script written without them): the whole text,
        // once.
        if (!m_whole)
            m_whole.emplace(QTextBoundaryFinder::Grapheme, m_text);
        m_whole->setPosition(position);
        return m_whole->isAtBoundary();
    }

private:
    const QString &m_text;
    std::optional<QTextBoundaryFinder> m_whole;
};

// Finds the matches of the folded `needle` in the folded `haystack` from `from` on, giving each
// to `take` until it returns false.
template <typename Take>
void matches(const QString &haystack, const QString &needle, qsizetype from, Take take)
{
    if (needle.isEmpty())
        return;
    Graphemes graphemes(haystack);
    while (from <= haystack.size()) {
        const qsizetype at = haystack.indexOf(needle, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        // Case folding in QString keeps each character's UTF-16 length, so the match in the
        // haystack is exactly as long as the query.
        const qsizetype end = at + needle.size();
        if (!graphemes.isAtBoundary(at) || !graphemes.isAtBoundary(end)) {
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
    // Characters as the reader counts them: an emoji or a letter with its accents is one. Only a
    // stretch around the match is segmented, wide enough for the characters asked for unless they
    // are long graphemes; the walk stops at the stretch's edge only where the text does, and a
    // wider stretch is taken otherwise.
    qsizetype start = match.position;
    qsizetype end = match.end();
    for (qsizetype margin = 4 * (qsizetype(std::max(before, after)) + 16);; margin *= 4) {
        const auto [from, to] = *stretchAround(text, match.position, match.end(), margin, size);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, QStringView(text).sliced(from, to - from));
        start = match.position;
        graphemes.setPosition(match.position - from);
        for (int i = 0; i < before && start > 0; ++i) {
            const qsizetype previous = graphemes.toPreviousBoundary();
            start = previous < 0 ? from : from + previous;
            if (start == from)
                break;
        }
        end = match.end();
        graphemes.setPosition(match.end() - from);
        for (int i = 0; i < after && end < size; ++i) {
            const qsizetype next = graphemes.toNextBoundary();
            end = next < 0 ? to : from + next;
            if (end == to)
                break;
        }
        const bool startKnown = start > from || from == 0 || start == match.position;
        const bool endKnown = end < to || to == size || end == match.end();
        if (startKnown && endKnown)
            break;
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
