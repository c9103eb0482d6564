#include "catlistening.h"

#include "ui/assets.h"
#include "ui/gaze.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QtMath>

#include <cmath>

namespace CatListening {

namespace {

constexpr double loop = double(frameCount) / framesPerSecond;
// The beat: two sways and two rings per loop, so the last frame leads back into the first.
constexpr double beat = loop / 2;

// Headphones over the sitting cat, in the artwork's own units (the band over the head between
// the ears, a cup at each side of the head).
void headphones(QPainter &p, double cx, double eyeY)
{
    QPainterPath band;
    band.moveTo(cx - 133, eyeY - 18);
    band.cubicTo(cx - 133, eyeY - 100, cx - 78, eyeY - 96, cx, eyeY - 96);
    band.cubicTo(cx + 78, eyeY - 96, cx + 133, eyeY - 100, cx + 133, eyeY - 18);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x1F, 0x1C, 0x24), 17, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(band);
    p.setPen(QPen(QColor(0x4A, 0x45, 0x53), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(band);
    for (int side : {-1, 1}) {
        const QRectF cup(cx + side * 133 - 15, eyeY - 22, 30, 64);
        p.setPen(QPen(QColor(0x1F, 0x1C, 0x24), 3.5));
        p.setBrush(QColor(0x2F, 0x2B, 0x36));
        p.drawRoundedRect(cup, 13, 13);
        p.setPen(Qt::NoPen);
        p.setBrush(Color::brandBlue());
        p.drawRoundedRect(QRectF(cup.center().x() - 6, cup.top() + 9, 12, 46), 6, 6);
    }
}

// Rings leaving the cups, one new ring each beat.
void rings(QPainter &p, double cx, double eyeY, double t)
{
    for (int side : {-1, 1}) {
        const QPointF cup(cx + side * 133, eyeY + 10);
        for (int k = 0; k < 3; ++k) {
            double phase = std::fmod(t / beat + k / 3.0, 1.0);
            const double r = 30 + 46 * phase;
            QColor c = Color::brandBlue();
            c.setAlphaF(0.85 * (1 - phase) * std::min(1.0, phase * 6));
            p.setPen(QPen(c, 6, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            const QRectF box(cup.x() - r, cup.y() - r, 2 * r, 2 * r);
            // An arc of 70° facing away from the head.
            const int start = side > 0 ? -35 : 145;
            p.drawArc(box, start * 16, 70 * 16);
        }
    }
}

} // namespace

QImage frame(int index)
{
    const double t = double(index) / framesPerSecond;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer *art = Assets::renderer(CatPose::about().image);
    if (!art)
        return {};
    const CatPose &pose = CatPose::about();
    const QSizeF units = art->viewBoxF().size();

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The cat fills 86 % of the height, standing on the bottom edge, and sways about its feet.
    const double scale = height * 0.86 / units.height();
    p.translate(width / 2.0, height - 8);
    p.rotate(3.0 * std::sin(2 * M_PI * t / beat));
    p.scale(scale, scale);
    p.translate(-units.width() / 2, -units.height());

    const double cx = units.width() * (pose.eyes[0].x() + pose.eyes[1].x()) / 2;
    const double eyeY = units.height() * pose.eyes[0].y();
    rings(p, cx, eyeY, t);
    art->render(&p, QRectF(QPointF(0, 0), units));
    headphones(p, cx, eyeY);

    // The eyes look up and to the side, nodding a little with the beat, and blink once.
    const double R = pose.radius * units.width();
    const QPointF look(0.22 * R + 0.06 * R * std::sin(2 * M_PI * t / beat), -0.18 * R);
    const double closing = Gaze::closing(t - 1.25);
    for (const QPointF &eye : pose.eyes)
        Gaze::drawEye(p, QPointF(eye.x() * units.width(), eye.y() * units.height()), R, look, closing, pose.lid, false);
    return image;
}

int writeFrames(const QString &folder)
{
    int written = 0;
    for (int i = 0; i < frameCount; ++i) {
        const QImage image = frame(i);
        if (image.isNull() || !image.save(QStringLiteral("%1/frame-%2.png").arg(folder).arg(i, 3, 10, QLatin1Char('0'))))
            break;
        ++written;
    }
    return written;
}

} // namespace CatListening
