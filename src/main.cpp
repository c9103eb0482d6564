#include "app/appdelegate.h"
#include "app/exitcall.h"
#include "app/platformlayers.h"
#include "app/quitsignals.h"
#include "app/singleinstance.h"
#include "app/talvorenapp.h"
#include "app/unansweredcopy.h"
#include "services/defaults.h"
#include "services/log.h"
#include "services/quitting.h"
#include "ui/assets.h"

#include <QApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// The program from its start to the end of its event loop, and everything it holds let go:
// the exit code. Returns only once every window, recording, playback and sound of its own has
// stopped and the work of its pools has ended.
int run(int argc, char *argv[], const sigset_t &ignoredAtStart)
{
    // A logout or `kill` may come before anything else is up: it is heard and acted on once the
    // program can quit, never ends it half-started. Those that came while the launcher loaded
    // the program come in now.
    QuitSignals::install(ignoredAtStart);
    QApplication application(argc, argv);
    QuitSignals::listen();
    QApplication::setApplicationName(QStringLiteral("Talvoren"));
    QApplication::setOrganizationName(QStringLiteral("Talvoren"));
    QApplication::setDesktopFileName(QStringLiteral("talvoren"));
    QApplication::setApplicationVersion(QStringLiteral(TALVOREN_VERSION));
    QApplication::setWindowIcon(Assets::appIcon());
    // The tray keeps the program alive when its windows close.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments();
    Defaults::setLaunchArguments(arguments);

    SingleInstance instance(SingleInstance::defaultSocketPath());
    const bool relaunched = arguments.contains(AppDelegate::relaunchedArgument);
    switch (instance.claim(relaunched ? std::chrono::seconds(10) : std::chrono::seconds(0), std::chrono::seconds(10),
                           QuitSignals::received)) {
    case SingleInstance::Claim::HandedOver:
    case SingleInstance::Claim::Abandoned:
        return 0;
    case SingleInstance::Claim::Unanswered:
        // A second copy beside a hung one would write the same library: better none.
        Log::write(QStringLiteral("другая копия talvoren запущена, но не отвечает — выхожу"));
        std::fprintf(stderr, "talvoren: another copy is running but does not answer\n");
        UnansweredCopy::tell();
        return 1;
    case SingleInstance::Claim::Failed:
    case SingleInstance::Claim::Primary:
        break;
    }

    // Whatever ends the event loop, quitting begins before anything else hears of it.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { Quitting::begin(); });
    int code = 0;
    {
        // The Linux desktop's implementations of the platform layers, chosen here once.
        TalvorenApp app(PlatformLayers::linuxDesktop());
        QObject::connect(&instance, &SingleInstance::reopenRequested, &app, &TalvorenApp::reopen);
        app.launch(arguments);
        QuitSignals::enterLoop();
        code = application.exec();
    }
    // The application object would wait for the thread pools for as long as their runs take.
    // Past the allowance a worker still running is left behind: nothing is waiting for what it
    // makes any more, and whatever it writes goes through whole-file replacement.
    const bool waited = Quitting::awaitWorkers(Quitting::deadline());
    Quitting::logLost();
    if (!waited) {
        Log::write(QStringLiteral("выхожу, не дождавшись фоновой работы"));
        Log::flush();
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

} // namespace

// The launcher's exit() calls this in place of the C library's from the moment the program is
// loaded: whoever ends the process with exit() ends it as ExitCall says. Never returns.
extern "C" __attribute__((visibility("default"))) void talvorenExit(int code)
{
    ExitCall::end(code);
}

// The launcher (launcher.c) loads this library and calls this with its arguments, SIGTERM,
// SIGINT and SIGHUP held back, and those of the three that were ignored when it was started;
// it never returns.
extern "C" __attribute__((visibility("default"))) int talvorenMain(int argc, char *argv[], const sigset_t *ignoredAtStart)
{
    const int code = run(argc, argv, *ignoredAtStart);
    // Everything of the program's own is stopped, closed and written by now. What is left are
    // the libraries' own static objects, and Qt 6.4's sound engine among them frees its
    // PulseAudio loop without the loop's lock, racing the loop's thread (an abort, now and
    // then): the process ends here, without them.
    Log::flush();
    std::fflush(nullptr);
    std::_Exit(code);
}
