#include "ui/gaze.h"

#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

#include <cmath>

const CatPose &CatPose::about()
{
    static const CatPose pose{QStringLiteral("Cat/About"), std::nullopt, 0.9194,
                              {QPointF(0.6331, 0.3511), QPointF(0.3555, 0.3528)}, 0.0822, QColor(252, 82, 83), false};
    return pose;
}

const CatPose &CatPose::hanging()
{
    static const CatPose pose{QStringLiteral("Cat/Hanging"), QStringLiteral("Cat/HangingHeadphones"), 1.2117,
                              {QPointF(0.3559, 0.462), QPointF(0.6276, 0.462)}, 0.0805, QColor(237, 78, 77), true};
    return pose;
}

Gaze::Gaze(double now, Random random)
    : m_random(random ? std::move(random) : Random([](double low, double high) {
        return low + (high - low) * QRandomGenerator::global()->generateDouble();
    }))
    , m_blinkAt(now + m_random(1.5, 5.0))
{
}

double Gaze::closing(double s)
{
    if (s < 0)
        return 0;
    if (s < 0.09)
        return (s / 0.09) * (s / 0.09);
    if (s < 0.14)
        return 1;
    if (s < 0.31) {
        const double u = (s - 0.14) / 0.17;
        return 1 - u * u * (3 - 2 * u);
    }
    return 0;
}

Gaze::Lids Gaze::lids(double a, const QPointF &c, double r, bool flip)
{
    // Cosines taken as sines of the complements, as the outlines were measured.
    const double g = std::sin(qDegreesToRadians(90.0 - 125.0 * a));
    const double h = std::sin(qDegreesToRadians(90.0 - 55.0 * a * a));
    const double v = flip ? -r : r;
    auto angle = [](int k) { return qDegreesToRadians(k * 180.0 / 24.0); };

    Lids lids;
    // Upper: over the top from left to right, then back along the lid's edge.
    for (int k = 24; k >= 0; --k) {
        const QPointF p(c.x() + r * std::cos(angle(k)), c.y() - v * std::sin(angle(k)));
        k == 24 ? lids.upper.moveTo(p) : lids.upper.lineTo(p);
    }
    for (int k = 0; k <= 24; ++k)
        lids.upper.lineTo(c.x() + r * std::cos(angle(k)), c.y() - v * g * std::sin(angle(k)));
    lids.upper.closeSubpath();
    // Lower: under the eye from left to right, then back along the lower lid's edge.
    for (int k = 24; k >= 0; --k) {
        const QPointF p(c.x() + r * std::cos(angle(k)), c.y() + v * std::sin(angle(k)));
        k == 24 ? lids.lower.moveTo(p) : lids.lower.lineTo(p);
    }
    for (int k = 0; k <= 24; ++k)
        lids.lower.lineTo(c.x() + r * std::cos(angle(k)), c.y() + v * h * std::sin(angle(k)));
    lids.lower.closeSubpath();
    // Edge: the upper lid's edge alone, open.
    for (int k = 0; k <= 24; ++k) {
        const QPointF p(c.x() + r * std::cos(angle(k)), c.y() - v * g * std::sin(angle(k)));
        k == 0 ? lids.edge.moveTo(p) : lids.edge.lineTo(p);
    }
    return lids;
}

QPointF Gaze::target(const QPointF &c, const std::optional<QPointF> &pointer, double R)
{
    if (!pointer)
        return {0, 0};
    const QPointF d = *pointer - c;
    const double dist = qMax(std::hypot(d.x(), d.y()), 1.0);
    const double reach = qMin(dist * 0.12, 0.4 * R - 1);
    return {reach * d.x() / dist, reach * d.y() / dist * 0.8};
}

void Gaze::draw(QPainter &painter, const CatPose &pose, const QSizeF &size, double t, bool still,
                const std::optional<QPointF> &pointer)
{
    std::optional<double> dt;
    if (m_last)
        dt = qMin(t - *m_last, 0.1);
    m_last = t;
    if (m_offsets.size() != pose.eyes.size())
        m_offsets = QList<QPointF>(pose.eyes.size(), QPointF(0, 0));
    const double W = size.width(), H = size.height();
    const double R = pose.radius * W;
    const double k = still ? 1.0 : 1 - std::exp(-12 * dt.value_or(1.0));

    double closed = 0;
    if (!still) {
        const double elapsed = t - m_blinkAt;
        closed = closing(elapsed);
        if (elapsed >= 0.31)
            m_blinkAt = t + m_random(2.5, 7.0);
    }

    for (int i = 0; i < pose.eyes.size(); ++i) {
        const QPointF c(pose.eyes[i].x() * W, pose.eyes[i].y() * H);
        const QPointF T = still ? QPointF(0, 0) : target(c, pointer, R);
        QPointF &offset = m_offsets[i];
        offset += k * (T - offset);
        drawEye(painter, c, R, offset, closed, pose.lid, pose.upsideDown);
    }
}

void Gaze::drawEye(QPainter &painter, const QPointF &c, double R, const QPointF &offset, double closed,
                   const QColor &lid, bool flip)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(c, 1.08 * R, 1.08 * R);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);

    const QPointF q = c + offset;
    const double rho = 0.6 * R;
    QRadialGradient pupil(QPointF(q.x() - 0.3 * rho, q.y() - 0.4 * rho), 1.5 * rho);
    pupil.setColorAt(0, QColor::fromRgbF(0.23, 0.23, 0.23));
    pupil.setColorAt(1, QColor::fromRgbF(0.02, 0.02, 0.02));
    painter.setBrush(pupil);
    painter.drawEllipse(q, rho, rho);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(q.x() + 0.22 * R, q.y() - 0.26 * R), 0.17 * R, 0.17 * R);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.9));
    painter.drawEllipse(QPointF(q.x() - 0.2 * R, q.y() + 0.22 * R), 0.07 * R, 0.07 * R);

    if (closed > 0) {
        const Lids l = lids(closed, c, 1.08 * R + 1, flip);
        painter.setBrush(Qt::NoBrush);
        QPen shadow(QColor::fromRgbF(0.27, 0.04, 0.12, 0.16), 0.24 * 1.08 * R, Qt::SolidLine, Qt::FlatCap);
        painter.strokePath(l.edge, shadow);
        painter.fillPath(l.upper, lid);
        painter.fillPath(l.lower, lid);
        QPen edge(QColor::fromRgbF(0.55, 0.08, 0.14, 0.55), qMax(0.045 * 1.08 * R, 0.75), Qt::SolidLine, Qt::RoundCap,
                  Qt::MiterJoin);
        edge.setMiterLimit(10);
        painter.strokePath(l.edge, edge);
    }
    painter.restore();
}
