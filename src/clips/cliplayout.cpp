#include "clips/cliplayout.h"

#include "clips/cliptype.h"

#include <algorithm>
#include <cmath>

double ClipLayout::rightEdge(double size)
{
    // The cat's body takes the card's top-right corner; large type keeps clear of it.
    return std::min(981 - size * 74.3 / 70, 900.0);
}

double ClipLayout::lineHeight(double size)
{
    return size * 150 / 70;
}

double ClipLayout::top(double size)
{
    return size + 430;
}

int ClipLayout::mostLines(double size)
{
    return int((bottom - top(size)) / lineHeight(size)) + 1;
}

std::optional<ClipLayout::Widths> ClipLayout::widths(const QStringList &words, double size)
{
    Widths out;
    out.words.reserve(words.size());
    for (const QString &word : words) {
        const std::optional<double> w = ClipType::width(word, ClipType::Face::Words, size);
        if (!w)
            return std::nullopt;
        out.words.append(*w);
    }
    const std::optional<double> space = ClipType::width(QStringLiteral(" "), ClipType::Face::Words, size);
    if (!space)
        return std::nullopt;
    out.space = *space;
    return out;
}

std::optional<ClipLayout> ClipLayout::make(const QList<double> &widths, double space, double size)
{
    if (widths.isEmpty())
        return std::nullopt;
    const double right = rightEdge(size);
    ClipLayout layout;
    layout.size = size;
    layout.spots.reserve(widths.size());
    double x = left;
    int line = 0;
    for (const double w : widths) {
        if (x > left && x + w > right) {
            ++line;
            x = left;
        }
        if (x + w > right)
            return std::nullopt;
        layout.spots.append({line, x, x + w, 0});
        x += w + space;
    }
    if (line + 1 > mostLines(size))
        return std::nullopt;
    const double h = lineHeight(size);
    // 40 % of the room left below the last baseline goes above the first, so a short caption
    // sits a little above the middle of the card.
    const double first = top(size) + (bottom - top(size) - h * line) * 0.4;
    for (Spot &spot : layout.spots)
        spot.base = first + h * spot.line;
    layout.lines = line + 1;
    return layout;
}

std::optional<ClipLayout> ClipLayout::fit(const QStringList &words, const Measure &measure)
{
    if (words.isEmpty())
        return std::nullopt;
    for (const double size : sizes) {
        const std::optional<Widths> w = measure(words, size);
        if (!w || w->words.size() != words.size())
            continue;
        if (std::optional<ClipLayout> layout = make(w->words, w->space, size))
            return layout;
    }
    return std::nullopt;
}
