#include "ui/toggleswitch.h"

#include "ui/accessibility.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int trackWidth = 36;
constexpr int trackHeight = 20;
constexpr qreal knobInset = 2;
// Room around the track for the focus ring.
constexpr int ring = 3;

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

ToggleSwitch::ToggleSwitch(const QString &accessibleName, QWidget *parent)
    : QAbstractButton(parent)
    , m_knob(160, QEasingCurve::OutCubic)
{
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCheckable(true);
    Accessibility::markCheckBox(this);
    m_knob.animate(0.0, 0.0);
    connect(&m_knob, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(!isOn()); });
}

void ToggleSwitch::setOn(bool on)
{
    if (on == isOn())
        return;
    setChecked(on);
    const qreal target = on ? 1.0 : 0.0;
    if (m_shown)
        m_knob.animate(m_knob.value().toReal(), target);
    else
        m_knob.animate(target, target);
    update();
}

void ToggleSwitch::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    m_shown = true;
}

QSize ToggleSwitch::sizeHint() const
{
    return {trackWidth + 2 * ring, trackHeight + 2 * ring};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal t = m_knob.value().toReal();
    const QRectF track(ring, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    QColor off = Color::inkFaint().current();
    off.setAlphaF(0.45);
    QColor fill = mix(off, Color::accent().current(), t);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45);
    QPainterPath capsule;
    capsule.addRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    painter.fillPath(capsule, fill);
    if (isDown())
        painter.fillPath(capsule, QColor(0, 0, 0, 25));

    const qreal knob = trackHeight - 2 * knobInset;
    const qreal x = track.left() + knobInset + t * (trackWidth - 2 * knobInset - knob);
    const QRectF knobRect(x, track.top() + knobInset, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(knobRect.translated(0, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);

    if (hasFocus()) {
        QColor focus = Color::accent().current();
        focus.setAlphaF(0.5);
        painter.setPen(QPen(focus, 2));
        painter.setBrush(Qt::NoBrush);
        const QRectF outline = track.adjusted(-2, -2, 2, 2);
        painter.drawRoundedRect(outline, outline.height() / 2, outline.height() / 2);
    }
}
