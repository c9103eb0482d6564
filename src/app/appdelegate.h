#pragma once
// The application delegate: chooses the start window at launch and on reopen, and carries
// every window request of the program through one hand-off. A part asks for a window by its
// id ("main" or "onboarding") by setting `pending`; the tray's start-up task installs
// `openWindow`; as soon as both exist the request is carried out. Only the last request
// counts. GUI thread only; the hand-off is process-wide, hence static.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppDelegate : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(const QString &id)>;

    explicit AppDelegate(QObject *parent = nullptr);

    static std::optional<QString> pending();
    static void setPending(std::optional<QString> id);
    static bool hasOpenWindow();
    static void setOpenWindow(Opener opener);

    static void flush();
    static void showStart();

    // The launch has finished; `arguments` are the program's launch arguments.
    void applicationDidFinishLaunching(const QStringList &arguments);
    // The program was started again while running. Answers true, as the platform expects.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // Quits and starts the program again about one second later.
    static void relaunch();

    // The environment marks a test run: no windows, no loops, no network at start.
    static bool isTestRun();
    // The launch came from the desktop's autostart entry.
    static bool isLoginItemLaunch(const QStringList &arguments);

    // Forgets the hand-off (tests).
    static void resetHandOff();

    static inline const QString autostartArgument = QStringLiteral("--autostart");
    static inline const QString relaunchedArgument = QStringLiteral("--relaunched");
};
