#include "app/exitcall.h"

#include "services/log.h"
#include "services/quitting.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

std::atomic<bool> ending{false};
// The thread that is ending the process: a quit handler that calls exit() once more (Qt hears
// the broken display again) must not wait for itself.
thread_local bool endingHere = false;
// The code of the call that began the end. A later call on the way out only hears the same
// trouble again; the process ends with what it was first told.
int firstCode = 0;

[[noreturn]] void leave(int code)
{
    Log::flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

namespace ExitCall {

void end(int code)
{
    if (endingHere)
        leave(firstCode);
    if (ending.exchange(true)) {
        // Another thread is ending the process, and this one with it.
        for (;;)
            ::pause();
    }
    firstCode = code;
    endingHere = true;
    Log::write(QStringLiteral("программу завершил вызов exit(%1) из библиотеки").arg(code));
    Quitting::begin();
    // The handlers the end of the event loop would have run, on the thread they belong to: the
    // recorder closes its tracks, the engine's child is told to stop, notes are saved. From
    // another thread they cannot run; the pools' work is still waited for.
    QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        QMetaObject::invokeMethod(application, "aboutToQuit", Qt::DirectConnection);
    const bool waited = Quitting::awaitWorkers(Quitting::deadline());
    Quitting::logLost();
    if (!waited)
        Log::write(QStringLiteral("выхожу, не дождавшись фоновой работы"));
    leave(code);
}

} // namespace ExitCall
