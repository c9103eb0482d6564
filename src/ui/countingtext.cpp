#include "ui/countingtext.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A text cut into runs of digits and runs of everything else.
struct Run {
    bool digits = false;
    QString text;
};

QList<Run> runs(const QString &text)
{
    QList<Run> out;
    for (const QChar c : text) {
        const bool digit = c.isDigit();
        if (out.isEmpty() || out.last().digits != digit)
            out.append(Run{digit, {}});
        out.last().text.append(c);
    }
    return out;
}

bool sameShape(const QList<Run> &a, const QList<Run> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].digits != b[i].digits)
            return false;
    }
    return true;
}

// The whole numbers of a text in order, compared without overflow: fewer digits are smaller.
QStringList numbers(const QString &text)
{
    QStringList out;
    for (const Run &run : runs(text)) {
        if (!run.digits)
            continue;
        QString n;
        for (const QChar c : run.text)
            n.append(QChar(u'0' + c.digitValue()));
        while (n.size() > 1 && n.front() == u'0')
            n.remove(0, 1);
        out.append(n);
    }
    return out;
}

int compareNumber(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

CountingText::CountingText(const QFont &font, ThemeColor color, Spring spring, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_motion(spring)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    m_motion.reset(1.0);
    connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    relayout();
}

CountingText::Direction CountingText::countDirection(const QString &from, const QString &to)
{
    const QStringList a = numbers(from);
    const QStringList b = numbers(to);
    if (a.size() != b.size())
        return b.size() > a.size() ? Direction::Up : Direction::Down;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const int order = compareNumber(a[i], b[i]);
        if (order != 0)
            return order < 0 ? Direction::Up : Direction::Down;
    }
    return Direction::Up;
}

void CountingText::setText(const QString &text)
{
    if (text == m_text)
        return;
    // A change in the middle of a roll starts from what was arriving: the eye follows the new
    // digits, not the ones already leaving.
    m_previous = m_text;
    m_text = text;
    const Direction direction = m_direction == Direction::Auto ? countDirection(m_previous, m_text) : m_direction;
    m_rollsUp = direction != Direction::Down;
    relayout();
    updateAccessibleName();
    if (m_animated && isVisible()) {
        m_motion.animate(0.0, 1.0);
    } else {
        m_motion.reset(1.0);
        m_progress = 1;
    }
    update();
}

void CountingText::setColor(ThemeColor color)
{
    m_color = color;
    update();
}

void CountingText::setAnimated(bool animated)
{
    m_animated = animated;
    if (!animated && isRolling()) {
        m_motion.reset(1.0);
        m_progress = 1;
        update();
    }
}

void CountingText::setAccessibleText(const QString &name)
{
    m_accessibleText = name;
    updateAccessibleName();
}

void CountingText::updateAccessibleName()
{
    const QString name = m_accessibleText.isEmpty() ? m_text : m_accessibleText;
    if (accessibleName() != name)
        setAccessibleName(name);
}

bool CountingText::isRolling() const
{
    return m_motion.state() != QAbstractAnimation::Stopped;
}

qreal CountingText::digitWidth() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
    return widest;
}

qreal CountingText::advance(const QString &text) const
{
    if (text.size() == 1 && text.front().isDigit())
        return std::max(digitWidth(), QFontMetricsF(font()).horizontalAdvance(text));
    return QFontMetricsF(font()).horizontalAdvance(text);
}

void CountingText::relayout()
{
    m_slots.clear();
    const QList<Run> next = runs(m_text);
    const QList<Run> last = runs(m_previous);
    const bool paired = sameShape(last, next);
    qreal x = 0;
    for (qsizetype r = 0; r < next.size(); ++r) {
        const QString &to = next[r].text;
        const QString from = paired ? last[r].text : QString();
        // Digits line up at their last place, as numbers do; other text from its start.
        const qsizetype shift = next[r].digits ? from.size() - to.size() : 0;
        for (qsizetype i = 0; i < to.size(); ++i) {
            Slot slot;
            slot.x = x;
            slot.to = to.mid(i, 1);
            slot.width = advance(slot.to);
            const qsizetype j = i + shift;
            if (paired && j >= 0 && j < from.size())
                slot.from = from.mid(j, 1);
            else if (!paired)
                slot.from = QString(); // the old text leaves as a whole, below
            m_slots.append(slot);
            x += slot.width;
        }
    }
    if (!paired && !m_previous.isEmpty()) {
        // Texts of different shapes (a word and a count) do not pair character by character:
        // the old one leaves at its own places while the new one arrives.
        qreal oldX = 0;
        for (const QChar c : m_previous) {
            Slot slot;
            slot.x = oldX;
            slot.from = QString(c);
            slot.width = advance(slot.from);
            oldX += slot.width;
            m_slots.append(slot);
        }
    }
    const QFontMetricsF metrics(font());
    const QSize size(int(std::ceil(x)), int(std::ceil(metrics.height())));
    if (size != m_size) {
        m_size = size;
        // Its own size also where no layout places it (a window of its own, a painted row).
        resize(size);
        updateGeometry();
    }
}

QList<CountingText::Cell> CountingText::cells() const
{
    // A little less than a line: the digits stay legible half way, and the widget's edge cuts
    // off less of them.
    const qreal h = m_size.height() * 0.7;
    const qreal p = m_progress;
    // Counting up, the old digit leaves upwards and the new one comes from below.
    const qreal sign = m_rollsUp ? 1 : -1;
    QList<Cell> out;
    out.reserve(m_slots.size());
    for (const Slot &slot : m_slots) {
        Cell cell;
        cell.rect = QRectF(slot.x, 0, slot.width, m_size.height());
        cell.from = slot.from;
        cell.to = slot.to;
        if (cell.rolls() && p != 1) {
            cell.fromOffset = -sign * p * h;
            cell.toOffset = sign * (1 - p) * h;
        }
        out.append(cell);
    }
    return out;
}

QSize CountingText::sizeHint() const
{
    return m_size;
}

QSize CountingText::minimumSizeHint() const
{
    return m_size;
}

void CountingText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(rect());
    painter.setFont(font());
    // Resolved at each paint, so a change of scheme needs nothing but a repaint.
    const QColor color = m_color.resolve();
    const qreal p = std::clamp(m_progress, 0.0, 1.0);
    const auto draw = [&](const QRectF &rect, const QString &text, qreal offset, qreal opacity) {
        if (text.isEmpty() || opacity <= 0)
            return;
        painter.setOpacity(opacity);
        painter.setPen(color);
        const int align = (text.front().isDigit() ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
        // Unclipped: a wider glyph may reach past its cell, as it would in plain text.
        painter.drawText(rect.translated(0, offset), align | Qt::TextSingleLine | Qt::TextDontClip, text);
    };
    for (const Cell &cell : cells()) {
        if (!cell.rolls()) {
            draw(cell.rect, cell.to, 0, 1);
            continue;
        }
        draw(cell.rect, cell.from, cell.fromOffset, 1 - p);
        draw(cell.rect, cell.to, cell.toOffset, p);
    }
}

void CountingText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        relayout();
        update();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        update();
    }
}
