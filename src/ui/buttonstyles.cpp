/*
 * Sizes, draws and hit-tests capsule buttons. The style picks one row of measures, and the size
 * hint, the capsule rectangle, the clickable shape and the painting are all worked out from it, so
 * they agree. Two springs drive changes: one writes the press scale and asks for a repaint, the
 * other writes the label progress and also asks for a new layout, because the width moves with it.
 * A label change keeps the old label and its width until the motion ends.
 */
#include "ui/buttonstyles.h"

#include "ui/icon.h"
#include "ui/shadow.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

struct Metrics {
    qreal fontPixels;
    qreal padding;
    qreal height;
    qreal shadowBlur;
    qreal shadowDrop;
};

// The variant holds one of two styles, so once the primary is ruled out std::get finds the
// secondary. A third alternative in ButtonStyle would make that call throw until it is handled
// here.
Metrics metrics(const ButtonStyle &style)
{
    if (const auto *p = std::get_if<PrimaryButtonStyle>(&style))
        return p->large ? Metrics{15, 24, 40, 8, 3} : Metrics{13, 14, 28, 3, 1};
    const auto &s = std::get<SecondaryButtonStyle>(style);
    // The secondary style has no shadow but keeps the same room, so rows line up.
    return s.large ? Metrics{15, 22, 40, 8, 3} : Metrics{13, 12, 28, 3, 1};
}

// Moves each colour channel the given share of its way to 1 and keeps the alpha: 0.5 with an
// amount of 0.14 becomes 0.5 + 0.5 * 0.14 = 0.57.
QColor lighter(const QColor &c, qreal amount)
{
    return QColor::fromRgbF(c.redF() + (1 - c.redF()) * amount, c.greenF() + (1 - c.greenF()) * amount,
                            c.blueF() + (1 - c.blueF()) * amount, c.alphaF());
}

// Counted both in naturalWidth and in paintLabel; if the two differed, a label at its natural
// width would be cut short or sit in too wide a capsule.
constexpr qreal iconGap = 6;

} // namespace

CapsuleButton::CapsuleButton(const QString &text, ButtonStyle style, QWidget *parent)
    : QPushButton(text, parent)
    , m_style(style)
    , m_press(Spring{0.18, 0.85})
{
    // Return presses the button that has the keyboard (ButtonKeys), in a dialog as anywhere; a
    // dialog's default button is only the one made so, never the first push button Qt would pick.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_press.reset(1.0);
    // The spring's value reaches the drawing through m_scale. The size hint does not use it, so a
    // repaint is enough and the neighbours stay put.
    connect(&m_press, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_scale = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { m_press.retarget(0.97); });
    connect(this, &QAbstractButton::released, this, [this] { m_press.retarget(1.0); });
}

void CapsuleButton::setButtonStyle(ButtonStyle style)
{
    m_style = style;
    updateGeometry();
    update();
}

void CapsuleButton::setIconName(const QString &name, qreal size)
{
    m_iconName = name;
    m_iconSize = size;
    updateGeometry();
    update();
}

void CapsuleButton::setIconTrailing(bool trailing)
{
    // No new layout is needed: the icon and its gap take the same width on either side of the
    // text.
    m_iconTrailing = trailing;
    update();
}

void CapsuleButton::setExtraPadding(qreal padding)
{
    m_extraPadding = padding;
    updateGeometry();
    update();
}

void CapsuleButton::setLabelFont(std::optional<QFont> font)
{
    m_labelFont = std::move(font);
    updateGeometry();
    update();
}

QFont CapsuleButton::labelFont() const
{
    if (m_labelFont)
        return *m_labelFont;
    // Without a font of its own the label gets the style's pixel size, demi-bold on the primary
    // and medium on the secondary.
    const Metrics m = metrics(m_style);
    return Font::system(m.fontPixels, std::holds_alternative<PrimaryButtonStyle>(m_style) ? QFont::DemiBold : QFont::Medium);
}

QMargins CapsuleButton::shadowRoom() const
{
    const Metrics m = metrics(m_style);
    const QMargins room = Shadow::margins(m.shadowBlur, QPointF(0, m.shadowDrop));
    // As much above as below, so the capsule's middle is the widget's and buttons line up with
    // the texts beside them.
    const int vertical = qMax(room.top(), room.bottom());
    return QMargins(room.left(), vertical, room.right(), vertical);
}

