#pragma once
// The two pictures of a clip, the hanging cat and its paw ("Clip/Cat" and "Clip/Paw" of the
// asset catalogue), with the geometry the frames rely on: where the cat's eyes are, the outline
// of its left side that the speaker line keeps clear of, where each picture is drawn and the
// paw's anchor. All in frame points of the untransformed pictures.
//
// The pictures are drawings, rasterised once for each scale a canvas asks for and then kept;
// copies share them. Any thread: the rasterised images are made under a lock and only read
// afterwards.

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class ClipArt {
public:
    struct Eye {
        QPointF centre;
        double radius;
        QPointF pupil;  // at rest
        double pupilRadius;
    };
    // A point of the cat's left outline: at height y, its leftmost x.
    struct EdgePoint {
        double y;
        double x;
    };
    struct Pictures {
        QImage cat;  // catRect at the canvas's scale
        QImage paw;  // pawRect, finer than the canvas, since the paw grows as it lifts
    };

    static constexpr std::array<Eye, 2> eyes{{
        {{631.8, 129.2}, 45.2, {640.0, 130.7}, 33.0},
        {{796.7, 127.2}, 45.7, {783.3, 129.3}, 32.3},
    }};
    static constexpr std::array<EdgePoint, 5> leftEdge{{{290, 486}, {320, 499}, {350, 518}, {380, 551}, {410, 600}}};
    // Where the pictures are drawn before they move.
    static constexpr QRectF catRect{429, -245, 601.5, 684};
    static constexpr QRectF pawRect{494, 799.5, 111.5, 105.5};
    // The paw picture's point that is placed on the paw's anchor.
    static constexpr QPointF pawAnchor{592.8, 867.7};
    // The paw is rasterised this much finer than the canvas.
    static constexpr double pawDetail = 1.5;

    // Both pictures from the asset catalogue; none when either is missing or not a drawing.
    static std::optional<ClipArt> load();
    static std::optional<ClipArt> load(const QString &catFile, const QString &pawFile);

    // The rightmost x that text may reach at height `top`: the cat's left outline there, less
    // the slant of the hanging cat and a margin.
    static double room(double top);

    // The pictures for a canvas of `scale`; made on first use for each scale.
    Pictures pictures(double scale) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
