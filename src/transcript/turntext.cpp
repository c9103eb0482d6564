#include "transcript/turntext.h"

#include "library/glossary.h"
#include "transcript/spokenglow.h"

#include <QRegularExpression>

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
    // A paragraph longer than a layout should take in one go is cut at a blank between `start`
    // and `end` all the same: after the last blank of its longest length's second half, else
    // after the first blank past it. A word longer than that stays whole.
    const auto cutLong = [&](qsizetype end) {
        while (end - paragraphStart > paragraphLongest) {
            const qsizetype half = paragraphStart + paragraphLongest / 2;
            qsizetype at = paragraphStart + paragraphLongest;
            while (at > half && !text.at(at).isSpace())
                --at;
            if (at == half) {
                at = paragraphStart + paragraphLongest;
                while (at < end && !text.at(at).isSpace())
                    ++at;
            }
            qsizetype from = at;
            while (from > paragraphStart && text.at(from - 1).isSpace())
                --from;
            qsizetype to = at;
            while (to < end && text.at(to).isSpace())
                ++to;
            // Nothing but blanks on either side would leave an empty paragraph.
            if (from == paragraphStart || to >= end)
                return;
            breaks.append({from, to - from});
            paragraphStart = to;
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
        out.append(SpokenGlow::Spot{paragraph, {start, word.length}});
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
    const QStringView before = QStringView(shown).left(std::clamp<qsizetype>(offset, 0, shown.size()));
    const qsizetype paragraph = before.count(lineFeed);
    const qsizetype lastFeed = before.lastIndexOf(lineFeed);
    const qsizetype within = before.size() - (lastFeed + 1);
    // The last word of that paragraph beginning at or before it.
    const auto after = std::lower_bound(spots.cbegin(), spots.cend(),
                                        std::pair<qsizetype, qsizetype>(paragraph, within + 1), spotBefore);
    if (after == spots.cbegin() || std::prev(after)->paragraph != paragraph)
        return std::nullopt;
    return qsizetype(std::prev(after) - spots.cbegin());
}
