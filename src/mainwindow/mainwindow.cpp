#include "mainwindow/mainwindow.h"

#include "clips/cliproute.h"
#include "clips/views/clipsheet.h"
#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/detailcolumn.h"
#include "mainwindow/emptylibrary.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/noselection.h"
#include "mainwindow/placement.h"
#include "mainwindow/quitquestion.h"
#include "mainwindow/recordbutton.h"
#include "mainwindow/recordrefusal.h"
#include "mainwindow/sandboxbadge.h"
#include "mainwindow/sheet.h"
#include "mainwindow/sidebar.h"
#include "meeting/meetingdetail.h"
#include "meeting/pagewarmup.h"
#include "menubar/traysources.h"
#include "recording/recorder.h"
#include "services/filemanager.h"
#include "services/outsidetext.h"
#include "services/quitrequest.h"
#include "services/futures.h"
#include "services/settings.h"
#include "services/workpools.h"
#include "settings/settingsroute.h"
#include "settings/settingsscreen.h"
#include "ui/accessibility.h"
#include "ui/assets.h"
#include "ui/themedlabel.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeDatabase>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QShortcut>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// The meeting's page until the meeting page is built: its title on the page colour.
class PlainMeetingPage : public QWidget {
public:
    PlainMeetingPage(Meeting &meeting, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 28, 32, 28);
        auto *title = new ThemedLabel(meeting.title(), Color::ink(), Font::pageTitle(), this);
        title->setWordWrap(true);
        layout->addWidget(title);
        layout->addStretch(1);
        connect(&meeting, &Meeting::titleChanged, title, [title, &meeting] { title->setText(meeting.title()); });
    }
};

// The divider between the columns: a hairline at the sidebar's edge on a grip wide enough to
// take hold of.
class ColumnHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Color::paper().current());
        painter.fillRect(QRect(0, 0, 1, height()), Color::rule().current());
    }
};

class ColumnSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle *createHandle() override { return new ColumnHandle(orientation(), this); }
};

} // namespace

namespace {
const QFuture<QStringList> &recordingPatternsRead();
}

MainWindow::MainWindow(Library &library, Setup &setup, Permissions &permissions, QWidget *parent)
    : QMainWindow(parent)
    , m_library(library)
    , m_setup(setup)
    , m_permissions(permissions)
{
    recordingPatternsRead();
    setObjectName(id);
    setWindowTitle(QStringLiteral("Talvoren"));
    setWindowIcon(Assets::appIcon());

    m_splitter = new ColumnSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(3);
    m_splitter->setMinimumHeight(minimumHeight);

    m_sidebarColumn = new QWidget(m_splitter);
    auto *column = new QVBoxLayout(m_sidebarColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_sidebarRecordSlot = new QWidget(m_sidebarColumn);
    auto *record = new QHBoxLayout(m_sidebarRecordSlot);
    record->setContentsMargins(8, 6, 8, 0);
    record->addStretch(1);
    m_sidebarRecordSlot->hide();
    column->addWidget(m_sidebarRecordSlot);
    m_sidebar = new Sidebar(library, setup, m_sidebarColumn);
    column->addWidget(m_sidebar, 1);
    m_sidebarColumn->setMinimumWidth(sidebarMin());
    m_sidebarColumn->setMaximumWidth(sidebarMax);

    m_detailColumn = new DetailColumn(library, m_splitter);
    m_splitter->addWidget(m_sidebarColumn);
    m_splitter->addWidget(m_detailColumn);
    // Dragging the divider to the edge hides the sidebar; dragging it back shows it again.
    m_splitter->setCollapsible(0, true);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdeal(), 10000});
    connect(m_splitter, &QSplitter::splitterMoved, this, &MainWindow::sidebarMoved);
    setCentralWidget(m_splitter);

    m_settingsSheet = new Sheet(this, QStringLiteral("Настройки"), SettingsScreen::fixedSize(), Sheet::Sizing::Fixed);
    connect(m_settingsSheet, &Sheet::closed, this, [] { SettingsRoute::shared().setShown(false); });
    connect(&SettingsRoute::shared(), &SettingsRoute::shownChanged, this, &MainWindow::followSettings);

    m_clipSheet = new Sheet(this, QStringLiteral("Ролик"), ClipSheet::size, Sheet::Sizing::Fixed);
    // Whatever closed the sheet, the clip is done with.
    connect(m_clipSheet, &Sheet::closed, this, [] { ClipRoute::shared().setDraft(std::nullopt); });
    connect(&ClipRoute::shared(), &ClipRoute::draftChanged, this, &MainWindow::followClip);

    m_meetingPage = [](Meeting &meeting, QWidget *parent) -> QWidget * { return new PlainMeetingPage(meeting, parent); };
    connect(&library, &Library::selectionChanged, this, &MainWindow::chooseDetail);
    connect(m_sidebar->list(), &MeetingList::browsingEnded, this, &MainWindow::chooseDetail);
    connect(&library, &Library::meetingsChanged, this, &MainWindow::meetingsChanged);
    connect(&library, &Library::loaded, this, [this] {
        m_count = m_library.meetings().size();
        // The first page is built in a turn of its own: the turn that ends the scan already
        // lists the whole library.
        QTimer::singleShot(1, this, [this] {
            if (isVisible())
                selectNewest();
            chooseDetail();
        });
    });
    m_count = library.meetings().size();
    buildMenu();
    chooseDetail();
}

