#pragma once
// mainwindow/: the main window (id "main") and what it holds. MainWindow is created once by the
// application object and opened only through the window hand-off. It lays out the sidebar
// column (the record button, RecordButton, and under it why a recording did not start,
// RecordRefusal; Sidebar: the search field with its search task,
// MeetingSearch, the meeting list by day painted row by row by MeetingList and MeetingRow, the
// sandbox badge, SandboxBadge, the setup banner) beside the detail column (DetailColumn: the
// page the window chooses for the selection, a meeting's, NoSelection or EmptyLibrary with its
// DropZone, and the notice toast), runs the import panel, and presents the settings screen in a
// sheet over itself (Sheet). Its menu holds "Открыть запись…", "Настройки…" and "О программе
// Talvoren"; F10 opens it. Tab walks the sidebar column from the record button down, then the
// detail column. Closing it hides the settings screen; the program keeps running in the tray.
// Everything lives on the GUI thread (only the search's transcript scan runs on a pool) and
// only observes the Library, its Meetings, Setup and the recorder's tray face it is lent; the
// one selection is Library::selection().

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class Chats;
class ClipRoute;
class DetailColumn;
class EmptyLibrary;
class Glossary;
class Library;
class Meeting;
class Permissions;
class QSplitter;
class RecordButton;
class RecordRefusal;
class Recorder;
class Setup;
class Sheet;
class Sidebar;
class TrayRecorder;
class UpdateController;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The settings screen's pages work on `setup` and `permissions` as well.
    MainWindow(Library &library, Setup &setup, Permissions &permissions, QWidget *parent = nullptr);
    ~MainWindow() override;

    static inline const QString id = QStringLiteral("main");
    // The window asked for on a meeting chosen elsewhere (the tray's panel, a notification): it
    // opens with the keyboard on that meeting.
    static inline const QString meetingId = QStringLiteral("meeting");

    // The sidebar's narrowest width: "Записать" in the 13-pixel medium UI font and 250 more,
    // at least 270. Worked out once per run.
    static int sidebarMin();
    static int sidebarIdeal() { return qMax(sidebarMin(), 300); }
    static constexpr int sidebarMax = 420;
    static constexpr int minimumHeight = 540;
    // The import panel's file patterns: every audio and video type the system's MIME database
    // knows, and "*.webm". Worked out once per run, on a worker from the first window on; this
    // waits for it (the panel itself does not).
    static const QStringList &recordingPatterns();

    // Makes the page of one meeting for the detail column; a fresh page for every meeting the
    // selection moves to. Until one is given, a plain page shows the meeting's title.
    using MeetingPage = std::function<QWidget *(Meeting &meeting, QWidget *parent)>;
    void setMeetingPage(MeetingPage make);
    // The meeting page (MeetingDetail) for each selected meeting, with its tools in the detail
    // column's bar and the chat in its side panel; "Показать в файловом менеджере" shows the
    // folder. With `clips` its transcript makes clips there and its player pauses for each new
    // one.
    void showMeetingPages(Glossary &glossary, Chats &chats, ClipRoute *clips = nullptr);

    // The recorder as the tray sees it, which the record button, the empty library's cards and
    // the sandbox badge read and drive; it outlives the window. Until one is given the window
    // has no record button.
    void setRecorder(TrayRecorder &recorder);
    // The recorder whose auto-record switch the settings screen's recording tab shows; it
    // outlives the window. Until one is given that tab is empty.
    void setSettingsRecorder(Recorder &recorder);
    // What the settings screen's pages work on beyond the setup and the permissions: the
    // glossary, and the software updater when there is one. Until given, the glossary tab is
    // empty and the about tab has no updates section.
    void setSettingsModels(Glossary &glossary, UpdateController *updates);
    // The record button over the sidebar and the one in the detail column's bar (shown while
    // the sidebar is hidden); none until a recorder is given.
    RecordButton *sidebarRecordButton() const { return m_sidebarRecord; }
    // Why the last recording did not start, under the sidebar's record button.
    RecordRefusal *recordRefusal() const { return m_refusal; }
    RecordButton *detailRecordButton() const { return m_detailRecord; }

    // What the general tab calls after moving the library: starts the program anew and quits
    // it, false when the new instance could not be started. Until given, a moved library asks
    // the user to restart.
    void setSettingsRelauncher(std::function<bool()> relaunch);

    // What the detail column shows.
    enum class Detail { Nothing, Meeting, NoSelection, EmptyLibrary };
    Detail detail() const { return m_detail; }
    QWidget *detailPage() const;
    // The folder of the meeting whose page is shown.
    const std::optional<QString> &detailFolder() const { return m_detailFolder; }

    Sidebar *sidebar() const { return m_sidebar; }
    DetailColumn *detailColumn() const { return m_detailColumn; }
    QSplitter *splitter() const { return m_splitter; }
    // Where the record button stands over the sidebar.
    QWidget *sidebarRecordSlot() const { return m_sidebarRecordSlot; }
    Sheet *settingsSheet() const { return m_settingsSheet; }
    // The clip sheet, shown while ClipRoute::shared() holds a draft.
    Sheet *clipSheet() const { return m_clipSheet; }

    // Whether the user dragged the sidebar away; hides or brings it back.
    bool isSidebarHidden() const;
    void setSidebarHidden(bool hidden);

    // Shows the window (placed by the placement rule on its first opening), raises and
    // activates it.
    void open();
    // Opens the window with the keyboard on the selected meeting's row, which a screen reader
    // then reads; without a selection, as open() does.
    void openOnSelection();
    // Opens the file-import panel (not waiting for it).
    void showImportPanel();
    // Files chosen in the import panel become meetings; the first file's meeting is selected.
    void importFiles(const QStringList &files);
    // Files dropped on the empty library's page become meetings; the first file's meeting is
    // selected, and nothing when it made none.
    void dropFiles(const QStringList &files);
    // Asks, over this window, whether to quit though the notes of `meetings` did not reach
    // their files (QuitQuestion); `quit` runs when the person quits all the same. Staying
    // shows the first meeting's notes. Asked again while the question is open, it brings the
    // question forward.
    void askBeforeQuit(const QList<Meeting *> &meetings, std::function<void()> quit);
    // Selects `meeting` and opens the notes beside its page.
    void showNotes(Meeting &meeting);

