#include "ui/paragraph.h"

#include "ui/accessibility.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

namespace {

// The width a paragraph asks for when nothing bounds it: a comfortable reading measure.
constexpr int readingWidth = 444;

} // namespace

Paragraph::Paragraph(const QString &text, ThemeColor color, const QFont &font, qreal lineSpacing,
                     Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
    , m_lineSpacing(lineSpacing)
    , m_alignment(alignment)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
    Accessibility::markText(this);
}

void Paragraph::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Paragraph::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

void Paragraph::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void Paragraph::setMaximumTextWidth(int width)
{
    m_maximumTextWidth = width;
    updateGeometry();
    update();
}

void Paragraph::setMaximumLines(int lines)
{
    m_maximumLines = lines;
    updateGeometry();
    update();
}

void Paragraph::setReservedLines(int lines)
{
    m_reservedLines = lines;
    updateGeometry();
}

qreal Paragraph::textWidth(qreal width) const
{
    if (m_maximumTextWidth > 0)
        width = qMin<qreal>(width, m_maximumTextWidth);
    return qMax<qreal>(1, width);
}

QList<Paragraph::Line> Paragraph::lines(qreal width, bool *cut) const
{
    QList<Line> out;
    if (cut)
        *cut = false;
    const QFontMetricsF metrics(font());
    // Line feeds in the text start new lines; each piece wraps at word boundaries.
    qsizetype pieceStart = 0;
    const QStringList pieces = m_text.split(QLatin1Char('\n'));
    for (const QString &piece : pieces) {
        QTextLayout layout(piece, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool last = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (m_maximumLines > 0 && out.size() == m_maximumLines - 1) {
                // The last allowed line takes the rest of the text, cut with "…" when longer.
                const QString rest = m_text.mid(pieceStart + line.textStart()).simplified();
                const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
                if (cut)
                    *cut = shown != rest;
                out.append({shown, metrics.horizontalAdvance(shown)});
                last = true;
                break;
            }
            out.append({piece.mid(line.textStart(), line.textLength()).trimmed(), line.naturalTextWidth()});
        }
        layout.endLayout();
        if (last)
            break;
        if (piece.isEmpty() && !m_text.isEmpty())
            out.append({QString(), 0});
        pieceStart += piece.size() + 1;
    }
    return out;
}

bool Paragraph::isCut() const
{
    bool cut = false;
    lines(textWidth(width()), &cut);
    return cut;
}

int Paragraph::heightOf(qsizetype count) const
{
    count = qMax<qsizetype>(count, m_reservedLines);
    if (count <= 0)
        return 0;
    const QFontMetricsF metrics(font());
    return int(std::ceil(count * metrics.height() + (count - 1) * m_lineSpacing));
}

int Paragraph::heightForWidth(int width) const
{
    return heightOf(lines(textWidth(width)).size());
}

QSize Paragraph::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString &piece : m_text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(piece));
    const int width = qMin(int(std::ceil(widest)) + 1, m_maximumTextWidth > 0 ? m_maximumTextWidth : readingWidth);
    return QSize(width, heightForWidth(width));
}

QSize Paragraph::minimumSizeHint() const
{
    // As narrow as its longest word, so a narrow column wraps rather than cuts.
    const QFontMetricsF metrics(font());
    qreal word = 0;
    for (const QString &piece : m_text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        word = qMax(word, metrics.horizontalAdvance(piece));
    // The height comes from heightForWidth() at the width given; a minimum as tall as the
    // narrowest wrapping would make every layout above reserve that height.
    const int width = qMin(int(std::ceil(word)), 120);
    return QSize(width, heightOf(1));
}

void Paragraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.resolve());
    const qreal width = textWidth(this->width());
    const qreal left = m_alignment & Qt::AlignHCenter ? (this->width() - width) / 2
                       : m_alignment & Qt::AlignRight ? this->width() - width
                                                      : 0;
    const QFontMetricsF metrics(font());
    qreal y = 0;
    for (const Line &line : lines(width)) {
        qreal x = left;
        if (m_alignment & Qt::AlignHCenter)
            x += (width - line.width) / 2;
        else if (m_alignment & Qt::AlignRight)
            x += width - line.width;
        painter.drawText(QPointF(x, y + metrics.ascent()), line.text);
        y += metrics.height() + m_lineSpacing;
    }
}

void Paragraph::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
}
