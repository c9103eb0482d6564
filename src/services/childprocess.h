#pragma once
// Every child process the program starts and waits for (the engine and its set-up steps,
// ffmpeg's mixes) ends with the program, however the program ends: a kill -9 or a crash
// leaves no child writing on behind it. The kernel sends the child SIGTERM as its parent goes,
// so the engine still removes its half-written files and ffmpeg closes what it wrote.
//
// The signal comes when the *thread* that started the child ends, not only the process: a
// child is started from a thread that outlives it, the GUI thread or a worker that waits for
// the child to its end. Programs handed to the desktop (a relaunch, the sound settings) are
// started detached and are not the program's children. Any thread.

#include <QList>

class QProcess;

namespace ChildProcess {

// Prepares `process`, not yet started. `handedDown` are descriptors the program keeps
// close-on-exec that this child alone is to inherit (a lock that must be held for as long as
// the child writes); no other child started meanwhile gets them.
void endWithProgram(QProcess &process, const QList<int> &handedDown = {});

} // namespace ChildProcess
