#include "app/talvorenapp.h"

#include "app/appdelegate.h"
#include "app/updates.h"
#include "chat/chats.h"
#include "engine/setup.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "platform/linux/audiosinksoundoutput.h"
#include "platform/linux/portalreducemotion.h"
#include "services/defaults.h"
#include "services/notifier.h"
#include "services/reducemotion.h"
#include "services/sound.h"

#include <QCoreApplication>
#include "mainwindow/mainwindow.h"
#include "menubar/menubar.h"
#include "onboarding/onboardingwindow.h"
#include "permissions/permissions.h"

TalvorenApp::TalvorenApp(QObject *parent)
    : QObject(parent)
{
    // The desktop's own sound output and motion setting, for every window and the recorder.
    Sound::setOutput(std::make_shared<AudioSinkSoundOutput>());
    ReduceMotion::install(std::make_shared<PortalReduceMotion>());

    // The order of creation matters to the objects that hold one another.
    const bool testRun = AppDelegate::isTestRun();
    m_delegate = std::make_unique<AppDelegate>();
    m_setup = std::make_unique<Setup>();
    m_notifier = std::make_unique<Notifier>();
    m_glossary = std::make_unique<Glossary>(Library::root());
    m_chats = std::make_unique<Chats>();
    m_permissions = std::make_unique<Permissions>();
    m_importing = false;

    LibraryOptions library;
    library.root = Library::root();
    library.testRun = testRun;
    m_library = std::make_unique<Library>(library);
    // Quitting mid-run stops the engine; the meeting is read back as queued next time.
    connect(qApp, &QCoreApplication::aboutToQuit, m_library.get(), &Library::cancelProcessing);
    Updates::shared();

    m_mainWindow = std::make_unique<MainWindow>(*this);
    m_onboardingWindow = std::make_unique<OnboardingWindow>();
    m_menuBar = std::make_unique<MenuBar>();

    connect(m_mainWindow.get(), &MainWindow::filesChosen, this, [this](const QStringList &files) {
        m_library->add(files);
    });
    // The main window coming on screen with nothing selected shows the newest meeting.
    // Every opening of the main window refreshes the setup statuses.
    connect(m_mainWindow.get(), &MainWindow::shown, this, [this] {
        m_setup->check();
        if (!m_library->selection() && !m_library->meetings().isEmpty())
            m_library->setSelection(m_library->meetings().first()->folder());
    });
}

TalvorenApp::~TalvorenApp()
{
    AppDelegate::resetHandOff();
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
    else if (id == OnboardingWindow::id)
        m_onboardingWindow->open();
}

bool TalvorenApp::hasVisibleWindow() const
{
    return m_mainWindow->isVisible() || m_onboardingWindow->isVisible();
}

void TalvorenApp::launch(const QStringList &arguments)
{
    m_menuBar->start([this](const QString &id) { openWindow(id); });
    // The last step of the tray's start-up: a notification's "open" selects its meeting.
    m_notifier->installOpenMeeting(*m_library);
    m_delegate->applicationDidFinishLaunching(arguments);
}

void TalvorenApp::reopen()
{
    m_delegate->applicationShouldHandleReopen(hasVisibleWindow());
}
