#include "onboardingbench.h"

#include "engine/setup.h"
#include "fakeaudiosystem.h"
#include "fakecapturefactory.h"
#include "library/library.h"
#include "onboarding/onboardingmodel.h"
#include "recording/recorder.h"
#include "services/defaults.h"
#include "services/keychain.h"

#include <QDir>
#include <QFile>

namespace {

// Makes the folder with any missing parents and hands the path back, so that it can be used inside
// an initializer or an assignment.
QString made(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

} // namespace

OnboardingBench::OnboardingBench(const QString &folder)
    : m_folder(folder), m_permissions(made(QDir(folder).filePath(QStringLiteral("permissions"))))
{
    // Settings, keychain and engine places are shared by the whole process, so they are replaced
    // before the objects below are built on them.
    Defaults::resetStandard();
    Keychain::setStore(m_secrets);
    const QDir dir(folder);
    m_places.helpers = made(dir.filePath(QStringLiteral("helpers")));
    m_places.tools = made(dir.filePath(QStringLiteral("tools")));
    m_places.systemFolders = {made(dir.filePath(QStringLiteral("usr-local-bin")))};
    m_places.home = made(dir.filePath(QStringLiteral("home")));
    // Just a path, like the glossary below: unlike its neighbours this folder is not created here.
    m_places.fallbackFolder = dir.filePath(QStringLiteral("fallback"));
    m_places.environmentFolder = made(dir.filePath(QStringLiteral("environment")));
    m_places.developmentProject = made(dir.filePath(QStringLiteral("engine")));
    m_places.bundled = m_places.developmentProject;
    m_places.glossary = dir.filePath(QStringLiteral("glossary.txt"));
    Engine::setPlaces(m_places);
    made(extensionFolder());

    // Waits for the refresh to finish, five seconds at most, before anything is built over the
    // permissions.
    m_permissions.refresh();
    LibraryOptions library;
    library.root = made(dir.filePath(QStringLiteral("Library")));
    library.testRun = true;
    m_library = std::make_unique<Library>(library);
    RecorderOptions recording;
    recording.captures = std::make_shared<FakeCaptureFactory>();
    recording.audio = std::make_shared<FakeAudioSystem>();
    recording.clock = clock;
    recording.testRun = true;
    recording.bridgePort = 0;
    recording.language = QStringLiteral("ru");
    recording.sandbox = false;
    // A borrowed pointer: the link belongs to m_permissions, which as a member is still alive
    // while the destructor's body resets the recorder.
    recording.extension = &m_permissions.extension();
    m_recorder = std::make_unique<Recorder>(*m_library, recording);
    m_setup = std::make_unique<Setup>();
    m_model = std::make_unique<OnboardingModel>();
}

OnboardingBench::~OnboardingBench()
{
    // The window holds references to the model, the setup and the recorder, and the recorder one
    // to the library, so each goes before what it refers to.
    m_window.reset();
    m_model.reset();
    m_setup.reset();
    m_recorder.reset();
    m_library.reset();
    Engine::resetPlaces();
    Keychain::setStore(nullptr);
    Defaults::resetStandard();
}

QString OnboardingBench::extensionFolder() const
{
    return QDir(m_folder).filePath(QStringLiteral("share/talvoren/extension"));
}

// `browser` counts only when a window is made: later calls return the existing one and ignore it.
// After takeWindow() has emptied m_window, the next call makes a new window.
OnboardingWindow &OnboardingBench::window(std::optional<BrowserStep::Places> browser)
{
    if (!m_window) {
        OnboardingOptions options;
        options.clock = clock;
        options.extension = &m_permissions.extension();
        if (!browser) {
            browser = BrowserStep::Places{extensionFolder()};
        }
        options.browser = browser;
        m_window = std::make_unique<OnboardingWindow>(*m_model, *m_setup, m_permissions.permissions(), *m_recorder,
                                                      options);
    }
    return *m_window;
}

// The script does nothing and exits with 0, so running the tool succeeds. Both the content and the
// executable bit must be in place for true.
bool OnboardingBench::installTool(const QString &tool)
{
    QFile file(QDir(m_places.tools).filePath(tool));
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\nexit 0\n") < 0)
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Opening for writing is enough to create the empty marker. Whatever is not "cloud" gets the local
// marker.
bool OnboardingBench::markPrepared(const QString &recognition)
{
    QFile marker(QDir(m_places.environmentFolder)
                     .filePath(recognition == QLatin1String("cloud") ? QLatin1String(Engine::cloudReadyMarker)
                                                                     : QLatin1String(Engine::readyMarker)));
    return marker.open(QIODevice::WriteOnly);
}

bool OnboardingBench::placeEngine()
{
    QFile engine(QDir(m_places.developmentProject).filePath(QStringLiteral("scribe.py")));
    return engine.open(QIODevice::WriteOnly);
}
