#include "transcript/turntext.h"

#include "library/glossary.h"
#include "library/wordrule.h"
#include "transcript/spokenglow.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

namespace {

const QChar lineFeed(0x000A);
const QChar emSpace(0x2003);

bool lineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0085);
}

// Line breaks of the turn's own text would pass for paragraph breaks; spaces keep the length.
// A text without any is not copied: a long turn's is large.
QString flattened(const QString &text)
{
    const auto first = std::find_if(text.cbegin(), text.cend(), lineBreak);
    if (first == text.cend())
        return text;
    QString out = text;
    for (qsizetype i = first - text.cbegin(); i < out.size(); ++i)
        if (lineBreak(out.at(i)))
            out[i] = u' ';
    return out;
}

// A character after which, and before which, a character boundary lies whatever comes before
// it: no mark, joiner, format or control character, half of a surrogate pair or Hangul jamo.
bool standsAlone(QChar c)
{
    if (c.isSurrogate())
        return false;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Control:
        return false;
    default:
        break;
    }
    const char16_t u = c.unicode();
    return !(u >= 0x1100 && u <= 0x11FF) && !(u >= 0xA960 && u <= 0xA97F) && !(u >= 0xD7B0 && u <= 0xD7FF);
}

// The boundaries of `text` in (from, to], found from a place shortly before `from` where one
// surely lies (never before `floor`), so that long runs of flags or joined emoji pair up as in
// the whole text, and a little past `to`, since the rules look at the characters after a place
// too. Only a slice is looked at: a dictionary of words, as for Thai, costs by the length.
class Boundaries {
public:
    Boundaries(const QString &text, qsizetype floor, qsizetype from, qsizetype to, qsizetype end)
        : m_begin(slice(text, floor, from)), m_slice(QStringView(text).mid(m_begin, std::min(end, to + past) - m_begin))
    {
    }

    bool character(qsizetype at) { return isBoundary(m_characters, QTextBoundaryFinder::Grapheme, at); }
    bool word(qsizetype at) { return isBoundary(m_words, QTextBoundaryFinder::Word, at); }

private:
    // How far the rules look back and ahead of a place, short of a run of flags or joined emoji.
    static constexpr qsizetype past = 16;

    static qsizetype slice(const QString &text, qsizetype floor, qsizetype from)
    {
        qsizetype at = std::max(floor, from - past);
        for (const qsizetype lowest = std::max(floor, at - 64); at > lowest; --at)
            if (standsAlone(text.at(at - 1)) && standsAlone(text.at(at)))
                return at;
        return floor;
    }

    // Each kind is found once asked for.
    bool isBoundary(std::optional<QTextBoundaryFinder> &finder, QTextBoundaryFinder::BoundaryType type, qsizetype at)
    {
        if (at <= m_begin)
            return false;
        if (!finder)
            finder.emplace(type, m_slice.data(), m_slice.size());
        finder->setPosition(at - m_begin);
        return finder->isAtBoundary();
    }

    qsizetype m_begin;
    QStringView m_slice;
    std::optional<QTextBoundaryFinder> m_characters;
    std::optional<QTextBoundaryFinder> m_words;
};

// Where a paragraph of `text` from `start` (a boundary) to `end` is cut when no blank lies
// where it should end: in the second half of its `longest` UTF-16 units, as far on as possible,
// first between two words (by the word rule and by Unicode's word boundaries alike), else at a
// Unicode word boundary inside a word of the rule (between two ideographs, say), else between
// two characters; never inside a character, and a character longer than the whole half is cut
// after. The boundaries are sought near the half's end, and further back only where the word
// rule leaves a place between words. Nothing (-1) when there is no place to cut before `end`.
qsizetype cutWithoutBlank(const QString &text, qsizetype start, qsizetype end, qsizetype longest)
{
    constexpr qsizetype near = 64;
    const qsizetype half = start + longest / 2;
    const qsizetype last = start + longest;
    const qsizetype from = std::max(half, last - near);
    Boundaries nearEnd(text, start, from, last, end);
    qsizetype insideWord = -1;
    qsizetype betweenCharacters = -1;
    for (qsizetype at = last; at > from; --at) {
        if (!nearEnd.character(at))
            continue;
        if (betweenCharacters < 0)
            betweenCharacters = at;
        if (!nearEnd.word(at))
            continue;
        if (!WordRule::withinWord(text, at))
            return at;
        if (insideWord < 0)
            insideWord = at;
    }
    for (qsizetype at = from; at > half; --at)
        if (!WordRule::withinWord(text, at) && Boundaries(text, start, at - 1, at, end).character(at))
            return at;
    if (insideWord >= 0)
        return insideWord;
    if (betweenCharacters >= 0)
        return betweenCharacters;
    QTextBoundaryFinder rest(QTextBoundaryFinder::Grapheme, text.constData() + start, end - start);
    rest.setPosition(last - start);
    const qsizetype next = rest.toNextBoundary();
    return next > 0 && start + next < end ? start + next : -1;
}

