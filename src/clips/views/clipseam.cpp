/*
 * Adapts Clip::Source to the ClipSource interface: install() registers a factory that wraps a
 * turn's source in a TurnClips, or gives null when no source can be made, and fit() translates the
 * word range and the resulting cut between the two sides.
 */
#include "clips/views/clipseam.h"

#include "clips/clip.h"
#include "transcript/clipoffer.h"

namespace {

class TurnClips : public ClipSource {
public:
    explicit TurnClips(Clip::Source source) : m_source(std::move(source)) {}

    std::optional<Cut> fit(WordRange words, bool fromStart) const override
    {
        const std::optional<Clip::Cut> cut = m_source.fit({words.first, words.second}, fromStart);
        if (!cut)
            return std::nullopt;
        Cut out{{cut->words.lower, cut->words.upper}, {}};
        // One end for each word taken, in order.
        for (const Clip::Word &word : cut->clip.words)
            out.ends.append(word.end);
        return out;
    }

private:
    Clip::Source m_source;
};

} // namespace

void ClipSeam::install()
{
    ClipSource::install([](const Meeting &meeting, const Turn &turn) -> std::unique_ptr<ClipSource> {
        std::optional<Clip::Source> source = Clip::Source::make(meeting, turn);
        if (!source)
            return nullptr;
        return std::make_unique<TurnClips>(std::move(*source));
    });
}
