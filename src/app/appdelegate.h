#pragma once
// The application delegate: chooses the start window at launch and on reopen, through the
// window hand-off (services/windowhandoff.h) that every part of the program asks windows of.
// GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>


class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);

    // Asks for the onboarding window until the user has been through it, else the main window.
    static void showStart();

    // The launch has finished; `arguments` are the program's launch arguments.
    void applicationDidFinishLaunching(const QStringList &arguments);
    // The program was started again while running. Answers true, as the platform expects.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // Starts the program again about one second later and quits. False when the new instance
    // could not be started: the program then keeps running. `shell` runs the delayed start.
    static bool relaunch(const QString &shell = QStringLiteral("/bin/sh"));

    // The launch came from the desktop's autostart entry.
    static bool isLoginItemLaunch(const QStringList &arguments);

    static inline const QString relaunchedArgument = QStringLiteral("--relaunched");
};
