/*
 * Shows a timeline tip as a small callout above the bar, fading in and out. setTip() stores the
 * tip with its bar and row rectangles, starts the fade when the tip appears or goes, and has
 * place() size and position the widget; paintEvent() then draws from the same stored state. The
 * last tip is kept until the fade out ends, so there is still something to draw. The bar and row
 * must be given in the coordinates of the parent layer, because the widget's geometry is set from
 * them.
 */
#include "transcript/tipbubble.h"

#include "services/reducemotion.h"
#include "ui/shadow.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal sidePadding = 11;
constexpr qreal spacing = 7;
constexpr qreal dot = 7;
constexpr qreal gapAboveBar = 6;
const QPointF farShadow(0, 5);

QFont nameFont()
{
    return Font::system(11.5, QFont::DemiBold);
}

QFont timeFont()
{
    return Font::system(11.5, QFont::Medium);
}

// Space around the bubble for its shadow, as a widget cannot paint outside itself. The blur of 10
// and the offset have to match the larger shadow drawn in paintEvent(), or it would be cut off.
QMargins room()
{
    return Shadow::margins(10, farShadow) + QMargins(1, 1, 1, 1);
}

} // namespace

TipBubble::TipBubble(QWidget *layer) : QWidget(layer)
{
    // The bubble lies over other widgets and must not take the pointer from them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    // The fade tells that the tip comes and goes even where motion is reduced.
    m_motion.setKeepsMovingUnderReduceMotion(true);
    m_motion.reset(0.0);
    connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_presence = value.toDouble();
        // The fade in also begins near zero, so the test of m_wanted keeps a tip that is just
        // arriving from being hidden.
        if (!m_wanted && m_presence <= 0.001) {
            m_tip.reset();
            hide();
            return;
        }
        update();
    });
    // Settles the hidden state even if the last value reported stayed above the threshold.
    connect(&m_motion, &QAbstractAnimation::finished, this, [this] {
        if (!m_wanted) {
            m_presence = 0;
            m_tip.reset();
            hide();
        }
    });
}

// Must agree with the advances in paintEvent(). A name 40 wide and a time 30 wide, with a dot,
// give 22 + 7 + 40 + 30 and two spacings of 7, 113 in all; the time alone gives 52.
QSizeF TipBubble::sizeFor(const TimelineTip &tip)
{
    qreal width = 2 * sidePadding;
    int items = 0;
    if (tip.color) {
        width += dot;
        ++items;
    }
    if (tip.name) {
        width += QFontMetricsF(nameFont()).horizontalAdvance(*tip.name);
        ++items;
    }
    width += QFontMetricsF(timeFont()).horizontalAdvance(tip.time);
    ++items;
    width += spacing * (items - 1);
    return {std::ceil(width), bodyHeight + tailHeight};
}

qreal TipBubble::left(qreal x, qreal bubbleWidth, qreal rowWidth)
{
    // Centres the bubble on x but keeps it 4 pixels inside the row. In a row of 300, a bubble 100
    // wide goes to 4 for x = 10 and to 196 for x = 290. The right limit is applied last, so a
    // bubble too wide for the row spills over on the left.
    return std::min(rowWidth - 4 - bubbleWidth, std::max<qreal>(4, x - bubbleWidth / 2));
}

QPainterPath TipBubble::callout(const QRectF &r, qreal x, qreal rowWidth)
{
    const QRectF body(r.left(), r.top(), r.width(), r.height() - tailHeight);
    const qreal l = left(x, r.width(), rowWidth);
    // The tail follows x but stays 14 pixels from either side: 8 for the rounded corner and 6 for
    // half its own base. With x = 10 and the bubble at 4, the offset of 6 becomes 14.
    const qreal k = std::min(std::max(x - l, 14.0), r.width() - 14);
    const qreal tx = r.left() + k;
    QPainterPath tail;
    // The base starts a pixel inside the body, so the two shapes overlap and unite into one
    // outline without a seam.
    tail.moveTo(tx - 6, body.bottom() - 1);
    tail.lineTo(tx - 1.3, r.bottom() - 0.7);
    tail.quadTo(QPointF(tx, r.bottom() + 0.3), QPointF(tx + 1.3, r.bottom() - 0.7));
    tail.lineTo(tx + 6, body.bottom() - 1);
    tail.closeSubpath();
    QPainterPath outline;
    outline.addRoundedRect(body, 8, 8);
    outline.setFillRule(Qt::WindingFill);
    return outline.united(tail);
}

void TipBubble::setTip(const std::optional<TimelineTip> &tip, const QRectF &bar, const QRectF &row)
{
    const bool wanted = tip.has_value();
    // A tip on its way out stays where it was.
    if (tip) {
        m_tip = tip;
        m_bar = bar;
        m_row = row;
    }
    if (wanted != m_wanted) {
        m_wanted = wanted;
        // Only coming and going animate; the moves while the pointer glides do not.
        m_motion.retarget(wanted ? 1.0 : 0.0);
    }
    // Still set during a fade out, and empty once that has ended, so a repeated call without a tip
    // does not bring the widget back.
    if (m_tip) {
        place();
        show();
        raise();
    }
    update();
}

