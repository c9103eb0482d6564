#include "clips/views/clipbubble.h"

#include "clips/clip.h"
#include "ui/icon.h"
#include "ui/shadow.h"
#include "ui/spring.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal side = 11;
constexpr qreal gap = 6;
constexpr qreal glyph = 13;
const QString title = QStringLiteral("Ролик");
constexpr Spring motion{0.16, 0.85};

QFont countFont()
{
    return Font::system(12, QFont::Medium);
}

QFont titleFont()
{
    return Font::system(12, QFont::DemiBold);
}

} // namespace

ClipBubble::ClipBubble(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setToolTip(help);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_motion = new SpringAnimation(motion, this);
    // The fade runs also when motion is reduced; the drift is then left out by the caller.
    m_motion->setKeepsMovingUnderReduceMotion(true);
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_arrival = value.toReal();
        update();
    });
    connect(m_motion, &QAbstractAnimation::finished, this, [this] {
        if (m_leaving)
            hide();
    });
}

void ClipBubble::arrive(qreal offset)
{
    const qreal from = m_leaving && isVisible() ? m_arrival : 0;
    m_leaving = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_offset = offset;
    m_arrival = from;
    m_motion->reset(from);
    m_motion->animate(from, 1.0);
    update();
}

void ClipBubble::leave(qreal offset)
{
    if (m_leaving || isHidden())
        return;
    m_leaving = true;
    // What lies under it has the pointer from now on.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_hovered = false;
    setDown(false);
    m_offset = offset;
    const qreal from = std::clamp(m_arrival, 0.0, 1.0);
    m_motion->reset(from);
    m_motion->animate(from, 0.0);
    if (m_motion->state() != QAbstractAnimation::Running && m_leaving)
        hide();
}

void ClipBubble::setOffer(const ClipOffer &offer)
{
    m_offer = offer;
    setAccessibleDescription(countText(offer));
    updateGeometry();
    update();
}

QString ClipBubble::countText(const ClipOffer &offer)
{
    const qsizetype selected = offer.words.second - offer.words.first;
    if (offer.taken < selected)
        return Clip::takenText(offer.taken, selected);
    return QStringLiteral("%1 с").arg(offer.seconds);
}

QMargins ClipBubble::shadowRoom()
{
    return Shadow::margins(10, QPointF(0, 5));
}

QSize ClipBubble::capsuleSize() const
{
    const qreal width = side + glyph + gap + QFontMetricsF(titleFont()).horizontalAdvance(title) + gap +
                        QFontMetricsF(countFont()).horizontalAdvance(countText(m_offer)) + side;
    return QSize(int(std::ceil(width)), height);
}

QSize ClipBubble::sizeHint() const
{
    return QRect(QPoint(0, 0), capsuleSize()).marginsAdded(shadowRoom()).size();
}

QRectF ClipBubble::capsule() const
{
    const QMargins room = shadowRoom();
    return QRectF(room.left(), room.top(), capsuleSize().width(), capsuleSize().height());
}

bool ClipBubble::hitButton(const QPoint &pos) const
{
    if (m_leaving)
        return false;
    const QRectF c = capsule();
    QPainterPath path;
    path.addRoundedRect(c, c.height() / 2, c.height() / 2);
    return path.contains(pos);
}

void ClipBubble::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void ClipBubble::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void ClipBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(m_arrival, 0.0, 1.0));
    painter.translate(0, drift());
    const QRectF c = capsule();
    const qreal r = c.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(c, r, r);

    Shadow::paint(painter, pill, QColor(0, 0, 0, 64), 10, QPointF(0, 5));
    Shadow::paint(painter, pill, QColor(0, 0, 0, 38), 1, QPointF(0, 0.5));
    painter.fillPath(pill, Color::ink().current());

    QLinearGradient sheen(c.topLeft(), c.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, m_hovered ? 46 : 23));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(pill, sheen);

    // The rim, drawn inside the edge, fades out by the middle.
    const qreal w = 0.75;
    QPainterPath rim;
    rim.addRoundedRect(c.adjusted(w / 2, w / 2, -w / 2, -w / 2), r - w / 2, r - w / 2);
    QLinearGradient rimFade(c.topLeft(), c.bottomLeft());
    rimFade.setColorAt(0, QColor(255, 255, 255, 51));
    rimFade.setColorAt(0.5, QColor(255, 255, 255, 0));
    painter.setPen(QPen(QBrush(rimFade), w));
    painter.drawPath(rim);

    const QColor paper = Color::paper().current();
    qreal x = c.left() + side;
    Icon::paint(painter, QRectF(x, c.center().y() - glyph / 2, glyph, glyph), QStringLiteral("video-01"),
                paper);
    x += glyph + gap;
    painter.setPen(paper);
    painter.setFont(titleFont());
    const qreal titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(title);
    painter.drawText(QRectF(x, c.top(), titleWidth + 1, c.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    x += titleWidth + gap;
    QColor faded = paper;
    faded.setAlphaF(0.6);
    painter.setPen(faded);
    painter.setFont(countFont());
    painter.drawText(QRectF(x, c.top(), c.right() - x, c.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     countText(m_offer));
}