MainWindow::~MainWindow() = default;

int MainWindow::sidebarMin()
{
    static const int width = [] {
        const qreal text = QFontMetricsF(Font::system(13, QFont::Medium)).horizontalAdvance(QStringLiteral("Записать"));
        return qMax(int(std::ceil(text + 250)), 270);
    }();
    return width;
}

namespace {

QStringList readRecordingPatterns()
{
    QStringList out;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        const QString name = type.name();
        if (!name.startsWith(QLatin1String("audio/")) && !name.startsWith(QLatin1String("video/")))
            continue;
        for (const QString &glob : type.globPatterns())
            if (!out.contains(glob))
                out << glob;
    }
    if (!out.contains(QStringLiteral("*.webm")))
        out << QStringLiteral("*.webm");
    out.sort();
    return out;
}

// The patterns ask the mime database for every audio and video type, which reads a file of
// the system's for each: on a busy machine that held the window as the file panel opened. They
// are read once, on a worker, from when the window is made.
const QFuture<QStringList> &recordingPatternsRead()
{
    static const QFuture<QStringList> reading = QtConcurrent::run(WorkPools::brief(), readRecordingPatterns);
    return reading;
}

} // namespace

const QStringList &MainWindow::recordingPatterns()
{
    static const QStringList patterns = recordingPatternsRead().result();
    return patterns;
}

void MainWindow::setMeetingPage(MeetingPage make)
{
    m_meetingPage = std::move(make);
    // The page shown now was made by the old maker.
    m_detail = Detail::Nothing;
    m_detailFolder.reset();
    chooseDetail();
}

void MainWindow::showMeetingPages(Glossary &glossary, Chats &chats, ClipRoute *clips)
{
    Library *library = &m_library;
    Glossary *words = &glossary;
    Chats *threads = &chats;
    setMeetingPage([library, words, threads, clips](Meeting &meeting, QWidget *parent) -> QWidget * {
        auto *page = new MeetingDetail(&meeting, library, words, threads, parent);
        if (clips)
            page->setClipRoute(clips);
        connect(page, &MeetingDetail::revealRequested, page, [](const QString &folder) { FileManager::show(folder); });
        return page;
    });
}

void MainWindow::setSettingsRecorder(Recorder &recorder)
{
    m_settingsRecorder = &recorder;
}

void MainWindow::setSettingsModels(Glossary &glossary, UpdateController *updates)
{
    m_glossary = &glossary;
    m_updates = updates;
}

