#include "transcript/turnlayout.h"

#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>

TurnLayout::TurnLayout(ComposedText text, qreal width, const QFont &font, const Colors &colors)
    : m_text(std::move(text)), m_width(width), m_selection(colors.selection), m_ink(colors.ink)
{
    qreal y = 0;
    bool firstLine = true;
    for (const TextRange &range : m_text.paragraphs()) {
        Paragraph paragraph;
        paragraph.start = range.position;
        paragraph.layout = std::make_unique<QTextLayout>(m_text.text.mid(range.position, range.length), font);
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
                format.setForeground(colors.term);
                format.setFontWeight(QFont::DemiBold);
                break;
            case ComposedText::Mark::Found:
                format.setBackground(colors.found);
                break;
            case ComposedText::Mark::Current:
                format.setBackground(colors.current);
                break;
            }
            formats.append({int(from - range.position), int(to - from), format});
        }
        paragraph.layout->setFormats(formats);

        paragraph.top = y;
        paragraph.layout->beginLayout();
        qreal within = 0;
        for (;;) {
            QTextLine line = paragraph.layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (!firstLine)
                within += lineSpacing;
            firstLine = false;
            line.setPosition(QPointF(0, within));
            within += line.height();
        }
        paragraph.layout->endLayout();
        y += within;
        m_paragraphs.push_back(std::move(paragraph));
    }
    m_height = y;
}

void TurnLayout::draw(QPainter &painter, const QPointF &origin, std::optional<TextRange> selection,
                      const QColor &tint) const
{
    painter.setPen(m_ink);
    for (const Paragraph &paragraph : m_paragraphs) {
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
