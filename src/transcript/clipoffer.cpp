/*
 * Turns a selection of words into the offer of a clip, held as plain values. The installed factory
 * makes a source for a turn, and propose() combines that source with the turn's layout and word
 * spots into a complete offer or none. bubble() then places the offer from the anchor propose()
 * stored in it.
 */
#include "transcript/clipoffer.h"

#include "transcript/spokenglow.h"

#include <algorithm>
#include <cmath>

namespace {

ClipSource::Factory &factory()
{
    static ClipSource::Factory installed;
    return installed;
}

} // namespace

void ClipSource::install(Factory make)
{
    factory() = std::move(make);
}

std::unique_ptr<ClipSource> ClipSource::make(const Meeting &meeting, const Turn &turn)
{
    return factory() ? factory()(meeting, turn) : nullptr;
}

int ClipOffer::secondsOf(const ClipSource::Cut &cut)
{
    const double end = cut.ends.isEmpty() ? 0.0 : cut.ends.last();
    // std::round rounds halves away from zero.
    return int(std::round(end + 1 + 1.8));
}

std::optional<ClipOffer> ClipOffer::propose(const std::optional<ClipOffer> &offer, std::optional<WordRange> words,
                                            bool back, const TurnLayout *layout, const QList<SpokenGlow::Spot> &spots,
                                            const ClipSource *source)
{
    if (!words)
        return std::nullopt;
    if (offer && offer->words == *words && offer->above == back)
        return offer;
    if (!layout || words->second <= words->first)
        return std::nullopt;
    // The range is half-open: for words 3 to 7 a backward selection is anchored at word 3, a
    // forward one at word 6.
    const qsizetype anchorWord = back ? words->first : words->second - 1;
    if (anchorWord < 0 || anchorWord >= spots.size())
        return std::nullopt;
    const std::optional<QRectF> anchor = SpokenGlow::rect(spots.at(anchorWord), *layout);
    if (!anchor || !source)
        return std::nullopt;
    const std::optional<ClipSource::Cut> cut = source->fit(*words, true);
    if (!cut)
        return std::nullopt;
    // The selected range is stored, not the shorter one the cut may take, because the next report
    // is compared with it.
    return ClipOffer{*words, cut->words.second - cut->words.first, secondsOf(*cut), *anchor, back};
}

QRectF ClipOffer::bubble(const QSizeF &size, qreal width) const
{
    if (above) {
        // It starts at the first word, or as far right as the text's width lets it.
        const qreal x = std::max<qreal>(0, std::min(anchor.left(), width - size.width()));
        // In a text 400 wide, a bubble 150 wide over a word at 300 starts at 250.
        return {QPointF(x, anchor.top() - 28 - 5), size};
    }
    // It ends at the last word's end, or starts at the text's left edge.
    const qreal x = std::max<qreal>(anchor.right(), size.width()) - size.width();
    return {QPointF(x, anchor.bottom() + 5), size};
}

bool ClipOffer::clearedBy(qreal previousWidth, qreal newWidth)
{
    return previousWidth != 0 && previousWidth != newWidth;
}