void MainWindow::setRecorder(TrayRecorder &recorder)
{
    if (m_recorder == &recorder)
        return;
    m_recorder = &recorder;
    delete m_sidebarRecord;
    delete m_detailRecord;
    delete m_refusal;
    m_sidebarRecord = new RecordButton(&recorder, m_sidebarRecordSlot);
    m_sidebarRecordSlot->layout()->addWidget(m_sidebarRecord);
    m_sidebarRecordSlot->show();
    m_refusal = new RecordRefusal(&recorder, m_sidebarColumn);
    static_cast<QVBoxLayout *>(m_sidebarColumn->layout())->insertWidget(1, m_refusal);
    // Among the column's children, and so for a screen reader, it comes right after the button
    // it speaks of, before the meeting list, as it is drawn.
    m_refusal->stackUnder(m_sidebar);
    m_refusal->setHeldBack(m_detail == Detail::EmptyLibrary);
    m_detailRecord = new RecordButton(&recorder, m_detailColumn->recordSlot());
    m_detailColumn->recordSlot()->layout()->addWidget(m_detailRecord);
    for (RecordButton *button : {m_sidebarRecord, m_detailRecord})
        connect(button, &RecordButton::importRequested, this, &MainWindow::importRequested);
    placeRecordKeys();
    // The detail bar shows its slot only while the sidebar is hidden.
    sidebarMoved();

    QLayout *sandbox = m_sidebar->sandboxSlot()->layout();
    while (QLayoutItem *item = sandbox->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    sandbox->addWidget(new SandboxBadge(&recorder, m_sidebar->sandboxSlot()));

    // The empty library's cards follow this recorder.
    if (m_detail == Detail::EmptyLibrary) {
        m_detail = Detail::Nothing;
        chooseDetail();
    }
}

void MainWindow::placeRecordKeys()
{
    // The button and the refusal beside it stand at the head of the sidebar but were made after
    // it: Tab reaches them first, then the sidebar's own controls in their order, as they are
    // drawn. The keyboard still starts in the search field.
    QList<QWidget *> order{m_sidebarRecord->idleButton(), m_sidebarRecord->capsule(), m_refusal->dismissButton()};
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (m_sidebar->isAncestorOf(w))
            order << w;
    QWidget *previous = nullptr;
    for (QWidget *w : std::as_const(order)) {
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    if (!focusWidget())
        m_sidebar->searchField()->setFocus(Qt::OtherFocusReason);
}

QWidget *MainWindow::detailPage() const
{
    return m_detailColumn->page();
}

void MainWindow::buildMenu()
{
    QMenu *file = menuBar()->addMenu(tr("Файл"));
    QAction *openRecording = file->addAction(tr("Открыть запись…"));
    openRecording->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(openRecording, &QAction::triggered, this, &MainWindow::importRequested);

    QAction *preferences = file->addAction(tr("Настройки…"));
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, [] { SettingsView::open(); });

    // Without a tray host the panel has no icon to open it by: the menu offers it instead.
    QAction *panel = file->addAction(tr("Панель Talvoren"));
    connect(panel, &QAction::triggered, this, &MainWindow::panelRequested);
    connect(file, &QMenu::aboutToShow, panel, [panel] { panel->setVisible(!QSystemTrayIcon::isSystemTrayAvailable()); });
    panel->setVisible(false);

    file->addSeparator();
    QAction *quit = file->addAction(tr("Выйти"));
    // The same key as in every other window of the program, whatever the desktop's own.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [] { QuitRequest::shared().ask(); });

    QMenu *help = menuBar()->addMenu(tr("Справка"));
    QAction *about = help->addAction(tr("О программе Talvoren"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [] { SettingsView::open(SettingsTab::About); });

    // F10 goes to the menu bar, as in the desktop's other programs: its first menu opens.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this, file] {
        if (menuBar()->isVisible())
            menuBar()->setActiveAction(file->menuAction());
    });
}

// ---- what the detail column shows -----------------------------------------------------------

