#include "mainwindow/mainwindow.h"

#include "mainwindow/placement.h"
#include "settings/settingsroute.h"
#include "ui/assets.h"

#include <QAction>
#include <QApplication>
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
