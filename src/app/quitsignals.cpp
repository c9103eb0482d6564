#include "app/quitsignals.h"

#include "platform/linux/sessionbus.h"
#include "services/log.h"
#include "services/quitting.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};
std::atomic<bool> came{false};
// A SIGTERM that the program sent itself: a library gave up on it.
std::atomic<bool> fromWithin{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch lock-free atomics");
bool looping = false;

void handle(int signal, siginfo_t *info, void *)
{
    const int saved = errno;
    if (signal == SIGTERM && info && info->si_pid == ::getpid())
        fromWithin.store(true);
    came.store(true);
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a quit.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

// Begins the quit, saying first why when the program itself was the sender: a bare SIGTERM
// tells the log nothing.
void begin()
{
    if (fromWithin.exchange(false) && !Quitting::hasBegun()) {
        // libgio's connection to the session bus raises it when the bus closes the connection.
        Log::write(SessionBus::isLost() ? QStringLiteral("программу завершил обрыв связи с сеансовой шиной D-Bus")
                                        : QStringLiteral("программу завершил сигнал SIGTERM от её же библиотеки"));
    }
    Quitting::begin();
}

void quitNow()
{
    // The allowance runs from the signal on.
    begin();
    // Before the event loop runs Qt would drop the quit: enterLoop() asks for it again.
    if (looping)
        QCoreApplication::quit();
}

} // namespace

namespace QuitSignals {

void install(const sigset_t &ignoredAtStart)
{
    sigset_t ours;
    sigemptyset(&ours);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&ours, signal);
    if (pipeEnds[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) == 0) {
            struct sigaction action {};
            action.sa_sigaction = handle;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART | SA_SIGINFO;
            for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
                if (signal != SIGTERM && sigismember(&ignoredAtStart, signal) == 1)
                    continue;
                ::sigaction(signal, &action, nullptr);
            }
        } else {
            pipeEnds[0] = pipeEnds[1] = -1;
            // The signals keep their default action: a quit ends the program at once, as it
            // would any program.
            std::fprintf(stderr, "talvoren: cannot listen for quit signals: %s\n", std::strerror(errno));
        }
    }
    // An ignored signal that came while held back goes; the others come in now.
    ::sigprocmask(SIG_UNBLOCK, &ours, nullptr);
}

void listen()
{
    if (pipeEnds[1] < 0)
        return;
    auto *notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(pipeEnds[1], bytes, sizeof bytes) > 0) {
        }
        quitNow();
    });
    // One that came before the application object existed begins the quit now: what the
    // start-up goes on to do sees it.
    if (received())
        begin();
}

bool received()
{
    return came.load();
}

void enterLoop()
{
    looping = true;
    if (received()) {
        begin();
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

} // namespace QuitSignals
