// The drawings of the word cursors: the paw in any pose, the caret, the finger and pencil, and
// the frames of their animations.
#include "transcript/wordcursor.h"

#include "services/settings.h"
#include "ui/icon.h"
#include "ui/shadow.h"

#include <QPainter>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <numbers>

namespace WordCursor {

namespace {

// Draws the cursor images and supplies the poses that animate them. Outlines written in a 24-unit
// design space are carried onto the image by grid(), painted as ink over a white rim on a
// transparent layer, and given one shadow from the finished layer. One frame() fades between whole
// cursors, the other paints the paw in a given Pose, which pose() works out from a list of keys.
// Paths, grid and key lists are built on first use and then shared as constants.
constexpr double toeRadius = 2.75;
// The paw scales and its toes splay about this point. grid() has the offset from here to toe 3,
// (3.5, -9), written out as numbers, so moving either means changing them there too.
const QPointF pivot(12, 15);

struct Toe {
    QPointF centre;
    // Positive turns clockwise on screen, so negative values for the left toes and positive ones
    // for the right move them outwards.
    double spread; // degrees at full splay
    double length;
    double width;
    double lean;
};

const std::array<Toe, 4> toes = {{
    {{4.0, 11.0}, -6.0, 3.6, 1.7, 1.1},
    {{8.5, 6.0}, -2.5, 4.2, 1.9, 0.35},
    {{15.5, 6.0}, 2.5, 4.2, 1.9, 0.35},
    {{20.0, 11.0}, 6.0, 3.6, 1.7, 1.1},
}};

// The literals are joined without a separator: where a break falls between two numbers, the space
// before the closing quote keeps them apart.
const char padData[] =
    "M19.75 17.583C19.75 18.425 19.456 19.174 18.883 19.791C18.296 20.424 17.546 20.75 16.682 20.75"
    "C15.854 20.75 15.034 20.684 14.221 20.553C13.488 20.434 12.748 20.375 12 20.375C11.253 20.375 "
    "10.512 20.434 9.779 20.553C8.967 20.684 8.146 20.75 7.318 20.75C6.455 20.75 5.704 20.424 5.117 "
    "19.791C4.544 19.174 4.25 18.425 4.25 17.583C4.25 16.66 4.589 15.844 5.234 15.169C5.753 14.626 "
    "6.268 14.09 6.779 13.562C7.162 13.172 7.495 12.745 7.771 12.289C8.102 11.741 8.494 11.229 8.945 "
    "10.752L9.09 10.597C9.433 10.242 9.822 9.942 10.256 9.699C10.793 9.399 11.379 9.25 12 9.25C12.613 "
    "9.25 13.192 9.388 13.727 9.669C14.231 9.934 14.675 10.282 15.055 10.71C15.493 11.188 15.88 11.703 "
    "16.217 12.255C16.501 12.721 16.835 13.156 17.22 13.562C17.731 14.09 18.247 14.626 18.766 15.169"
    "C19.411 15.844 19.75 16.66 19.75 17.583Z";

QPointF unit(const QPointF &v)
{
    const double length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF();
}

QTransform rotation(double degrees, const QPointF &about)
{
    return QTransform::fromTranslate(-about.x(), -about.y()) * QTransform().rotate(degrees)
        * QTransform::fromTranslate(about.x(), about.y());
}

// The paw's shapes in the image's coordinates, in drawing order.
QList<QPainterPath> pawShapes(const Pose &pose)
{
    const QPointF p = grid().map(pivot);
    const double grow = 1 + 0.22 * pose.lift;
    // The left factor of a QTransform product acts first: the design goes onto the image, then is
    // scaled about the mapped pivot and shifted. The stretch therefore follows the image's axes,
    // not the tilted paw's, and back is in pixels. With lift 1 and sx 0.96, the width factor is
    // 1.22 × 0.96 = 1.17.
    const QTransform m = grid() * QTransform::fromTranslate(-p.x(), -p.y())
        * QTransform::fromScale(grow * pose.sx, grow * pose.sy) * QTransform::fromTranslate(p.x(), p.y() + pose.back);

    QList<QPainterPath> shapes{m.map(padShape())};
    for (const Toe &toe : toes) {
        const QTransform toeMove = rotation(toe.spread * pose.splay, pivot) * m;
        if (pose.claw > 0.02) {
            const QPointF u = unit(toe.centre - pivot);
            // The first toe lies (-8, -4) from the pivot, so u is (-0.89, -0.45) and v, with lean
            // 1.1, is (-0.89, -1.55). The claw turns by about -30 degrees, where u alone would
            // give -63.
            const QPointF v(u.x(), u.y() - toe.lean);
            // The rotation that turns the claw's tip (0, -1) along v.
            const double degrees = std::atan2(v.x(), -v.y()) * 180 / std::numbers::pi;
            // The claw's outline is lopsided; a negative width mirrors it for the right-hand toes.
            const double width = toe.centre.x() >= pivot.x() ? -toe.width : toe.width;
            const QPointF root = toe.centre + toeRadius * u;
            const QTransform claw = QTransform::fromScale(width, pose.claw * toe.length) * QTransform().rotate(degrees)
                * QTransform::fromTranslate(root.x(), root.y());
            shapes.append((claw * toeMove).map(clawShape()));
        }
        QPainterPath circle;
        circle.addEllipse(toe.centre, toeRadius, toeRadius);
        shapes.append(toeMove.map(circle));
    }
    for (QPainterPath &shape : shapes)
        shape.setFillRule(Qt::WindingFill);
    return shapes;
}

// A white rim of 1.4 pixels around everything, then the ink.
void paintPaw(QPainter &painter, const Pose &pose)
{
    const QList<QPainterPath> shapes = pawShapes(pose);
    const QPen rim(Qt::white, 2.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Every shape gets its white before any gets its ink; otherwise the rim of a later toe would
    // cut into the pad already inked.
    for (const QPainterPath &shape : shapes) {
        painter.fillPath(shape, Qt::white);
        painter.strokePath(shape, rim);
    }
    for (const QPainterPath &shape : shapes)
        painter.fillPath(shape, ink());
}

void paintCaret(QPainter &painter)
{
    const QRectF bar(30.75, 22.5, 2.5, 19);
    QPainterPath rim;
    // The outer radius is the bar's 1.25 plus the 1.4 margin, which keeps the rim equally wide
    // round the ends.
    rim.addRoundedRect(bar.adjusted(-1.4, -1.4, 1.4, 1.4), 2.65, 2.65);
    painter.fillPath(rim, Qt::white);
    QPainterPath body;
    body.addRoundedRect(bar, 1.25, 1.25);
    painter.fillPath(body, ink());
}

// An icon of the catalogue with its design point `tip` on the hot spot, ringed in white.
void paintSticker(QPainter &painter, const QString &name, double size, const QPointF &tip, qreal dpr)
{
    // For the finger, size 21 makes a design unit 0.875 pixels, so its tip (10.75, 2.4) lies 9.41
    // and 2.1 pixels in, and the icon starts at (22.59, 29.9).
    const QPointF origin(hotSpot - size / 24 * tip.x(), hotSpot - size / 24 * tip.y());
    const QPixmap white = Icon::pixmap(name, size, Qt::white, dpr);
    for (int i = 0; i < 12; ++i) {
        const double angle = i * 30 * std::numbers::pi / 180;
        painter.drawPixmap(origin + QPointF(1.4 * std::cos(angle), 1.4 * std::sin(angle)), white);
    }
    painter.drawPixmap(origin, Icon::pixmap(name, size, ink(), dpr));
}

QImage blank(qreal dpr)
{
    const int pixels = int(std::lround(side * dpr));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// The drawing as one layer with the shadow of its whole shape under it.
QImage shadowed(const QImage &layer, double opacity, double blur, const QPointF &offset)
{
    QImage out = blank(layer.devicePixelRatio());
    QPainter painter(&out);
    QColor shadow(Qt::black);
    shadow.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    painter.drawImage(offset, Shadow::of(layer, shadow, blur));
    painter.drawImage(QPointF(0, 0), layer);
    return out;
}

// One cursor at `scale` about the hot spot, as a layer with its shadow.
QImage cursorLayer(Kind kind, double scale, qreal dpr, bool finger)
{
    QImage layer = blank(dpr);
    {
        // The painter has to be gone before shadowed() reads the layer, hence the inner block.
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaling between the two moves keeps the hot spot at (32, 32), so a cursor grows and
        // shrinks around the point it marks.
        painter.translate(hotSpot, hotSpot);
        painter.scale(scale, scale);
        painter.translate(-hotSpot, -hotSpot);
        switch (kind) {
        case Kind::Hand:
            if (finger)
                paintSticker(painter, QStringLiteral("touch-01-solid"), 21, {10.75, 2.4}, dpr);
            else
                paintPaw(painter, rest(Kind::Hand));
            break;
        case Kind::Caret:
            paintCaret(painter);
            break;
        case Kind::Edit:
            if (finger)
                paintSticker(painter, QStringLiteral("edit-02-solid"), 19, {1.7, 22.3}, dpr);
            else
                paintPaw(painter, rest(Kind::Edit));
            break;
        }
    }
    return shadowed(layer, 0.35, 2.5, {0, 1});
}

} // namespace

Pose rest(Kind kind)
{
    // Moving the paw down makes room for the claws: the pointing toe's is 4.2 × 0.875 = 3.675
    // pixels long, so its tip ends close to the hot spot.
    if (kind == Kind::Edit)
        return {3.7, 0, 1, 1, 1, 1};
    return {};
}

double eased(Key::Ease ease, double u)
{
    // Each curve runs from 0 to 1 as u does; at u = 0.5 they give 0.125, 0.875 and 0.5.
    switch (ease) {
    case Key::Ease::Accelerate:
        return u * u * u;
    case Key::Ease::Decelerate:
        return 1 - (1 - u) * (1 - u) * (1 - u);
    case Key::Ease::Smooth:
        return u * u * (3 - 2 * u);
    }
    return u;
}

Pose pose(double t, const Pose &start, const QList<Key> &keys)
{
    // Keys must be in ascending time. The first one still ahead of t is mixed with the pose before
    // it, so a key at exactly t counts as reached. In pounce() from the resting hand, t = 0.016 is
    // 0.4 of the way to the first key; Decelerate makes that 0.784, and back is 6.5 × 0.784 = 5.1.
    double previousTime = 0;
    Pose previous = start;
    for (const Key &key : keys) {
        if (key.time > t) {
            const double u = eased(key.ease, std::max(0.0, (t - previousTime) / (key.time - previousTime)));
            const auto mix = [u](double a, double b) { return a + (b - a) * u; };
            return {mix(previous.back, key.pose.back), mix(previous.lift, key.pose.lift),
                    mix(previous.sx, key.pose.sx),     mix(previous.sy, key.pose.sy),
                    mix(previous.claw, key.pose.claw), mix(previous.splay, key.pose.splay)};
        }
        previousTime = key.time;
        previous = key.pose;
    }
    return keys.isEmpty() ? start : keys.last().pose;
}

const QList<Key> &pounce()
{
    using E = Key::Ease;
    // The last pose equals rest(Kind::Edit), so step() can swap in the resting cursor at the end
    // without a jump. hop() ends in the same pose, and release() in that of rest(Kind::Hand).
    static const QList<Key> keys = {
        {0.04, {6.5, 0.3, 1.05, 0.92, 0, 0}, E::Decelerate},
        {0.08, {5.5, 1, 0.96, 1.06, 0.7, 0.6}, E::Smooth},
        {0.11, {3.7, 0, 1.09, 0.89, 1, 1}, E::Accelerate},
        {0.14, {3.7, 0.05, 0.98, 1.03, 1, 1}, E::Decelerate},
        {0.17, {3.7, 0, 1, 1, 1, 1}, E::Smooth},
    };
    return keys;
}

const QList<Key> &release()
{
    using E = Key::Ease;
    static const QList<Key> keys = {
        {0.035, {1.8, 0.25, 1, 1, 0.25, 0.2}, E::Decelerate},
        {0.07, {0, 0, 1, 1, 0, 0}, E::Smooth},
    };
    return keys;
}

const QList<Key> &hop()
{
    using E = Key::Ease;
    static const QList<Key> keys = {
        {0.04, {5, 0.55, 1, 1, 1, 0.8}, E::Decelerate},
        {0.075, {3.7, 0, 1.06, 0.93, 1, 1}, E::Accelerate},
        {0.1, {3.7, 0, 1, 1, 1, 1}, E::Decelerate},
    };
    return keys;
}

QColor ink()
{
    return QColor::fromRgbF(0.13f, 0.12f, 0.11f);
}

bool finger()
{
    static const bool value = Settings::fingerCursor();
    return value;
}

QPainterPath pathData(const QString &data)
{
    // Spaces and commas need no token, since globalMatch() skips them. Numbers may also touch:
    // "1-2" reads as 1 and -2, "1.5.5" as 1.5 and .5.
    static const QRegularExpression token(QStringLiteral("[MLCZ]|-?[0-9]+(?:\\.[0-9]+)?|-?\\.[0-9]+"));
    QPainterPath path;
    QList<double> numbers;
    QChar command;
    const auto apply = [&]() -> bool {
        if (command == u'M' && numbers.size() == 2)
            path.moveTo(numbers[0], numbers[1]);
        else if (command == u'L' && numbers.size() == 2)
            path.lineTo(numbers[0], numbers[1]);
        else if (command == u'C' && numbers.size() == 6)
            path.cubicTo(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]);
        else
            return false;
        numbers.clear();
        return true;
    };
    const auto wanted = [&] { return command == u'C' ? 6 : 2; };
    QRegularExpressionMatchIterator it = token.globalMatch(data);
    while (it.hasNext()) {
        const QString t = it.next().captured();
        if (t == u'Z') {
            path.closeSubpath();
            // After Z no command is pending, so a number that comes next ends the reading at the
            // null check below.
            command = QChar();
            continue;
        }
        if (t.size() == 1 && t.at(0).isLetter()) {
            command = t.at(0);
            numbers.clear();
            continue;
        }
        if (command.isNull())
            break;
        numbers.append(t.toDouble());
        // A command's numbers may repeat it: "L1 2 3 4" is two lines.
        if (numbers.size() == wanted() && !apply())
            break;
    }
    return path;
}

const QPainterPath &padShape()
{
    static const QPainterPath path = pathData(QString::fromLatin1(padData));
    return path;
}

const QPainterPath &clawShape()
{
    static const QPainterPath path = [] {
        QPainterPath p;
        // The base lies 0.15 below the origin, which pawShapes() puts on the toe's rim, so the
        // claw starts inside the toe's circle and leaves no gap.
        p.moveTo(-0.55, 0.15);
        p.cubicTo(-0.55, -0.4, -0.35, -0.75, 0.12, -1.0);
        p.cubicTo(0.05, -0.68, 0.45, -0.4, 0.45, 0.15);
        p.closeSubpath();
        return p;
    }();
    return path;
}

const QTransform &grid()
{
    // The rim of the pointing toe (toe 3, centre 15.5, 6) in the direction (3.5, -9) goes onto
    // the hot spot, and the paw turns so that the toe points up.
    static const QTransform t = [] {
        // The rim point is (15.5 + 2.75 × 3.5 / 9.657, 6 - 2.75 × 9 / 9.657), about (16.5, 3.44).
        // It moves to the origin first, so scale and turn leave it there until the last step puts
        // it at (32, 32). The turn is -20 degrees against a toe leaning about 21.
        const double h = std::hypot(3.5, 9.0);
        return QTransform::fromTranslate(-(15.5 + toeRadius * 3.5 / h), -(6 - toeRadius * 9 / h))
            * QTransform::fromScale(0.875, 0.875) * QTransform().rotateRadians(-0.3490658503988659)
            * QTransform::fromTranslate(hotSpot, hotSpot);
    }();
    return t;
}

QImage frame(std::optional<Kind> from, Kind to, double progress, qreal dpr, bool finger)
{
    QImage out = blank(dpr);
    QPainter painter(&out);
    // The old cursor shrinks towards 0.55 of its size while the new one grows from there; half-way
    // both stand at 0.775 and half opacity. At progress 1 the old one is skipped and the new one
    // is whole, which is how cursorFor() gets a cursor at rest.
    const double f = 0.45 * progress;
    const auto draw = [&](Kind kind, double scale, double alpha) {
        if (alpha <= 0.01)
            return;
        painter.setOpacity(std::min(alpha, 1.0));
        painter.drawImage(QPointF(0, 0), cursorLayer(kind, scale, dpr, finger));
    };
    if (from)
        draw(*from, 1 - f, 1 - progress);
    draw(to, 0.55 + f, progress);
    return out;
}

QImage frame(const Pose &pose, qreal dpr)
{
    QImage layer = blank(dpr);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        paintPaw(painter, pose);
    }
    // Raised, the paw casts a lighter shadow that falls farther and softer.
    return shadowed(layer, 0.35 - 0.15 * pose.lift, 2.5 + 3.5 * pose.lift,
                    {1.5 * pose.lift, 3 * pose.lift + 1});
}

} // namespace WordCursor
