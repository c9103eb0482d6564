#include "clips/clipmotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

enum class Way { Hold, Arrive, Line, Hop };

struct Key {
    double time;
    double x;
    double y;
    Way way;
};

double bump(double x, double width)
{
    const double z = x / width;
    return std::exp(-z * z);
}

struct PathPoint {
    double x;
    double y;
    double arc;
};

PathPoint along(const std::vector<Key> &keys, double t)
{
    if (t <= keys.front().time)
        return {keys.front().x, keys.front().y, 0};
    for (size_t i = 1; i < keys.size(); ++i) {
        const Key &k = keys[i];
        if (k.time < t)
            continue;
        // Every key before this one lies before t, so the span is never empty.
        const Key &p = keys[i - 1];
        const double u = (t - p.time) / (k.time - p.time);
        const double dx = k.x - p.x;
        const double dy = k.y - p.y;
        switch (k.way) {
        case Way::Hop: {
            const double s = ClipMotion::smoothstep(u);
            return {p.x + s * dx, p.y + s * dy, std::sin(std::numbers::pi * u)};
        }
        case Way::Arrive:
            // Down first, sideways at the end.
            return {p.x + ClipMotion::smoothstep((u - 0.42) / 0.58) * dx, p.y + ClipMotion::smoothstep(u / 0.46) * dy, 0};
        case Way::Line:
        case Way::Hold:
            return {p.x + u * dx, p.y + u * dy, 0};
        }
    }
    return {keys.back().x, keys.back().y, 0};
}

} // namespace

