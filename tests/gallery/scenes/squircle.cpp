/*
 * Draws four squircle outlines in a row, each over the dashed square it is fitted to, so the
 * picture shows how the curve sits in its bounds.
 */
#include "gallery.h"

#include "ui/squircle.h"
#include "ui/theme.h"

#include <QPainter>

namespace {

// Squircles of several sizes; the 100 × 100 one marks the points its outline must pass.
class Squircles : public QWidget {
public:
    Squircles() { setFixedSize(420, 160); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qreal x = 0;
        // With gaps of 20 the squares start at x = 0, 44, 112 and 232 and end at 372, inside the
        // fixed width of 420; the tallest reaches y = 150 of 160.
        for (qreal side : {24.0, 48.0, 100.0, 140.0}) {
            const QRectF square(x, 10, side, side);
            p.setPen(QPen(Color::rule().current(), 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(square);
            p.setPen(QPen(Color::ink().current(), 2));
            p.drawPath(Squircle::path(square));
            if (side == 100) {
                p.setPen(Qt::NoPen);
                p.setBrush(Color::recording().current());
                // The points are relative to the square's own corner, hence the shift by
                // topLeft().
                for (QPointF point : {QPointF(0, 50), QPointF(50, 0), QPointF(100, 50), QPointF(50, 100), QPointF(7.32, 7.32)})
                    p.drawEllipse(point + square.topLeft(), 2.5, 2.5);
            }
            x += side + 20;
        }
    }
};

} // namespace

GALLERY_SCENE("squircle")
{
    QWidget *sheet = Gallery::panel();
    sheet->layout()->addWidget(new Squircles);
    return sheet;
}
