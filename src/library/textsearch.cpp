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

QList<TextRange> searchRanges(const QString &text, const QString &query, bool first)
{
    const QString needle = foldYo(query);
    if (needle.isEmpty())
        return {};
    const QString haystack = foldYo(text);

    // Made at the first candidate: a search over many texts that mostly miss (the meeting
    // search over a whole library) segments none of them.
    std::optional<QTextBoundaryFinder> graphemes;
    const auto atBoundary = [&graphemes, &haystack](qsizetype position) {
        if (!graphemes)
            graphemes.emplace(QTextBoundaryFinder::Grapheme, haystack);
        graphemes->setPosition(position);
        return graphemes->isAtBoundary();
    };

    QList<TextRange> ranges;
    qsizetype from = 0;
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
        ranges.append({at, needle.size()});
        if (first)
            break;
        from = end;
    }
    return ranges;
}

} // namespace TextSearch