ClipMotion::ClipMotion(const Clip &clip, const ClipLayout &layout)
{
    const int n = int(std::min(clip.words.size(), layout.spots.size()));
    if (n == 0)
        return;
    const double size = layout.size;
    const double depth = 17 * size / 70;
    const auto &spots = layout.spots;
    const auto y = [&](int k) { return spots.at(k).base + depth; };
    const auto sameLine = [&](int a, int b) { return spots.at(a).line == spots.at(b).line; };

    // Word windows: when the paw slides under each word.
    std::vector<double> from(n), to(n);
    spoken.resize(n);
    for (int k = 0; k < n; ++k) {
        const Clip::Word &w = clip.words.at(k);
        spoken[k] = w.start + Clip::leadIn;
        from[k] = spoken[k];
        to[k] = std::min(w.start + 0.75, w.end) + Clip::leadIn;
    }
    for (int k = 0; k + 1 < n; ++k) {
        if (sameLine(k, k + 1)) {
            to[k] = std::min(to[k], from[k + 1]);
        } else {
            from[k + 1] = spoken[k + 1] + 0.06;
            to[k] = std::min(to[k], from[k + 1] - 0.2);
        }
        to[k] = std::max(to[k], from[k] + 0.03);
    }

    for (int k = 0; k < n; ++k) {
        if (!clip.words.at(k).mark)
            continue;
        if (!runs.empty() && runs.back().last == k - 1 && sameLine(k, k - 1)) {
            runs.back().last = k;
            runs.back().x1 = spots.at(k).x1;
            runs.back().to = to[k];
        } else {
            runs.push_back({k, k, spots.at(k).x0, spots.at(k).x1, y(k), from[k], to[k]});
        }
    }

    const double running = clip.runningTime();
    std::vector<Key> keys;
    keys.push_back({0.3, 834, -80, Way::Hold});
    keys.push_back({from[0] - 0.04, spots.at(0).x0, y(0), Way::Arrive});
    keys.push_back({from[0], spots.at(0).x0, y(0), Way::Line});
    keys.push_back({to[0], spots.at(0).x1, y(0), Way::Line});
    for (int k = 1; k < n; ++k) {
        keys.push_back({from[k], spots.at(k).x0, y(k), sameLine(k, k - 1) ? Way::Line : Way::Hop});
        keys.push_back({to[k], spots.at(k).x1, y(k), Way::Line});
    }
    std::vector<double> taps;
    if (!runs.empty()) {
        const Run &last = runs.back();
        const double end = to[n - 1];
        keys.push_back({end + 0.14, spots.at(n - 1).x1, y(n - 1), Way::Line});
        keys.push_back({end + 0.4, (last.x0 + last.x1) / 2 + 36 * size / 70, last.y, Way::Hop});
        taps = {end + 0.4, end + 0.72};
    }
    keys.push_back({running + 1, keys.back().x, keys.back().y, Way::Line});

    std::vector<double> touches;
    for (const Run &r : runs)
        touches.push_back(r.from);
    touches.insert(touches.end(), taps.begin(), taps.end());
    const double lookFrom = (taps.empty() ? to[n - 1] + 0.15 : taps.back()) + 0.25;

    // Critically damped springs, one step at a time.
    constexpr double dt = 1.0 / stepsPerSecond;
    const PathPoint start = along(keys, 0);
    QPointF p(start.x, start.y);
    QPointF v(0, 0);
    double lift = 0.17, liftVelocity = 0;
    double lean = 0, leanVelocity = 0;
    std::vector<double> drawn;
    for (const Run &r : runs)
        drawn.push_back(r.x0);

    const int count = int(running * stepsPerSecond) + 1;
    steps.reserve(size_t(count));
    for (int k = 0; k < count; ++k) {
        const double t = double(k) / stepsPerSecond;
        const double a = t + 0.045;  // the paw looks a little ahead so it arrives on time
        const PathPoint target = along(keys, a);

        double liftTarget = 0.17 + 0.2 * target.arc;
        for (int l = 0; l < n; ++l) {
            if (!clip.words.at(l).mark)
                liftTarget -= 0.05 * bump(a - spoken[l] - 0.03, 0.045);
        }
        for (const Run &r : runs) {
            if (a >= r.from - 0.05 && a <= r.to)
                liftTarget = 0.0744;
        }
        if (!taps.empty() && a >= taps.front()) {
            liftTarget = 0.0744;
            for (size_t j = 0; j + 1 < taps.size(); ++j) {
                if (taps[j] + 0.1 < a && a < taps[j + 1] - 0.07)
                    liftTarget = 0.23;
            }
        }

        v += (QPointF(target.x, target.y) - p) * 1600 * dt - v * 80 * dt;
        p += v * dt;

        for (size_t j = 0; j < runs.size(); ++j) {
            const Run &r = runs[j];
            if (t >= r.from - 0.02 && t <= r.to + 0.08)
                drawn[j] = std::max(drawn[j], std::min(r.x1, p.x()));
            else if (r.to < t)
                drawn[j] = r.x1;
        }

        double squash = 0;
        for (const double w : touches)
            squash += bump(t - w - 0.035, 0.045);
        double pull = 0;
        for (const double tap : taps)
            pull += bump(t - tap - 0.05, 0.07);
        pull *= 0.035;

        const double b = t + 0.08;
        Step step;
        step.drop = -360 * (1.7 * std::exp(-8.5 * b) * std::cos(11.5 * b) - pull);
        step.look = ClipMotion::smoothstep(std::clamp(4 * (t - lookFrom), 0.0, 1.0));

        liftVelocity += ((liftTarget - lift) * 1600 - liftVelocity * 80) * dt;
        lift += liftVelocity * dt;
        const double leanTarget = (700 - p.x()) / 360 * (1 - step.look) * 0.045;
        leanVelocity += ((leanTarget - lean) * 25 - leanVelocity * 10) * dt;
        lean += leanVelocity * dt;

        step.swing = 0.07 * std::exp(-3.2 * b) * std::sin(8.5 * b) + lean + 0.006 * std::sin(2.1 * t);
        step.breathe = 0.006 * std::sin(2 * std::numbers::pi * t / 3.2);
        step.toe = p;
        step.lift = lift;
        step.squash = squash;
        step.drawn = drawn;
        steps.push_back(std::move(step));
    }
}

const ClipMotion::Step &ClipMotion::step(double t) const
{
    static const Step still;
    if (steps.empty())
        return still;
    const double index = std::round(t * stepsPerSecond);  // halves away from zero
    if (!(index > 0))
        return steps.front();
    if (index >= double(steps.size() - 1))
        return steps.back();
    return steps[size_t(index)];
}

double ClipMotion::smoothstep(double u)
{
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3 - 2 * u);
}
