#include "mainwindow/mainwindow.h"

#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/placement.h"
#include "meeting/meetingdetail.h"
#include "settings/settingsroute.h"
#include "ui/assets.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QToolBar>
#include <QUrl>
#include <QFileDialog>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(id);
    setWindowTitle(QStringLiteral("Talvoren"));
    setWindowIcon(Assets::appIcon());
    setCentralWidget(new QWidget(this));
    buildMenu();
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

    file->addSeparator();
    QAction *quit = file->addAction(tr("Выйти"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);

    QMenu *help = menuBar()->addMenu(tr("Справка"));
    QAction *about = help->addAction(tr("О программе Talvoren"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [] { SettingsView::open(SettingsTab::About); });
}

void MainWindow::showMeetings(Library *library, Glossary *glossary)
{
    m_library = library;
    m_glossary = glossary;
    m_toolbar = addToolBar(QStringLiteral("Встреча"));
    m_toolbar->setObjectName(QStringLiteral("meetingToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    auto *spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    connect(library, &Library::selectionChanged, this, &MainWindow::showSelected);
    connect(library, &Library::meetingsChanged, this, &MainWindow::showSelected);
    showSelected();
}

void MainWindow::showSelected()
{
    if (!m_library)
        return;
    Meeting *meeting = nullptr;
    if (const std::optional<QString> folder = m_library->selection())
        for (Meeting *m : m_library->meetings())
            if (m->folder() == *folder)
                meeting = m;
    if (m_page && m_page->meeting() == meeting)
        return;
    delete takeCentralWidget();
    if (!meeting) {
        setCentralWidget(new QWidget(this));
        setWindowTitle(QStringLiteral("Talvoren"));
        return;
    }
    // A new page for every meeting: the last one's playback stops with it.
    m_page = new MeetingDetail(meeting, m_library, m_glossary, this);
    m_toolbar->addWidget(m_page->toolbarItems());
    connect(m_page, &MeetingDetail::titleChanged, this, &QWidget::setWindowTitle);
    connect(m_page, &MeetingDetail::revealRequested, this, [](const QString &folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    setWindowTitle(meeting->title());
    setCentralWidget(m_page);
}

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

void MainWindow::showImportPanel()
{
    auto *dialog = new QFileDialog(this, tr("Открыть запись…"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters({tr("Аудио и видео (*.m4a *.mp3 *.wav *.aac *.flac *.ogg *.opus *.webm *.mp4 *.mov *.mkv *.avi)"),
                            tr("Все файлы (*)")});
    connect(dialog, &QFileDialog::filesSelected, this, &MainWindow::filesChosen);
    connect(dialog, &QDialog::finished, this, &MainWindow::importPanelClosed);
    dialog->open();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        m_drawnPending = true;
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
    }
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous()) {
        SettingsRoute::shared().setShown(false);
        Q_EMIT hidden();
    }
}