bool inside(const TextRange &range, qsizetype size)
{
    return range.position >= 0 && range.length > 0 && range.end() <= size;
}

// Splitting a surrogate pair would break a character in two.
bool onBoundaries(const QString &text, const TextRange &range)
{
    auto splits = [&](qsizetype at) {
        return at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate();
    };
    return !splits(range.position) && !splits(range.end());
}

} // namespace

QList<TextRange> ComposedText::paragraphs() const
{
    QList<TextRange> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == lineFeed) {
            out.append({start, i - start});
            start = i + 1;
        }
    }
    return out;
}

QList<ComposedText::Span> ComposedText::marked(Mark mark) const
{
    QList<Span> out;
    for (const Span &span : spans)
        if (span.mark == mark)
            out.append(span);
    return out;
}

QString ComposedText::copied(TextRange range) const
{
    const qsizetype from = std::clamp<qsizetype>(range.position, 0, text.size());
    const qsizetype to = std::clamp<qsizetype>(range.end(), from, text.size());
    const auto plain = [&](qsizetype start, qsizetype end) {
        QString piece = text.mid(start, end - start);
        piece.replace(QStringLiteral("\n\u2003"), QStringLiteral("\n\n"));
        return piece;
    };
    QString out;
    qsizetype at = from;
    // A join's line feed and em space, either of them in the range, are left out.
    for (auto join = std::lower_bound(joins.cbegin(), joins.cend(), from - 1); join != joins.cend() && *join < to;
         ++join) {
        out += plain(at, std::max(*join, from));
        at = std::min(*join + 2, to);
    }
    out += plain(at, to);
    return out;
}

bool TurnText::operator==(const TurnText &other) const
{
    return turn.id == other.turn.id && turn.text == other.turn.text && color == other.color && found == other.found
        && currentMatch == other.currentMatch && links == other.links;
}

QString TurnText::link(qsizetype turn, qsizetype word)
{
    return QStringLiteral("talvoren-word://%1/%2").arg(turn).arg(word);
}

