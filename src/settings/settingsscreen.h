#pragma once
// settings/: the settings screen, shown in a sheet over the main window while the settings route
// says so (settingsroute.h). SettingsScreen lays out the sidebar of the seven tabs (settingssidebar.h)
// beside the title and page of the selected tab; it builds a fresh page on every change of tab,
// so nothing a page was in the middle of (a pending confirmation, an open row, text being typed)
// survives a change of tab or a closing of the screen. While a screen reader listens, the page
// comes a moment after the tab, and to the reader as one change. The pages are built from the form kit
// (settingsform.h, settingscontrols.h) by SettingsPages::make, one unit per page
// (generalsettings.h for "Основные", summarysettings.h for "Расшифровка", recordingsettings.h
// for "Запись").
//
// The pages own no data: they write the stored settings, the keychain and the other
// subsystems' models they are lent in SettingsModels, which outlive the screen. The screen itself
// remembers nothing but the route's tab. Everything runs on the GUI thread; work that waits (the
// setup checks, the engine's preparation) runs elsewhere and comes back to it.

#include "services/clock.h"
#include "services/settingstab.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class Glossary;
class Library;
class Permissions;
class QLabel;
class RecordHotKey;
class Recorder;
class QVBoxLayout;
class SettingsSidebar;
class Setup;
class SheetCloseButton;
class UnsavedSettingLine;
class UpdateController;

// The models the pages work on, lent by the main window.
struct SettingsModels {
    Setup &setup;
    Permissions &permissions;
    // The clock of the pages' delays (the keys' and the model's).
    std::shared_ptr<Clock> clock = Clock::steady();
    // The library of the general tab, which shows an empty page without one.
    Library *library = nullptr;
    // The recorder whose auto-record switch the recording tab shows and whose work holds back the
    // general tab's move of the library; without one the recording tab shows an empty page.
    Recorder *recorder = nullptr;
    // Starts the program anew and quits it; false when the new instance could not be started.
    std::function<bool()> relaunch = nullptr;
    // The record hot key the recording tab registers; none: RecordHotKey::shared().
    RecordHotKey *hotKey = nullptr;
    // The glossary of the tab "Словарь"; none: that tab shows an empty page.
    Glossary *glossary = nullptr;
    // The software updater of the tab "О программе"; none (on Linux always): no updates section.
    UpdateController *updates = nullptr;
};

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(const SettingsModels &models, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // The screen's one size, in logical pixels.
    static constexpr int fixedWidth = 880;
    static constexpr int fixedHeight = 620;
    static QSize fixedSize() { return {fixedWidth, fixedHeight}; }

    SettingsTab tab() const { return m_tab; }
    SettingsSidebar *sidebar() const { return m_sidebar; }
    QLabel *title() const { return m_title; }
    // The line that says a choice was not kept; hidden until one is not.
    UnsavedSettingLine *unsaved() const { return m_unsaved; }
    // The page of the selected tab; while a screen reader listens, for a moment after the tab
    // changed, still the page before (pageDue()).
    QWidget *page() const { return m_page; }
    bool pageDue() const { return m_pageDue.isActive(); }
    // How long after a change of tab the new page comes while a screen reader listens: first it
    // reads the tab the keys chose.
    static constexpr int pageDelay = 150;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showTab(SettingsTab tab);
    void buildPage();
    // Brings the place the route asks for into view on the page shown, when it lies there.
    void revealSpot();
    void refreshMarks();
    void settleFocus();

    SettingsModels m_models;
    SettingsTab m_tab;
    SettingsSidebar *m_sidebar;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QLabel *m_title;
    UnsavedSettingLine *m_unsaved;
    QPointer<QWidget> m_page;
    QTimer m_pageDue;
    SheetCloseButton *m_close;
    bool m_refreshed = false;
};

namespace SettingsPages {

// A new page for `tab`, built on the models the screen was lent.
QWidget *make(SettingsTab tab, const SettingsModels &models);

} // namespace SettingsPages
