#pragma once
// TurnLayout: one turn's shown text laid out for one width: one QTextLayout per paragraph, so a
// word's character index restarts with its paragraph as its Spot says. Built when a row comes
// into view or its TurnText changes, dropped when it has long left the view. GUI thread only.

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

    TurnLayout(ComposedText text, qreal width, const QFont &font, const Colors &colors);

    const ComposedText &text() const { return m_text; }
    qreal width() const { return m_width; }
    qreal height() const { return m_height; }

    // Draws with its top left at `origin`; `selection` is a range of the shown text, tinted with
    // `tint` (the colours' selection when invalid).
    void draw(QPainter &painter, const QPointF &origin, std::optional<TextRange> selection,
              const QColor &tint = {}) const;
    // The shown-text position nearest to `point` (relative to the top left).
    qsizetype position(const QPointF &point) const;

    // The paragraphs, each laid out on its own: its character indices start at 0, so a
    // Spot's paragraph and range address it directly.
    int paragraphCount() const { return int(m_paragraphs.size()); }
    const QTextLayout &paragraph(int index) const { return *m_paragraphs[size_t(index)].layout; }
    // Where the paragraph's lines are measured from, below the text's top.
    qreal paragraphTop(int index) const { return m_paragraphs[size_t(index)].top; }

private:
    struct Paragraph {
        std::unique_ptr<QTextLayout> layout;
        qsizetype start = 0; // in the shown text
        qreal top = 0;
    };

    ComposedText m_text;
    qreal m_width = 0;
    qreal m_height = 0;
    QColor m_selection;
    QColor m_ink;
    std::vector<Paragraph> m_paragraphs;
};
