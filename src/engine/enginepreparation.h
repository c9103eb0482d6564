#pragma once
// The preparation of the engine's package environment (`uv sync`), with uv's progress lines
// handed on for display. Started by the onboarding and settings windows:
//
//     auto *prep = Engine::prepare([](const QString &line) { ... });
//     connect(prep, &Engine::Preparation::finished, this, [](const Engine::Outcome &o) { ... });
//
// Cancelling terminates uv. The preparation deletes itself after `finished`.

#include "engine/childtask.h"
#include "engine/outputbuffers.h"

#include <functional>

namespace Engine {

class Preparation : public ChildTask {
    Q_OBJECT
public:
    // Each non-empty progress line of uv, trimmed; called in order, one at a time.
    using DetailHandler = std::function<void(const QString &line)>;

    Preparation(Command command, DetailHandler detail, QObject *parent = nullptr);

protected:
    void readError(const QByteArray &chunk) override;
    void exited(int status) override;

private:
    friend Preparation *prepare(DetailHandler, QObject *);
    bool take(const QByteArray &line);

    DetailHandler m_detail;
    LineBuffer m_lines;
    QString m_last;
};

Preparation *prepare(Preparation::DetailHandler detail, QObject *parent = nullptr);

} // namespace Engine
