/* The program as people start it: the desktop's menu, the autostart entry, a terminal.
 *
 * The program's own code and the libraries it needs take a moment to load, a tenth of a second
 * on a busy machine, and a logout's SIGTERM or a Ctrl+C in that moment would end it by the
 * signal's default action, half-started. So this small executable, which needs nothing but the
 * C library, holds SIGTERM, SIGINT and SIGHUP back first, then loads the program beside it and
 * runs it; the program installs its handlers and lets the held signals in, and one that came
 * meanwhile ends it as any quit does. One that the program was started with ignored (nohup's
 * SIGHUP, the SIGINT of a shell's background job) was meant to leave it running: the program
 * is told which, as they were before anything here changed, and keeps them ignored. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Where the program lies, from the folder of this executable, as the build worked it out from
 * the install's folders; the build tree has the same shape. */
static const char programFile[] = "/" TALVOREN_PROGRAM_FROM_BIN "/libtalvoren.so";

/* The program's own end for a call of exit(), once it is loaded, and this process's id. */
static void (*programExit)(int);
static pid_t launched;

/* exit() for every library of the process: this executable's definition comes before the C
 * library's. Qt and Xlib call it when the connection to the X server breaks, and the C
 * library's would destroy the static objects of all libraries while the program's threads
 * still use them; the program ends the process its own way instead (src/app/exitcall.h). A
 * child that a library forked and that ends with exit() has none of the program's threads: it
 * ends as any process does. */
void exit(int status)
{
    if (programExit && getpid() == launched)
        programExit(status);
    void (*const libraryExit)(int) = (void (*)(int))dlsym(RTLD_NEXT, "exit");
    if (libraryExit)
        libraryExit(status);
    _exit(status);
}

int main(int argc, char *argv[])
{
    static const int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};
    sigset_t quits;
    sigset_t ignored;
    sigemptyset(&quits);
    sigemptyset(&ignored);
    for (size_t i = 0; i < sizeof quitSignals / sizeof quitSignals[0]; ++i) {
        struct sigaction inherited;
        if (sigaction(quitSignals[i], NULL, &inherited) == 0 && !(inherited.sa_flags & SA_SIGINFO)
            && inherited.sa_handler == SIG_IGN)
            sigaddset(&ignored, quitSignals[i]);
        sigaddset(&quits, quitSignals[i]);
    }
    sigprocmask(SIG_BLOCK, &quits, NULL);

    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || (size_t)length >= sizeof path) {
        fprintf(stderr, "talvoren: cannot find its own executable\n");
        return 127;
    }
    path[length] = '\0';
    char *slash = strrchr(path, '/');
    if (!slash || (size_t)(slash - path) + sizeof programFile > sizeof path) {
        fprintf(stderr, "talvoren: cannot find its own executable\n");
        return 127;
    }
    memcpy(slash, programFile, sizeof programFile);

    void *program = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    if (!program) {
        fprintf(stderr, "talvoren: %s\n", dlerror());
        return 127;
    }
    int (*run)(int, char **, const sigset_t *) = (int (*)(int, char **, const sigset_t *))dlsym(program, "talvorenMain");
    void (*end)(int) = (void (*)(int))dlsym(program, "talvorenExit");
    if (!run || !end) {
        fprintf(stderr, "talvoren: %s\n", dlerror());
        return 127;
    }
    launched = getpid();
    programExit = end;
    return run(argc, argv, &ignored);
}
