// The watching cat's eyes and the application mark: the blink curve, where pupils look, the lid
// outlines, and when the views draw frames.
#include "services/reducemotion.h"
#include "ui/appmark.h"
#include "ui/gaze.h"
#include "ui/theme.h"
#include "ui/watchingcat.h"

#include "testmain.h"

#include <QDateTime>
#include <QPainter>
#include <QTest>

namespace {

double area(const QPainterPath &path)
{
    // Shoelace formula over the polygon's points.
    const QPolygonF polygon = path.toFillPolygon();
    double sum = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return qAbs(sum) / 2;
}

// Always the low end: the first blink at exactly 1.5 s, the next 2.5 s after a blink ends.
double lowest(double low, double)
{
    return low;
}

} // namespace

class TestGaze : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::apply(Appearance::Light); }

    void cleanup() { ReduceMotion::install(nullptr); }

    void blink_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("closing");
        QTest::newRow("before") << -0.01 << 0.0;
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("closing halfway in time") << 0.045 << 0.25;
        QTest::newRow("shut at 0.09") << 0.09 << 1.0;
        QTest::newRow("held") << 0.12 << 1.0;
        QTest::newRow("still shut just before 0.14") << 0.1399 << 1.0;
        QTest::newRow("opening halfway") << 0.225 << 0.5;
        QTest::newRow("open at 0.31") << 0.31 << 0.0;
        QTest::newRow("long after") << 5.0 << 0.0;
    }

    void blink()
    {
        QFETCH(double, seconds);
        QFETCH(double, closing);
        QVERIFY(qAbs(Gaze::closing(seconds) - closing) < 1e-3);
    }

    void pupilTargets_data()
    {
        QTest::addColumn<QPointF>("pointer"); // relative to the eye's centre
        QTest::addColumn<QPointF>("target");
        QTest::addColumn<double>("tolerance");
        // R = 14: the reach is at most 0.4 × 14 - 1 = 4.6.
        QTest::newRow("far right") << QPointF(1000, 0) << QPointF(4.6, 0) << 1e-9;
        QTest::newRow("far left") << QPointF(-500, 0) << QPointF(-4.6, 0) << 1e-9;
        QTest::newRow("10 above: 1.2 × 0.8") << QPointF(0, -10) << QPointF(0, -0.96) << 1e-9;
        QTest::newRow("far below: 80 % of the reach") << QPointF(0, 1000) << QPointF(0, 4.6 * 0.8) << 1e-9;
        QTest::newRow("on the centre") << QPointF(0, 0) << QPointF(0, 0) << 1e-9;
    }

    void pupilTargets()
    {
        QFETCH(QPointF, pointer);
        QFETCH(QPointF, target);
        QFETCH(double, tolerance);
        const QPointF c(50, 40);
        const QPointF t = Gaze::target(c, c + pointer, 14);
        QVERIFY2(qAbs(t.x() - target.x()) <= tolerance && qAbs(t.y() - target.y()) <= tolerance,
                 qPrintable(QStringLiteral("%1, %2").arg(t.x()).arg(t.y())));
    }

    void aPointerNearTheCentreHardlyMovesThePupil()
    {
        const QPointF c(50, 40);
        for (double a = 0; a < 6.3; a += 0.3) {
            const QPointF t = Gaze::target(c, c + QPointF(std::cos(a), std::sin(a)) * 0.99, 14);
            QVERIFY(std::hypot(t.x(), t.y()) <= 0.12 + 1e-9);
        }
        QCOMPARE(Gaze::target(c, std::nullopt, 14), QPointF(0, 0));
    }

    void lidsOpenShutAndMirrored()
    {
        const QPointF c(100, 100);
        const double r = 20;
        const Gaze::Lids open = Gaze::lids(0, c, r, false);
        QVERIFY(area(open.upper) < 1e-6);
        QVERIFY(area(open.lower) < 1e-6);
        // 25 points per arc; where the arcs meet at the right end, the path keeps one point.
        QCOMPARE(open.upper.elementCount(), 49);
        QCOMPARE(open.edge.elementCount(), 25);

        // Shut: the two edges meet, and the lids cover the whole eye.
        const Gaze::Lids shut = Gaze::lids(1, c, r, false);
        for (int k = 1; k <= 24; ++k) {
            const double phi = k * M_PI / 24;
            const QPointF upperEdge(shut.edge.elementAt(k).x, shut.edge.elementAt(k).y);
            QVERIFY(qAbs(upperEdge.y() - (c.y() + 0.5736 * r * std::sin(phi))) < 1e-3);
            const QPointF lowerEdge(shut.lower.elementAt(24 + k).x, shut.lower.elementAt(24 + k).y);
            QVERIFY(qAbs(lowerEdge.y() - upperEdge.y()) < 1e-3);
        }
        QVERIFY(qAbs(area(shut.upper) + area(shut.lower) - M_PI * r * r) < 0.02 * M_PI * r * r);

        // Upside down, everything is mirrored about the centre line.
        const Gaze::Lids half = Gaze::lids(0.6, c, r, false);
        const Gaze::Lids flipped = Gaze::lids(0.6, c, r, true);
        for (int i = 0; i < half.upper.elementCount(); ++i) {
            QVERIFY(qAbs(flipped.upper.elementAt(i).x - half.upper.elementAt(i).x) < 1e-9);
            QVERIFY(qAbs((flipped.upper.elementAt(i).y - c.y()) + (half.upper.elementAt(i).y - c.y())) < 1e-9);
        }
        // The upper lid of the hanging pose closes from below the eye.
        QVERIFY(flipped.upper.boundingRect().center().y() > c.y());
        QVERIFY(half.upper.boundingRect().center().y() < c.y());
    }

    void pupilsEaseTowardsThePointer()
    {
        QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        const CatPose &pose = CatPose::about();
        Gaze gaze(0, lowest);
        const QSizeF size(200, 200 / pose.aspect);
        const QPointF far(10000, pose.eyes[0].y() * size.height());
        const double R = pose.radius * size.width();
        // The first frame has no frame before it: k = 1 - e^-12, all but there.
        gaze.draw(painter, pose, size, 0, false, far);
        QVERIFY(qAbs(gaze.offsets().first().x() - (0.4 * R - 1)) < 0.001);
        // Looking away again: one frame of 1/30 s covers 1 - e^(-12/30) of the way.
        const QPointF left(-10000, pose.eyes[0].y() * size.height());
        const double before = gaze.offsets().first().x();
        gaze.draw(painter, pose, size, 1.0 / 30, false, left);
        const double expected = before + (1 - std::exp(-12.0 / 30)) * (-(0.4 * R - 1) - before);
        QVERIFY(qAbs(gaze.offsets().first().x() - expected) < 1e-6);
        // Gone from every window: back to the centre.
        for (int i = 2; i < 60; ++i)
            gaze.draw(painter, pose, size, i / 30.0, false, std::nullopt);
        QVERIFY(std::hypot(gaze.offsets().first().x(), gaze.offsets().first().y()) < 0.01);
    }

    void blinksFollowTheirSchedule()
    {
        QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        Gaze gaze(10, lowest);
        QCOMPARE(gaze.blinkAt(), 11.5);
        gaze.draw(painter, CatPose::hanging(), QSizeF(200, 165), 11.6, false, std::nullopt);
        QCOMPARE(gaze.blinkAt(), 11.5);
        // The first frame that finds the blink over schedules the next, 2.5 s later.
        gaze.draw(painter, CatPose::hanging(), QSizeF(200, 165), 12.0, false, std::nullopt);
        QCOMPARE(gaze.blinkAt(), 14.5);
    }

    void stillFramesCentreThePupilsAndDrawNoLids()
    {
        const CatPose &pose = CatPose::about();
        const QSizeF size(300, 300 / pose.aspect);
        auto frame = [&](Gaze &gaze, double t, bool still) {
            QImage canvas(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            gaze.draw(painter, pose, size, t, still, QPointF(0, 0));
            return canvas;
        };
        auto lidPixels = [&](const QImage &image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += QColor(image.pixel(x, y)) == pose.lid;
            return n;
        };
        Gaze moving(0, lowest), still(0, lowest);
        // 1.62 s: 0.12 s into the first blink, the lids are shut.
        QVERIFY(lidPixels(frame(moving, 1.62, false)) > 100);
        QCOMPARE(lidPixels(frame(still, 1.62, true)), 0);
        QCOMPARE(still.offsets().first(), QPointF(0, 0));
    }

    void theCatDrawsFramesOnlyWhileShownAndMoving()
    {
        auto motion = std::make_shared<FixedReduceMotion>(false);
        ReduceMotion::install(motion);
        WatchingCat cat(CatPose::hanging(), false, 68);
        QVERIFY(!cat.isAnimating());
        cat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cat));
        QVERIFY(cat.isAnimating());
        QCOMPARE(cat.heightForWidth(121), 100);
        motion->set(true);
        QVERIFY(!cat.isAnimating());
        motion->set(false);
        QVERIFY(cat.isAnimating());
        cat.hide();
        QVERIFY(!cat.isAnimating());
    }

    void headphonesFadeAndPosesWithoutThemIgnoreTheFlag()
    {
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(false));
        WatchingCat hanging(CatPose::hanging(), false, 68);
        hanging.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hanging));
        QCOMPARE(hanging.headphonesOpacity(), 0.0);
        hanging.setHeadphones(true);
        // Not at once: the headphones fade in over 0.35 s.
        QVERIFY(hanging.headphonesOpacity() < 1);
        QTRY_COMPARE(hanging.headphonesOpacity(), 1.0);
        // Reduced motion: no fade.
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        hanging.setHeadphones(false);
        QCOMPARE(hanging.headphonesOpacity(), 0.0);
    }

    void markAtRest()
    {
        const QList<double> heights{3, 6, 10, 6, 3};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(AppMark::barHeight(i, 123.4, false), heights[i]);
        // Drawn at 24 pixels: the bars' ends and the outline's extent.
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        AppMark::paint(painter, QRectF(0, 0, 24, 24), 0, false, 2, Qt::black);
        painter.end();
        const QList<int> xs{6, 9, 12, 15, 18};
        for (int i = 0; i < 5; ++i) {
            const QColor colour = AppMark::colors()[i];
            // Centred on y = 12: the middle is the bar's colour; outside its length plus the round
            // cap there is none of it.
            QCOMPARE(QColor(image.pixel(xs[i], 12)).rgb(), colour.rgb());
            const int beyond = int(12 + heights[i] / 2 + 2);
            QVERIFY(QColor(image.pixel(xs[i], beyond)).rgb() != colour.rgb() || qAlpha(image.pixel(xs[i], beyond)) < 128);
        }
        // The outline runs from 2.5 to 21.5: its middle line at x = 2.5 on the left.
        QVERIFY(qAlpha(image.pixel(2, 12)) > 100);
        QCOMPARE(qAlpha(image.pixel(0, 12)), 0);
        QVERIFY(qAlpha(image.pixel(21, 12)) > 100);
        QCOMPARE(qAlpha(image.pixel(23, 12)), 0);
    }

    void markBarsStayInTheirBoundsWhileMoving()
    {
        const QList<double> tops{7, 11, 14, 10, 6};
        for (int i = 0; i < 5; ++i) {
            double low = 100, high = 0;
            for (double t = 0; t < 3; t += 0.01) {
                const double h = AppMark::barHeight(i, t, true);
                low = qMin(low, h);
                high = qMax(high, h);
            }
            QVERIFY(low >= 2 - 1e-9 && low < 2.01);
            QVERIFY(high <= tops[i] + 1e-9 && high > tops[i] - 0.01);
        }
    }

    void markTimeCountsFrom2001()
    {
        const double expected = (QDateTime::currentMSecsSinceEpoch() - 978307200000.0) / 1000.0;
        QVERIFY(qAbs(AppMark::referenceTime() - expected) < 1);
    }

    void markDrawsFramesOnlyWhileAnimatingAndShown()
    {
        AppMark mark(24, false, 1.5);
        mark.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mark));
        QCOMPARE(mark.accessibleName(), QStringLiteral("Talvoren"));
        QVERIFY(!mark.isRunning());
        mark.setAnimating(true);
        QVERIFY(mark.isRunning());
        mark.hide();
        QVERIFY(!mark.isRunning());
        mark.show();
        QVERIFY(mark.isRunning());
        mark.setAnimating(false);
        QVERIFY(!mark.isRunning());
    }
};

QTEST_MAIN(TestGaze)
#include "tst_gaze.moc"
