#pragma once
// TurnLayout: one turn's shown text laid out for one width: one QTextLayout per paragraph, so a
// word's character index restarts with its paragraph as its Spot says. Built when a row comes
// into view or its TurnText changes, dropped when it has long left the view. A long turn is laid
// out a few paragraphs at a time from its top (layOutMore()), as far as the view has come, so
// that the window never waits for all of it: until then only its first paragraphs are there, and
// its height counts the rest at an estimate. Paragraphs far from the view let go of their lines
// (release()) and lay them out again, the same, when next asked for; each keeps its place.
// Drawing and finding what lies under a point look only at the paragraphs there. GUI thread only.

#include "transcript/turntext.h"

#include <QColor>
#include <QFont>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

class TurnLayout {
public:
    // Extra space between lines.
    static constexpr qreal lineSpacing = 7;

    struct Colors {
        QColor ink;
        QColor term;      // glossary terms
        QColor found;     // find matches
        QColor current;   // the current match
        QColor selection;
    };

    // About this many characters are laid out at a time, whole paragraphs, at least one.
    static constexpr qsizetype stepLength = 8000;

    // Lays out the first step.
    TurnLayout(ComposedText text, qreal width, const QFont &font, const Colors &colors);
    // The same text with other find highlights: every paragraph keeps its place, and its lines
    // are laid out again with the new marks when next asked for. False (and nothing changes)
    // when the text or its other marks are not the same.
    bool remark(const ComposedText &text);
    // Lays out the next step; true once every paragraph is laid out.
    bool layOutMore();
    bool isComplete() const { return m_next == m_ranges.size(); }

    const ComposedText &text() const { return m_text; }
    qreal width() const { return m_width; }
    // Of the paragraphs laid out, and of the rest at an estimate.
    qreal height() const;
    // Of the paragraphs laid out: where the next one would begin.
    qreal laidOutHeight() const { return m_laidOut; }

    // Draws the paragraphs that reach into `visible` (in the painter's coordinates) with the
    // text's top left at `origin`; `selection` is a range of the shown text, tinted with `tint`
    // (the colours' selection when invalid).
    void draw(QPainter &painter, const QPointF &origin, const QRectF &visible, std::optional<TextRange> selection,
              const QColor &tint = {}) const;
    // The shown-text position nearest to `point` (relative to the top left).
    qsizetype position(const QPointF &point) const;

    // The paragraphs laid out so far, each on its own: its character indices start at 0, so a
    // Spot's paragraph and range address it directly.
    int paragraphCount() const { return int(m_paragraphs.size()); }
    const QTextLayout &paragraph(int index) const;
    // Where the paragraph's lines are measured from, below the text's top, and where its last
    // line ends.
    qreal paragraphTop(int index) const { return m_paragraphs[size_t(index)].top; }
    qreal paragraphBottom(int index) const { return m_paragraphs[size_t(index)].bottom; }
    // The first paragraph laid out whose bottom lies below `y` (from the text's top), or the
    // count when none does.
    int paragraphBelow(qreal y) const;
    // Every paragraph of the shown text, laid out or not.
    const QList<TextRange> &paragraphRanges() const { return m_ranges; }

    // Paragraphs wholly above `top` or below `bottom` (from the text's top) let go of their lines.
    void release(qreal top, qreal bottom) const;
    // How many paragraphs hold their lines now.
    int heldCount() const;

private:
    struct Paragraph {
        mutable std::unique_ptr<QTextLayout> layout;
        qsizetype start = 0; // in the shown text
        qsizetype length = 0;
        qreal top = 0;
        qreal bottom = 0;
    };

    // Paragraph `range` laid out with its first line `gap` below its top; its height in `height`.
    std::unique_ptr<QTextLayout> build(const TextRange &range, qreal gap, qreal *height) const;
    void takeMarks();
    void layOut(const TextRange &range);

    ComposedText m_text;
    qreal m_width = 0;
    QFont m_font;
    Colors m_colors;
    QColor m_selection;
    QColor m_ink;
    QList<TextRange> m_ranges;         // every paragraph of the text
    QList<ComposedText::Span> m_marks; // the marks that show, in text order
    qsizetype m_next = 0;              // the first not laid out
    qsizetype m_rest = 0;              // characters not laid out
    qsizetype m_length = 0;            // of all the paragraphs
    qreal m_laidOut = 0;               // the height of those that are
    std::vector<Paragraph> m_paragraphs;
};
