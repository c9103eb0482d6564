#include "library/textsearch.h"

#include "library/cleancut.h"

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

// Letters that are a character each, whatever stands around them.
bool standsAlone(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0E01 && u <= 0x0E30) || u == 0x0E32 || (u >= 0x0E40 && u <= 0x0E46)
        || (u >= 0x4E00 && u <= 0x9FFF) || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
        || (u >= 0x0410 && u <= 0x044F);
}

} // namespace

bool isCleanCut(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && standsAlone(text[at - 1]) && standsAlone(text[at]);
}

namespace {

const QString ellipsis = QStringLiteral("…");

// Whether `after` belongs to the character of `before` whatever stands around them: a mark of the
// same script after a letter that stands alone, or one of no script of its own after such a
// letter that is not Thai (a Thai consonant takes only Thai marks; the vowels on the line, none).
bool joinsOn(QChar before, QChar after)
{
    if (before.isSurrogate() || after.isSurrogate() || !standsAlone(before))
        return false;
    const QChar::Category category = after.category();
    if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)
        return false;
    if (before.script() == QChar::Script_Thai)
        return after.script() == QChar::Script_Thai && before.unicode() <= 0x0E2E;
    return after.script() == before.script() || after.script() == QChar::Script_Inherited;
}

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
        // Most positions in a text without blanks are decided by the two code units beside them.
        if (isCleanCut(m_text, position))
            return true;
        if (joinsOn(m_text[position - 1], m_text[position]))
            return false;
        if (const auto stretch = stretchAround(m_text, position, position, 0, stretchReach)) {
            QTextBoundaryFinder local(QTextBoundaryFinder::Grapheme,
                                      QStringView(m_text).sliced(stretch->first, stretch->second - stretch->first));
            local.setPosition(position - stretch->first);
            return local.isAtBoundary();
        }
        // A long run without a blank (a text in a script written without them): between clean
        // cuts around it, or the whole text, once, when it has none near.
        if (const auto piece = cleanPieceAround(position)) {
            QTextBoundaryFinder local(QTextBoundaryFinder::Grapheme,
                                      QStringView(m_text).sliced(piece->first, piece->second - piece->first));
            local.setPosition(position - piece->first);
            return local.isAtBoundary();
        }
        if (!m_whole)
            m_whole.emplace(QTextBoundaryFinder::Grapheme, m_text);
        m_whole->setPosition(position);
        return m_whole->isAtBoundary();
    }

private:
    // From a clean cut at or before `position` to one after it, each looked for at most
    // stretchReach away; none when either is missing (and not the text's own edge).
    std::optional<std::pair<qsizetype, qsizetype>> cleanPieceAround(qsizetype position) const
    {
        const qsizetype size = m_text.size();
        qsizetype start = position;
        const qsizetype lowest = std::max<qsizetype>(0, position - stretchReach);
        while (start > lowest && !isCleanCut(m_text, start))
            --start;
        if (start > 0 && !isCleanCut(m_text, start))
            return std::nullopt;
        qsizetype end = position + 1;
        const qsizetype highest = std::min(size, position + 1 + stretchReach);
        while (end < highest && !isCleanCut(m_text, end))
            ++end;
        if (end < size && !isCleanCut(m_text, end))
            return std::nullopt;
        return std::pair{start, std::min(end, size)};
    }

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
