#include "services/childprocess.h"

#include <QProcess>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ChildProcess {

void endWithProgram(QProcess &process, const QList<int> &handedDown)
{
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: system calls only.
    process.setChildProcessModifier([parent, handedDown] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The program may have gone before the line above: then nobody will send the signal.
        if (::getppid() != parent)
            ::_exit(127);
        for (const int descriptor : handedDown)
            ::fcntl(descriptor, F_SETFD, 0);
    });
}

} // namespace ChildProcess
