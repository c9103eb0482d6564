#pragma once
// Draws the frames of a clip: the still base (background, card, speaker line, caption and
// brand), the red underlines drawn so far, the words darkening as they are spoken, and the
// cat with its arm and paw where the motion table puts them. The same renderer serves the
// sheet's preview at three quarters and the video at full size.
//
// A frame is 1080×1350 frame points (x right, y down; one pixel per point at scale 1) drawn
// into a canvas: a QImage in premultiplied ARGB32 (blue, green, red, alpha in memory, as the
// encoder reads it) that owns its pixels or wraps a caller's buffer. Everything that does not
// move is prepared once: the layout, the word outlines, the motion table and the base image
// (made again only for another scale, once). A ClipFrame is immutable and its copies share
// what it prepared, so several threads may draw frames of one clip at once, each into its own
// canvas.

#include "clips/clip.h"
#include "clips/clipart.h"
#include "clips/cliplayout.h"
#include "clips/clipmotion.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class ClipFrame {
public:
    static constexpr int width = 1080;
    static constexpr int height = 1350;

    struct Canvas {
        QImage image;
        double scale = 1;
    };

    // A line of the base image with the size it is set at.
    struct Line {
        QString text;
        double size = 0;
    };

    // A canvas of 1080 × `scale` by 1350 × `scale` pixels (whole pixels, cut toward zero). With
    // `into` it draws into that memory, `bytesPerLine` apart (0: four bytes a pixel, packed),
    // which must outlive it; otherwise it owns its pixels. None for a size or spacing that
    // cannot hold a frame.
    static std::optional<Canvas> canvas(double scale, uchar *into = nullptr, qsizetype bytesPerLine = 0);

    // None when the words fit at no size or the base image cannot be made.
    static std::optional<ClipFrame> make(const Clip &clip, const ClipArt &art);

    // The frame at video time `t` (frame i is at i / 30). The canvas must not be shared.
    void draw(Canvas &canvas, double t) const;

    const Clip &clip() const;
    const ClipLayout &layout() const;
    const ClipMotion &motion() const;
    const ClipArt &art() const;
    // The base image at full size.
    const QImage &base() const;

    // The speaker's name and the caption as they are set: the largest size that fits the room
    // the cat leaves (40 to 30 for the name, 30 to 22 for the caption), else the smallest size
    // cut with "…".
    static Line nameLine(const QString &name);
    static Line captionLine(const QString &caption, bool underName);
    // Where the name and the caption start and how much room they have.
    static constexpr QPointF nameOrigin{168, 348};
    static QPointF captionOrigin(bool underName);
    static double nameRoom();
    static double captionRoom(bool underName);

private:
    struct Data;
    std::shared_ptr<const Data> d;
};
