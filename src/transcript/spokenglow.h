#pragma once
// SpokenGlow: the soft pill under the word being spoken, which glides from word to word, and
// the fainter ghost under the word the pointer rests on (an underline while Alt is held, which
// announces a correction click). They are painted under a turn's text in the same pass as the
// text, never over it. Also the two geometry rules that relate words and points, used by the
// glow, the row's hover and the clip offer: the rectangle of a word in a laid-out turn, and the
// word under a point.
//
// A TurnLayout lays each paragraph out on its own, so a Spot's paragraph names the layout and its
// range the characters in it. Rectangles and points are in the text's own coordinates: its top
// left is (0, 0). GUI thread only: the blurred pill images are cached for it.

#include "transcript/turntext.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;
class TurnLayout;

namespace SpokenGlow {

// One movement of a pill. At rest (no from, no to, progress 1) it draws nothing.
struct Glide {
    std::optional<Spot> from;
    std::optional<Spot> to;
    double progress = 1;

    bool atRest() const { return !from && !to && progress >= 1; }
    bool operator==(const Glide &) const = default;
};

// The rectangle of the word at `spot`: the union of its characters' cells on the first line of
// its paragraph that holds any of them (a word split over two lines gives its first part).
// None when the paragraph is not laid out or no character of the range is.
std::optional<QRectF> rect(const Spot &spot, const TurnLayout &layout);

// The word under `point`, chosen from `words`: the first line whose band (its height and 4
// pixels above and below) holds the point decides; the character cell under the point gives the
// word it belongs to by wordAt(). So a point over the space or comma after a word gives that
// word, one before a paragraph's first word or right of a line's last character gives none.
std::optional<Spot> word(const QPointF &point, const TurnLayout &layout, const QList<Spot> &words);

// One glide as at most two pills, each a rectangle and an opacity: on one line a single pill
// slides and stretches on its way; between lines the two pills cross-fade.
void move(const Glide &glide, const TurnLayout &layout, const std::function<void(const QRectF &, double)> &draw);

// How much of the spoken pill sits on the ghost's word now: 1 when it has arrived there.
double overlap(const Glide &glide, const Glide &ghost);

// What the glow draws for a row.
struct Stroke {
    enum class Kind { Underline, Ghost, Spoken };
    Kind kind = Kind::Spoken;
    QRectF rect;
    double opacity = 0; // the underline's own opacity, or the pill's
    double sheen = 0;
    bool operator==(const Stroke &) const = default;
};

// The speaker colour and how strongly it shows in the scheme: stronger and with less white
// sheen on dark paper.
struct Look {
    QColor color;
    double strength = 0.32;
    double sheen = 0.4;

    static Look of(const QColor &color, bool dark);
};

// The ghost first, then the spoken pill above it. The ghost fades where the spoken pill already
// is; while `editing` it is an underline instead.
QList<Stroke> strokes(const Glide &glide, const Glide &ghost, bool editing, const Look &look,
                      const TurnLayout &layout);

// Paints `strokes` with the text's top left at `origin`.
void paint(QPainter &painter, const QList<Stroke> &strokes, const Look &look, const QPointF &origin);

// One pill over the word rectangle `r`: a blurred halo and a gradient body with a white sheen
// at its top; nothing at an opacity of 0.01 or less.
void glow(QPainter &painter, const QRectF &r, double opacity, double sheen, const Look &look);

} // namespace SpokenGlow
