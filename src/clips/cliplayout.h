#pragma once
// Where the words of a clip stand on its card: left-aligned lines in a fixed column of the
// 1080×1350 frame, at the largest size of a ladder at which they fit. The same layout decides
// whether a cut is valid, where the paw moves and where each word is drawn. Frame points: x to
// the right, y down. A pure value; any thread.

#include <QList>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

struct ClipLayout {
    struct Spot {
        int line = 0;      // 0 for the first
        double x0 = 0;     // left and right edges of the word
        double x1 = 0;
        double base = 0;   // the baseline of its line
        bool operator==(const Spot &) const = default;
    };

    // The widths of the words at one size, and of one space between them.
    struct Widths {
        QList<double> words;
        double space = 0;
    };
    // Measures words at a size; none when they cannot be measured. Tests give fixed widths; the
    // clips use widths() with the clip's own face.
    using Measure = std::function<std::optional<Widths>(const QStringList &words, double size)>;

    // Tried from the largest down; at 38 the column is 768 points wide and holds 8 lines.
    static constexpr std::array<double, 8> sizes{88, 78, 70, 62, 54, 48, 42, 38};
    static constexpr double left = 132;
    static constexpr double bottom = 1100;

    // The column's right edge, the line height, the first baseline before centring and the most
    // lines that fit, at `size`.
    static double rightEdge(double size);
    static double lineHeight(double size);
    static double top(double size);
    static int mostLines(double size);

    // The words measured in the clip's serif face; none when the face cannot be read.
    static std::optional<Widths> widths(const QStringList &words, double size);

    // Words of `widths` laid out at `size`; none when there are none or they do not fit. A word
    // wider than the column is never broken and never gets a line of its own that it overflows.
    static std::optional<ClipLayout> make(const QList<double> &widths, double space, double size);

    // The layout at the first size of the ladder at which `words` fit, measuring them anew at
    // each size; none when they fit at none.
    static std::optional<ClipLayout> fit(const QStringList &words, const Measure &measure = widths);

    QList<Spot> spots;  // one per word, in word order
    double size = 0;
    int lines = 0;      // at least 1
};
