#pragma once
// The application object and composition root. It installs the platform layers it is given,
// creates every app-wide object once, in a fixed order, owns them for the whole run and lends
// them to the windows and the tray item by reference, and connects what the lower layers ask
// for with signals to those who answer. No other part creates these objects. GUI thread only.

#include "app/platformlayers.h"

#include <QObject>
#include <QStringList>

#include <memory>

class AppDelegate;
class BackgroundNotice;
class Chats;
class Glossary;
class Library;
class Notifier;
class MainWindow;
class MenuBar;
class OnboardingModel;
class OnboardingWindow;
class Permissions;
class PermissionsTray;
class RecorderTray;
class ProcessingQueue;
class Recorder;
class Setup;

class TalvorenApp : public QObject {
    Q_OBJECT
public:
    // Installs `platform`'s implementations for the run; the application object's end takes
    // them away again.
    explicit TalvorenApp(PlatformLayers platform = PlatformLayers::linuxDesktop(), QObject *parent = nullptr);
    ~TalvorenApp() override;

    AppDelegate &delegate() { return *m_delegate; }
    Setup &setup() { return *m_setup; }
    Notifier &notifier() { return *m_notifier; }
    Glossary &glossary() { return *m_glossary; }
    Chats &chats() { return *m_chats; }
    Library &library() { return *m_library; }
    ProcessingQueue &queue() { return *m_queue; }
    Recorder &recorder() { return *m_recorder; }
    AudioSystem &audioSystem() { return *m_platform.audio; }
    Permissions &permissions() { return *m_permissions; }

    MainWindow &mainWindow() { return *m_mainWindow; }
    OnboardingModel &onboardingModel() { return *m_onboardingModel; }
    OnboardingWindow &onboardingWindow() { return *m_onboardingWindow; }
    MenuBar &menuBar() { return *m_menuBar; }
    BackgroundNotice &backgroundNotice() { return *m_backgroundNotice; }

    // Whether the main window's file-import panel is asked for.
    bool importing() const { return m_importing; }
    void setImporting(bool importing);

    // Opens the window with the given id and brings it forward.
    void openWindow(const QString &id);
    bool hasVisibleWindow() const;

    // Shows the tray item, runs its start-up task and finishes the launch.
    void launch(const QStringList &arguments);
    // Another launch of the program asked this one to come forward.
    void reopen();
    // A quit asked for from the program: notes that a write refused are tried once more, and
    // while some still do not go, the person is asked first.
    void decideQuit();

Q_SIGNALS:
    void importingChanged(bool importing);

private:
    PlatformLayers m_platform;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<Glossary> m_glossary;
    std::unique_ptr<Chats> m_chats;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<PermissionsTray> m_permissionsTray;
    bool m_importing = false;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<RecorderTray> m_recorderTray;
    std::unique_ptr<ProcessingQueue> m_queue;

    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<OnboardingModel> m_onboardingModel;
    std::unique_ptr<OnboardingWindow> m_onboardingWindow;
    std::unique_ptr<MenuBar> m_menuBar;
    std::unique_ptr<BackgroundNotice> m_backgroundNotice;
};
