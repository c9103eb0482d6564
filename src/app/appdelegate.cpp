#include "app/appdelegate.h"

#include "library/library.h"
#include "library/meeting.h"
#include "library/notifier.h"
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
    if (TestRun::isActive())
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

void AppDelegate::openMeeting(Library &library, const QString &folder)
{
    // A location may come with a trailing slash or dot segments; the library's folders never do.
    const Meeting *meeting = library.meeting(QDir::cleanPath(folder));
    library.setSelection(meeting ? std::optional<QString>(meeting->folder()) : std::nullopt);
    WindowHandOff::setPending(QStringLiteral("main"));
}

void AppDelegate::connectOpenMeeting(Notifier &notifier, Library &library)
{
    QObject::connect(&notifier, &Notifier::openMeetingRequested, &library,
                     [store = &library](const QString &folder) { openMeeting(*store, folder); });
}

void AppDelegate::relaunch()
{
    // The program path travels as the shell's $0, never inside the command text.
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\" ") + relaunchedArgument,
                             QCoreApplication::applicationFilePath()});
    QCoreApplication::quit();
}

bool AppDelegate::isLoginItemLaunch(const QStringList &arguments)
{
    return arguments.mid(1).contains(Paths::autostartArgument);
}
