#pragma once
// How the cat and its paw move through a clip: the paw waits above the frame, drops onto the
// first word as it begins, slides under each word while it is said, hops to the next line,
// draws the red underline under the marked words and at the end hops back to the last
// underline and taps it twice; the cat bounces in, sways, breathes, leans towards the paw,
// follows it with its eyes and finally looks ahead. Computed once per clip as a table of states
// at 240 steps a second, so a frame of any time costs one look-up. Times are video time;
// positions frame points. A value; any thread.

#include "clips/clip.h"
#include "clips/cliplayout.h"

#include <QPointF>

#include <vector>

struct ClipMotion {
    static constexpr int stepsPerSecond = 240;

    struct Step {
        QPointF toe;                // the paw's tip; the underline grows behind it
        double lift = 0;            // height over the page: 0.0744 pressed, 0.17 hovering
        double squash = 0;          // touch-down pulse, about 1 at a touch
        std::vector<double> drawn;  // per run, the x its underline has reached
        double drop = 0;            // the cat's vertical offset in points, negative higher
        double swing = 0;           // the cat's turn in radians about its hanging point
        double look = 0;            // 0 … 1, how far the eyes have stopped following the paw
        double breathe = 0;         // the cat's relative change of scale
    };

    // One underline: marked words next to each other on one line.
    struct Run {
        int first = 0;   // word indices
        int last = 0;
        double x0 = 0;   // horizontal extent
        double x1 = 0;
        double y = 0;    // centre line
        double from = 0; // when the paw starts and stops drawing it
        double to = 0;
        bool operator==(const Run &) const = default;
    };

    // `layout` is the clip's own layout, one spot per word; the clip has at least one word.
    ClipMotion(const Clip &clip, const ClipLayout &layout);

    // 0 below 0, 1 above 1, and an S-curve between: the ease of the motions and the words' glow.
    static double smoothstep(double u);

    // The state at video time `t`: the step nearest to it (halves away from zero), clamped to
    // the table.
    const Step &step(double t) const;

    std::vector<Step> steps;     // at t = k / 240 for k = 0 … running time × 240
    std::vector<Run> runs;       // in word order
    std::vector<double> spoken;  // per word, the video time at which it begins
};
