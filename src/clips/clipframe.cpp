#include "clips/clipframe.h"

#include "clips/cliparm.h"
#include "clips/clipshadow.h"
#include "clips/cliptype.h"

#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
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

constexpr qsizetype keptScales = 3;

// The paw and the squash are turned by 163°, the way the paw points.
constexpr double pawTurn = 2.844886680750757;

QColor rgb(quint32 value)
{
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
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
    ClipArm::drawStraight(canvas->image, scale, layout.size / 70);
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
    // A few scales are kept (the sheet's preview uses one); callers that try many do not make
    // the clip grow without end. Frames being drawn keep theirs alive.
    if (scaled.size() >= keptScales)
        scaled.clear();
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
    const ClipArm::Shape arm = ClipArm::to(anchor - QPointF(0, 12 * s), s);
    // Above its corner the arm is the same in every frame: those rows come with it drawn.
    const int straight = ClipArm::straightRows(arm, s, k, image.height());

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
        const double c = ClipMotion::smoothstep((t - d->motion.spoken.at(i)) / 0.09);
        const QColor color = QColor::fromRgbF(float((179 - 136 * c) / 255), float((170 - 131 * c) / 255),
                                              float((158 - 124 * c) / 255));
        paint(pixels, stride, image.size(), still->words[i], color);
    }

    const ClipArt::Pictures pictures = d->art.pictures(k);
    ClipArm::draw(p, image, k, arm, s, straight);
    d->paw(p, image, k, step, s, anchor, pictures.paw);
    d->cat(p, k, step, pictures.cat);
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
