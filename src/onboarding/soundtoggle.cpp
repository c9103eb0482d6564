#include "onboarding/soundtoggle.h"

#include "services/settings.h"
#include "services/sound.h"
#include "ui/icon.h"
#include "ui/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace {

constexpr int side = 26;

} // namespace

SoundToggle::SoundToggle(QWidget *parent) : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &SoundToggle::flip);
    m_hover.reset(0.0);
    connect(&m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverAmount = v.toReal();
        update();
    });
    m_press.reset(1.0);
    connect(&m_press, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_scale = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { m_press.retarget(1.08); });
    connect(this, &QAbstractButton::released, this, [this] { m_press.retarget(1.0); });
    refresh();
}

bool SoundToggle::moving() const
{
    return m_hover.state() == QAbstractAnimation::Running || m_press.state() == QAbstractAnimation::Running;
}

QString SoundToggle::iconName() const
{
    return m_on ? QStringLiteral("volume-high") : QStringLiteral("volume-mute-02");
}

void SoundToggle::refresh()
{
    m_on = Settings::uiSounds();
    describe();
    update();
}

void SoundToggle::describe()
{
    setToolTip(m_on ? tr("Выключить звуки интерфейса") : tr("Включить звуки интерфейса"));
    setAccessibleName(m_on ? tr("Выключить звуки") : tr("Включить звуки"));
}

void SoundToggle::flip()
{
    const bool kept = Settings::setUiSounds(!Settings::uiSounds());
    refresh();
    // A switch the settings did not keep stays where it was, and silent.
    if (kept && m_on)
        Sound(Sound::Granted).play(1.0f);
}

QSize SoundToggle::sizeHint() const
{
    return {side + 2 * room, side + 2 * room};
}

bool SoundToggle::hitButton(const QPoint &pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= (side / 2.0) * (side / 2.0);
}

void SoundToggle::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    m_hover.retarget(1.0);
}

void SoundToggle::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    m_hover.retarget(0.0);
}

void SoundToggle::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    refresh();
}

void SoundToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Theme::isDark();
    QRectF circle(0, 0, side, side);
    circle.moveCenter(QRectF(rect()).center());
    const QPointF centre = circle.center();
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);
    const qreal lit = qBound(0.0, m_hoverAmount, 1.0);

    // A soft shadow under the glass, a little lower than the disc.
    QRadialGradient shadow(centre + QPointF(0, 1.5), side / 2.0 + 2.5);
    shadow.setColorAt(0.78, QColor(0, 0, 0, dark ? 70 : 30));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(centre + QPointF(0, 1.5), side / 2.0 + 2.5, side / 2.0 + 2.5);

    // The body: paper seen through glass, lighter towards the top, clearer under the pointer.
    QColor top = Color::paper().current();
    QColor bottom = top;
    top.setAlphaF(float(0.72 + 0.18 * lit));
    bottom.setAlphaF(float(0.48 + 0.2 * lit));
    QLinearGradient body(circle.topLeft(), circle.bottomLeft());
    body.setColorAt(0, top);
    body.setColorAt(1, bottom);
    painter.setBrush(body);
    painter.drawEllipse(circle);

    // The sheen: a bright crescent across the upper half.
    QRadialGradient sheen(QPointF(centre.x(), circle.top() + side * 0.22), side * 0.5);
    sheen.setColorAt(0, QColor(255, 255, 255, int((dark ? 40 : 90) + 40 * lit)));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setBrush(sheen);
    painter.drawEllipse(circle);

    // The rim: bright where the light falls from above, the hairline of the theme below.
    QLinearGradient rim(circle.topLeft(), circle.bottomLeft());
    rim.setColorAt(0, QColor(255, 255, 255, dark ? 110 : 230));
    QColor lower = Color::rule().current();
    rim.setColorAt(0.6, lower);
    lower.setAlphaF(lower.alphaF() * 1.4f > 1 ? 1.0f : lower.alphaF() * 1.4f);
    rim.setColorAt(1, lower);
    painter.setPen(QPen(QBrush(rim), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));

    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const qreal glyph = 14;
    const QColor ink = Color::mix(Color::inkSoft().current(), Color::ink().current(), lit);
    Icon::paint(painter, QRectF(centre - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), iconName(), ink);
}