QList<TextRange> TurnText::paragraphBreaks(const QString &text, int every)
{
    static const QRegularExpression sentenceEnd(QStringLiteral("[.!?…]\\s+(?=\\p{Lu})"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    QList<TextRange> breaks;
    qsizetype paragraphStart = 0;
    // A paragraph longer than a layout should take in one go is cut at a blank before `end` all
    // the same: after the last blank of its longest length's second half, else after the first
    // blank within as much again past it. Without such a blank (a language written without
    // spaces, one long run of letters) it is cut between two characters, where no blank goes.
    const auto cutLong = [&](qsizetype end) {
        while (end - paragraphStart > paragraphLongest) {
            const qsizetype half = paragraphStart + paragraphLongest / 2;
            qsizetype at = paragraphStart + paragraphLongest;
            while (at > half && !text.at(at).isSpace())
                --at;
            if (at == half) {
                at = paragraphStart + paragraphLongest;
                const qsizetype reach = std::min(end, at + paragraphLongest);
                while (at < reach && !text.at(at).isSpace())
                    ++at;
            }
            if (at < end && text.at(at).isSpace()) {
                qsizetype from = at;
                while (from > paragraphStart && text.at(from - 1).isSpace())
                    --from;
                qsizetype to = at;
                while (to < end && text.at(to).isSpace())
                    ++to;
                // Nothing but blanks on either side would leave an empty paragraph.
                if (from > paragraphStart && to < end) {
                    breaks.append({from, to - from});
                    paragraphStart = to;
                    continue;
                }
            }
            const qsizetype cut = cutWithoutBlank(text, paragraphStart, end, paragraphLongest);
            if (cut < 0)
                return;
            breaks.append({cut, 0});
            paragraphStart = cut;
        }
    };
    QRegularExpressionMatchIterator it = sentenceEnd.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The punctuation mark stays with its sentence.
        const TextRange range{match.capturedStart() + 1, match.capturedLength() - 1};
        if (range.position - paragraphStart >= every
            && Turns::characterCount(text.mid(paragraphStart, range.position - paragraphStart)) >= every) {
            cutLong(range.position);
            breaks.append(range);
            paragraphStart = range.end();
        }
    }
    cutLong(text.size());
    return breaks;
}

QList<SpokenGlow::Spot> TurnText::spots(const QString &text)
{
    const QList<TextRange> breaks = paragraphBreaks(text, paragraphLength);
    QList<SpokenGlow::Spot> out;
    qsizetype paragraph = 0;
    for (const TextRange &word : Turns::words(text)) {
        while (paragraph < breaks.size() && breaks.at(paragraph).end() <= word.position)
            ++paragraph;
        const qsizetype start = paragraph == 0 ? word.position : 1 + word.position - breaks.at(paragraph - 1).end();
        // A cut that took no blank may fall inside the word, which then runs on over the line
        // feed and em space put there.
        qsizetype length = word.length;
        for (qsizetype cut = paragraph; cut < breaks.size() && breaks.at(cut).position < word.end(); ++cut)
            length += 2;
        out.append(SpokenGlow::Spot{paragraph, {start, length}});
    }
    return out;
}

std::optional<std::pair<qsizetype, qsizetype>> TurnText::words(TextRange selection, const QString &shown,
                                                               const QString &text)
{
    if (selection.length <= 0)
        return std::nullopt;
    QList<qsizetype> starts = {0};
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown.at(i) == lineFeed)
            starts.append(i + 1);
    const QList<SpokenGlow::Spot> all = spots(text);
    std::optional<qsizetype> first, last;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const SpokenGlow::Spot &spot = all.at(i);
        if (spot.paragraph >= starts.size())
            continue;
        const qsizetype placed = starts.at(spot.paragraph) + spot.range.position;
        if (placed < selection.end() && selection.position < placed + spot.range.length) {
            if (!first)
                first = i;
            last = i;
        }
    }
    if (!first)
        return std::nullopt;
    return std::pair{*first, *last + 1};
}

ComposedText TurnText::words() const
{
    const QString text = flattened(turn.text);
    QList<ComposedText::Span> marks;

    if (links) {
        const QList<TextRange> all = Turns::words(text);
        for (qsizetype i = 0; i < all.size(); ++i) {
            const qsizetype end = i + 1 < all.size() ? all.at(i + 1).position : text.size();
            marks.append({{all.at(i).position, end - all.at(i).position}, ComposedText::Mark::Link, link(turn.id, i)});
        }
    }
    if (glossary) {
        for (const TextRange &range : Glossary::ranges(Glossary::terms(glossary->text()), text))
            marks.append({range, ComposedText::Mark::Term, {}});
    }
    for (const TextRange &range : found) {
        if (!inside(range, text.size()))
            continue;
        // The current match shows only its own, stronger highlight.
        if (currentMatch && range.position < currentMatch->end() && currentMatch->position < range.end()) {
            if (range.position < currentMatch->position)
                marks.append({{range.position, currentMatch->position - range.position}, ComposedText::Mark::Found, {}});
            if (currentMatch->end() < range.end())
                marks.append({{currentMatch->end(), range.end() - currentMatch->end()}, ComposedText::Mark::Found, {}});
            continue;
        }
        marks.append({range, ComposedText::Mark::Found, {}});
    }
    if (currentMatch && inside(*currentMatch, text.size()))
        marks.append({*currentMatch, ComposedText::Mark::Current, {}});

    // Paragraphs: each break's white space becomes a line feed and an em space that carry no
    // mark; the marks around it keep their characters.
    const QList<TextRange> breaks = paragraphBreaks(text, paragraphLength);
    ComposedText composed;
    composed.text.reserve(text.size() + 2 * breaks.size());
    qsizetype from = 0;
    for (const TextRange &cut : breaks) {
        composed.text += QStringView(text).mid(from, cut.position - from);
        if (cut.length == 0)
            composed.joins.append(composed.text.size());
        composed.text += lineFeed;
        composed.text += emSpace;
        from = cut.end();
    }
    composed.text += QStringView(text).mid(from);

    // A turn-text position outside every break, moved by the breaks before it. The shifts add up
    // in order, so a long turn's many paragraphs are found by halving.
    QList<qsizetype> shifts{0};
    shifts.reserve(breaks.size() + 1);
    for (const TextRange &cut : breaks)
        shifts.append(shifts.last() + 2 - cut.length);
    const auto firstEndingAfter = [&](qsizetype at) {
        return std::upper_bound(breaks.cbegin(), breaks.cend(), at,
                                [](qsizetype position, const TextRange &cut) { return position < cut.end(); });
    };
    auto shownAt = [&](qsizetype at) { return at + shifts.at(firstEndingAfter(at) - breaks.cbegin()); };
    for (const ComposedText::Span &mark : marks) {
        if (!inside(mark.range, text.size()) || !onBoundaries(text, mark.range))
            continue;
        // The pieces of the mark between the breaks it spans.
        qsizetype start = mark.range.position;
        const qsizetype end = mark.range.end();
        for (auto next = firstEndingAfter(start); next != breaks.cend(); ++next) {
            const TextRange &cut = *next;
            if (cut.position >= end)
                break;
            if (cut.position > start)
                composed.spans.append({{shownAt(start), cut.position - start}, mark.mark, mark.link});
            start = std::max(start, cut.end());
        }
        if (start < end)
            composed.spans.append({{shownAt(start), end - start}, mark.mark, mark.link});
    }
    return composed;
}

