#include "clips/cliparm.h"

#include "clips/clipshadow.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double frameWidth = 1080;
constexpr double frameHeight = 1350;
const QColor clipRed(225, 67, 66);

// The last bend turns the arm up by 17° into the paw.
constexpr double sin17 = 0.29237170472273705;
constexpr double versin17 = 0.043695244036964564;
constexpr double tan8_5 = 0.1494510013491279;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// A line towards `corner`, then an arc of `radius` that turns from that line into the one from
// `corner` towards `towards`, touching both.
void arcTo(QPainterPath &path, QPointF corner, QPointF towards, double radius)
{
    const QPointF from = path.currentPosition();
    const QPointF d0 = from - corner;
    const QPointF d1 = towards - corner;
    const double l0 = std::hypot(d0.x(), d0.y());
    const double l1 = std::hypot(d1.x(), d1.y());
    if (!(radius > 0) || l0 <= 0 || l1 <= 0) {
        path.lineTo(corner);
        return;
    }
    const QPointF u0 = d0 / l0;
    const QPointF u1 = d1 / l1;
    const double angle = std::acos(std::clamp(u0.x() * u1.x() + u0.y() * u1.y(), -1.0, 1.0));
    if (angle < 1e-9 || angle > std::numbers::pi - 1e-9) {
        path.lineTo(corner);
        return;
    }
    const double reach = radius / std::tan(angle / 2);
    const QPointF start = corner + u0 * reach;
    const QPointF end = corner + u1 * reach;
    QPointF bisector = u0 + u1;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = corner + bisector * (radius / std::sin(angle / 2));
    // QPainterPath counts angles counter-clockwise with y up.
    const auto degrees = [&](QPointF p) { return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180 / std::numbers::pi; };
    const double a0 = degrees(start);
    double sweep = degrees(end) - a0;
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    path.lineTo(start);
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), a0, sweep);
}

// The outline of the arm along `centre`: 36 points wide at scale 1, rounded at its ends and bends.
QPainterPath armOutline(const QPainterPath &centre, double c)
{
    QPainterPathStroker stroker;
    stroker.setWidth(2 * 18 * c);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    return stroker.createStroke(centre);
}

void armShade(QGradient &gradient)
{
    gradient.setColorAt(0, QColor(245, 86, 84));
    gradient.setColorAt(0.45, QColor(222, 68, 67));
    gradient.setColorAt(1, QColor(192, 63, 63));
    gradient.setSpread(QGradient::PadSpread);
}

// The arm's shadow and glow under its outline (frame points), inside `within` when given.
void armHalo(QImage &target, double k, const QPainterPath &outline, double c, const QRectF &within)
{
    const QRectF bounds = QTransform::fromScale(k, k).mapRect(outline.boundingRect());
    const auto shape = [&](QPainter &m) {
        m.scale(k, k);
        m.fillPath(outline, Qt::black);
    };
    ClipShadow::cast(target, bounds, shape, withAlpha(QColor(58, 10, 10), 0.28), QPointF(7 * c, 9 * c) * k,
                     11 * c * k, within);
    ClipShadow::cast(target, bounds, shape, withAlpha(QColor(240, 80, 78), 0.3), QPointF(0, 0), 34 * c * k, within);
}

