#pragma once
// Work done a slice of time per turn of the event loop, so that a library of thousands never
// holds the window: each slice runs for a given time (at least one step), and the next slice
// comes on a timer, not as a posted call, since posted calls run before the window's timers and
// input and slice after slice would hold those up.

#include <QElapsedTimer>

#include <chrono>

namespace Turns {

// How long after one slice the next one comes.
inline constexpr std::chrono::milliseconds next{1};

// Runs `step(i)` for i from `from` up to `end` for `length`, at least once; where to go on from,
// or `end`.
template <typename Step>
qsizetype run(qsizetype from, qsizetype end, std::chrono::milliseconds length, Step step)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype i = from;
    for (; i < end; ++i) {
        if (i > from && std::chrono::milliseconds(clock.elapsed()) >= length)
            break;
        step(i);
    }
    return i;
}

} // namespace Turns
