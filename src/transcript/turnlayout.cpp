#include "transcript/turnlayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>

TurnLayout::TurnLayout(ComposedText text, qreal width, const QFont &font, const Colors &colors)
    : m_text(std::move(text)), m_width(width), m_font(font), m_colors(colors), m_selection(colors.selection),
      m_ink(colors.ink), m_ranges(m_text.paragraphs())
{
    for (const TextRange &range : std::as_const(m_ranges))
        m_rest += range.length;
    layOutMore();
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

void TurnLayout::layOut(const TextRange &range)
{
    Paragraph paragraph;
    paragraph.start = range.position;
    paragraph.layout = std::make_unique<QTextLayout>(m_text.text.mid(range.position, range.length), m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    paragraph.layout->setTextOption(option);
    paragraph.layout->setCacheEnabled(true);

    QList<QTextLayout::FormatRange> formats;
    for (const ComposedText::Span &span : m_text.spans) {
        const qsizetype from = std::max(span.range.position, range.position);
        const qsizetype to = std::min(span.range.end(), range.end());
        if (from >= to)
            continue;
        QTextCharFormat format;
        switch (span.mark) {
        case ComposedText::Mark::Link:
            continue; // linked words look like plain text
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
    paragraph.layout->setFormats(formats);

    paragraph.top = m_laidOut;
    paragraph.layout->beginLayout();
    qreal within = 0;
    for (;;) {
        QTextLine line = paragraph.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(m_width);
        if (!m_paragraphs.empty() || within > 0)
            within += lineSpacing;
        line.setPosition(QPointF(0, within));
        within += line.height();
    }
    paragraph.layout->endLayout();
    m_laidOut += within;
    paragraph.bottom = m_laidOut;
    m_paragraphs.push_back(std::move(paragraph));
}

qreal TurnLayout::height() const
{
    if (m_rest == 0)
        return m_laidOut;
    // What is still to come, at the font's average width: the measured height replaces it.
    const QFontMetricsF metrics(m_font);
    const qreal perLine = std::max<qreal>(1, std::floor(m_width / metrics.averageCharWidth()));
    const qreal lines = std::ceil(qreal(m_rest) / perLine) + qreal(m_ranges.size() - m_next);
    return m_laidOut + lines * (metrics.height() + lineSpacing);
}

void TurnLayout::draw(QPainter &painter, const QPointF &origin, std::optional<TextRange> selection,
                      const QColor &tint) const
{
    painter.setPen(m_ink);
    // Only the paragraphs the painter reaches: a long turn has thousands.
    const std::optional<QRectF> reached = painter.hasClipping()
        ? std::optional<QRectF>(painter.clipBoundingRect().translated(-origin))
        : std::nullopt;
    for (const Paragraph &paragraph : m_paragraphs) {
        if (reached && (paragraph.bottom < reached->top() || paragraph.top > reached->bottom()))
            continue;
        QList<QTextLayout::FormatRange> selections;
        if (selection) {
            const qsizetype length = paragraph.layout->text().size();
            const qsizetype from = std::max<qsizetype>(selection->position - paragraph.start, 0);
            const qsizetype to = std::min<qsizetype>(selection->end() - paragraph.start, length);
            if (from < to) {
                QTextCharFormat format;
                format.setBackground(tint.isValid() ? tint : m_selection);
                selections.append({int(from), int(to - from), format});
            }
        }
        paragraph.layout->draw(&painter, origin + QPointF(0, paragraph.top), selections);
    }
}

qsizetype TurnLayout::position(const QPointF &point) const
{
    if (m_paragraphs.empty())
        return 0;
    if (point.y() < 0)
        return 0;
    for (const Paragraph &paragraph : m_paragraphs) {
        const QTextLayout &layout = *paragraph.layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const qreal bottom = paragraph.top + line.y() + line.height() + lineSpacing / 2;
            if (point.y() < bottom)
                return paragraph.start + line.xToCursor(point.x());
        }
    }
    return m_text.text.size();
}
