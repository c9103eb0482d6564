#pragma once
// A widget that goes while something inside it may still be at work. The click, key or signal
// that makes a page, a row or a control go often comes from one of its own buttons, and Qt goes
// on delivering that click to the button after the slot returns: deleting the widget there pulls
// the button, and whatever its slots captured, out from under that delivery. Such a widget
// leaves the screen and its parent's layout at once and is deleted once control is back in the
// event loop. Until then it stays its parent's child, so it still goes with the parent should
// that go first (at quit, say), and its destructor still runs. GUI thread only.

class QWidget;

namespace Retire {

// Hides `leaving`, takes it out of its parent's layout and deletes it later; none: nothing.
void widget(QWidget *leaving);

} // namespace Retire
