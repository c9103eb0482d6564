#include "clips/clipframe.h"

#include "clips/clipshadow.h"
#include "clips/cliptype.h"

#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace {

constexpr QRectF card{60, 236, 960, 974};
constexpr double cardRadius = 36;
constexpr QRectF dot{132, 323, 22, 22};
constexpr double brandBaseline = (1210 + 1350) / 2.0 + 18;
const QString brand = QStringLiteral("Talvoren");

const QColor clipRed(225, 67, 66);
const QColor ink(43, 39, 34);

// The paw and the squash are turned by 163°, the way the paw points.
constexpr double pawTurn = 2.844886680750757;
constexpr double sin17 = 0.29237170472273705;
constexpr double versin17 = 0.043695244036964564;
constexpr double tan8_5 = 0.1494510013491279;

double smoothstep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

QColor rgb(quint32 value)
{
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// A line towards `corner`, then an arc of `radius` that turns from that line into the one from
// `corner` towards `towards`, touching both.
void arcTo(QPainterPath &path, QPointF corner, QPointF towards, double radius)
{
    const QPointF from = path.currentPosition();
    const QPointF d0 = from - corner;
    const QPointF d1 = towards - corner;
    const double l0 = std::hypot(d0.x(), d0.y());
    const double l1 = std::hypot(d1.x(), d1.y());
    if (!(radius > 0) || l0 <= 0 || l1 <= 0) {
        path.lineTo(corner);
        return;
    }
    const QPointF u0 = d0 / l0;
    const QPointF u1 = d1 / l1;
    const double angle = std::acos(std::clamp(u0.x() * u1.x() + u0.y() * u1.y(), -1.0, 1.0));
    if (angle < 1e-9 || angle > std::numbers::pi - 1e-9) {
        path.lineTo(corner);
        return;
    }
    const double reach = radius / std::tan(angle / 2);
    const QPointF start = corner + u0 * reach;
    const QPointF end = corner + u1 * reach;
    QPointF bisector = u0 + u1;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = corner + bisector * (radius / std::sin(angle / 2));
    // QPainterPath counts angles counter-clockwise with y up.
    const auto degrees = [&](QPointF p) { return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180 / std::numbers::pi; };
    const double a0 = degrees(start);
    double sweep = degrees(end) - a0;
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    path.lineTo(start);
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), a0, sweep);
}

// The arm from above the frame down to the paw, for its end point `end` and the clip's scale c.
struct Arm {
    QPointF end;
    double g = 0;   // radius of the last bend, into the paw
    double a1 = 0;  // where the run along the paw's height meets that bend
    double b1 = 0;
    double r = 0;   // radius of the corner from the way down into that run
    double top = 0; // where it starts, above the frame
};

Arm armFor(QPointF end, double c)
{
    Arm arm;
    arm.end = end;
    arm.g = 36 * c;
    // The last bend turns the arm up by 17° into the paw.
    arm.a1 = std::min(end.x() + arm.g * sin17, 985 - 11 * c);
    arm.b1 = end.y() + arm.g * versin17;
    arm.r = std::min(985 - arm.a1, 40 * c);
    arm.top = std::min(arm.b1 - arm.r - 72, -200.0);
    return arm;
}

// The outline of the arm along `centre`: 36 points wide at scale 1, rounded at its ends and bends.
QPainterPath armOutline(const QPainterPath &centre, double c)
{
    QPainterPathStroker stroker;
    stroker.setWidth(2 * 18 * c);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    return stroker.createStroke(centre);
}

void armShade(QGradient &gradient)
{
    gradient.setColorAt(0, QColor(245, 86, 84));
    gradient.setColorAt(0.45, QColor(222, 68, 67));
    gradient.setColorAt(1, QColor(192, 63, 63));
    gradient.setSpread(QGradient::PadSpread);
}

// How far above the arm's way down the glow of its corner reaches, in device pixels: rows above
// that see only a straight arm.
double armGlowReach(double c, double k)
{
    return 3 * 17 * c * k + 3;
}

