/*
 * Measures and paints a capsule with a dot and a single line of text, all from the same four
 * constants. The static size() and paint() do the work and need no widget; the widget merely
 * stores a text and tone and passes them on. paint() calls size() itself, so measured and drawn
 * widths match.
 */
#include "ui/statuspill.h"

#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal pillHeight = 20;
constexpr qreal margin = 8;
constexpr qreal dot = 6;
constexpr qreal gap = 5;

} // namespace

StatusPill::StatusPill(const QString &text, Tone tone, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_tone(tone)
{
    // A layout may shrink the pill below its hint, which elides the text, but does not stretch it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void StatusPill::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    // The width follows the text, so the layout has to ask for the hint again; a new tone needs
    // only a repaint.
    updateGeometry();
    update();
}

void StatusPill::setTone(Tone tone)
{
    m_tone = tone;
    update();
}

QColor StatusPill::toneColor(Tone tone)
{
    switch (tone) {
    case Tone::Ok: return Color::success().current();
    case Tone::Warning: return Color::warning().current();
    case Tone::Error: return Color::recording().current();
    case Tone::Neutral: return Color::inkSoft().current();
    case Tone::Active: return Color::accent().current();
    }
    return {};
}

QFont StatusPill::font()
{
    return Font::system(11, QFont::DemiBold);
}

QSizeF StatusPill::size(const QString &text, qreal maxWidth)
{
    // A text 40.3 wide gives 8 + 6 + 5 + 41 + 8 = 68. Rounding up keeps the text from being elided
    // at its full size.
    const qreal full = margin + dot + gap + std::ceil(QFontMetricsF(font()).horizontalAdvance(text)) + margin;
    return {maxWidth >= 0 ? qMin(full, maxWidth) : full, pillHeight};
}

void StatusPill::paint(QPainter &painter, const QRectF &rect, const QString &text, Tone tone)
{
    const QSizeF s = size(text, rect.width());
    const QRectF pill(rect.left(), rect.center().y() - pillHeight / 2, s.width(), pillHeight);
    const QColor color = toneColor(tone);
    QColor fill = color;
    fill.setAlphaF(0.13);

    // List code passes in its own painter, so the pen, brush, font and hints changed here are
    // restored at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(pill, pillHeight / 2, pillHeight / 2);
    painter.fillPath(capsule, fill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(pill.left() + margin, pill.center().y() - dot / 2, dot, dot));

    const QFont f = font();
    painter.setFont(f);
    painter.setPen(color);
    // What is left after margins, dot and gap: a 68 wide pill leaves 41 for the text.
    const QRectF textRect(pill.left() + margin + dot + gap, pill.top(), pill.width() - 2 * margin - dot - gap, pillHeight);
    const QString shown = QFontMetricsF(f).elidedText(text, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

QSize StatusPill::sizeHint() const
{
    return size(m_text).toSize();
}

QSize StatusPill::minimumSizeHint() const
{
    // Leaves 16 pixels for text, 43 in total.
    return QSize(int(margin * 2 + dot + gap + 16), int(pillHeight));
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_text, m_tone);
}
