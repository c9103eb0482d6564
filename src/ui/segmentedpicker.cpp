#include "ui/segmentedpicker.h"

#include "ui/shadow.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal trackHeight = 28;
constexpr qreal inset = 2;
constexpr qreal textPadding = 12;

QFont segmentFont(bool chosen)
{
    return Font::system(12.5, chosen ? QFont::DemiBold : QFont::Medium);
}

} // namespace

SegmentedPicker::SegmentedPicker(const QString &label, const QStringList &segments, QWidget *parent)
    : QWidget(parent), m_segments(segments), m_slide(Spring{0.3, 0.85})
{
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_slide.reset(0.0);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_pill = v.toReal();
        update();
    });
}

void SegmentedPicker::setCurrent(int index)
{
    if (index < 0 || index >= m_segments.size() || index == m_current)
        return;
    m_current = index;
    setAccessibleDescription(m_segments.value(index));
    if (m_shown) {
        m_slide.retarget(qreal(index));
    } else {
        m_slide.reset(qreal(index));
        m_pill = index;
    }
    update();
}

QRectF SegmentedPicker::segmentRect(int index) const
{
    const qreal width = (this->width() - 2 * inset) / qMax<qsizetype>(1, m_segments.size());
    return QRectF(inset + index * width, inset, width, trackHeight - 2 * inset);
}

int SegmentedPicker::segmentAt(const QPoint &pos) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(pos))
            return i;
    return -1;
}

QSize SegmentedPicker::sizeHint() const
{
    qreal widest = 0;
    for (const QString &segment : m_segments)
        widest = qMax(widest, QFontMetricsF(segmentFont(true)).horizontalAdvance(segment));
    return {int(std::ceil((widest + 2 * textPadding) * m_segments.size() + 2 * inset)), int(trackHeight)};
}

QSize SegmentedPicker::minimumSizeHint() const
{
    return {int(m_segments.size() * 40), int(trackHeight)};
}

void SegmentedPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_shown = true;
}

void SegmentedPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int index = segmentAt(event->position().toPoint());
    if (index >= 0)
        Q_EMIT activated(index);
}

void SegmentedPicker::keyPressEvent(QKeyEvent *event)
{
    int index = -1;
    if (event->key() == Qt::Key_Left)
        index = m_current - 1;
    else if (event->key() == Qt::Key_Right)
        index = m_current + 1;
    if (index < 0 || index >= m_segments.size())
        return QWidget::keyPressEvent(event);
    Q_EMIT activated(index);
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), trackHeight);
    QColor well = Color::well().current();
    painter.setPen(Qt::NoPen);
    painter.setBrush(well);
    painter.drawRoundedRect(track, 8, 8);

    // The pill between the segments it moves between.
    const qreal segmentWidth = (width() - 2 * inset) / qMax<qsizetype>(1, m_segments.size());
    const QRectF pill(inset + m_pill * segmentWidth, inset, segmentWidth, trackHeight - 2 * inset);
    QPainterPath pillShape;
    pillShape.addRoundedRect(pill, 6, 6);
    Shadow::paint(painter, pillShape, QColor(0, 0, 0, Theme::isDark() ? 90 : 38), 2, QPointF(0, 1));
    painter.fillPath(pillShape, Theme::isDark() ? Color::rule().current() : Color::paper().current());

    for (int i = 0; i < m_segments.size(); ++i) {
        const bool chosen = i == m_current;
        painter.setFont(segmentFont(chosen));
        painter.setPen(chosen ? Color::ink().current() : Color::inkSoft().current());
        const QRectF r = segmentRect(i);
        const QString shown = QFontMetricsF(painter.font()).elidedText(m_segments[i], Qt::ElideRight, r.width() - 8);
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), 7, 7);
    }
}