// A light line along the arm, a little right of and above its middle; it stays inside.
void armHighlight(QPainter &p, const QPainterPath &centre, double c)
{
    p.save();
    p.translate(5 * c, -c);
    p.strokePath(centre, QPen(withAlpha(QColor(255, 228, 232), 0.62), 3 * c, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
}

} // namespace

namespace ClipArm {

Shape to(QPointF end, double c)
{
    Shape arm;
    arm.end = end;
    arm.g = 36 * c;
    // The last bend turns the arm up by 17° into the paw.
    arm.a1 = std::min(end.x() + arm.g * sin17, 985 - 11 * c);
    arm.b1 = end.y() + arm.g * versin17;
    arm.r = std::min(985 - arm.a1, 40 * c);
    arm.top = std::min(arm.b1 - arm.r - 72, -200.0);
    return arm;
}

int straightRows(const Shape &shape, double c, double k, int height)
{
    // The glow of the corner reaches three of its σ (17 c) above it, and a row beyond that.
    const double reach = 3 * 17 * c * k + 3;
    return std::clamp(int(std::floor((shape.b1 - shape.r) * k - reach)), 0, height);
}

void drawStraight(QImage &canvas, double k, double c)
{
    QPainterPath centre;
    centre.moveTo(985, -400);
    centre.lineTo(985, frameHeight + 400);
    const QPainterPath outline = armOutline(centre, c);
    armHalo(canvas, k, outline, c, {});
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(k, k);
    p.fillPath(outline, clipRed);
    const double o = 18 * c;
    QLinearGradient across(QPointF(985 - o, 0), QPointF(985 + o, 0));
    armShade(across);
    p.fillRect(QRectF(985 - o, -400, 2 * o, frameHeight + 800), across);
    armHighlight(p, centre, c);
}

void draw(QPainter &p, QImage &target, double k, const Shape &shape, double c, int fromRow)
{
    const double a = shape.end.x(), b = shape.end.y();
    const double g = shape.g, a1 = shape.a1, b1 = shape.b1, r = shape.r, top = shape.top;
    QPainterPath centre;
    centre.moveTo(985, top);
    centre.lineTo(985, b1 - r);
    arcTo(centre, QPointF(985, b1), QPointF(985 - r, b1), r);
    centre.lineTo(a1, b1);
    arcTo(centre, QPointF(a1 - g * tan8_5, b1), QPointF(a, b), g);
    centre.lineTo(a, b);
    const QPainterPath outline = armOutline(centre, c);

    // Rows above `fromRow` came with the arm already drawn.
    const QRectF below(0, fromRow, target.width(), target.height() - fromRow);
    armHalo(target, k, outline, c, below);
    p.save();
    if (fromRow > 0)
        p.setClipRect(QRectF(0, fromRow / k, frameWidth, frameHeight), Qt::IntersectClip);
    p.fillPath(outline, clipRed);

    // Shaded across its width, piece by piece: each piece is filled as its own shape, which
    // costs far less than clipping the whole outline, and the red underneath hides the seams.
    const double o = 18 * c;
    // The run along the paw's height with the bend into the paw and its rounded end; its end
    // at the corner lies inside the corner's ring, which is drawn over it.
    QPainterPath lower;
    lower.moveTo(985 - r, b1);
    lower.lineTo(a1, b1);
    arcTo(lower, QPointF(a1 - g * tan8_5, b1), QPointF(a, b), g);
    lower.lineTo(a, b);
    QLinearGradient down(QPointF(0, b1 - o), QPointF(0, b1 + o));
    armShade(down);
    p.fillPath(armOutline(lower, c), down);
    // The way down from above the frame.
    QLinearGradient across(QPointF(985 - o, 0), QPointF(985 + o, 0));
    armShade(across);
    p.fillRect(QRectF(985 - o, top, 2 * o, b1 - r - top), across);
    // The corner: a quarter ring about the bend's centre.
    const QPointF pivot(985 - r, b1 - r);
    const double inner = std::max(r - o, 0.0);
    QPainterPath ring;
    ring.moveTo(pivot + QPointF(r + o, 0));
    ring.arcTo(QRectF(pivot.x() - r - o, pivot.y() - r - o, 2 * (r + o), 2 * (r + o)), 0, -90);
    ring.lineTo(pivot + QPointF(0, inner));
    ring.arcTo(QRectF(pivot.x() - inner, pivot.y() - inner, 2 * inner, 2 * inner), -90, 90);
    ring.closeSubpath();
    QRadialGradient around(pivot, r + o, pivot, inner);
    armShade(around);
    p.fillPath(ring, around);

    armHighlight(p, centre, c);
    p.restore();
}

} // namespace ClipArm