QRectF CapsuleButton::capsule() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom()));
}

// The 0.30 replaces whatever alpha the tint has. Secondary and disabled buttons get a transparent
// colour, while shadowRoom keeps their room, so enabling a button does not move it.
QColor CapsuleButton::shadowColor() const
{
    const auto *p = std::get_if<PrimaryButtonStyle>(&m_style);
    if (!p || !isEnabled())
        return Qt::transparent;
    QColor c = p->tint.resolve();
    c.setAlphaF(0.30);
    return c;
}

// Takes the label as arguments so that changeLabel can also measure the one that is leaving. For
// the large primary style a text 80.3 wide gives 81 + 2 * 24 = 129, and an icon of default size
// adds 15 + 6 to make 150.
qreal CapsuleButton::naturalWidth(const QString &text, const QString &iconName, qreal iconSize) const
{
    const Metrics m = metrics(m_style);
    qreal width = std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(text)) + 2 * (m.padding + m_extraPadding);
    if (!iconName.isEmpty())
        width += (iconSize > 0 ? iconSize : m.fontPixels) + iconGap;
    return width;
}

QSize CapsuleButton::sizeHint() const
{
    const Metrics m = metrics(m_style);
    const QFontMetricsF fm(labelFont());
    qreal width = naturalWidth(text(), m_iconName, m_iconSize);
    // During a change the width runs in a straight line between the two labels: from 100 to 140 at
    // progress 0.25 it is 110. The progress is not clamped here, so a spring that passes 1 carries
    // the width past its end too.
    if (labelChanging())
        width = m_leaving.width + (width - m_leaving.width) * m_labelProgress;
    // A tall label font raises the capsule above the style's height: a font 24 high in a small
    // button gives 32 instead of 28. The shadow's room is added afterwards, around the capsule.
    const qreal height = qMax(m.height, std::ceil(fm.height()) + 8);
    return QSize(int(std::ceil(width)), int(height)).grownBy(shadowRoom());
}

void CapsuleButton::changeLabel(const QString &text, const QString &iconName, qreal iconSize, Spring spring)
{
    if (text == this->text() && iconName == m_iconName && iconSize == m_iconSize)
        return;
    // Where a change still runs, the capsule goes on from the width it has now.
    const qreal width = capsule().width() > 0 && isVisible() ? capsule().width() : naturalWidth(this->text(), m_iconName, m_iconSize);
    // Must be filled before setText and the icon assignments below, which overwrite the old label.
    m_leaving = {this->text(), m_iconName, m_iconSize, width};
    setText(text);
    m_iconName = iconName;
    m_iconSize = iconSize;
    // Made on the first change and kept, so the signals are connected once and a button whose
    // label stays the same carries no motion.
    if (!m_labelMotion) {
        m_labelMotion = std::make_unique<SpringAnimation>(spring);
        m_labelMotion->reset(1.0);
        connect(m_labelMotion.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_labelProgress = v.toReal();
            updateGeometry();
            update();
        });
        connect(m_labelMotion.get(), &QAbstractAnimation::finished, this, [this] {
            m_labelProgress = 1;
            m_leaving = {};
            updateGeometry();
            update();
        });
    }
    // A hidden button takes the new label at once. An early stop() need not emit finished, so the
    // progress is set by hand.
    if (!isVisible()) {
        m_labelMotion->stop();
        m_labelProgress = 1;
    } else {
        m_labelMotion->animate(0.0, 1.0);
    }
    // Nothing is running if the button is hidden or the motion ended at once; the finished handler
    // may then not clear the old label, so it is dropped here.
    if (!labelChanging())
        m_leaving = {};
    updateGeometry();
    update();
}

// Null until the first changeLabel. sizeHint and paintEvent both ask this before they use
// m_leaving, which is empty outside a change.
bool CapsuleButton::labelChanging() const
{
    return m_labelMotion && m_labelMotion->state() == QAbstractAnimation::Running;
}

QSize CapsuleButton::minimumSizeHint() const
{
    return sizeHint();
}

