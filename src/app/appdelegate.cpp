#include "app/appdelegate.h"

#include "app/install.h"
#include "library/library.h"
#include "services/defaults.h"
#include "services/settings.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

std::optional<QString> g_pending;
AppDelegate::Opener g_openWindow;

} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
}

std::optional<QString> AppDelegate::pending()
{
    return g_pending;
}

void AppDelegate::setPending(std::optional<QString> id)
{
    g_pending = std::move(id);
    flush();
}

bool AppDelegate::hasOpenWindow()
{
    return bool(g_openWindow);
}

void AppDelegate::setOpenWindow(Opener opener)
{
    g_openWindow = std::move(opener);
    flush();
}

void AppDelegate::flush()
{
    if (!g_pending || !g_openWindow)
        return;
    const QString id = *g_pending;
    g_pending.reset();
    // The opener shows the window, brings it forward and activates it.
    g_openWindow(id);
}

void AppDelegate::showStart()
{
    setPending(Settings::onboarded() ? QStringLiteral("main") : QStringLiteral("onboarding"));
}

void AppDelegate::applicationDidFinishLaunching(const QStringList &arguments)
{
    if (isTestRun())
        return;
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

void AppDelegate::relaunch()
{
    // The program path travels as the shell's $0, never inside the command text.
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\" ") + relaunchedArgument,
                             QCoreApplication::applicationFilePath()});
    QCoreApplication::quit();
}

bool AppDelegate::isTestRun()
{
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
}

bool AppDelegate::isLoginItemLaunch(const QStringList &arguments)
{
    return arguments.mid(1).contains(autostartArgument);
}

void AppDelegate::resetHandOff()
{
    g_pending.reset();
    g_openWindow = nullptr;
}
