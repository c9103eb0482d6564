#include "transcript/turnlayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>

namespace {

// Marks in text order, by where they begin.
bool beginsBefore(const ComposedText::Span &mark, qsizetype position)
{
    return mark.range.position < position;
}

} // namespace

TurnLayout::TurnLayout(ComposedText text, qreal width, const QFont &font, const Colors &colors)
    : m_text(std::move(text)), m_width(width), m_font(font), m_colors(colors), m_selection(colors.selection),
      m_ink(colors.ink), m_ranges(m_text.paragraphs())
{
    for (const TextRange &range : std::as_const(m_ranges))
        m_rest += range.length;
    m_length = m_rest;
    takeMarks();
    layOutMore();
}

void TurnLayout::takeMarks()
{
    // Word links look like plain text; the rest are found by where they begin, paragraph by
    // paragraph, since none crosses a paragraph's end.
    m_marks.clear();
    for (const ComposedText::Span &span : std::as_const(m_text.spans))
        if (span.mark != ComposedText::Mark::Link)
            m_marks.append(span);
    std::stable_sort(m_marks.begin(), m_marks.end(), [](const ComposedText::Span &a, const ComposedText::Span &b) {
        return a.range.position < b.range.position;
    });
}

bool TurnLayout::remark(const ComposedText &text)
{
    // Terms are drawn bolder, which would move the lines; highlights only colour them.
    if (text.text != m_text.text || text.joins != m_text.joins
        || text.marked(ComposedText::Mark::Term) != m_text.marked(ComposedText::Mark::Term))
        return false;
    m_text = text;
    takeMarks();
    for (const Paragraph &paragraph : m_paragraphs)
        paragraph.layout.reset();
    return true;
}

bool TurnLayout::layOutMore()
{
    qsizetype taken = 0;
    while (m_next < m_ranges.size() && (taken == 0 || taken + m_ranges.at(m_next).length <= stepLength)) {
        const TextRange range = m_ranges.at(m_next++);
        taken += range.length;
        m_rest -= range.length;
        layOut(range);
    }
    return isComplete();
}

std::unique_ptr<QTextLayout> TurnLayout::build(const TextRange &range, qreal gap, qreal *height) const
{
    auto layout = std::make_unique<QTextLayout>(m_text.text.mid(range.position, range.length), m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);

    QList<QTextLayout::FormatRange> formats;
    for (auto mark = std::lower_bound(m_marks.cbegin(), m_marks.cend(), range.position, beginsBefore);
         mark != m_marks.cend() && mark->range.position < range.end(); ++mark) {
        const qsizetype from = std::max(mark->range.position, range.position);
        const qsizetype to = std::min(mark->range.end(), range.end());
        if (from >= to)
            continue;
        QTextCharFormat format;
        switch (mark->mark) {
        case ComposedText::Mark::Link:
            continue;
        case ComposedText::Mark::Term:
            format.setForeground(m_colors.term);
            format.setFontWeight(QFont::DemiBold);
            break;
        case ComposedText::Mark::Found:
            format.setBackground(m_colors.found);
            break;
        case ComposedText::Mark::Current:
            format.setBackground(m_colors.current);
            break;
        }
        formats.append({int(from - range.position), int(to - from), format});
    }
    layout->setFormats(formats);

    layout->beginLayout();
    qreal within = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(m_width);
        if (gap > 0 || within > 0)
            within += lineSpacing;
        line.setPosition(QPointF(0, within));
        within += line.height();
    }
    layout->endLayout();
    *height = within;
    return layout;
}

void TurnLayout::layOut(const TextRange &range)
{
    Paragraph paragraph;
    paragraph.start = range.position;
    paragraph.length = range.length;
    paragraph.top = m_laidOut;
    qreal height = 0;
    paragraph.layout = build(range, m_paragraphs.empty() ? 0 : lineSpacing, &height);
    m_laidOut += height;
    paragraph.bottom = m_laidOut;
    m_paragraphs.push_back(std::move(paragraph));
}

