#pragma once
// transcript/: the transcript of the meeting page. TranscriptView (transcriptview.h) paints the
// turns of one meeting in a single scrolling widget, row by row as they come into view; each row
// is the shown text of one turn (TurnText), laid out once per width (TurnLayout). The view is
// lent the meeting, its Player and the glossary by the meeting page and owns nothing else of
// theirs. GUI thread only.
//
// TurnText: what one turn shows. Its words may carry links, glossary terms are tinted, find
// matches highlighted, and long turns are cut into paragraphs: a sentence end after at least 320
// characters becomes a line feed and an em space, and so does a blank in a paragraph that has
// gone on for 2,000 characters without one, so that no paragraph takes long to lay out. Text
// without blanks (a language written without spaces, one long run of letters) gets the line
// feed and em space put between two of its characters instead; copied, they are nothing there.
// A word's place in the shown text is a Spot (paragraph, range within it), so that the glow, hit
// tests and selections agree on words.
// Words are those of Turns::words(), the same indices as the turn's word times.

#include "library/turns.h"
#include "services/dynamiccolor.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class Glossary;
class TurnLayout;

namespace SpokenGlow {

// A word in the shown text: its paragraph, and its UTF-16 range counted from that paragraph's
// first character (the em space, for every paragraph after the first). A word that a cut
// without a blank splits begins in the paragraph named and runs on past its end: its range
// counts the line feed and em space of each such cut as well, so it ends where the word ends in
// the shown text.
struct Spot {
    qsizetype paragraph = 0;
    TextRange range;
    bool operator==(const Spot &) const = default;
};

// The word that character `within` of paragraph `paragraph` belongs to, as an index into
// `spots` (in text order; `paragraphs` are where the shown text has its paragraphs): the last
// word beginning in that paragraph at or before it, else a word that runs on into the paragraph
// from an earlier one. None before a paragraph's first word otherwise, and on its indent.
std::optional<qsizetype> wordAt(const QList<Spot> &spots, const QList<TextRange> &paragraphs, qsizetype paragraph,
                                qsizetype within);

} // namespace SpokenGlow

// The shown text with its marks, ranges in the shown text's UTF-16 units.
struct ComposedText {
    enum class Mark { Link, Term, Found, Current };
    struct Span {
        TextRange range;
        Mark mark = Mark::Link;
        QString link; // Link only: the address as text (QUrl would rewrite a numeric host)
        bool operator==(const Span &) const = default;
    };

    QString text;
    QList<Span> spans;
    // Where the line feeds of paragraph breaks that took no blank stand, in text order: the
    // turn's text runs on there without a character between.
    QList<qsizetype> joins;

    // The paragraphs: the text between line feeds.
    QList<TextRange> paragraphs() const;
    QList<Span> marked(Mark mark) const;
    // `range` of the text as it is copied: a paragraph break copies as an empty line without
    // the indent, and one that took no blank as nothing at all.
    QString copied(TextRange range) const;
};

class TurnText {
public:
    static constexpr int paragraphLength = 320;
    // The longest paragraph without a sentence end, in UTF-16 units, before a blank ends it.
    static constexpr int paragraphLongest = 2000;

    Turn turn;
    DynamicColor color{0, 0};           // the speaker's, both schemes; compared only
    const Glossary *glossary = nullptr; // whose terms are tinted
    QList<TextRange> found;             // find matches in the turn text
    std::optional<TextRange> currentMatch;
    bool links = false;                 // word links, while a screen reader runs

    // Equal values show the same; the glossary is not compared (its text is read when composing).
    bool operator==(const TurnText &other) const;

    // The shown text. Line breaks inside the turn's own text show as spaces, so the only line
    // feeds are paragraph breaks.
    ComposedText words() const;

    // Where the turn's text is cut into paragraphs: after a sentence end (".", "!", "?", "…",
    // white space, then a capital letter) once `every` characters have passed since the
    // paragraph began, and at a blank of a paragraph longer than paragraphLongest. Each range is
    // the white space that the break replaces; a paragraph with no blank near where it should
    // end is cut between two characters (an empty range), between two words where it can.
    static QList<TextRange> paragraphBreaks(const QString &text, int every);
    // Every word's place in the shown text of `text`, in word order.
    static QList<SpokenGlow::Spot> spots(const QString &text);
    // The words (a half-open range of indices) whose shown place overlaps `selection` of the
    // shown text `shown` of turn text `text`; none for an empty selection or no word.
    static std::optional<std::pair<qsizetype, qsizetype>> words(TextRange selection, const QString &shown,
                                                                 const QString &text);
    // talvoren-word://<turn>/<word>
    static QString link(qsizetype turn, qsizetype word);
};

// One row's cache of the word places of its text, shared by the row's painters and hit tests.
class LayoutBox {
public:
    // The row's text as last laid out for drawing; none until it is.
    std::shared_ptr<const TurnLayout> layout;
    QString text;
    QList<SpokenGlow::Spot> spots;

    // The word under `point` of the drawn layout (its top left at 0, 0); none without one.
    std::optional<qsizetype> index(const QPointF &point, const QString &turnText);
    std::optional<SpokenGlow::Spot> word(const QPointF &point, const QString &turnText);
    // The word at UTF-16 offset `offset` of the shown text `shown`: the last word of that
    // paragraph starting at or before it.
    std::optional<qsizetype> index(qsizetype offset, const QString &shown, const QString &turnText);
    // Brings `spots` up to date for `turnText`; every lookup does this first.
    void refresh(const QString &turnText);
};
