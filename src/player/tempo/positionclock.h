#pragma once
// PositionClock: the position heard, read as an even clock. The audio thread's reports of what
// is heard move in steps (the sound server tells its timing now and then), so read as they come
// a position would stand still and then jump. Between reads the clock runs on the monotonic
// clock at the speed heard, and each report corrects it by a share of the difference; a report
// far off (a seek, a stall, a new speed) is taken as it is. Plain arithmetic on the caller's
// times: any thread, one caller at a time.

#include <optional>

class PositionClock {
public:
    // Seconds off at which a report is taken as it is rather than eased into: well beyond the
    // steps of the timing reports at any speed offered.
    static constexpr double snap = 0.5;
    // The share of a smaller difference corrected at each read: small enough that a read ten
    // times a second never moves much more than the time between reads.
    static constexpr double gain = 0.1;

    // The position at `now` (seconds on a monotonic clock), given the report's position carried
    // forward to `now` and the speed it runs at (0 while nothing plays).
    double read(double reported, double tempo, double now);
    // Forgets the run so far: the next report is taken as it is.
    void reset() { m_position.reset(); }

private:
    std::optional<double> m_position;
    double m_at = 0;
    double m_tempo = 0;
};
