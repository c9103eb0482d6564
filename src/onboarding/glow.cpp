#include "onboarding/glow.h"

#include "services/reducemotion.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace {

// 1 January 2001, the glow's time origin, in milliseconds since the Unix epoch.
constexpr qint64 origin = 978307200000;

} // namespace

Glow::Glow(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(1000 / 30);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&ReduceMotion::notifier(), &ReduceMotionSource::changed, this, [this] {
        follow();
        update();
    });
}

QList<QColor> Glow::colors()
{
    return {Color::brandBlue(), Color::brandPurple(), Color::brandOrange()};
}

double Glow::now()
{
    if (ReduceMotion::isOn())
        return 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() - origin;
    return double(ms % (3600 * 1000)) / 1000.0;
}

QPointF Glow::drift(qreal size, int index, double t)
{
    const double a = 0.35 * t + index * 2 * M_PI / 3;
    return {size * 0.1 * std::cos(a), size * 0.1 * std::sin(a)};
}

qreal Glow::breath(double t)
{
    return 1 + 0.04 * std::sin(0.8 * t);
}

void Glow::paint(QPainter &painter, const QRectF &rect, double t)
{
    const qreal size = rect.width();
    const QPointF centre = rect.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    painter.scale(breath(t), breath(t));
    painter.setPen(Qt::NoPen);
    const QList<QColor> tints = colors();
    for (int i = 0; i < tints.size(); ++i) {
        const QPointF at = drift(size, i, t);
        const qreal radius = size * 0.42;
        QRadialGradient gradient(at, radius);
        QColor inner = tints[i];
        inner.setAlphaF(0.5);
        QColor outer = tints[i];
        outer.setAlphaF(0);
        gradient.setColorAt(0, inner);
        gradient.setColorAt(1, outer);
        painter.setBrush(gradient);
        painter.drawEllipse(at, radius, radius);
    }
    painter.restore();
}

QSize Glow::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void Glow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal side = m_size;
    paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), now());
}

void Glow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    follow();
}

void Glow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    follow();
}

void Glow::follow()
{
    if (isVisible() && !ReduceMotion::isOn())
        m_timer.start();
    else
        m_timer.stop();
}
