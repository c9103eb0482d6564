#include "app/talvorenapp.h"

#include "app/appdelegate.h"
#include "app/updates.h"
#include "chat/chats.h"
#include "clips/cliproute.h"
#include "clips/clipwork.h"
#include "clips/views/clipseam.h"
#include "engine/childstop.h"
#include "engine/processingqueue.h"
#include "engine/setupjob.h"
#include "engine/setup.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/notifier.h"
#include "library/unfinishedmove.h"
#include "mainwindow/mainwindow.h"
#include "menubar/backgroundnotice.h"
#include "menubar/menubar.h"
#include "menubar/trayadapters.h"
#include "onboarding/onboardingmodel.h"
#include "onboarding/onboardingwindow.h"
#include "permissions/permissions.h"
#include "platform/linux/x11focus.h"
#include "player/playbackbackend.h"
#include "recording/recordhotkey.h"
#include "recording/recorder.h"
#include "services/filemanager.h"
#include "services/finishatquit.h"
#include "services/keychain.h"
#include "services/locale.h"
#include "services/quitrequest.h"
#include "services/quitting.h"
#include "services/reducemotion.h"
#include "services/screenreader.h"
#include "services/sound.h"
#include "services/testrun.h"
#include "services/windowhandoff.h"
#include "services/workpools.h"
#include "settings/settingsroute.h"
#include "settings/settingsscreen.h"
#include "ui/systemscheme.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLibraryInfo>
#include <QTranslator>
#include <QtConcurrent>

