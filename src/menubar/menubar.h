#pragma once
// src/menubar: the tray item and its panel. `MenuBar` (here) is the tray's scene, created once
// by the application object with the objects it presents and kept for the whole run: the
// cat-head icon and its tool tip (menubarlabel.h, menubaricon.h), the context menu, and the
// panel (menupanel.h with panelrows.h and recordingcard.h) that a click on the icon opens and
// closes, built on its first opening. The tray only presents state and calls operations of the
// recorder, the library and the permission model (traysources.h); the work lives there.
//
// Its start-up wiring installs what lives outside the views: the window opener of the hand-off,
// the record hot key's action and its stored combination, and the notification's "open". It
// runs at launch whether or not the desktop has a tray, so windows open under any session.
// Without a tray host the icon simply never shows, the main window offers the panel, and the
// first closing of the last window is told once by a notification (backgroundnotice.h).
// GUI thread only.

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class Library;
class MenuBarLabel;
class MenuPanel;
class Notifier;
class QMenu;
class QSystemTrayIcon;
class TrayPermissions;
class TrayRecorder;

// What the tray presents; any may be null (that part then shows nothing).
struct MenuBarModels {
    TrayRecorder *recorder = nullptr;
    Library *library = nullptr;
    TrayPermissions *permissions = nullptr;
    Notifier *notifier = nullptr;
};

class MenuBar : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(const QString &id)>;
    using Models = MenuBarModels;

    // The record hot key as the application object hands it over: where its action goes, and
    // registering the stored combination.
    struct HotKey {
        std::function<void(std::function<void()> action)> setAction;
        std::function<void()> registerStored;
    };

    explicit MenuBar(Models models = {}, QObject *parent = nullptr);
    ~MenuBar() override;

    // The start-up wiring; runs once. In this order: the appearance setting (applied again on
    // every later change of it), the window opener (a window asked for earlier opens now), the
    // hot key's action and its stored combination, the notification's "open".
    void start(Opener opener, HotKey hotKey = {});
    bool started() const { return m_started; }

    // What the record hot key does: start a recording by hand when none has started, else
    // stop it by hand; in a task of its own on the GUI thread.
    void hotKeyPressed();

    // A notification's "open": selects the library's meeting of that folder (or clears the
    // selection when none is left) and asks for the main window.
    static void openMeeting(Library &library, const QString &folder);
    static void connectOpenMeeting(Notifier &notifier, Library &library);

    // Opens the panel by the tray icon, or at the pointer when the host tells no place; closes
    // it when it is open.
    void togglePanel();
    void showPanel();
    // The panel; built on its first opening, none before.
    MenuPanel *panel() const { return m_panel; }

    QSystemTrayIcon *trayIcon() const { return m_tray; }
    MenuBarLabel *label() const { return m_label; }

Q_SIGNALS:
    void quitRequested();

private:
    Models m_models;
    QSystemTrayIcon *m_tray = nullptr;
    MenuBarLabel *m_label = nullptr;
    QMenu *m_menu = nullptr;
    MenuPanel *m_panel = nullptr;
    // The click on the icon that closes the open panel reaches the icon after the panel has
    // closed on it: such a click must not open it again.
    QElapsedTimer m_panelClosed;
    bool m_started = false;
};
