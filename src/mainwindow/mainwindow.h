#pragma once
// The main window (id "main"): created once by the application object and opened only
// through the window hand-off. Its menu holds "Открыть запись…", "Настройки…" and
// "О программе Talvoren". Closing it hides the settings screen; the program keeps running
// in the tray. It tells the application object what the user asks for through its signals
// and is told what to show through its operations.

#include "library/glossary.h"
#include "library/library.h"
#include "meeting/meetingdetail.h"

#include <QMainWindow>
#include <QPointer>

class QToolBar;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    static inline const QString id = QStringLiteral("main");

    // Shows the window (placed by the placement rule on its first opening), raises and
    // activates it.
    void open();
    // Opens the file-import panel (not waiting for it).
    void showImportPanel();
    // The detail column follows the library's selection: the selected meeting's page, made
    // afresh for each meeting, with its toolbar items and title.
    void showMeetings(Library *library, Glossary *glossary);
    MeetingDetail *meetingPage() const { return m_page; }

Q_SIGNALS:
    void shown();
    // The window has been drawn for the first time since it was shown: work that may make
    // the user wait (the setup checks) starts here, so the window comes first.
    void drawn();
    void hidden();
    // "Открыть запись…" was chosen.
    void importRequested();
    // Files chosen in the import panel.
    void filesChosen(const QStringList &files);
    // The import panel closed, with files chosen or not.
    void importPanelClosed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildMenu();
    void showSelected();

    QPointer<Library> m_library;
    QPointer<Glossary> m_glossary;
    QToolBar *m_toolbar = nullptr;
    QPointer<MeetingDetail> m_page;
    bool m_placed = false;
    bool m_drawnPending = false;
};
