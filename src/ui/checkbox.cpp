/*
 * Draws a check box by hand from a square's side, a gap and a text colour, leaving state and
 * toggling to QCheckBox. The size hint and the painting share these measures, so a change to one
 * must be matched in the other. Disabled boxes are dimmed through the alpha of each colour, except
 * the focus ring.
 */
#include "ui/checkbox.h"

#include "ui/accessibility.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// The delegated constructor sets the compact measures first; the body then replaces them with the
// larger ones.
CheckBox::CheckBox(const QString &text, QWidget *parent)
    : CheckBox(text, Font::system(13), Color::ink(), parent)
{
    m_side = 16;
    m_gap = 8;
}

CheckBox::CheckBox(const QString &text, const QFont &font, ThemeColor color, QWidget *parent)
    : QCheckBox(parent)
    , m_color(color)
    , m_side(compactSide)
    , m_gap(compactGap)
{
    setText(text);
    setAccessibleName(text);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Accessibility::markCheckBox(this);
}

QSize CheckBox::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const int height = qMax(int(std::ceil(m_side)) + 4, metrics.height() + 2);
    // The last 4 pixels cover the square's 1.5 offset from the left and leave some slack. With a
    // 16-pixel square and a gap of 8, a text of width T gets a label T + 2.5 wide, so it is not
    // elided at the hinted size.
    return {int(std::ceil(m_side + m_gap)) + metrics.horizontalAdvance(text()) + 4, height};
}

void CheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal alpha = isEnabled() ? 1.0 : 0.45;
    const QRectF box(1.5, (height() - m_side) / 2.0, m_side, m_side);
    if (isChecked()) {
        QColor fill = Color::accent().current();
        if (isDown())
            fill = fill.darker(115);
        fill.setAlphaF(alpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 4, 4);
        // The tick scales with the square so the compact box keeps the same stroke shape.
        const qreal s = m_side / 16.0;
        // The points are laid out for a 16-pixel square and scaled: at 14 pixels s is 0.875, so
        // the tick starts 3.5 from the left instead of 4.
        QPainterPath tick;
        tick.moveTo(box.left() + 4 * s, box.center().y() + 0.5 * s);
        tick.lineTo(box.left() + 7 * s, box.bottom() - 4.5 * s);
        tick.lineTo(box.right() - 3.8 * s, box.top() + 4.5 * s);
        QColor white(Qt::white);
        white.setAlphaF(alpha);
        painter.setPen(QPen(white, 1.8 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        QColor border = Color::inkSoft().current();
        border.setAlphaF(alpha * (isDown() ? 0.9 : 0.6));
        QColor fill = Color::paper().current();
        fill.setAlphaF(alpha);
        painter.setPen(QPen(border, 1.2));
        painter.setBrush(fill);
        // Inset by half the 1.2 pen, so the border's outer edge matches the filled square and the
        // box does not change size when checked.
        painter.drawRoundedRect(box.adjusted(0.6, 0.6, -0.6, -0.6), 4, 4);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 6, 6);
    }
    QColor ink = m_color.resolve();
    // Multiplied rather than set, so a text colour that is already translucent stays so when
    // dimmed.
    ink.setAlphaF(ink.alphaF() * alpha);
    painter.setPen(ink);
    painter.setFont(font());
    const QRectF label(box.right() + m_gap, 0, width() - box.right() - m_gap, height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(label.width())));
}
