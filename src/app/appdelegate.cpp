/*
 * Decides at launch and on reopen whether a window is wanted, and leaves only its name with
 * WindowHandOff; no window is created here. Launch also starts the install announcement, without
 * waiting for its future.
 */
#include "app/appdelegate.h"

#include "library/library.h"
#include "services/defaults.h"
#include "services/install.h"
#include "services/paths.h"
#include "services/settings.h"
#include "services/testrun.h"
#include "services/windowhandoff.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
}

void AppDelegate::showStart()
{
    WindowHandOff::setPending(Settings::onboarded() ? QStringLiteral("main") : QStringLiteral("onboarding"));
}

void AppDelegate::applicationDidFinishLaunching(const QStringList &arguments)
{
    // Comes first, so a test run neither asks for a window nor reaches the announcement.
    if (TestRun::isActive())
        return;
    // An autostart launch skips only the window; the announcement below is still considered.
    if (!isLoginItemLaunch(arguments))
        showStart();
    // A sandbox library is a trial run, not an installation worth announcing.
    if (Library::rootIsOverridden())
        return;
    Install::pingIfNeeded(Defaults::standard());
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        showStart();
    return true;
}

bool AppDelegate::relaunch(const QString &shell)
{
    // The program path travels as the shell's $0, never inside the command text.
    if (!QProcess::startDetached(shell, {QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\" ") + relaunchedArgument,
                                         QCoreApplication::applicationFilePath()}))
        return false;
    QCoreApplication::quit();
    return true;
}

bool AppDelegate::isLoginItemLaunch(const QStringList &arguments)
{
    // The first argument is the program's own path, so the search starts after it.
    return arguments.mid(1).contains(Paths::autostartArgument);
}
