#pragma once
// The program's own thread pools for its work off the GUI thread, all of them made here. Qt's
// shared pool is left to Qt: the raster paint engine splits a large fill over it and waits for
// the pieces on the GUI thread, so a reading of ours that held its threads (the library's scan,
// the index) held the window's painting until it ended. Our work goes here instead:
//  - bulk(): much read or worked out at once: the library's scan and the lengths of its meetings,
//    transcripts and results read, word counts and corrections, clip frames, audio pruning,
//    folder sizes. One thread fewer than the processors, so the GUI thread always finds one.
//  - brief(): short calls that the user or a recording waits for (device and permission checks,
//    the opening of a recording, a hand-over's files, the chat's prompt, a program looked up):
//    never queued behind bulk work.
//  - search(): the meeting search's reading of transcripts, so that a search typed while the
//    library is still being read and indexed (a bulk reading that holds every bulk thread until
//    a part of the library is done) finds the meetings as they come rather than after the load.
//    As many threads as bulk().
//  - longWork(): runs that hold a thread for minutes: a child process waited for to its end
//    (ffmpeg's mix), a whole track decoded, a clip rendered, a library copied, a transcript
//    rewritten. On the other pools such a run would keep quick reads waiting for minutes on a
//    machine with one or two cores.
// Each pool is made on first use, on any thread, while an application object exists; the quit
// waits for their runs within its allowance (Quitting::awaitWorkers), and the application object
// for what is left as it goes.

class QThreadPool;

namespace WorkPools {

QThreadPool *bulk();
QThreadPool *brief();
QThreadPool *search();
QThreadPool *longWork();

} // namespace WorkPools
