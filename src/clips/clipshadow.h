#pragma once
// Soft shadows and glows for clip frames: a shape's coverage blurred by a Gaussian of
// σ = blur / 2, tinted and moved by an offset, composited under what is drawn next. Offsets
// and blurs are in device pixels, as the frames work them out from frame points. The blur
// covers only the shape's own bounds and the reach of the blur inside the target, and a wide
// blur is worked out at a lower resolution, where it looks the same. Any thread; only the
// given target is touched.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <vector>

class QPainter;

namespace ClipShadow {

// Blurs `values` (width × height, row by row) in place with three box passes in each
// direction that together approximate a Gaussian of `sigma` values; what lies outside counts
// as 0.
void blur(std::vector<float> &values, int width, int height, double sigma);

// Paints the shadow of a shape onto `target` (premultiplied ARGB32), only inside `within` when
// it is given. `bounds` holds the shape in device pixels; `paint` draws it (any colour, opaque)
// with a painter that already maps device pixels. `color` carries the shadow's opacity.
void cast(QImage &target, const QRectF &bounds, const std::function<void(QPainter &)> &paint,
          const QColor &color, QPointF offset, double blur, const QRectF &within = {});

} // namespace ClipShadow
