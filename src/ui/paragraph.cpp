#include "ui/paragraph.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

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

void Paragraph::setMaximumTextWidth(int width)
{
    m_maximumTextWidth = width;
    updateGeometry();
    update();
}

QList<Paragraph::Line> Paragraph::lines(qreal width) const
{
    QList<Line> out;
    // Line feeds in the text start new lines; each piece wraps at word boundaries.
    const QStringList pieces = m_text.split(QLatin1Char('\n'));
    for (const QString &piece : pieces) {
        QTextLayout layout(piece, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out.append({piece.mid(line.textStart(), line.textLength()).trimmed(), line.naturalTextWidth()});
        }
        layout.endLayout();
        if (piece.isEmpty())
            out.append({QString(), 0});
    }
    return out;
}

int Paragraph::heightForWidth(int width) const
{
    if (m_maximumTextWidth > 0)
        width = qMin(width, m_maximumTextWidth);
    const qsizetype count = lines(qMax(1, width)).size();
    if (count == 0)
        return 0;
    const QFontMetricsF metrics(font());
    return int(std::ceil(count * metrics.height() + (count - 1) * m_lineSpacing));
}

QSize Paragraph::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString &piece : m_text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(piece));
    int width = int(std::ceil(widest));
    if (m_maximumTextWidth > 0)
        width = qMin(width, m_maximumTextWidth);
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
    return QSize(width, int(std::ceil(metrics.height())));
}

void Paragraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.resolve());
    qreal width = this->width();
    if (m_maximumTextWidth > 0)
        width = qMin<qreal>(width, m_maximumTextWidth);
    const qreal left = m_alignment & Qt::AlignHCenter ? (this->width() - width) / 2
                       : m_alignment & Qt::AlignRight ? this->width() - width
                                                      : 0;
    const QFontMetricsF metrics(font());
    qreal y = 0;
    for (const Line &line : lines(qMax<qreal>(1, width))) {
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
    if (event->type() == QEvent::PaletteChange)
        update();
}
