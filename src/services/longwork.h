#pragma once
// A thread pool of its own for work that holds a thread for long: a child process waited for
// to its end (ffmpeg's mix) or a whole track decoded. On the shared pool such a run would keep
// quick reads (the library's scan, a meeting's transcript, the permission checks) waiting for
// minutes on a machine with one or two cores. The application object waits for its runs when it
// ends, as it does for the shared pool's.

class QThreadPool;

namespace LongWork {

// The pool; made on first use, on any thread, while an application object exists.
QThreadPool *pool();

// Waits at most `msecs` (-1: for ever) for the runs still going; true when none is left, also
// when the pool was never made.
bool waitForDone(int msecs);

} // namespace LongWork
