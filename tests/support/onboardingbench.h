#pragma once
// The onboarding window over stand-ins, for the tests and the gallery: the permission bench (a
// hand-set sound server, notification server and extension record), an empty library and a
// recorder on fake captures (a test run: no loops, no bridge), a setup, a manual clock, a
// keychain in memory and the engine's places, all in one folder. The caller keeps a TempHome
// (the settings are the standard ones of that home). The window is made on first use.

#include "engine/engine.h"
#include "manualclock.h"
#include "onboarding/onboardingwindow.h"
#include "permissionsbench.h"
#include "testenv.h"

#include <memory>
#include <optional>

class Library;
class OnboardingModel;
class Recorder;
class Setup;

class OnboardingBench {
public:
    // `folder` must exist and outlive the bench.
    explicit OnboardingBench(const QString &folder);
    ~OnboardingBench();

    OnboardingBench(const OnboardingBench &) = delete;
    OnboardingBench &operator=(const OnboardingBench &) = delete;

    OnboardingModel &model() { return *m_model; }
    Setup &setup() { return *m_setup; }
    PermissionsBench &permissions() { return m_permissions; }
    Recorder &recorder() { return *m_recorder; }
    ExtensionLink &extension() { return m_permissions.extension(); }
    MemorySecretStore &secrets() { return *m_secrets; }
    const Engine::Places &places() const { return m_places; }
    QString extensionFolder() const;

    // The window; `browser` chooses the browser step's places (default: an extension folder
    // in the bench's folder).
    OnboardingWindow &window(std::optional<BrowserStep::Places> browser = std::nullopt);
    // Hands the window over (the gallery deletes what it draws); it must go before the bench.
    std::unique_ptr<OnboardingWindow> takeWindow() { return std::move(m_window); }

    // Puts a runnable stand-in for `tool` ("uv", "ffmpeg") into the tools folder.
    bool installTool(const QString &tool);
    // Writes the ready marker of the recognition choice ("local" or "cloud").
    bool markPrepared(const QString &recognition);
    // Puts the engine's program into the engine folder, as an installed copy has it.
    bool placeEngine();

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

private:
    QString m_folder;
    Engine::Places m_places;
    std::shared_ptr<MemorySecretStore> m_secrets = std::make_shared<MemorySecretStore>();
    PermissionsBench m_permissions;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<OnboardingModel> m_model;
    std::unique_ptr<OnboardingWindow> m_window;
};
