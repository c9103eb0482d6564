// The glow behind the welcome and done icons: a frame drawn from its prepared circle images
// matches the gradients it stands for, in light and dark, and it keeps no timer running while
// its window is hidden or minimised or its own screen is switched away.

#include "onboarding/glow.h"
#include "testmain.h"
#include "ui/theme.h"

#include <QPainter>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

class TestGlow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawsItsGradients_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("t");
        QTest::newRow("light, welcome") << false << 250 << 0.0;
        QTest::newRow("dark, welcome, drifted") << true << 250 << 7.3;
        QTest::newRow("light, done, breathing out") << false << 210 << 1.96;
        QTest::newRow("dark, done, late") << true << 210 << 3599.5;
    }

    void drawsItsGradients()
    {
        QFETCH(bool, dark);
        QFETCH(int, size);
        QFETCH(double, t);
        const Appearance before = Theme::applied();
        Theme::apply(dark ? Appearance::Dark : Appearance::Light);
        const auto restore = qScopeGuard([before] { Theme::apply(before); });

        const QColor ground = Color::sheet().current();
        QImage expected(size, size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(ground);
        {
            QPainter painter(&expected);
            Glow::paint(painter, QRectF(0, 0, size, size), t);
        }
        Glow glow(size);
        glow.resize(size, size);
        QImage frame(size, size, QImage::Format_ARGB32_Premultiplied);
        frame.fill(ground);
        {
            QPainter painter(&frame);
            glow.drawFrame(painter, t);
        }

        // The images are placed on whole pixels and scaled by the nearest pixel: a channel may
        // stray by a few levels where the gradient is steepest, never more.
        int worst = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb a = expected.pixel(x, y);
                const QRgb b = frame.pixel(x, y);
                worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
    }

    void animatesOnlyWhileSeen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("animating");
        QTest::newRow("shown") << "none" << true;
        QTest::newRow("window minimised") << "minimise" << false;
        QTest::newRow("window restored") << "restore" << true;
        QTest::newRow("window hidden") << "hide window" << false;
        QTest::newRow("screen switched away") << "hide screen" << false;
        QTest::newRow("screen switched back") << "show screen" << true;
    }

    void animatesOnlyWhileSeen()
    {
        QFETCH(QString, change);
        QFETCH(bool, animating);
        QWidget window;
        auto *screen = new QWidget(&window);
        auto *glow = new Glow(120, screen);
        glow->setGeometry(0, 0, 120, 120);
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(glow->isAnimating());

        if (change == "minimise" || change == "restore")
            window.setWindowState(Qt::WindowMinimized);
        if (change == "restore") {
            QVERIFY(!glow->isAnimating());
            window.setWindowState(Qt::WindowNoState);
        }
        if (change == "hide window")
            window.hide();
        if (change == "hide screen" || change == "show screen")
            screen->hide();
        if (change == "show screen") {
            QVERIFY(!glow->isAnimating());
            screen->show();
        }
        QCOMPARE(glow->isAnimating(), animating);
    }
};

QTEST_MAIN(TestGlow)
#include "tst_glow.moc"