// Clicks in the shadow's room or beyond the round ends miss. The shape is the capsule at full
// size, not scaled by m_scale, so shrinking under the pointer does not turn a press near the edge
// into a miss.
bool CapsuleButton::hitButton(const QPoint &pos) const
{
    const QRectF c = capsule();
    QPainterPath shape;
    shape.addRoundedRect(c, c.height() / 2, c.height() / 2);
    return shape.contains(QPointF(pos));
}

void CapsuleButton::paintEvent(QPaintEvent *)
{
    const Metrics m = metrics(m_style);
    const auto *primary = std::get_if<PrimaryButtonStyle>(&m_style);
    const QRectF c = capsule();
    const qreal radius = c.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(c, radius, radius);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    // Pressing scales the whole button about its centre.
    const QPointF centre = c.center();
    // The last call acts on a point first: it is moved so the centre is the origin, scaled, then
    // moved back. At 0.97 a point 50 pixels from the centre lands at 48.5.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);

    QColor labelColor;
    if (primary) {
        const QColor tint = primary->tint.resolve();
        Shadow::paint(painter, shape, shadowColor(), m.shadowBlur, QPointF(0, m.shadowDrop));
        QLinearGradient g(c.topLeft(), c.bottomLeft());
        g.setColorAt(0, lighter(tint, 0.14));
        g.setColorAt(1, tint);
        painter.fillPath(shape, g);
        painter.setPen(QPen(QColor(255, 255, 255, int(255 * 0.18)), 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel in, the one-pixel pen stays inside the capsule, and the radius shrinks by
        // the same half to keep the curves parallel.
        painter.drawRoundedRect(c.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        labelColor = Qt::white;
    } else {
        QColor well = Color::well().current();
        well.setAlphaF(isDown() ? 1.0 : 0.8);
        painter.fillPath(shape, well);
        painter.setPen(QPen(Color::rule().current(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(c.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        labelColor = Color::ink().current();
    }
    if (hasFocus()) {
        // The line is centred 2 pixels outside the capsule and covers 1 to 3 pixels from its edge.
        // It relies on both branches above having set NoBrush, or the ring would be filled over
        // the button.
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.drawRoundedRect(c.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }

    if (labelChanging()) {
        // Clamped because a spring may pass 1, which would give the old label a negative opacity.
        const qreal progress = qBound(0.0, m_labelProgress, 1.0);
        painter.setOpacity(painter.opacity() * (1 - progress));
        paintLabel(painter, c, m_leaving.text, m_leaving.iconName, m_leaving.iconSize, labelColor);
        // setOpacity replaces the value set for the old label, so the disabled 0.45 is applied
        // again. At progress 0.25 a disabled button draws the old label at 0.3375 and the new one
        // at 0.1125.
        painter.setOpacity(isEnabled() ? progress : 0.45 * progress);
    }
    paintLabel(painter, c, text(), m_iconName, m_iconSize, labelColor);
}

void CapsuleButton::paintLabel(QPainter &painter, const QRectF &c, const QString &text, const QString &iconName,
                               qreal iconSize, const QColor &labelColor) const
{
    const Metrics m = metrics(m_style);
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const qreal textWidth = fm.horizontalAdvance(text);
    const qreal iconSide = iconSize > 0 ? iconSize : m.fontPixels;
    const qreal iconWidth = iconName.isEmpty() ? 0 : iconSide + iconGap;
    const qreal available = c.width() - 2 * (m.padding + m_extraPadding);
    // Icon and text are centred as one block, and only the text gives way when room is short. In a
    // capsule 100 wide with padding 14, 72 is available; a text of 80 with an icon of 13 + 6 is
    // held to 72, leaving 53 for the text.
    const qreal contentWidth = qMin(textWidth + iconWidth, available);
    qreal x = c.center().x() - contentWidth / 2;
    if (!iconName.isEmpty()) {
        const qreal iconX = m_iconTrailing ? x + contentWidth - iconSide : x;
        Icon::paint(painter, QRectF(iconX, c.center().y() - iconSide / 2, iconSide, iconSide), iconName, labelColor);
        if (!m_iconTrailing)
            x += iconWidth;
    }
    painter.setFont(font);
    painter.setPen(labelColor);
    const QRectF textRect(x, c.top(), contentWidth - iconWidth, c.height());
    // The extra half pixel keeps rounding from eliding a text that just fits.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fm.elidedText(text, Qt::ElideRight, textRect.width() + 0.5));
}
