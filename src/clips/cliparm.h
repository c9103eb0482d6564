#pragma once
// The cat's arm in a clip frame: it comes down from above the frame along x = 985, turns left
// just below the paw's height, runs left and rises by 17° into the paw; red, shaded across its
// width, with a light line along it, a shadow and a soft glow. Frame points, drawn with the
// canvas's scale `k`; `c` is the clip's own scale (its type size over 70). Above its corner the
// arm is the same in every frame, so a frame takes those rows from an image drawn once
// (drawStraight) and draws only the rest. Any thread; only the given canvas is touched.

#include <QImage>
#include <QPointF>

class QPainter;

namespace ClipArm {

struct Shape {
    QPointF end;     // where it meets the paw
    double g = 0;    // radius of the last bend, into the paw
    double a1 = 0;   // where the run along the paw's height meets that bend
    double b1 = 0;
    double r = 0;    // radius of the corner from the way down into that run
    double top = 0;  // where it starts, above the frame
};

Shape to(QPointF end, double c);

// The canvas rows (of `height`) above which the arm of `shape`, its glow and shadow included,
// is only its straight way down.
int straightRows(const Shape &shape, double c, double k, int height);

// The way down alone over the canvas's whole height.
void drawStraight(QImage &canvas, double k, double c);

// The arm of `shape` on rows from `fromRow` on; `p` paints on `canvas` in frame points.
void draw(QPainter &p, QImage &canvas, double k, const Shape &shape, double c, int fromRow);

} // namespace ClipArm
