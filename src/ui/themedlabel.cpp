#include "ui/themedlabel.h"

#include "services/reducemotion.h"
#include "ui/icon.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

ThemedLabel::ThemedLabel(const QString &text, ThemeColor color, const QFont &font, QWidget *parent)
    : QLabel(parent)
    , m_color(color)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    recolor();
}

void ThemedLabel::setColor(ThemeColor color)
{
    m_color = color;
    recolor();
}

void ThemedLabel::recolor()
{
    QPalette p = palette();
    const QColor c = m_color.resolve();
    if (p.color(QPalette::WindowText) == c)
        return;
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
}

void ThemedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        recolor();
}

TextButton::TextButton(const QString &text, const QFont &font, ThemeColor color, QWidget *parent)
    : QAbstractButton(parent)
    , m_font(font)
    , m_color(color)
{
    setText(text);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextButton::setIconName(const QString &name, qreal size, qreal gap)
{
    m_iconName = name;
    m_iconSize = size;
    m_gap = gap;
    updateGeometry();
    update();
}

void TextButton::setIconTrailing(bool trailing)
{
    m_iconTrailing = trailing;
    update();
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF fm(m_font);
    qreal width = fm.horizontalAdvance(text());
    if (!m_iconName.isEmpty())
        width += m_iconSize + m_gap;
    return {int(std::ceil(width)) + 2, int(std::ceil(qMax(fm.height(), m_iconSize)))};
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color.resolve();
    if (isDown())
        color.setAlphaF(0.6);
    else if (!isEnabled())
        color.setAlphaF(0.45);
    qreal x = 1;
    const qreal iconWidth = m_iconName.isEmpty() ? 0 : m_iconSize + m_gap;
    if (!m_iconName.isEmpty()) {
        const qreal iconX = m_iconTrailing ? width() - 1 - m_iconSize : x;
        Icon::paint(painter, QRectF(iconX, (height() - m_iconSize) / 2, m_iconSize, m_iconSize), m_iconName, color);
        if (!m_iconTrailing)
            x += iconWidth;
    }
    painter.setFont(m_font);
    painter.setPen(color);
    const qreal textWidth = width() - x - (m_iconTrailing ? iconWidth : 0);
    painter.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QColor ring = Color::accent().current();
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

Spinner::Spinner(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(83);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
    connect(&ReduceMotion::notifier(), &ReduceMotionSource::changed, this, [this] { updateTimer(); });
}

QSize Spinner::sizeHint() const
{
    return {m_size, m_size};
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void Spinner::updateTimer()
{
    if (isVisible() && !ReduceMotion::isOn())
        m_timer.start();
    else
        m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal pen = qMax(1.5, side / 8);
    QRectF circle(0, 0, side - pen, side - pen);
    circle.moveCenter(QRectF(rect()).center());
    QColor track = Color::inkSoft().current();
    track.setAlphaF(0.25);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(circle);
    painter.setPen(QPen(Color::inkSoft().current(), pen, Qt::SolidLine, Qt::RoundCap));
    // A quarter arc that turns a twelfth of a circle each step.
    painter.drawArc(circle, int((90 - m_step * 30) * 16), -90 * 16);
}
