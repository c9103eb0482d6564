#pragma once
// The page of the tab "Основные": the look of the application (ThemePicker), starting at login
// and the interface sounds, the library folder with its size, its move and how long audio is
// kept (LibraryRows over LibraryLocation and AudioRetention), the automatic Markdown export
// (ExportRows) and, while the agent server script ships with the program, how to connect an AI
// agent to the library (AgentSection).
//
// The page owns no data: each control writes a stored setting or calls the permission model or
// the library, and follows what other windows write. When it appears it reads the permissions
// once and measures the library; the size note arrives when the sizes are summed, off the GUI
// thread. GUI thread only.

#include "settings/folderchooser.h"
#include "settings/settingsform.h"
#include "settings/settingsscreen.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

class AgentSection;
class AudioRetention;
class ExportRows;
class LibraryLocation;
class LibraryRows;
class ThemePicker;
class ToggleSwitch;

class GeneralSettings : public SettingsPage {
    Q_OBJECT
public:
    // What the page asks of the world, replaceable in tests.
    struct World {
        // Asks for the library's and the export's folders; Qt's folder dialog when none.
        std::shared_ptr<FolderChooser> chooser;
        // The current time of the retention; the system's when none.
        std::function<QDateTime()> now;
        // Puts the whole library at the new place (nothing is left behind to remove); the
        // library's own move when none.
        std::function<std::optional<QString>(const QString &from, const QString &to)> move;
        // Whether the library's folder is given for this run only; Library::rootIsOverridden when
        // none.
        std::function<bool()> rootIsOverridden;
        // The resource folder the agent server script is looked up in; Paths::resources() when
        // none.
        std::optional<QString> resources;
    };

    // `models.library` is required.
    explicit GeneralSettings(const SettingsModels &models, World world = {}, QWidget *parent = nullptr);
    ~GeneralSettings() override;

    ThemePicker *themePicker() const { return m_theme; }
    ToggleSwitch *loginToggle() const { return m_login; }
    SettingsRow *loginRow() const { return m_loginRow; }
    // Where Talvoren waits once its windows close: in the tray when the desktop has a tray
    // host, else in the background, its window brought back from the applications menu.
    static QString waitingText(bool trayHost);
    SettingsRow *approvalRow() const { return m_approval; }
    ToggleSwitch *soundsToggle() const { return m_sounds; }
    SettingsSection *librarySection() const { return m_librarySection; }
    LibraryRows *libraryRows() const { return m_libraryRows; }
    LibraryLocation *location() const { return m_location; }
    AudioRetention *retention() const { return m_retention; }
    SettingsSection *exportSection() const { return m_exportSection; }
    ExportRows *exportRows() const { return m_exportRows; }
    // None while the agent server script is not among the resources.
    AgentSection *agentSection() const { return m_agents; }
    // The page's sections, top to bottom.
    QList<SettingsSection *> sections() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void followLogin();
    void followSounds();

    SettingsModels m_models;
    ThemePicker *m_theme;
    ToggleSwitch *m_login;
    SettingsRow *m_loginRow;
    SettingsRow *m_approval;
    ToggleSwitch *m_sounds;
    SettingsSection *m_librarySection;
    LibraryLocation *m_location;
    AudioRetention *m_retention;
    LibraryRows *m_libraryRows;
    SettingsSection *m_exportSection;
    ExportRows *m_exportRows;
    AgentSection *m_agents = nullptr;
    bool m_appeared = false;
};
