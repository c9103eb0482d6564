#include "ui/checkbox.h"

#include "ui/icon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

CheckBox::CheckBox(const QString &title, const QFont &font, ThemeColor color, QWidget *parent)
    : QAbstractButton(parent), m_color(color)
{
    setText(title);
    setFont(font);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize CheckBox::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(box + gap + metrics.horizontalAdvance(text()) + 4)),
                 int(std::ceil(std::max<qreal>(box + 4, metrics.height() + 2))));
}

void CheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF square(1.5, (height() - box) / 2, box, box);
    QPainterPath shape;
    shape.addRoundedRect(square, 4, 4);
    const QColor accent = Color::accent().current();
    if (isChecked()) {
        painter.fillPath(shape, accent);
        Icon::paint(painter, square.adjusted(2, 2, -2, -2), QStringLiteral("tick-02"), Qt::white);
    } else {
        painter.fillPath(shape, Color::paper().current());
        painter.setPen(QPen(Color::inkFaint().current(), 1));
        painter.drawPath(shape);
    }
    if (hasFocus()) {
        QColor ring = accent;
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(square.adjusted(-1.5, -1.5, 1.5, 1.5), 5, 5);
    }
    painter.setPen(m_color.resolve());
    painter.setFont(font());
    const qreal left = square.right() + gap;
    painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     text());
}