// Needs m_tip to be set.
void TipBubble::place()
{
    const QSizeF size = sizeFor(*m_tip);
    // The pointer's x measured from the row's left edge: a bar at 100, 300 wide, in a row starting
    // at 20 gives 100 + 150 - 20 = 230 at fraction 0.5.
    const qreal x = m_bar.left() + m_tip->fraction * m_bar.width() - m_row.left();
    const qreal l = left(x, size.width(), m_row.width());
    m_bubble = QRectF(QPointF(m_row.left() + l, m_bar.top() - bodyHeight - tailHeight - gapAboveBar), size);
    // The geometry is rounded outward to whole pixels while m_bubble keeps its fractions;
    // paintEvent() takes the difference back out, so the bubble can glide by less than a pixel.
    setGeometry(m_bubble.toAlignedRect().marginsAdded(room()));
}

void TipBubble::paintEvent(QPaintEvent *)
{
    if (!m_tip)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal p = m_presence;
    // Only the opacity is clamped; the scale and rise below use the presence as it comes.
    painter.setOpacity(std::clamp(p, 0.0, 1.0));
    // The bubble in its own coordinates, and the pointer's x there.
    const QRectF r(m_bubble.topLeft() - QPointF(geometry().topLeft()), m_bubble.size());
    if (!ReduceMotion::isOn()) {
        // Grows and rises from its bottom centre as it comes, shrinks a little as it goes.
        const qreal scale = m_wanted ? 0.8 + 0.2 * p : 0.94 + 0.06 * p;
        const qreal rise = m_wanted ? 5 * (1 - p) : 0;
        const QPointF anchor(r.center().x(), r.bottom());
        // Moving the anchor to the origin, scaling and moving back keeps the bottom centre in
        // place while the size changes.
        painter.translate(anchor + QPointF(0, rise));
        painter.scale(scale, scale);
        painter.translate(-anchor);
    }
    const qreal rowX = m_bar.left() + m_tip->fraction * m_bar.width() - m_row.left();
    // Where the row's left edge falls in this widget. callout() works in row coordinates, so the
    // outline is built there and then shifted by this much.
    const qreal rowLeftHere = r.left() - (m_bubble.left() - m_row.left());
    const QPainterPath outline =
        callout(QRectF(m_bubble.left() - m_row.left(), 0, r.width(), r.height()), rowX, m_row.width())
            .translated(rowLeftHere, r.top());

    Shadow::paint(painter, outline, QColor(0, 0, 0, int(255 * 0.25)), 10, farShadow);
    Shadow::paint(painter, outline, QColor(0, 0, 0, int(255 * 0.15)), 1, QPointF(0, 0.5));
    painter.fillPath(outline, Color::ink().current());
    QLinearGradient gloss(r.topLeft(), r.bottomLeft());
    gloss.setColorAt(0, QColor(255, 255, 255, int(255 * 0.09)));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(outline, gloss);
    const QRectF body(r.left(), r.top(), r.width(), bodyHeight);
    // The rim fades out by the middle of the body, which leaves a highlight on the upper half
    // only.
    QLinearGradient rim(body.topLeft(), QPointF(body.left(), body.center().y()));
    rim.setColorAt(0, QColor(255, 255, 255, int(255 * 0.20)));
    rim.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(QPen(QBrush(rim), 0.75));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body.adjusted(0.375, 0.375, -0.375, -0.375), 7.6, 7.6);

    // One line: the speaker's dot, the name and the time.
    const QColor text = Color::paper().current();
    qreal x = body.left() + sidePadding;
    const qreal middle = body.center().y();
    if (m_tip->color) {
        const QColor color = m_tip->color->current();
        QPainterPath spot;
        spot.addEllipse(QRectF(x, middle - dot / 2, dot, dot));
        QColor glow = color;
        glow.setAlphaF(0.9f);
        Shadow::paint(painter, spot, glow, 3, QPointF(0, 0));
        painter.setPen(Qt::NoPen);
        painter.fillPath(spot, color);
        // Advances only past what was drawn, as sizeFor() counts it, so a missing dot or name
        // leaves no hole.
        x += dot + spacing;
    }
    if (m_tip->name) {
        const QFontMetricsF metrics(nameFont());
        painter.setFont(nameFont());
        painter.setPen(text);
        // Centres the line on its ascent and descent: with 11 and 3 the baseline lies 4 below the
        // middle, and the text spans 7 either way.
        painter.drawText(QPointF(x, middle + (metrics.ascent() - metrics.descent()) / 2), *m_tip->name);
        x += metrics.horizontalAdvance(*m_tip->name) + spacing;
    }
    const QFontMetricsF metrics(timeFont());
    QColor time = text;
    // The time steps back beside a name and is nearly full strength when it stands alone.
    time.setAlphaF(m_tip->name ? 0.55f : 0.9f);
    painter.setFont(timeFont());
    painter.setPen(time);
    painter.drawText(QPointF(x, middle + (metrics.ascent() - metrics.descent()) / 2), m_tip->time);
}
