#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a terminal, `kill`) end the program the way
// the tray's quit does: the event loop ends and every aboutToQuit handler runs, so the
// recorder closes both tracks whole. The handlers only note the signal and write a byte to a
// pipe; the GUI thread reads it, begins quitting (services/quitting.h: the exit's allowance
// runs from here) and quits.
//
// A SIGTERM that comes from the program itself has a cause that the log would not otherwise
// show: libgio's connection to the session bus sends it when the bus closes the connection (a
// logout, a bus daemon that died), and the log says so.
//
// SIGINT or SIGHUP that the program was started with ignored stays ignored: `nohup` leaves
// SIGHUP so, and a shell leaves SIGINT so for a script's background job, to keep the program
// running when the terminal goes or Ctrl+C ends the script. SIGTERM always quits.
//
// A signal may come at any moment of the start-up: before the application object exists, while
// another launch is asked to reopen, inside a local event loop of the window's construction.
// None is lost: the handlers are installed first of all, and a quit heard before the event loop
// runs ends that loop as soon as it starts, since Qt drops a quit asked for before then.
// GUI thread, except received(), which any thread may ask.

#include <csignal>

namespace QuitSignals {

// First of all in main(), with those of the three signals that were ignored when the program
// was started: from here on the others are the program's, not their default action's. The
// three are let through whatever happens here (the launcher holds them back until now): held
// back for the run, they would be held back in every child as well.
void install(const sigset_t &ignoredAtStart);
// Once the application object exists: the GUI thread hears the signals, those that came
// before included.
void listen();
// Whether one of the signals has come, also before listen().
bool received();
// Immediately before the event loop starts: a quit heard before ends it once it runs, one heard
// from now on ends it at once.
void enterLoop();

} // namespace QuitSignals