const QTextLayout &TurnLayout::paragraph(int index) const
{
    const Paragraph &paragraph = m_paragraphs[size_t(index)];
    if (!paragraph.layout) {
        // The same text, width and font lay out the same lines as the first time.
        qreal height = 0;
        paragraph.layout = build({paragraph.start, paragraph.length}, index == 0 ? 0 : lineSpacing, &height);
    }
    return *paragraph.layout;
}

int TurnLayout::paragraphBelow(qreal y) const
{
    const auto found = std::upper_bound(m_paragraphs.cbegin(), m_paragraphs.cend(), y,
                                        [](qreal at, const Paragraph &paragraph) { return at < paragraph.bottom; });
    return int(found - m_paragraphs.cbegin());
}

void TurnLayout::release(qreal top, qreal bottom) const
{
    for (int i = 0; i < paragraphCount(); ++i) {
        const Paragraph &paragraph = m_paragraphs[size_t(i)];
        if (paragraph.layout && (paragraph.bottom < top || paragraph.top > bottom))
            paragraph.layout.reset();
    }
}

int TurnLayout::heldCount() const
{
    return int(std::count_if(m_paragraphs.cbegin(), m_paragraphs.cend(),
                             [](const Paragraph &paragraph) { return paragraph.layout != nullptr; }));
}

qreal TurnLayout::height() const
{
    if (m_rest == 0)
        return m_laidOut;
    // What is still to come, at the font's average width, or at the height the characters laid
    // out so far took when that is more: it carries the widths of their script's glyphs over to
    // the rest (a full-width one is twice a Latin letter). Erring high, a little, keeps a view at
    // the turn's end there while the measured height replaces the estimate.
    const QFontMetricsF metrics(m_font);
    const qreal perLine = std::max<qreal>(1, std::floor(m_width / metrics.averageCharWidth()));
    const qreal lines = std::ceil(qreal(m_rest) / perLine) + qreal(m_ranges.size() - m_next);
    const qreal byAverage = m_laidOut + lines * (metrics.height() + lineSpacing);
    const qsizetype laid = m_length - m_rest;
    if (laid <= 0 || m_laidOut <= 0)
        return byAverage;
    return std::max(byAverage, m_laidOut + 1.01 * m_laidOut * qreal(m_rest) / qreal(laid));
}

void TurnLayout::draw(QPainter &painter, const QPointF &origin, const QRectF &visible,
                      std::optional<TextRange> selection, const QColor &tint) const
{
    painter.setPen(m_ink);
    // Only the paragraphs in sight: a long turn has thousands.
    const QRectF reached = visible.translated(-origin);
    for (int i = paragraphBelow(reached.top()); i < paragraphCount(); ++i) {
        const Paragraph &paragraph = m_paragraphs[size_t(i)];
        if (paragraph.top > reached.bottom())
            break;
        const QTextLayout &layout = this->paragraph(i);
        QList<QTextLayout::FormatRange> selections;
        if (selection) {
            const qsizetype from = std::max<qsizetype>(selection->position - paragraph.start, 0);
            const qsizetype to = std::min<qsizetype>(selection->end() - paragraph.start, paragraph.length);
            if (from < to) {
                QTextCharFormat format;
                format.setBackground(tint.isValid() ? tint : m_selection);
                selections.append({int(from), int(to - from), format});
            }
        }
        // Of a paragraph taller than the view, its lines in sight.
        layout.draw(&painter, origin + QPointF(0, paragraph.top), selections, visible);
    }
}

qsizetype TurnLayout::position(const QPointF &point) const
{
    if (m_paragraphs.empty())
        return 0;
    if (point.y() < 0)
        return 0;
    // A line takes the points down to halfway into the space under it.
    for (int i = paragraphBelow(point.y() - lineSpacing / 2); i < paragraphCount(); ++i) {
        const Paragraph &paragraph = m_paragraphs[size_t(i)];
        const QTextLayout &layout = this->paragraph(i);
        for (int l = 0; l < layout.lineCount(); ++l) {
            const QTextLine line = layout.lineAt(l);
            const qreal bottom = paragraph.top + line.y() + line.height() + lineSpacing / 2;
            if (point.y() < bottom)
                return paragraph.start + line.xToCursor(point.x());
        }
    }
    return m_text.text.size();
}
