#include "onboarding/paragraph.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

Paragraph::Paragraph(const QString &text, const QFont &font, ThemeColor color, qreal lineSpacing, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(font), m_color(color), m_lineSpacing(lineSpacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QWidget::setFont(font);
}

void Paragraph::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void Paragraph::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

void Paragraph::setFont(const QFont &font)
{
    m_font = font;
    QWidget::setFont(font);
    updateGeometry();
    update();
}

void Paragraph::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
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

qreal Paragraph::lineHeight() const
{
    return QFontMetricsF(m_font).height() + m_lineSpacing;
}

int Paragraph::heightOf(int count) const
{
    count = qMax(count, m_reservedLines);
    if (count <= 0)
        return 0;
    return int(std::ceil(count * QFontMetricsF(m_font).height() + (count - 1) * m_lineSpacing));
}

QList<Paragraph::Line> Paragraph::lines(qreal width, bool *cut) const
{
    QList<Line> result;
    if (cut)
        *cut = false;
    if (m_text.isEmpty())
        return result;
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax<qreal>(1, width));
        if (m_maximumLines > 0 && result.size() == m_maximumLines - 1) {
            // The last allowed line takes the rest of the text, cut with "…" when it is longer.
            const QString rest = m_text.mid(line.textStart()).simplified();
            const QFontMetricsF fm(m_font);
            const QString shown = fm.elidedText(rest, Qt::ElideRight, width);
            if (cut)
                *cut = shown != rest;
            result.append({shown, fm.horizontalAdvance(shown)});
            break;
        }
        result.append({m_text.mid(line.textStart(), line.textLength()).trimmed(), line.naturalTextWidth()});
    }
    layout.endLayout();
    return result;
}

int Paragraph::lineCount(int width) const
{
    return int(lines(width).size());
}

bool Paragraph::isCut() const
{
    bool cut = false;
    lines(width(), &cut);
    return cut;
}

int Paragraph::heightForWidth(int width) const
{
    return heightOf(int(lines(width).size()));
}

QSize Paragraph::sizeHint() const
{
    // One line as wide as the text, up to a comfortable reading width.
    const QFontMetricsF fm(m_font);
    const int natural = int(std::ceil(fm.horizontalAdvance(m_text))) + 1;
    const int width = qMin(natural, 444);
    return {width, heightForWidth(width)};
}

QSize Paragraph::minimumSizeHint() const
{
    return {0, heightOf(1)};
}

void Paragraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_color.resolve());
    const QFontMetricsF fm(m_font);
    qreal y = 0;
    for (const Line &line : lines(width())) {
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width() - line.width) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width() - line.width;
        painter.drawText(QPointF(x, y + fm.ascent()), line.text);
        y += lineHeight();
    }
}

void Paragraph::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        update();
}
