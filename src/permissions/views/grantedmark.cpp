#include "permissions/views/grantedmark.h"

#include "services/reducemotion.h"
#include "ui/icon.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

constexpr qreal badge = 18;
constexpr qreal gap = 6;
// The swollen ring reaches this far beyond the badge; a celebrating mark keeps the room free.
constexpr qreal ringRoom = badge * 0.45;

QFont labelFont()
{
    return Font::system(12, QFont::Medium);
}

qreal lerp(qreal from, qreal to, qreal t)
{
    return from + (to - from) * t;
}

} // namespace

GrantedMark::GrantedMark(bool celebrate, QWidget *parent)
    : QWidget(parent)
    , m_celebrate(celebrate)
    // A lively spring: the check overshoots a little before it rests.
    , m_drawn(Spring{0.5, 0.55})
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
    m_drawn.reset(0.0);
    connect(&m_drawn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize GrantedMark::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    const qreal room = m_celebrate ? ringRoom : 0;
    return {int(std::ceil(room + badge + gap + fm.horizontalAdvance(text()))) + 1,
            int(std::ceil(qMax(badge + 2 * room, fm.height())))};
}

void GrantedMark::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    if (!m_celebrate || ReduceMotion::isOn())
        m_drawn.animate(1.0, 1.0);
    else
        QTimer::singleShot(50, this, [this] { m_drawn.animate(0.0, 1.0); });
}

void GrantedMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor success = Color::success().current();
    const qreal t = m_drawn.value().toReal();
    const qreal left = m_celebrate ? ringRoom : 0;
    const QPointF centre(left + badge / 2, height() / 2.0);

    // The ring swells from the badge's size to almost twice it, fading as it goes.
    const qreal ringOpacity = m_celebrate ? qBound(0.0, 0.7 * (1 - t), 0.7) : 0.0;
    if (ringOpacity > 0) {
        const qreal radius = (badge / 2) * lerp(1, 1.9, t);
        QColor ring = success;
        ring.setAlphaF(ringOpacity);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, radius - 0.75, radius - 0.75);
    }

    // The check, wiped in from its left edge and grown about its centre.
    painter.save();
    const qreal scale = lerp(0.6, 1, t);
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    const QRectF check(left, centre.y() - badge / 2, badge, badge);
    painter.setClipRect(QRectF(check.left(), check.top(), qBound(0.0, lerp(4, badge, t), badge), badge));
    Icon::paint(painter, check, QStringLiteral("checkmark-circle-02-solid"), success);
    painter.restore();

    painter.setFont(labelFont());
    painter.setPen(success);
    painter.drawText(QRectF(left + badge + gap, 0, width() - left - badge - gap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}
