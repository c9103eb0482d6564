/*
 * Draws the head and its eyes as vector shapes, with the time alone deciding where moving eyes
 * are. icon() asks image() for each distinct size, image() hands a transparent canvas to draw(),
 * and draw() scales the design grid to its rectangle. frame() uses the same glance() and
 * blinking() as draw(), so its number follows the motion drawn.
 */
#include "menubar/menubaricon.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace MenuBarIcon {

namespace {

constexpr double headWidth = 2.8;
constexpr double eyeLineWidth = 2.4;
constexpr double blinkPeriod = 3.2;
constexpr double blinkLength = 0.18;

// A quadratic segment as the cubic that traces the same curve.
void quadTo(QPainterPath &path, const QPointF &control, const QPointF &end)
{
    // Each cubic control lies two thirds of the way from an end to the quadratic's control: from
    // (14.2, 9.6) with control (18, 8.8) the first is about (16.7, 9.1).
    const QPointF start = path.currentPosition();
    path.cubicTo(start + (control - start) * 2.0 / 3.0, end + (control - end) * 2.0 / 3.0, end);
}

QPen line(const QColor &color, double width, Qt::PenCapStyle cap = Qt::RoundCap)
{
    QPen pen(color, width);
    pen.setCapStyle(cap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void openEyes(QPainter &painter, const QColor &color, double shift, double diameter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (double x : eyes)
        painter.drawEllipse(QPointF(x + shift, 21), diameter / 2, diameter / 2);
}

} // namespace

// The outline mirrors about x = 18, as the eyes do: a point at x has its twin at 36 - x, such as
// the ear tips at 7.6 and 28.4.
QPainterPath head()
{
    QPainterPath path;
    path.moveTo(7, 14.5);
    path.lineTo(7.6, 4.5);
    path.lineTo(14.2, 9.6);
    quadTo(path, {18, 8.8}, {21.8, 9.6});
    path.lineTo(28.4, 4.5);
    path.lineTo(29, 14.5);
    quadTo(path, {32.6, 19.8}, {30.8, 25.4});
    quadTo(path, {28.4, 32}, {18, 32});
    quadTo(path, {7.6, 32}, {5.2, 25.4});
    quadTo(path, {3.4, 19.8}, {7, 14.5});
    path.closeSubpath();
    return path;
}

double glance(double time)
{
    // A full sweep takes two seconds: centre at 0, 1.8 units right at 0.5, centre at 1, 1.8 left
    // at 1.5.
    return 1.8 * std::sin(std::numbers::pi * time);
}

bool blinking(double time)
{
    // At 6.5 s the remainder is 0.1, so the eyes are shut; at 7 s it is 0.6 and they are open.
    return std::fmod(time, blinkPeriod) < blinkLength;
}

void draw(QPainter &painter, const QRectF &rect, State state, double time, const QColor &ink, const QColor &red)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / grid, rect.height() / grid);
    const QPainterPath outline = head();

    // Recording leaves early, with its own restore() to match the save(); its case in the switch
    // below has nothing to draw.
    if (state == State::Recording) {
        painter.setPen(line(red, headWidth));
        painter.setBrush(red);
        painter.drawPath(outline);
        if (blinking(time)) {
            painter.setPen(line(Qt::white, eyeLineWidth));
            for (double x : eyes)
                painter.drawLine(QPointF(x - 2.5, 21), QPointF(x + 2.5, 21));
        } else {
            openEyes(painter, Qt::white, 0, 6);
        }
        painter.restore();
        return;
    }

    painter.setPen(line(ink, headWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    switch (state) {
    case State::Off:
        painter.setPen(line(ink, eyeLineWidth));
        for (double x : eyes) {
            QPainterPath lid;
            lid.moveTo(x - 2.8, 20.5);
            // With y growing downward the lid sags to 22.75 in the middle; the brush is still
            // empty, so only the line shows.
            lid.cubicTo(x - 1.4, 23.5, x + 1.4, 23.5, x + 2.8, 20.5);
            painter.drawPath(lid);
        }
        break;
    case State::Waiting:
        openEyes(painter, ink, 0, 5.4);
        break;
    case State::Processing:
        openEyes(painter, ink, glance(time), 5.4);
        break;
    case State::Recording:
        break;
    }
    painter.restore();
}

QImage image(State state, double time, int pixels, const QColor &ink, const QColor &red)
{
    QImage picture(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter, QRectF(0, 0, pixels, pixels), state, time, ink, red);
    return picture;
}

QIcon icon(State state, double time, bool darkDesktop)
{
    // The plain states in the colour tray hosts give symbolic icons on such a desktop.
    const QColor ink = darkDesktop ? QColor(0xF4, 0xF1, 0xEC) : QColor(0x1F, 0x1C, 0x19);
    const QColor red = Color::recording().resolve(darkDesktop);
    QIcon result;
    for (int pixels : sizes) {
        // 32 and 48 stand twice in the list; the second of each is skipped.
        if (!result.availableSizes().contains(QSize(pixels, pixels)))
            result.addPixmap(QPixmap::fromImage(image(state, time, pixels, ink, red)));
    }
    return result;
}

// At 22 pixels the glance reaches 1.8 * 22 / 36 = 1.1, rounded to 1, so processing gives 99, 100
// or 101, clear of the 0 to 3 of the other states.
int frame(State state, double time, int pixels)
{
    switch (state) {
    case State::Off:
        return 0;
    case State::Waiting:
        return 1;
    case State::Processing:
        // The offset in whole pixels at this size, kept apart from the other states' numbers.
        return 100 + int(std::lround(glance(time) * pixels / grid));
    case State::Recording:
        return blinking(time) ? 2 : 3;
    }
    return 0;
}

} // namespace MenuBarIcon