void MainWindow::chooseDetail()
{
    // The empty library's record card says itself why recording was refused.
    const auto followRefusal = qScopeGuard([this] {
        if (m_refusal)
            m_refusal->setHeldBack(m_detail == Detail::EmptyLibrary);
    });
    // Nothing until the start-up scan has listed the meetings, so that the empty library's
    // page never flashes at launch.
    if (!m_library.isLoaded()) {
        if (m_detail != Detail::Nothing) {
            m_detail = Detail::Nothing;
            m_detailFolder.reset();
            disconnect(m_titleFollows);
            setWindowTitle(QStringLiteral("Talvoren"));
            m_detailColumn->setPage(nullptr);
        }
        return;
    }
    const std::optional<QString> selection = m_library.selection();
    Meeting *meeting = selection ? m_library.meeting(*selection) : nullptr;
    if (meeting) {
        if (m_detail == Detail::Meeting && m_detailFolder == meeting->folder())
            return;
        // Running through the rows with a held arrow key makes no page per row passed; the
        // row where the key is let go gets its page.
        if (m_sidebar->list()->isBrowsing() && m_detailFolder && m_library.meeting(*m_detailFolder))
            return;
        m_detail = Detail::Meeting;
        m_detailFolder = meeting->folder();
        {
            // A screen reader hears the page replaced as one change: told of each of its widgets
            // made, shown and named, it would read them all before the next row the keys come
            // to. It reads the page's insides when it goes there.
            std::optional<AccessibilityHush> hush;
            if (QAccessible::isActive())
                hush.emplace(QList<QWidget *>{m_detailColumn->page()});
            // The page before goes first: its playback stops before the next one starts.
            m_detailColumn->setPage(nullptr);
            QWidget *page = m_meetingPage(*meeting, m_detailColumn);
            if (hush)
                hush->add(page);
            m_detailColumn->setPage(page);
            if (auto *detail = qobject_cast<MeetingDetail *>(page)) {
                if (hush)
                    hush->add(detail->toolbarItems());
                m_detailColumn->setPageTools(detail->toolbarItems());
            }
        }
        disconnect(m_titleFollows);
        // The title is outside text: the window system refuses a title of millions of characters.
        setWindowTitle(OutsideText::cut(meeting->title()));
        m_titleFollows = connect(meeting, &Meeting::titleChanged, this,
                                 [this, meeting] { setWindowTitle(OutsideText::cut(meeting->title())); });
        return;
    }
    const Detail next = m_library.meetings().isEmpty() ? Detail::EmptyLibrary : Detail::NoSelection;
    if (m_detail == next)
        return;
    m_detail = next;
    m_detailFolder.reset();
    disconnect(m_titleFollows);
    setWindowTitle(QStringLiteral("Talvoren"));
    if (next == Detail::NoSelection) {
        m_detailColumn->setPage(new NoSelection(m_library, m_detailColumn));
        return;
    }
    auto *empty = new EmptyLibrary(m_recorder, m_detailColumn);
    connect(empty, &EmptyLibrary::importRequested, this, &MainWindow::importRequested);
    connect(empty, &EmptyLibrary::filesDropped, this, &MainWindow::dropFiles);
    m_detailColumn->setPage(empty);
}

void MainWindow::selectNewest()
{
    if (m_library.isLoaded() && !m_library.selection() && !m_library.meetings().isEmpty())
        m_library.setSelection(m_library.meetings().first()->folder());
}

void MainWindow::meetingsChanged()
{
    const qsizetype count = m_library.meetings().size();
    // A meeting added while nothing is selected (recorded, imported, dropped) becomes the
    // selection; one going away changes nothing here.
    if (m_library.isLoaded() && isVisible() && count > m_count && !m_library.selection())
        m_library.setSelection(m_library.meetings().first()->folder());
    m_count = count;
    chooseDetail();
}

// ---- the sidebar ----------------------------------------------------------------------------

bool MainWindow::isSidebarHidden() const
{
    return m_splitter->sizes().value(0) == 0;
}

void MainWindow::setSidebarHidden(bool hidden)
{
    const int total = m_splitter->width();
    m_splitter->setSizes(hidden ? QList<int>{0, total} : QList<int>{sidebarIdeal(), qMax(0, total - sidebarIdeal())});
    sidebarMoved();
}

void MainWindow::sidebarMoved()
{
    m_detailColumn->setSidebarHidden(isSidebarHidden());
}

// ---- import and sheets ----------------------------------------------------------------------

void MainWindow::showImportPanel()
{
    auto *dialog = new QFileDialog(this, tr("Открыть запись…"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // Opened before the patterns were read, the panel takes its filter once they are.
    const auto filter = [dialog](const QStringList &patterns) {
        dialog->setNameFilter(tr("Аудио и видео (%1)").arg(patterns.join(QLatin1Char(' '))));
    };
    if (recordingPatternsRead().isFinished())
        filter(recordingPatternsRead().result());
    else
        whenFinished(dialog, recordingPatternsRead(), [filter](const QFuture<QStringList> &read) { filter(read.result()); });
    // Where the last recordings were opened from, in this run or an earlier one, else the home
    // folder: never the folder the program happened to be started in.
    const QString last = Settings::importFolder().value_or(QString());
    dialog->setDirectory(QFileInfo(last).isDir() ? last : QDir::homePath());
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        // A settings file that takes no write costs only the next opening's folder.
        if (!files.isEmpty())
            Settings::setImportFolder(QFileInfo(files.constFirst()).absolutePath());
        importFiles(files);
    });
    connect(dialog, &QDialog::finished, this, &MainWindow::importPanelClosed);
    dialog->open();
}

void MainWindow::importFiles(const QStringList &files)
{
    m_sidebar->addFiles(files);
}

