#pragma once
// Giving the keys to a window the program brings forward on its own (a second launch). A window
// manager that speaks EWMH activates on Qt's _NET_ACTIVE_WINDOW request; without one, Qt sets
// the input focus itself, stamped with the time of the last X event it saw, which the X server
// ignores when any client (another window taking the focus) set it later than that. There the
// focus is set at the server's current time. Does nothing off X11. GUI thread only.

class QWidget;

namespace X11Focus {

void give(QWidget *window);

} // namespace X11Focus
