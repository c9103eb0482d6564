#include "mainwindow/placement.h"

#include <algorithm>
#include <cmath>

namespace Placement {

QRect mainWindow(const QRect &available)
{
    const double width = std::min(0.8 * available.width(), 1480.0);
    const double height = std::min(width / 1.6, 0.88 * available.height());
    const int w = int(std::round(width));
    const int h = int(std::round(height));
    const int x = available.x() + int(std::round((available.width() - w) / 2.0));
    const int y = available.y() + int(std::round((available.height() - h) / 2.0));
    return QRect(x, y, w, h);
}

} // namespace Placement
