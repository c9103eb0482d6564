#pragma once
// The program on its way out. Quitting begins once (the tray's quit, a relaunch, SIGTERM, SIGINT
// or SIGHUP all end the event loop the same way) and from then on the process has a few seconds
// in all to end: the recorder closes its tracks, the engine's child gets its SIGTERM, and
// whatever still runs on a worker thread is told to stop. Long work off the GUI thread (reading
// a huge transcript, aligning a turn's words) polls token() and gives up, its result unused; a
// worker that cannot stop in time is left behind when the process exits. The person's edits
// that the page already shows are the exception: they are finished within the allowance
// (finishing(), finishatquit.h), and only those that outlive it are lost, each with its line in
// the log.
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

// Work that the quit lets finish rather than stops, the person's edits on their way to their
// files, has the allowance less this: time for what still runs then to give up and leave its
// file as it was, and for the process to end.
inline constexpr std::chrono::milliseconds givingUp{500};

// Starts the allowance and stops token(); later calls do nothing.
void begin();
bool hasBegun();

// Stops once quitting begins; a default-made token never stops.
std::stop_token token();

// What is left of the allowance: forever before quitting begins.
QDeadlineTimer deadline();
// `wanted`, or what is left of the allowance when that is less.
std::chrono::milliseconds atMost(std::chrono::milliseconds wanted);

// Until when work that the quit lets finish may run: forever before quitting begins.
QDeadlineTimer finishBy();
// What is left of `deadline` in milliseconds, as a wait takes it: -1 for none.
int millisecondsLeft(const QDeadlineTimer &deadline);
// What such work polls in place of token(): it stops once the quit has waited for it until
// finishBy() and gives up on it (stopFinishing()).
std::stop_token finishing();
void stopFinishing();

// Work that the quit lets finish is held from the moment it is asked for until it is done
// with, whatever came of it: `lost` is the log's line for it should the process end first.
// Any thread.
quint64 hold(const QString &lost);
void release(quint64 held);
// Writes the line of each piece of work still held, once: the process ends next, and that work
// with it.
void logLost();

// Waits for the work still running on the shared thread pool and on the program's own pools,
// made known with awaitPool() (quitpools.h), at most until `deadline`; work that the quit lets
// finish is told to give up at finishBy(). Whether every run has ended.
bool awaitWorkers(QDeadlineTimer deadline);

} // namespace Quitting
