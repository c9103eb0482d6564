#pragma once
// The application delegate: chooses the start window at launch and on reopen, through the
// window hand-off (services/windowhandoff.h) that every part of the program asks windows of.
// GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>

class Library;
class Notifier;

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

    // A notification's "open": selects the library's meeting of that folder (or clears the
    // selection when none is left) and asks for the main window.
    static void openMeeting(Library &library, const QString &folder);
    // The tray's start-up wiring: the notifier's requests to open a meeting go to openMeeting().
    static void connectOpenMeeting(Notifier &notifier, Library &library);

    // Quits and starts the program again about one second later.
    static void relaunch();

    // The launch came from the desktop's autostart entry.
    static bool isLoginItemLaunch(const QStringList &arguments);

    static inline const QString relaunchedArgument = QStringLiteral("--relaunched");
};
