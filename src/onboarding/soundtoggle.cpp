#include "onboarding/soundtoggle.h"

#include "services/settings.h"
#include "services/sound.h"
#include "ui/icon.h"
#include "ui/theme.h"

#include <QPainter>

namespace {

constexpr int side = 26;

} // namespace

SoundToggle::SoundToggle(QWidget *parent) : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &SoundToggle::flip);
    refresh();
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
    Settings::setUiSounds(!Settings::uiSounds());
    refresh();
    if (m_on)
        Sound(Sound::Granted).play(1.0f);
}

QSize SoundToggle::sizeHint() const
{
    return {side, side};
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
    update();
}

void SoundToggle::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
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
    QRectF circle(0, 0, side, side);
    circle.moveCenter(QRectF(rect()).center());
    // A disc of frosted paper over the window: lighter under the pointer, darker while pressed.
    QColor disc = Color::paper().current();
    disc.setAlphaF(isDown() ? 0.95 : m_hovering ? 0.85 : 0.6);
    painter.setPen(QPen(Color::rule().current(), 1));
    painter.setBrush(disc);
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    if (hasFocus()) {
        painter.setPen(QPen(Color::accent().current(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const qreal glyph = 14;
    const QColor ink = m_hovering ? Color::ink().current() : Color::inkSoft().current();
    Icon::paint(painter, QRectF(circle.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), iconName(), ink);
}