Q_SIGNALS:
    void shown();
    // The window has been drawn for the first time since it was shown: work that may make
    // the user wait (the setup checks) starts here, so the window comes first.
    void drawn();
    void hidden();
    // "Открыть запись…" was chosen.
    void importRequested();
    // The import panel closed, with files chosen or not.
    void importPanelClosed();
    // "Панель Talvoren" was chosen: the desktop shows no tray to open the panel from.
    void panelRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildMenu();
    void chooseDetail();
    void selectNewest();
    void meetingsChanged();
    void followSettings();
    void followClip();
    void sidebarMoved();
    void placeRecordKeys();

    Library &m_library;
    QSplitter *m_splitter;
    QWidget *m_sidebarColumn;
    QWidget *m_sidebarRecordSlot;
    Sidebar *m_sidebar;
    DetailColumn *m_detailColumn;
    Sheet *m_settingsSheet;
    Sheet *m_clipSheet;
    QUuid m_clipShown;
    QPointer<TrayRecorder> m_recorder;
    QPointer<Recorder> m_settingsRecorder;
    RecordButton *m_sidebarRecord = nullptr;
    RecordButton *m_detailRecord = nullptr;
    RecordRefusal *m_refusal = nullptr;
    Setup &m_setup;
    Permissions &m_permissions;
    Glossary *m_glossary = nullptr;
    UpdateController *m_updates = nullptr;
    MeetingPage m_meetingPage;
    std::function<bool()> m_settingsRelaunch;
    QMetaObject::Connection m_titleFollows;
    Detail m_detail = Detail::Nothing;
    std::optional<QString> m_detailFolder;
    qsizetype m_count = 0;
    bool m_placed = false;
    bool m_drawnPending = false;
    bool m_pageWarmed = false;
    QPointer<QWidget> m_quitQuestion;
};
