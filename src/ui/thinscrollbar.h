#pragma once
// The quiet scroll bar of the application's lists: a thin rounded thumb in a faint ink over no
// track, without arrow buttons, darker under the pointer. It follows the light and dark
// schemes. GUI thread only.

class QAbstractScrollArea;

namespace ThinScrollBar {

// Gives `area`'s vertical scroll bar that look, now and after every change of scheme.
void install(QAbstractScrollArea *area);

} // namespace ThinScrollBar
