#pragma once
// The engine's progress lines and how fast they are shown: every stage stays on screen at
// least `hold` before a following stage replaces it, so a burst of quick stages reads as steps
// instead of a flicker; progress within a stage passes at once.

#include "engine/clock.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Engine {

// One line of the engine's standard output: {"stage": <string>, "progress": <number>}.
struct Progress {
    QString stage;
    double progress = 0;

    // None for anything that is not such an object; other keys are ignored.
    static std::optional<Progress> fromJson(const QByteArray &line);
};

struct StagePace {
    using Instant = Clock::Instant;
    static constexpr Instant hold = std::chrono::milliseconds(450);

    struct Shown {
        QString stage;
        // When the stage was, or will be, shown.
        Instant since;
    };
    std::optional<Shown> shown;

    // How long a line of `stage`, read at `now`, waits before it is shown (zero for none);
    // remembers when it will be shown.
    Instant wait(const QString &stage, Instant now);
};

} // namespace Engine
