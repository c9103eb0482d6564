#pragma once
// The clip offered over words selected in a turn: which words, how many of them the fitted clip
// takes, its length in whole seconds, and where its bubble stands (above the first selected word
// for a selection made backwards, below the last one otherwise). The clip itself is cut by the
// clips subsystem behind ClipSource: until one is installed, nothing is offered. Pure values and
// functions; GUI thread for the installed source.

#include "library/turns.h"
#include "transcript/turntext.h"

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Meeting;
class TurnLayout;

// A half-open range of word indices of one turn.
using WordRange = std::pair<qsizetype, qsizetype>;

// What the clips subsystem offers the transcript: a turn prepared for clips.
class ClipSource {
public:
    // The words a fitted clip takes and, for each word of the clip, its end in seconds from the
    // clip's start.
    struct Cut {
        WordRange words;
        QList<double> ends;
    };

    virtual ~ClipSource() = default;
    // The longest prefix of `words` (from its start) whose clip stays within the clips' limits;
    // none when not even one word fits.
    virtual std::optional<Cut> fit(WordRange words, bool fromStart) const = 0;

    // Makes the source for a turn of a meeting, or none (no audio, word times not matching).
    using Factory = std::function<std::unique_ptr<ClipSource>(const Meeting &meeting, const Turn &turn)>;
    // Installed by the clips subsystem; none until then.
    static void install(Factory factory);
    static std::unique_ptr<ClipSource> make(const Meeting &meeting, const Turn &turn);
};

struct ClipOffer {
    WordRange words;
    qsizetype taken = 0;
    int seconds = 0;
    QRectF anchor; // the anchor word, in the text's coordinates
    bool above = false;

    bool operator==(const ClipOffer &) const = default;

    // The length offered for a cut: its last word's end plus a second before and 1.8 after,
    // rounded half away from zero; 3 for a clip without words.
    static int secondsOf(const ClipSource::Cut &cut);

    // The offer for a selection report of `words` (none: the selection went) made backwards or
    // not, given the current offer. The same words in the same direction keep the offer as it
    // is; anything that fails on the way (no layout, a word outside the text, no rectangle, no
    // source, nothing fits) offers nothing.
    static std::optional<ClipOffer> propose(const std::optional<ClipOffer> &offer, std::optional<WordRange> words,
                                            bool back, const TurnLayout *layout, const QList<SpokenGlow::Spot> &spots,
                                            const ClipSource *source);

    // Where the bubble of `size` stands in a text `width` wide, in the text's coordinates.
    QRectF bubble(const QSizeF &size, qreal width) const;

    // Whether a new text width takes the offer away: any change after the first measurement.
    static bool clearedBy(qreal previousWidth, qreal newWidth);
};
