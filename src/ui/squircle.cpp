/*
 * Traces a closed outline clockwise from the middle of the left edge, with two cubic curves per
 * corner that meet on its diagonal.
 */
#include "ui/squircle.h"

namespace Squircle {

QPainterPath path(const QRectF &r)
{
    const qreal x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
    const qreal mx = r.center().x(), my = r.center().y(), w = r.width();
    // Vertical offsets are fractions of the width too.
    const qreal a = 0.0732 * w, b = 0.1464 * w, c = 0.2643 * w;
    QPainterPath p;
    // At width 100 with the corner at the origin, the first curve ends at (7.32, 7.32).
    p.moveTo(x0, my);
    p.cubicTo(x0, y0 + c, x0, y0 + b, x0 + a, y0 + a);
    p.cubicTo(x0 + b, y0, x0 + c, y0, mx, y0);
    p.cubicTo(x1 - c, y0, x1 - b, y0, x1 - a, y0 + a);
    p.cubicTo(x1, y0 + b, x1, y0 + c, x1, my);
    p.cubicTo(x1, y1 - c, x1, y1 - b, x1 - a, y1 - a);
    p.cubicTo(x1 - b, y1, x1 - c, y1, mx, y1);
    p.cubicTo(x0 + c, y1, x0 + b, y1, x0 + a, y1 - a);
    p.cubicTo(x0, y1 - b, x0, y1 - c, x0, my);
    p.closeSubpath();
    return p;
}

} // namespace Squircle
