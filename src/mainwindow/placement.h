#pragma once

#include <QRect>

namespace Placement {

// Where the main window first opens on a screen with this available area: 0.8 of the width
// up to 1480, the height from that width at 16:10 up to 0.88 of the available height, both
// made whole only at the end (halves away from zero), centred.
QRect mainWindow(const QRect &available);

} // namespace Placement
