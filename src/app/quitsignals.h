#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a terminal, `kill`) end the program the way
// the tray's quit does: the event loop ends and every aboutToQuit handler runs, so the
// recorder closes both tracks whole. The handlers only write a byte to a pipe; the GUI thread
// reads it, begins quitting (services/quitting.h: the exit's allowance runs from here) and
// quits. Installed once, by main().

namespace QuitSignals {

void install();

} // namespace QuitSignals
