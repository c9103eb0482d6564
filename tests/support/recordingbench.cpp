/*
 * Assembles what the recording settings page needs: permissions, a library, a recorder on fakes, a
 * setup and a hot key. models() bundles them as references and pointers that the bench keeps
 * owning, and page() builds a page on that bundle. A page must therefore go before its bench.
 */
#include "recordingbench.h"

#include "engine/setup.h"
#include "fakeaudiosystem.h"
#include "fakecapturefactory.h"
#include "library/library.h"
#include "recording/recorder.h"
#include "settings/recordingsettings.h"

#include <QDir>
#include <QTest>

namespace {

QString made(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

} // namespace

RecordingBench::RecordingBench(const QString &folder, std::shared_ptr<GlobalHotKeys> keys)
    : m_permissions(made(QDir(folder).filePath(QStringLiteral("permissions"))))
{
    LibraryOptions library;
    library.root = made(QDir(folder).filePath(QStringLiteral("Talvoren")));
    library.testRun = true;
    m_library = std::make_unique<Library>(library);
    m_recorder = std::make_unique<Recorder>(*m_library, testRun(m_permissions.extension()));
    m_setup = std::make_unique<Setup>();
    // The fake is shared between m_fake and the hot key, so a test can still reach it through
    // keys() after the move below. With the caller's own grab m_fake stays null.
    if (!keys) {
        m_fake = std::make_shared<FakeHotKeys>();
        keys = m_fake;
    }
    m_hotKey = std::make_unique<RecordHotKey>(std::move(keys));
}

RecordingBench::~RecordingBench()
{
    // The recorder refers to the library and so goes before it; the permissions, whose extension
    // link the recorder points to, go last as a member.
    m_hotKey.reset();
    m_setup.reset();
    m_recorder.reset();
    m_library.reset();
}

RecorderOptions RecordingBench::testRun(ExtensionLink &extension)
{
    RecorderOptions recording;
    recording.captures = std::make_shared<FakeCaptureFactory>();
    recording.audio = std::make_shared<FakeAudioSystem>();
    recording.testRun = true;
    recording.bridgePort = 0;
    recording.language = QStringLiteral("ru");
    recording.sandbox = false;
    recording.extension = &extension;
    return recording;
}

SettingsModels RecordingBench::models()
{
    SettingsModels models{*m_setup, m_permissions.permissions()};
    models.recorder = m_recorder.get();
    models.hotKey = m_hotKey.get();
    return models;
}

// The page is shown and the event loop runs while its applications load. On a timeout the page is
// destroyed here and the caller gets null.
std::unique_ptr<RecordingSettings> RecordingBench::page()
{
    auto page = std::make_unique<RecordingSettings>(models());
    page->resize(651, 560);
    page->show();
    if (!QTest::qWaitFor([&] { return page->hasApps(); }, 5000))
        return nullptr;
    return page;
}
