#pragma once
// Stopping the engine's children cleanly. A child asked to stop gets SIGTERM and a few seconds
// of grace to end on its own (the engine removes its half-written files on the way out) before
// it is killed. A child whose task goes away while it still runs is not killed on the spot:
// it is handed over here, and lives on until it has ended or its grace is over.
//
// At the end of the run the application waits for the children that are stopping, at most
// `grace`, with `settle`: the event loop has ended by then, so this one wait blocks. GUI
// thread only.

#include <QProcess>

#include <chrono>

namespace Engine::ChildStop {

// How long a child may take to end after SIGTERM.
inline constexpr std::chrono::milliseconds grace{5000};

// Sends SIGTERM (once) and kills the child when it is still running after `grace`. The caller
// keeps the process.
void terminate(QProcess *process);

// Takes over a process whose owner goes away: a running one is terminated as above and deleted
// once it has ended; one that is not running is deleted at once.
void adopt(QProcess *process);

// Waits until every child asked to stop has ended, at most `limit` in all, and kills whatever is
// left. Whether all ended on their own.
bool settle(std::chrono::milliseconds limit = grace);

} // namespace Engine::ChildStop