namespace {

// Qt's own texts (file dialogs, message-box buttons, the context menus of text fields) in the
// interface's language. Our texts are written in Russian and need no translation.
void installQtTranslations(QObject *owner)
{
    const QLocale locale = Locale::app();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString &catalogue : {QStringLiteral("qtbase"), QStringLiteral("qtmultimedia")}) {
        auto *translator = new QTranslator(owner);
        if (translator->load(locale, catalogue, QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace

TalvorenApp::TalvorenApp(PlatformLayers platform, QObject *parent)
    : QObject(parent), m_platform(std::move(platform))
{
    installQtTranslations(this);
    Keychain::setStore(m_platform.secrets);
    SystemScheme::instance().setWatcher(m_platform.colorScheme);
    PlaybackBackend::install(m_platform.playback);
    Sound::setOutput(m_platform.sound);
    ReduceMotion::install(m_platform.reduceMotion);
    ScreenReader::install(m_platform.screenReader);
    if (m_platform.accessibilityBridge)
        m_platform.accessibilityBridge();
    FileManager::install(m_platform.fileManager);
    RecordHotKey::shared().setKeys(m_platform.hotKeys);
    ClipSeam::install();
    // Clips hold other people's voices: what an earlier run left goes after a day.
    QtConcurrent::run(WorkPools::longWork(), [] { ClipWork::sweep(QDateTime::currentDateTime()); });

    // The order of creation matters to the objects that hold one another.
    const bool testRun = TestRun::isActive();
    // A move of the library that the last run did not live to end is finished or undone before
    // anything asks where the library lies.
    if (!testRun)
        UnfinishedMove::settle(this);
    m_delegate = std::make_unique<AppDelegate>();
    m_setup = std::make_unique<Setup>();
    m_notifier = std::make_unique<Notifier>(m_platform.notifications);
    m_glossary = std::make_unique<Glossary>(Library::root());
    m_chats = std::make_unique<Chats>();
    PermissionSources permissionSources;
    permissionSources.audio = m_platform.audio;
    permissionSources.notifications = m_platform.notifications;
    m_permissions = std::make_unique<Permissions>(std::move(permissionSources));
    // A permission that only our own settings can fix opens them on its tab.
    connect(m_permissions.get(), &Permissions::settingsRequested, this, [](SettingsTab tab) { SettingsView::open(tab); });
    m_importing = false;

    LibraryOptions library;
    library.root = Library::root();
    library.testRun = testRun;
    m_library = std::make_unique<Library>(library);
    // The recording side starts at once (recovery, browser bridge, watch loop), except under a
    // test run.
    RecorderOptions recording;
    recording.captures = m_platform.captures;
    recording.audio = m_platform.audio;
    recording.testRun = testRun;
    m_recorder = std::make_unique<Recorder>(*m_library, recording);
    m_queue = std::make_unique<ProcessingQueue>(*m_library);
    // Quitting mid-run stops the engine; the meeting is read back as queued next time.
    connect(qApp, &QCoreApplication::aboutToQuit, m_queue.get(), &ProcessingQueue::cancel);
    // The person's edits that the page shows reach their files before the windows and the
    // library go, as far as the quit's allowance reaches; the recorder has closed its tracks.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { FinishAtQuit::settle(); });
    Updates::shared();

    m_mainWindow = std::make_unique<MainWindow>(*m_library, *m_setup, *m_permissions);
    m_mainWindow->showMeetingPages(*m_glossary, *m_chats, &ClipRoute::shared());
    m_mainWindow->setSettingsModels(*m_glossary, Updates::shared().controller());
    m_onboardingModel = std::make_unique<OnboardingModel>();
    m_onboardingWindow = std::make_unique<OnboardingWindow>(*m_onboardingModel, *m_setup, *m_permissions, *m_recorder);
    m_permissionsTray = std::make_unique<PermissionsTray>(*m_permissions);
    m_recorderTray = std::make_unique<RecorderTray>(*m_recorder);
    m_mainWindow->setRecorder(*m_recorderTray);
    m_mainWindow->setSettingsRecorder(*m_recorder);
    m_mainWindow->setSettingsRelauncher([] { return AppDelegate::relaunch(); });
    MenuBar::Models trayModels;
    trayModels.recorder = m_recorderTray.get();
    trayModels.library = m_library.get();
    trayModels.permissions = m_permissionsTray.get();
    trayModels.notifier = m_notifier.get();
    m_menuBar = std::make_unique<MenuBar>(trayModels);
    connect(m_menuBar.get(), &MenuBar::quitRequested, this, [] { QuitRequest::shared().ask(); });
    QuitRequest::shared().decideBy([this] { decideQuit(); });
    connect(m_mainWindow.get(), &MainWindow::panelRequested, m_menuBar.get(), &MenuBar::showPanel);
    // Without a tray host, the last window's closing is told once, and an automatic recording that
    // starts with nothing on screen brings the main window, so neither the program nor the
    // recording goes unseen.
    m_backgroundNotice = std::make_unique<BackgroundNotice>(
        m_platform.notifications, QList<QWidget *>{m_mainWindow.get(), m_onboardingWindow.get()});
    m_backgroundNotice->watchRecorder(*m_recorderTray);

    connect(m_mainWindow.get(), &MainWindow::importRequested, this, [this] { setImporting(true); });
    connect(m_mainWindow.get(), &MainWindow::importPanelClosed, this, [this] { setImporting(false); });
    connect(this, &TalvorenApp::importingChanged, m_mainWindow.get(), [this](bool importing) {
        if (importing)
            m_mainWindow->showImportPanel();
    });
    // Every opening of the main window refreshes the setup statuses, once it has been drawn:
    // the keychain's answers may take a moment.
    connect(m_mainWindow.get(), &MainWindow::drawn, this, [this] { m_setup->check(); });
}

TalvorenApp::~TalvorenApp()
{
    QuitRequest::shared().decideBy(nullptr);
    WindowHandOff::reset();
    // The engine gets its SIGTERM at quit; the exit waits a few seconds for it to end on its own,
    // so it leaves no half-written results behind, though never past the quit's allowance.
    m_queue->cancel();
    Engine::preparation().cancel();
    Engine::ffmpegInstallation().cancel();
    Engine::ChildStop::settle(Quitting::atMost(Engine::ChildStop::grace));
    // The windows and the queue go first, while the store they hold still exists.
    m_backgroundNotice.reset();
    m_menuBar.reset();
    m_onboardingWindow.reset();
    m_onboardingModel.reset();
    // The window's record buttons watch the tray's face of the recorder: the window goes first.
    m_mainWindow.reset();
    m_recorderTray.reset();
    m_queue.reset();
    m_recorder.reset();
    m_library.reset();
    m_notifier.reset();
    RecordHotKey::shared().setKeys(nullptr);
    // A sound still playing (the start of a recording that a quit cut short) stops here, while
    // the sound engine it plays on still exists.
    Sound::setOutput(nullptr);
    SystemScheme::instance().setWatcher(nullptr);
    Keychain::setStore(nullptr);
    PlaybackBackend::install(nullptr);
    FileManager::install(nullptr);
}

void TalvorenApp::setImporting(bool importing)
{
    if (m_importing == importing)
        return;
    m_importing = importing;
    Q_EMIT importingChanged(importing);
}

void TalvorenApp::openWindow(const QString &id)
{
    if (id == MainWindow::id)
        m_mainWindow->open();
    else if (id == MainWindow::meetingId)
        m_mainWindow->openOnSelection();
    else if (id == OnboardingWindow::id)
        m_onboardingWindow->open();
}

bool TalvorenApp::hasVisibleWindow() const
{
    return m_mainWindow->isVisible() || m_onboardingWindow->isVisible();
}

void TalvorenApp::launch(const QStringList &arguments)
{
    MenuBar::HotKey hotKey;
    hotKey.setAction = [](std::function<void()> action) { RecordHotKey::shared().setAction(std::move(action)); };
    // The combination stored at launch; the settings register a later choice themselves.
    hotKey.registerStored = [] { RecordHotKey::shared().registerShortcut(RecordShortcut::stored()); };
    m_menuBar->start([this](const QString &id) { openWindow(id); }, hotKey);
    m_delegate->applicationDidFinishLaunching(arguments);
}

void TalvorenApp::reopen()
{
    const bool shown = hasVisibleWindow();
    m_delegate->applicationShouldHandleReopen(shown);
    // Without a window the delegate asked for the start window, which comes forward as it
    // opens; a window already on screen may lie under others, and nothing but this brings it up.
    if (!shown)
        return;
    if (m_mainWindow->isVisible()) {
        m_mainWindow->open();
        X11Focus::give(m_mainWindow.get());
    }
    if (m_onboardingWindow->isVisible()) {
        m_onboardingWindow->open();
        X11Focus::give(m_onboardingWindow.get());
    }
}

void TalvorenApp::decideQuit()
{
    QList<Meeting *> unsaved;
    for (Meeting *meeting : m_library->meetings())
        if (!meeting->saveUnsavedNotes())
            unsaved << meeting;
    const auto quit = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    if (unsaved.isEmpty())
        quit();
    else
        m_mainWindow->askBeforeQuit(unsaved, quit);
}
