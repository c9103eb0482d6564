#pragma once
// The live eyes of the watching cat: pupils that ease towards the pointer and lids that blink
// now and then, drawn over the artwork's eye whites. `Gaze` keeps one cat's pupil offsets and
// its blink schedule; everything else here is pure geometry. Time is in seconds on any clock
// that moves forward; the random source of the blink intervals can be given. GUI thread only.

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

// A cat picture and where its eyes are.
struct CatPose {
    QString image;                   // catalogue name of the artwork
    std::optional<QString> headphones; // catalogue name of the headphones drawn over it
    double aspect;                   // width / height of the artwork
    QList<QPointF> eyes;             // eye centres, as fractions of width and height (y down)
    double radius;                   // eye radius as a fraction of the width
    QColor lid;                      // the colour of the lids: the cat's fur
    bool upsideDown;                 // the upper lids are at the bottom of the eye

    static const CatPose &about();
    static const CatPose &hanging();
};

class Gaze {
public:
    // Gives a uniformly random number from `low` to `high`, both included.
    using Random = std::function<double(double low, double high)>;

    // The first blink comes 1.5 to 5 s after `now`. No random source takes the system's.
    explicit Gaze(double now, Random random = {});

    struct Lids {
        QPainterPath upper;
        QPainterPath lower;
        QPainterPath edge;
    };

    // How far the lids are closed (0 to 1) `seconds` after a blink started.
    static double closing(double seconds);
    // The outlines of one eye's lids closed by `close` (0 to 1); `flip` mirrors them top to bottom.
    static Lids lids(double close, const QPointF &centre, double radius, bool flip);
    // Where a pupil of an eye of radius `eyeRadius` at `centre` wants to be, as an offset, with the
    // pointer at `pointer` (same coordinates, y down); none when there is no pointer to look at.
    static QPointF target(const QPointF &centre, const std::optional<QPointF> &pointer, double eyeRadius);

    // One frame at time `t` on a canvas of `size`: moves the pupils and draws the eyes.
    // `pointer` is in the canvas's coordinates (none: the cat is in no window); `still` centres
    // the pupils at once and draws no lids.
    void draw(QPainter &painter, const CatPose &pose, const QSizeF &size, double t, bool still,
              const std::optional<QPointF> &pointer);

    const QList<QPointF> &offsets() const { return m_offsets; }
    double blinkAt() const { return m_blinkAt; }

    // One eye of radius `radius` at `centre` with its pupil at `offset` and its lids closed by
    // `closing` (0: open, no lids drawn).
    static void drawEye(QPainter &painter, const QPointF &centre, double radius, const QPointF &offset,
                        double closing, const QColor &lid, bool flip);

private:
    Random m_random;
    QList<QPointF> m_offsets;
    std::optional<double> m_last;
    double m_blinkAt;
};