std::optional<qsizetype> SpokenGlow::wordAt(const QList<Spot> &spots, const QList<TextRange> &paragraphs,
                                            qsizetype paragraph, qsizetype within)
{
    const auto after = std::upper_bound(spots.cbegin(), spots.cend(), std::pair(paragraph, within),
                                        [](const std::pair<qsizetype, qsizetype> &at, const Spot &spot) {
                                            return at.first < spot.paragraph
                                                || (at.first == spot.paragraph && at.second < spot.range.position);
                                        });
    if (after == spots.cbegin())
        return std::nullopt;
    const auto word = std::prev(after);
    if (word->paragraph == paragraph)
        return qsizetype(word - spots.cbegin());
    // Past the indent, a word split by the cut that began this paragraph still stands there.
    if (paragraph <= 0 || within < 1 || paragraph >= paragraphs.size() || word->paragraph < 0
        || word->paragraph >= paragraphs.size())
        return std::nullopt;
    const qsizetype end = paragraphs.at(word->paragraph).position + word->range.end();
    if (end <= paragraphs.at(paragraph).position + 1)
        return std::nullopt;
    return qsizetype(word - spots.cbegin());
}

void LayoutBox::refresh(const QString &turnText)
{
    if (turnText == text && (!spots.isEmpty() || turnText.isEmpty()))
        return;
    text = turnText;
    spots = TurnText::spots(turnText);
}

namespace {

// Spots in text order: by paragraph, then by where they begin in it.
bool spotBefore(const SpokenGlow::Spot &spot, const std::pair<qsizetype, qsizetype> &at)
{
    return spot.paragraph < at.first || (spot.paragraph == at.first && spot.range.position < at.second);
}

} // namespace

std::optional<qsizetype> LayoutBox::index(const QPointF &point, const QString &turnText)
{
    const std::optional<SpokenGlow::Spot> spot = word(point, turnText);
    if (!spot)
        return std::nullopt;
    const auto found = std::lower_bound(spots.cbegin(), spots.cend(),
                                        std::pair<qsizetype, qsizetype>(spot->paragraph, spot->range.position), spotBefore);
    if (found == spots.cend() || !(*found == *spot))
        return std::nullopt;
    return qsizetype(found - spots.cbegin());
}

std::optional<SpokenGlow::Spot> LayoutBox::word(const QPointF &point, const QString &turnText)
{
    refresh(turnText);
    if (!layout)
        return std::nullopt;
    return SpokenGlow::word(point, *layout, spots);
}

std::optional<qsizetype> LayoutBox::index(qsizetype offset, const QString &shown, const QString &turnText)
{
    refresh(turnText);
    const qsizetype at = std::clamp<qsizetype>(offset, 0, shown.size());
    QList<TextRange> paragraphs;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= shown.size(); ++i) {
        if (i == shown.size() || shown.at(i) == lineFeed) {
            paragraphs.append({start, i - start});
            start = i + 1;
        }
    }
    // The paragraph that holds the offset: the last one beginning at or before it.
    const auto holding = std::upper_bound(paragraphs.cbegin(), paragraphs.cend(), at,
                                          [](qsizetype position, const TextRange &p) { return position < p.position; });
    const qsizetype paragraph = qsizetype(holding - paragraphs.cbegin()) - 1;
    return SpokenGlow::wordAt(spots, paragraphs, paragraph, at - paragraphs.at(paragraph).position);
}
