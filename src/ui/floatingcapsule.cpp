/*
 * Paints two overlays: a translucent rounded capsule with a shadow, and a band that fades out the
 * top of a scroll area. The capsule is drawn in the widget's contents rectangle, whose margins
 * leave the shadow its room. The band is a child of the view that no layout places, so it watches
 * the viewport's events and moves itself along.
 */
#include "ui/floatingcapsule.h"

#include "ui/shadow.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr qreal shadowBlur = 8;
const QPointF shadowOffset(0, 2);

} // namespace

FloatingCapsule::FloatingCapsule(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(Shadow::margins(shadowBlur, shadowOffset));
}

QRectF FloatingCapsule::capsule() const
{
    return QRectF(contentsRect());
}

void FloatingCapsule::setMaxRadius(qreal radius)
{
    m_maxRadius = radius;
    update();
}

void FloatingCapsule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF c = capsule();
    // Half the height gives fully round ends until m_maxRadius caps it: a capsule 60 high with a
    // maximum of 20 gets 20, not 30.
    const qreal radius = std::min(c.height() / 2, m_maxRadius);
    QPainterPath shape;
    shape.addRoundedRect(c, radius, radius);
    Shadow::paint(painter, shape, QColor(0, 0, 0, int(255 * 0.10)), shadowBlur, shadowOffset);
    // The glass: widgets cannot blur what lies behind them, so a translucent layer of the
    // background stands in for the frosted material, and the sheet tint at 80 % goes over it.
    QColor glass = Color::paper().current();
    glass.setAlphaF(0.75);
    painter.fillPath(shape, glass);
    // Over the 75 % layer, this one leaves 0.25 × 0.20 = 5 % of what lies behind showing through.
    QColor tint = Color::sheet().current();
    tint.setAlphaF(0.80);
    painter.fillPath(shape, tint);
    QColor line = Color::ink().current();
    line.setAlphaF(0.10);
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the hairline falls wholly inside the capsule's edge.
    painter.drawRoundedRect(c.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

ToolbarFade::ToolbarFade(QAbstractScrollArea *view, ThemeColor color)
    : QWidget(view)
    , m_view(view)
    , m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    view->viewport()->installEventFilter(this);
    follow();
    // The viewport is a sibling, and its content would cover the band if it stood higher.
    raise();
}

ToolbarFade *ToolbarFade::install(QAbstractScrollArea *view, ThemeColor color)
{
    return new ToolbarFade(view, color);
}

void ToolbarFade::follow()
{
    if (!m_view)
        return;
    // Viewport and band share the view as parent, so this geometry needs no mapping.
    const QRect viewport = m_view->viewport()->geometry();
    setGeometry(viewport.left(), viewport.top(), viewport.width(), bandHeight);
}

bool ToolbarFade::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        follow();
    return QWidget::eventFilter(watched, event);
}

void ToolbarFade::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = m_color.resolve();
    QColor clear = color;
    clear.setAlphaF(0);
    QLinearGradient g(0, 0, 0, bandHeight);
    g.setColorAt(0, color);
    // Solid down to 60 % of the band, then the same colour thinning to nothing at its lower edge.
    g.setColorAt(0.6, color);
    g.setColorAt(1, clear);
    painter.fillRect(rect(), g);
}