// The arm's shadow and glow under its outline (frame points), inside `within` when given.
void armHalo(QImage &target, double k, const QPainterPath &outline, double c, const QRectF &within)
{
    const QRectF bounds = QTransform::fromScale(k, k).mapRect(outline.boundingRect());
    const auto shape = [&](QPainter &m) {
        m.scale(k, k);
        m.fillPath(outline, Qt::black);
    };
    ClipShadow::cast(target, bounds, shape, withAlpha(QColor(58, 10, 10), 0.28), QPointF(7 * c, 9 * c) * k,
                     11 * c * k, within);
    ClipShadow::cast(target, bounds, shape, withAlpha(QColor(240, 80, 78), 0.3), QPointF(0, 0), 34 * c * k, within);
}

// A light line along the arm, a little right of and above its middle; it stays inside.
void armHighlight(QPainter &p, const QPainterPath &centre, double c)
{
    p.save();
    p.translate(5 * c, -c);
    p.strokePath(centre, QPen(withAlpha(QColor(255, 228, 232), 0.62), 3 * c, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
}

// The way down alone, the whole height of the frame: every frame's arm is this above its corner.
void drawStraightArm(ClipFrame::Canvas &canvas, double c)
{
    const double k = canvas.scale;
    QPainterPath centre;
    centre.moveTo(985, -400);
    centre.lineTo(985, ClipFrame::height + 400);
    const QPainterPath outline = armOutline(centre, c);
    armHalo(canvas.image, k, outline, c, {});
    QPainter p(&canvas.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(k, k);
    p.fillPath(outline, clipRed);
    const double o = 18 * c;
    QLinearGradient across(QPointF(985 - o, 0), QPointF(985 + o, 0));
    armShade(across);
    p.fillRect(QRectF(985 - o, -400, 2 * o, ClipFrame::height + 800), across);
    armHighlight(p, centre, c);
}

ClipFrame::Line fitted(const QString &text, ClipType::Face face, int largest, int smallest, double room)
{
    for (int size = largest; size >= smallest; --size) {
        const std::optional<double> w = ClipType::width(text, face, size);
        if (w && *w <= room)
            return {text, double(size)};
    }
    return {ClipType::elided(text, face, smallest, room), double(smallest)};
}

// The still parts of a frame, in frame points, ready to be drawn at any scale.
struct Still {
    QColor background0{41, 118, 224}, background1{75, 104, 210}, background2{109, 84, 184};
    bool speaker = false;
    QColor tint;
    QPainterPath name;
    QPainterPath caption;
    QPainterPath brand;
};

Still stillOf(const Clip &clip)
{
    Still still;
    still.speaker = clip.speaker.has_value();
    if (still.speaker) {
        still.tint = rgb(clip.tint);
        const ClipFrame::Line line = ClipFrame::nameLine(*clip.speaker);
        still.name = ClipType::path(line.text, ClipType::Face::Name, line.size).translated(ClipFrame::nameOrigin);
    }
    const ClipFrame::Line caption = ClipFrame::captionLine(clip.caption, still.speaker);
    still.caption = ClipType::path(caption.text, ClipType::Face::Caption, caption.size)
                        .translated(ClipFrame::captionOrigin(still.speaker));
    const double brandSize = 52;
    const double brandWidth = ClipType::width(brand, ClipType::Face::Brand, brandSize).value_or(0);
    still.brand = ClipType::path(brand, ClipType::Face::Brand, brandSize)
                      .translated((ClipFrame::width - brandWidth) / 2, brandBaseline);
    return still;
}

void drawStill(const Still &still, ClipFrame::Canvas &canvas)
{
    const double k = canvas.scale;
    QPainter p(&canvas.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(k, k);
    const QRectF frame(0, 0, ClipFrame::width, ClipFrame::height);

    QLinearGradient background(QPointF(0, ClipFrame::height), QPointF(ClipFrame::width, 0));
    background.setColorAt(0, still.background0);
    background.setColorAt(0.5, still.background1);
    background.setColorAt(1, still.background2);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(frame, background);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    QRadialGradient light(QPointF(0, 0), 900);
    light.setColorAt(0, withAlpha(Qt::white, 0.16));
    light.setColorAt(1, withAlpha(Qt::white, 0));
    p.fillRect(QRectF(0, 0, 900, 900), light);

    QPainterPath cardPath;
    cardPath.addRoundedRect(card, cardRadius, cardRadius);
    ClipShadow::cast(
        canvas.image, QTransform::fromScale(k, k).mapRect(card),
        [&](QPainter &m) {
            m.scale(k, k);
            m.fillPath(cardPath, Qt::black);
        },
        withAlpha(QColor(10, 16, 64), 0.38), QPointF(26, 44) * k, 70 * k);
    p.fillPath(cardPath, QColor(251, 248, 241));

    if (still.speaker) {
        QPainterPath circle;
        circle.addEllipse(dot);
        p.fillPath(circle, still.tint);
        p.fillPath(still.name, ink);
    }
    p.fillPath(still.caption, QColor(125, 116, 106));
    p.fillPath(still.brand, Qt::white);
}

// A word's coverage at one scale, on whole device pixels from `at`.
struct WordMask {
    QPoint at;
    int width = 0;
    int height = 0;
    std::vector<uchar> coverage;
};

WordMask maskOf(const QPainterPath &frameOutline, double scale)
{
    const QPainterPath outline = QTransform::fromScale(scale, scale).map(frameOutline);
    const QRectF bounds = outline.boundingRect();
    WordMask mask;
    if (bounds.isEmpty())
        return mask;
    mask.at = QPoint(int(std::floor(bounds.left())) - 1, int(std::floor(bounds.top())) - 1);
    mask.width = int(std::ceil(bounds.right())) - mask.at.x() + 2;
    mask.height = int(std::ceil(bounds.bottom())) - mask.at.y() + 2;
    QImage image(mask.width, mask.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-mask.at);
        p.fillPath(outline, Qt::white);
    }
    mask.coverage.resize(size_t(mask.width) * size_t(mask.height));
    for (int y = 0; y < mask.height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < mask.width; ++x)
            mask.coverage[size_t(y) * size_t(mask.width) + size_t(x)] = uchar(qAlpha(row[x]));
    }
    return mask;
}

// Paints `color` through `mask` onto premultiplied opaque pixels, as filling the word would.
void paint(uchar *pixels, qsizetype bytesPerLine, QSize size, const WordMask &mask, QColor color)
{
    const int r = color.red(), g = color.green(), b = color.blue();
    for (int y = std::max(0, -mask.at.y()); y < mask.height && mask.at.y() + y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(pixels + bytesPerLine * (mask.at.y() + y));
        const uchar *cover = mask.coverage.data() + size_t(y) * size_t(mask.width);
        for (int x = std::max(0, -mask.at.x()); x < mask.width && mask.at.x() + x < size.width(); ++x) {
            const int a = cover[x];
            if (a == 0)
                continue;
            QRgb &d = line[mask.at.x() + x];
            const int keep = 255 - a;
            d = qRgba((r * a + qRed(d) * keep + 127) / 255, (g * a + qGreen(d) * keep + 127) / 255,
                      (b * a + qBlue(d) * keep + 127) / 255, (255 * a + qAlpha(d) * keep + 127) / 255);
        }
    }
}

} // namespace

struct ClipFrame::Data {
    // What never changes in a frame, made once for each scale a canvas has.
    struct Scaled {
        QImage base;
        QImage armed;  // the base with the arm's way down over its whole height
        std::vector<WordMask> words;
    };

    Clip clip;
    ClipLayout layout;
    ClipMotion motion;
    ClipArt art;
    QList<QPainterPath> words;  // each at its spot
    Still still;
    std::shared_ptr<const Scaled> full;  // at scale 1
    mutable std::mutex lock;
    mutable QMap<double, std::shared_ptr<const Scaled>> scaled;  // others, made when first asked for

    Data(const Clip &c, const ClipLayout &l, const ClipArt &a) : clip(c), layout(l), motion(c, l), art(a) {}

    std::shared_ptr<const Scaled> make(double scale) const;
    std::shared_ptr<const Scaled> at(double scale) const;
    void arm(QPainter &p, QImage &target, double k, const Arm &shape, double c, int fromRow) const;
    void paw(QPainter &p, QImage &target, double k, const ClipMotion::Step &step, double s, QPointF anchor,
             const QImage &picture) const;
    void cat(QPainter &p, double k, const ClipMotion::Step &step, const QImage &picture) const;
};

std::shared_ptr<const ClipFrame::Data::Scaled> ClipFrame::Data::make(double scale) const
{
    std::optional<Canvas> canvas = ClipFrame::canvas(scale);
    if (!canvas)
        return nullptr;
    drawStill(still, *canvas);
    auto made = std::make_shared<Scaled>();
    made->base = canvas->image.copy();
    drawStraightArm(*canvas, layout.size / 70);
    made->armed = canvas->image;
    for (const QPainterPath &word : words)
        made->words.push_back(maskOf(word, scale));
    return made;
}

std::shared_ptr<const ClipFrame::Data::Scaled> ClipFrame::Data::at(double scale) const
{
    if (scale == 1)
        return full;
    const std::lock_guard<std::mutex> hold(lock);
    auto found = scaled.constFind(scale);
    if (found != scaled.constEnd())
        return *found;
    std::shared_ptr<const Scaled> made = make(scale);
    if (made)
        scaled.insert(scale, made);
    return made;
}

std::optional<ClipFrame::Canvas> ClipFrame::canvas(double scale, uchar *into, qsizetype bytesPerLine)
{
    if (!(scale > 0) || !std::isfinite(scale))
        return std::nullopt;
    const double w = std::trunc(width * scale);
    const double h = std::trunc(height * scale);
    if (w < 1 || h < 1 || w > 1 << 15 || h > 1 << 15)
        return std::nullopt;
    Canvas canvas;
    canvas.scale = scale;
    if (into) {
        const qsizetype packed = qsizetype(w) * 4;
        if (bytesPerLine == 0)
            bytesPerLine = packed;
        if (bytesPerLine < packed || bytesPerLine % 4 != 0)
            return std::nullopt;
        canvas.image = QImage(into, int(w), int(h), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    } else {
        canvas.image = QImage(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    }
    if (canvas.image.isNull())
        return std::nullopt;
    return canvas;
}

std::optional<ClipFrame> ClipFrame::make(const Clip &clip, const ClipArt &art)
{
    const std::optional<ClipLayout> layout = ClipLayout::fit(clip.texts());
    if (!layout)
        return std::nullopt;
    auto data = std::make_shared<Data>(clip, *layout, art);
    for (qsizetype i = 0; i < clip.words.size(); ++i) {
        const ClipLayout::Spot &spot = layout->spots.at(i);
        data->words.append(ClipType::path(clip.words.at(i).text, ClipType::Face::Words, layout->size)
                               .translated(spot.x0, spot.base));
    }
    data->still = stillOf(clip);
    data->full = data->make(1);
    if (!data->full)
        return std::nullopt;
    ClipFrame frame;
    frame.d = std::move(data);
    return frame;
}

const Clip &ClipFrame::clip() const
{
    return d->clip;
}

const ClipLayout &ClipFrame::layout() const
{
    return d->layout;
}

const ClipMotion &ClipFrame::motion() const
{
    return d->motion;
}

const ClipArt &ClipFrame::art() const
{
    return d->art;
}

const QImage &ClipFrame::base() const
{
    return d->full->base;
}

QPointF ClipFrame::captionOrigin(bool underName)
{
    return underName ? QPointF(168, 392) : QPointF(132, 362);
}

double ClipFrame::nameRoom()
{
    return ClipArt::room(317.6) - nameOrigin.x();
}

double ClipFrame::captionRoom(bool underName)
{
    const QPointF origin = captionOrigin(underName);
    return ClipArt::room(origin.y() - 22.8) - origin.x();
}

ClipFrame::Line ClipFrame::nameLine(const QString &name)
{
    return fitted(name, ClipType::Face::Name, 40, 30, nameRoom());
}

ClipFrame::Line ClipFrame::captionLine(const QString &caption, bool underName)
{
    return fitted(caption, ClipType::Face::Caption, 30, 22, captionRoom(underName));
}

void ClipFrame::draw(Canvas &canvas, double t) const
{
    QImage &image = canvas.image;
    const double k = canvas.scale;
    const std::shared_ptr<const Data::Scaled> still = d->at(k);
    if (image.isNull() || !still || still->base.size() != image.size())
        return;
    const ClipMotion::Step &step = d->motion.step(t);
    const double s = d->layout.size / 70;
    const QPointF anchor = step.toe + 0.9 * s * QPointF(52.8, 66.7);
    const Arm arm = armFor(anchor - QPointF(0, 12 * s), s);
    // Above its corner the arm is the same in every frame: those rows come with it drawn.
    const int straight = std::clamp(int(std::floor((arm.b1 - arm.r) * k - armGlowReach(s, k))), 0, image.height());

    // The caller's memory when the canvas wraps it: never a copy.
    uchar *pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const qsizetype row = qsizetype(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels + stride * y, (y < straight ? still->armed : still->base).constScanLine(y), size_t(row));

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(k, k);

    // Underlines: capsules 7 points thick at size 70, with round ends beyond the words.
    const double h = 3.5 * s;
    for (size_t j = 0; j < d->motion.runs.size() && j < step.drawn.size(); ++j) {
        const ClipMotion::Run &run = d->motion.runs[j];
        const double w = step.drawn[j] - run.x0;
        if (w > 0.1) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(run.x0 - h, run.y - h, w + 2 * h, 2 * h), h, h);
            p.fillPath(capsule, clipRed);
        }
    }

    // Each word pale until it is spoken, dark 0.09 s later.
    for (size_t i = 0; i < still->words.size(); ++i) {
        const double c = smoothstep((t - d->motion.spoken.at(i)) / 0.09);
        const QColor color = QColor::fromRgbF(float((179 - 136 * c) / 255), float((170 - 131 * c) / 255),
                                              float((158 - 124 * c) / 255));
        paint(pixels, stride, image.size(), still->words[i], color);
    }

    const ClipArt::Pictures pictures = d->art.pictures(k);
    d->arm(p, image, k, arm, s, straight);
    d->paw(p, image, k, step, s, anchor, pictures.paw);
    d->cat(p, k, step, pictures.cat);
}

void ClipFrame::Data::arm(QPainter &p, QImage &target, double k, const Arm &shape, double c, int fromRow) const
{
    const double a = shape.end.x(), b = shape.end.y();
    const double g = shape.g, a1 = shape.a1, b1 = shape.b1, r = shape.r, top = shape.top;
    QPainterPath centre;
    centre.moveTo(985, top);
    centre.lineTo(985, b1 - r);
    arcTo(centre, QPointF(985, b1), QPointF(985 - r, b1), r);
    centre.lineTo(a1, b1);
    arcTo(centre, QPointF(a1 - g * tan8_5, b1), QPointF(a, b), g);
    centre.lineTo(a, b);
    const QPainterPath outline = armOutline(centre, c);

    // Rows above `fromRow` came with the arm already drawn.
    const QRectF below(0, fromRow, target.width(), target.height() - fromRow);
    armHalo(target, k, outline, c, below);
    p.save();
    if (fromRow > 0)
        p.setClipRect(QRectF(0, fromRow / k, width, height), Qt::IntersectClip);
    p.fillPath(outline, clipRed);

    // Shaded across its width, piece by piece: each piece is filled as its own shape, which
    // costs far less than clipping the whole outline, and the red underneath hides the seams.
    const double o = 18 * c;
    // The run along the paw's height with the bend into the paw and its rounded end; its end
    // at the corner lies inside the corner's ring, which is drawn over it.
    QPainterPath lower;
    lower.moveTo(985 - r, b1);
    lower.lineTo(a1, b1);
    arcTo(lower, QPointF(a1 - g * tan8_5, b1), QPointF(a, b), g);
    lower.lineTo(a, b);
    QLinearGradient down(QPointF(0, b1 - o), QPointF(0, b1 + o));
    armShade(down);
    p.fillPath(armOutline(lower, c), down);
    // The way down from above the frame.
    QLinearGradient across(QPointF(985 - o, 0), QPointF(985 + o, 0));
    armShade(across);
    p.fillRect(QRectF(985 - o, top, 2 * o, b1 - r - top), across);
    // The corner: a quarter ring about the bend's centre.
    const QPointF pivot(985 - r, b1 - r);
    const double inner = std::max(r - o, 0.0);
    QPainterPath ring;
    ring.moveTo(pivot + QPointF(r + o, 0));
    ring.arcTo(QRectF(pivot.x() - r - o, pivot.y() - r - o, 2 * (r + o), 2 * (r + o)), 0, -90);
    ring.lineTo(pivot + QPointF(0, inner));
    ring.arcTo(QRectF(pivot.x() - inner, pivot.y() - inner, 2 * inner, 2 * inner), -90, 90);
    ring.closeSubpath();
    QRadialGradient around(pivot, r + o, pivot, inner);
    armShade(around);
    p.fillPath(ring, around);

    armHighlight(p, centre, c);
    p.restore();
}

void ClipFrame::Data::paw(QPainter &p, QImage &target, double k, const ClipMotion::Step &step, double s,
                          QPointF anchor, const QImage &picture) const
{
    const double m = std::min(step.squash, 1.0);
    QTransform place;
    place.translate(anchor.x(), anchor.y());
    place.rotateRadians(-pawTurn);
    place.scale(1 + 0.105 * m, 1 + 0.135 * m);
    place.rotateRadians(pawTurn);
    const double grow = 0.9 * s * (1 + step.lift / 9);
    place.scale(grow, grow);
    place.translate(-ClipArt::pawAnchor.x(), -ClipArt::pawAnchor.y());
    const QTransform device = place * QTransform::fromScale(k, k);
    // The picture's pixels map one to one onto its rectangle at the detail it was made for.
    const QRectF rect(ClipArt::pawRect.topLeft(), QSizeF(picture.size()) / (k * ClipArt::pawDetail));

    // The higher the paw, the further and softer its shadow.
    const double lift = 360 * s * step.lift;
    ClipShadow::cast(
        target, device.mapRect(rect),
        [&](QPainter &mask) {
            mask.setTransform(device, true);
            mask.drawImage(rect, picture);
        },
        withAlpha(QColor(58, 10, 10), 0.34), QPointF(0.4 * lift, 0.68 * lift) * k, (0.42 * lift + 3) * k);

    p.save();
    p.setTransform(device);
    p.drawImage(rect, picture);
    p.restore();
}

void ClipFrame::Data::cat(QPainter &p, double k, const ClipMotion::Step &step, const QImage &picture) const
{
    // The cat hangs from a point 202.1 points above the frame's top edge.
    const QPointF hook(718.9, -202.1);
    QTransform hang;
    hang.translate(hook.x(), step.drop + hook.y());
    hang.rotateRadians(step.swing);
    hang.scale(1 + step.breathe, 1 + step.breathe);
    hang.translate(-hook.x(), -hook.y());

    p.save();
    p.setTransform(hang * QTransform::fromScale(k, k));
    p.drawImage(QRectF(ClipArt::catRect.topLeft(), QSizeF(picture.size()) / k), picture);

    // The pupils follow the paw, up to 216 points away, until the cat looks ahead.
    const QPointF toe = hang.inverted().map(step.toe);
    const QPointF between(714.25, 128.2);
    double dx = toe.x() - between.x(), dy = toe.y() - between.y();
    double distance = std::hypot(dx, dy);
    double reach = std::min(distance / 216, 1.0);
    if (distance < 1) {
        reach = 1.0 / 216;
        distance = 1;
    }
    const double f = reach * (1 - step.look) / distance;
    for (const ClipArt::Eye &eye : ClipArt::eyes) {
        const QPointF pupil = eye.pupil + QPointF(dx, dy) * f * (eye.radius - eye.pupilRadius - 1.5);
        p.save();
        QPainterPath white;
        white.addEllipse(eye.centre, eye.radius - 0.5, eye.radius - 0.5);
        p.setClipPath(white, Qt::IntersectClip);
        QPainterPath dark;
        dark.addEllipse(pupil, eye.pupilRadius, eye.pupilRadius);
        p.fillPath(dark, QColor(11, 11, 13));
        QPainterPath shine;
        const double pr = eye.pupilRadius;
        shine.addEllipse(pupil + QPointF(0.38, -0.56) * pr, 0.3 * pr, 0.3 * pr);
        shine.addEllipse(pupil + QPointF(-0.36, 0.42) * pr, 0.11 * pr, 0.11 * pr);
        p.fillPath(shine, Qt::white);
        p.restore();
    }
    p.restore();
}
