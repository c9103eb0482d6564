#pragma once
// The rounded square with continuous curvature that outlines the application mark: eight cubic
// curves whose offsets are fixed fractions of the width.

#include <QPainterPath>
#include <QRectF>

namespace Squircle {

QPainterPath path(const QRectF &rect);

} // namespace Squircle
