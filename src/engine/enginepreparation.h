#pragma once
// The preparation of the engine's package environment (`uv sync`), with uv's progress lines
// handed on for display. Started by the onboarding and settings windows:
//
//     auto *prep = Engine::prepare([](const QString &line) { ... });
//     connect(prep, &Engine::Preparation::finished, this, [](const Engine::Outcome &o) { ... });
//
// For recognition on this computer, a successful sync is not yet a ready engine: the local
// packages may not have been installed (their lock entries can be missing), so the environment
// is asked to import them before the marker is written.
//
// Cancelling terminates uv. The preparation deletes itself after `finished`.

#include "engine/childtask.h"
#include "engine/outputbuffers.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace Engine {

class Preparation : public ChildTask {
    Q_OBJECT
public:
    // Each non-empty progress line of uv, trimmed; called in order, one at a time.
    using DetailHandler = std::function<void(const QString &line)>;

    // `localCheck`: the command that proves the local packages import; none for the cloud.
    Preparation(Command command, std::optional<Command> localCheck, DetailHandler detail, QObject *parent = nullptr);

protected:
    void readError(const QByteArray &chunk) override;
    void exited(int status) override;
    void cancelled() override;

private:
    friend Preparation *runPreparation(DetailHandler, QObject *);
    bool take(const QByteArray &line);
    void checked(const Outcome &outcome);

    std::optional<Command> m_localCheck;
    DetailHandler m_detail;
    LineBuffer m_lines;
    QString m_last;
    QPointer<ChildTask> m_check;
};

// `uv run --no-sync --extra local python -c "import faster_whisper, pyannote.audio"` in the
// engine's project folder.
Command localCheckCommand();

Preparation *runPreparation(Preparation::DetailHandler detail, QObject *parent = nullptr);

} // namespace Engine