void MainWindow::dropFiles(const QStringList &files)
{
    if (files.isEmpty())
        return;
    const qsizetype before = m_library.meetings().size();
    // The sidebar's rules for what becomes a meeting, and its choice of the first file's one.
    m_sidebar->addFiles(files);
    const QString first = QFileInfo(files.first()).absoluteFilePath();
    Meeting *made = nullptr;
    for (Meeting *m : m_library.meetings()) {
        if (m->meta().source == first) {
            made = m;
            break;
        }
    }
    m_library.setSelection(made ? std::optional<QString>(made->folder()) : std::nullopt);
    // A drop that added meetings but none for its first entry (a folder first) still selects
    // the newest, as any meeting added while nothing is selected does.
    if (!made && isVisible() && m_library.meetings().size() > before)
        m_library.setSelection(m_library.meetings().first()->folder());
}

void MainWindow::followSettings()
{
    if (!SettingsRoute::shared().shown()) {
        m_settingsSheet->dismiss();
        return;
    }
    // A sheet needs its window on screen; showEvent presents it when the window comes.
    if (isVisible() && !m_settingsSheet->isPresented()) {
        SettingsModels models{m_setup, m_permissions};
        models.library = &m_library;
        models.recorder = m_settingsRecorder.data();
        models.glossary = m_glossary;
        models.updates = m_updates;
        models.relaunch = m_settingsRelaunch;
        m_settingsSheet->present(new SettingsScreen(models));
    }
}

void MainWindow::followClip()
{
    const std::optional<ClipDraft> &draft = ClipRoute::shared().draft();
    if (!draft) {
        m_clipShown = QUuid();
        m_clipSheet->dismiss();
        return;
    }
    // A sheet needs its window on screen; showEvent presents it when the window comes. A new
    // draft gets a fresh sheet.
    if (isVisible() && (!m_clipSheet->isPresented() || m_clipShown != draft->id)) {
        m_clipShown = draft->id;
        m_clipSheet->present(new ClipSheet(*draft, &m_library));
    }
}

void MainWindow::setSettingsRelauncher(std::function<bool()> relaunch)
{
    m_settingsRelaunch = std::move(relaunch);
}

// ---- coming and going -----------------------------------------------------------------------

void MainWindow::open()
{
    if (!m_placed) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (screen)
            setGeometry(Placement::mainWindow(screen->availableGeometry()));
        m_placed = true;
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::openOnSelection()
{
    open();
    const std::optional<QString> selection = m_library.selection();
    MeetingList *list = m_sidebar->list();
    if (selection && list->itemOf(*selection, false) >= 0)
        list->setFocus(Qt::OtherFocusReason);
}

void MainWindow::askBeforeQuit(const QList<Meeting *> &meetings, std::function<void()> quit)
{
    open();
    if (m_quitQuestion) {
        m_quitQuestion->raise();
        m_quitQuestion->activateWindow();
        return;
    }
    QList<QuitQuestion::Unsaved> unsaved;
    for (const Meeting *meeting : meetings)
        unsaved.append({meeting->title(), meeting->unsavedNotes() ? meeting->unsavedNotes()->reason : QString()});
    QPushButton *leave = nullptr;
    QMessageBox *box = QuitQuestion::make(this, unsaved, &leave);
    const QPointer<Meeting> first = meetings.constFirst();
    connect(box, &QMessageBox::buttonClicked, this, [this, leave, first, quit](QAbstractButton *button) {
        if (button == leave)
            quit();
        else if (first)
            showNotes(*first);
    });
    m_quitQuestion = box;
    box->open();
}

void MainWindow::showNotes(Meeting &meeting)
{
    m_library.setSelection(meeting.folder());
    auto *detail = qobject_cast<MeetingDetail *>(detailPage());
    if (detail && detail->meeting() == &meeting && detail->panel() != MeetingDetail::Panel::Notes)
        detail->tab(MeetingDetail::Panel::Notes);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        m_drawnPending = true;
        m_count = m_library.meetings().size();
        selectNewest();
        chooseDetail();
        followSettings();
        followClip();
        Q_EMIT shown();
    }
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    if (m_drawnPending) {
        m_drawnPending = false;
        // Told after this paint has reached the screen.
        QMetaObject::invokeMethod(this, &MainWindow::drawn, Qt::QueuedConnection);
        // Once the window stands, its idle moments prepare what the first meeting page draws with.
        if (!m_pageWarmed) {
            m_pageWarmed = true;
            warmMeetingPage(this);
        }
    }
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous()) {
        SettingsRoute::shared().setShown(false);
        ClipRoute::shared().setDraft(std::nullopt);
        Q_EMIT hidden();
    }
}
