#pragma once
// The recording tab over stand-ins, for its tests and pictures: the permission bench (a hand-set
// sound server, applications "installed" as desktop entries in its folder), an empty library in a
// folder named as the application names its own, a
// recorder on fake captures (a test run: no loops, no bridge), a setup and a record hot key over
// a key grab the caller chooses (FakeHotKeys by default). The caller keeps a TempHome and
// resets the standard settings, which the page writes.

#include "fakehotkeys.h"
#include "permissionsbench.h"
#include "settings/settingsscreen.h"

#include <memory>

class ExtensionLink;
class Library;
class Recorder;
struct RecorderOptions;
class RecordingSettings;
class Setup;

class RecordingBench {
public:
    // `folder` must exist and outlive the bench.
    explicit RecordingBench(const QString &folder, std::shared_ptr<GlobalHotKeys> keys = nullptr);
    ~RecordingBench();

    RecordingBench(const RecordingBench &) = delete;
    RecordingBench &operator=(const RecordingBench &) = delete;

    PermissionsBench &permissions() { return m_permissions; }
    Library &library() { return *m_library; }
    Recorder &recorder() { return *m_recorder; }
    Setup &setup() { return *m_setup; }
    RecordHotKey &hotKey() { return *m_hotKey; }
    // The fake key grab; null when the caller gave another one.
    FakeHotKeys *keys() const { return m_fake.get(); }
    SettingsModels models();

    // A recorder's options for a test run on fake captures (no loops, no bridge), which learns
    // of the browser extension from `extension`.
    static RecorderOptions testRun(ExtensionLink &extension);

    // A fresh page at the screen's width, shown, once it has read the installed applications
    // (five seconds at most); null when that never came.
    std::unique_ptr<RecordingSettings> page();

private:
    PermissionsBench m_permissions;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<Setup> m_setup;
    std::shared_ptr<FakeHotKeys> m_fake;
    std::unique_ptr<RecordHotKey> m_hotKey;
};
