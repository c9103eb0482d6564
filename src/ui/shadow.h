#pragma once
// Soft drop shadows under a shape, as the designs give them: a colour, a blur radius and an
// offset, all in logical pixels. The blurred mask is kept per shape size, so repainting the same
// button or tile costs one image draw. The shadow is drawn where the painter may paint: a widget
// leaves room for it with margins().

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace Shadow {

void paint(QPainter &painter, const QPainterPath &shape, const QColor &color, qreal blurRadius,
           const QPointF &offset);

// The shadow of whatever is painted in `layer` (its coverage), in `color` and blurred by
// `blurRadius` logical pixels: an image of the same size and pixel ratio, to be drawn under the
// layer at an offset. The layer keeps room at its edges for the blur.
QImage of(const QImage &layer, const QColor &color, qreal blurRadius);

// The room a shadow needs around its shape.
QMargins margins(qreal blurRadius, const QPointF &offset);

} // namespace Shadow
