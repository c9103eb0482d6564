#pragma once
// Speaker turns: consecutive segments of one speaker joined into one paragraph, with one start
// time for every word of it. "Word" means, everywhere in the program, a match of
// Turns::words(): a run of letters and digits of any script, optionally continued by further
// runs each joined by one hyphen, apostrophe or ’, taken over user-perceived characters
// (library/wordrule.h). A word index computed here is therefore the same index that the
// transcript's word links, word correction and clips use.
// Pure functions over values and a builder that one thread uses at a time; any thread.
//
// A turn's word times align the engine's words with the turn's text. That search costs at most
// a fixed number of steps and remembered entries per word of the turn, and stops when its stop
// token says so (by default, when the program quits); a turn it gives up on gets its times
// spread evenly between its known phrase starts, as a turn without engine words does.

#include "library/formats.h"
#include "library/textsearch.h"
#include "services/quitting.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

// Offsets named "character" count user-perceived characters (extended grapheme clusters), not
// UTF-16 units; Turns::characterOffsets() converts.
struct Turn {
    // Where one segment's text begins in `text` (character offset) and that segment's start.
    struct PhraseStart {
        qsizetype at = 0;
        double start = 0;
        bool operator==(const PhraseStart &) const = default;
    };
    // Half-open range of indices into the meeting's segments.
    struct Range {
        qsizetype lower = 0;
        qsizetype upper = 0;
        qsizetype count() const { return upper - lower; }
        bool operator==(const Range &) const = default;
    };

    qsizetype id = 0;                // position in the meeting's list of turns
    std::optional<QString> speaker;  // shared by all its segments; none when they have none
    double start = 0;                // its first segment's start
    double end = 0;                  // its last segment's end
    QString text;                    // trimmed segment texts joined by one blank
    Range segments;                  // edits write back through it
    QList<PhraseStart> phrases;      // one per segment with non-blank text, in order
    QList<double> times;             // start time of each word of `text`, by word index

    // The word being spoken at playback time `seconds`: the last word that starts no later than
    // 0.05 s after it, so highlighting leads the voice a little. None before the first word.
    std::optional<qsizetype> word(double seconds) const;

    bool operator==(const Turn &) const = default;
};

namespace Turns {

// The words of `text` in order, as UTF-16 ranges; a word's index is its position here.
QList<TextRange> words(const QString &text);

// A number of turns as the user reads it: "1 реплика", "2 реплики", "5 реплик".
QString countText(qint64 count);

// Segments in file order → turns. A segment joins the turn before it when both have the same
// speaker (or both none), however long the pause between them.
QList<Turn> turns(const QList<Segment> &segments, std::stop_token stop = Quitting::token());

// One start time per word of `turn.text`: the engine's own time for a word the engine heard
// alike, otherwise interpolated by character offset between the nearest known times. `words` is
// the concatenation of the turn's segments' word lists. Never decreasing.
QList<double> wordTimes(const Turn &turn, const QList<Segment::Word> &words,
                        std::stop_token stop = Quitting::token());

// For each UTF-16 position in `positions` (ascending or not), the number of whole characters of
// `text` before it. A position inside a character counts only the characters before that one.
QList<qsizetype> characterOffsets(const QString &text, const QList<qsizetype> &positions);

// The number of user-perceived characters of `text`.
qsizetype characterCount(const QString &text);

// `text` without leading and trailing blanks: space separators and tabs. Line breaks stay.
QString trimBlanks(const QString &text);

// The pairs (index in `from`, index in `to`) of equal elements that a shortest edit script
// turning `from` into `to` keeps, in order: Myers' greedy search, traced back through the
// frontiers it remembers, so equal inputs always give the same pairs. A search that would need
// more than `traceLimit` remembered entries, or more than `tracePerElement` for each element of
// both lists (never fewer than `traceFloor`), switches to the linear-space form of the same
// algorithm, whose pairs are as many but may pick other equal elements. Both together take at
// most `stepsPerElement` steps for each element (never fewer than `stepsFloor`); past that, or
// once `stop` is asked, there are no pairs at all.
inline constexpr qsizetype traceFloor = 65'536;
inline constexpr qsizetype tracePerElement = 32;
inline constexpr qint64 stepsFloor = 1 << 20;
inline constexpr qint64 stepsPerElement = 128;
QList<std::pair<qsizetype, qsizetype>> commonPairs(const QStringList &from, const QStringList &to,
                                                   qsizetype traceLimit = 4'000'000,
                                                   std::stop_token stop = {});

} // namespace Turns

// Turns made one segment at a time, in file order, as Turns::turns() makes them from a list, so
// that a reader need not hold every segment at once: a turn's word times are worked out as soon
// as a segment of another speaker closes it, and its engine words are dropped then.
class TurnBuilder {
public:
    explicit TurnBuilder(std::stop_token stop = Quitting::token());
    ~TurnBuilder();
    TurnBuilder(const TurnBuilder &) = delete;
    TurnBuilder &operator=(const TurnBuilder &) = delete;

    // The next segment of the file.
    void add(const Segment &segment);
    // The turns of every segment added; the builder is empty again afterwards.
    QList<Turn> take();

private:
    struct Open;
    void close();

    std::stop_token m_stop;
    QList<Turn> m_turns;
    std::unique_ptr<Open> m_open;  // the last turn, while segments may still join it
    qsizetype m_count = 0;         // segments added
};
