#pragma once
// The program on its way out. Quitting begins once (the tray's quit, a relaunch, SIGTERM, SIGINT
// or SIGHUP all end the event loop the same way) and from then on the process has a few seconds
// in all to end: the recorder closes its tracks, the engine's child gets its SIGTERM, and
// whatever still runs on a worker thread is told to stop. Long work off the GUI thread (reading
// a huge transcript, aligning a turn's words) polls token() and gives up, its result unused; a
// worker that cannot stop in time is left behind when the process exits.
//
// Any thread; begin() from the GUI thread.

#include <QDeadlineTimer>

#include <chrono>
#include <stop_token>

namespace Quitting {

// From the moment the program sees the signal to the end of the waits of its exit; the parts
// of the exit that wait share it. Seeing the signal on a loaded machine and ending a process
// that holds much memory take time of their own, so it stays well under the five seconds a
// quit may take.
inline constexpr std::chrono::milliseconds allowance{2500};

// Starts the allowance and stops every token; later calls do nothing.
void begin();
bool hasBegun();

// Stops once quitting begins; a default-made token never stops.
std::stop_token token();

// What is left of the allowance: forever before quitting begins.
QDeadlineTimer deadline();
// `wanted`, or what is left of the allowance when that is less.
std::chrono::milliseconds atMost(std::chrono::milliseconds wanted);

// Waits for the work still running on the shared thread pool and on the program's own pools,
// made known with awaitPool() (quitpools.h), at most until `deadline`. Whether every run has
// ended.
bool awaitWorkers(QDeadlineTimer deadline);

} // namespace Quitting
