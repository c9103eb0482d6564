// The word cursors: the poses of their animations, the pixels of the drawings around the hot
// spot, and the animator's choices on a clock the test moves (pounce, release, hop, cross-fades
// and their reversal, regions, reduced motion, the finger style, the frames it keeps).

#include "services/defaults.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "transcript/wordcursor.h"

#include "manualclock.h"
#include "testenv.h"
#include "testmain.h"

#include <QTest>
#include <QWidget>

using WordCursor::Kind;
using WordCursor::Pose;

Q_DECLARE_METATYPE(Pose)

namespace {

bool near(const Pose &a, const Pose &b)
{
    const auto close = [](double x, double y) { return std::abs(x - y) < 1e-9; };
    return close(a.back, b.back) && close(a.lift, b.lift) && close(a.sx, b.sx) && close(a.sy, b.sy)
        && close(a.claw, b.claw) && close(a.splay, b.splay);
}

QString text(const Pose &p)
{
    return QStringLiteral("(%1 %2 %3 %4 %5 %6)").arg(p.back).arg(p.lift).arg(p.sx).arg(p.sy).arg(p.claw).arg(p.splay);
}

// The colour at (x, y) of the logical image, unpremultiplied.
QColor at(const QImage &image, qreal x, qreal y)
{
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(int(x * dpr), int(y * dpr));
}

bool isInk(const QColor &c)
{
    return c.alpha() > 240 && c.red() < 70 && c.green() < 70 && c.blue() < 70;
}

// The white rim, which at pixel ratio 1 may share a pixel with the ink beside it.
bool isRim(const QColor &c)
{
    return c.alpha() > 200 && c.red() > 150 && c.green() > 150 && c.blue() > 150;
}

struct Rig {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    WordCursor::Morph morph{clock};
    QWidget view;

    void advance(double seconds)
    {
        clock->advance(std::chrono::duration<double>(seconds));
        morph.step();
    }
};

} // namespace

class TestWordCursor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { ReduceMotion::install(std::make_shared<FixedReduceMotion>(false)); }
    void cleanup() { ReduceMotion::install(nullptr); }

    void poseAlongTheKeys_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<double>("t");
        QTest::addColumn<Pose>("start");
        QTest::addColumn<Pose>("expected");
        const Pose hand = WordCursor::rest(Kind::Hand);
        const Pose edit = WordCursor::rest(Kind::Edit);
        // Half-way into a key, each ease: decelerate 0.875, smooth 0.5, accelerate 0.125.
        QTest::newRow("decelerate into the pounce's first key")
            << "pounce" << 0.02 << hand << Pose{5.6875, 0.2625, 1.04375, 0.93, 0, 0};
        QTest::newRow("smooth into its second")
            << "pounce" << 0.06 << hand << Pose{6.0, 0.65, 1.005, 0.99, 0.35, 0.3};
        QTest::newRow("accelerate into its third")
            << "pounce" << 0.095 << hand << Pose{5.275, 0.875, 0.97625, 1.03875, 0.7375, 0.65};
        QTest::newRow("on a key's time: that key") << "pounce" << 0.04 << hand << Pose{6.5, 0.3, 1.05, 0.92, 0, 0};
        QTest::newRow("before the start: the start") << "pounce" << -0.1 << hand << hand;
        QTest::newRow("past the last key") << "pounce" << 0.5 << hand << edit;
        QTest::newRow("the release from the clawed paw")
            << "release" << 0.0175 << edit << Pose{2.0375, 0.21875, 1, 1, 0.34375, 0.3};
        QTest::newRow("the release's end") << "release" << 0.07 << edit << hand;
        QTest::newRow("a hop, from wherever the paw was")
            << "hop" << 0.02 << Pose{3.7, 0, 1, 1, 1, 1} << Pose{4.8375, 0.48125, 1, 1, 1, 0.825};
    }

    void poseAlongTheKeys()
    {
        QFETCH(QString, track);
        QFETCH(double, t);
        QFETCH(Pose, start);
        QFETCH(Pose, expected);
        const QList<WordCursor::Key> &keys = track == QLatin1String("pounce") ? WordCursor::pounce()
            : track == QLatin1String("release")                                ? WordCursor::release()
                                                                                : WordCursor::hop();
        const Pose got = WordCursor::pose(t, start, keys);
        QVERIFY2(near(got, expected), qPrintable(text(got) + QStringLiteral(" ≠ ") + text(expected)));
    }

    void theReaderTakesAbsoluteCommands()
    {
        const QPainterPath path =
            WordCursor::pathData(QStringLiteral("M1 2L3.5 -4C1 1 2 2 3 3Z M10 10 L12 10 12 12Z"));
        QCOMPARE(path.elementCount(), 10);
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(1, 2));
        QCOMPARE(QPointF(path.elementAt(1)), QPointF(3.5, -4));
        QCOMPARE(QPointF(path.elementAt(4)), QPointF(3, 3));
        QCOMPARE(QPointF(path.elementAt(8)), QPointF(12, 12));
        // The pad closes on itself, inside the design square.
        const QRectF pad = WordCursor::padShape().boundingRect();
        QVERIFY(QRectF(4, 9, 16, 12).contains(pad));
        QVERIFY(pad.width() > 15 && pad.height() > 11);
    }

    void theGridPutsThePointingToeOnTheHotSpot()
    {
        const double h = std::hypot(3.5, 9.0);
        const QPointF rim = QPointF(15.5, 6) + 2.75 * QPointF(3.5, -9) / h;
        const QPointF mapped = WordCursor::grid().map(rim);
        QVERIFY(std::abs(mapped.x() - 32) < 1e-9 && std::abs(mapped.y() - 32) < 1e-9);
        // Turned so that the toe points straight up.
        const QPointF centre = WordCursor::grid().map(QPointF(15.5, 6));
        QVERIFY(std::abs(centre.x() - 32) < 0.1);
        QVERIFY(centre.y() > 34 && centre.y() < 34.6);
    }

    void pixelsAroundTheHotSpot_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1") << qreal(1);
        QTest::newRow("2") << qreal(2);
    }

    void pixelsAroundTheHotSpot()
    {
        QFETCH(qreal, dpr);
        const QImage hand = WordCursor::frame(std::nullopt, Kind::Hand, 1, dpr, false);
        QCOMPARE(hand.size(), QSize(64, 64) * dpr);
        // The pointing toe just under the hot spot, its white rim just above, nothing further up.
        QVERIFY(isInk(at(hand, 31.5, 34.5)));
        QVERIFY(isRim(at(hand, 31.5, 31.4)));
        QVERIFY(at(hand, 31.5, 26.5).alpha() < 100);

        const QImage caret = WordCursor::frame(std::nullopt, Kind::Caret, 1, dpr, false);
        for (qreal y = 23.5; y < 41; y += 1)
            QVERIFY2(isInk(at(caret, 32, y)), qPrintable(QString::number(y)));
        QVERIFY(isRim(at(caret, 30.1, 32)));
        QVERIFY(isRim(at(caret, 33.9, 32)));
        QVERIFY(at(caret, 32, 19.5).alpha() < 100);
        QVERIFY(at(caret, 38, 32).alpha() < 100);

        // The clawed paw stands lower: its toe is 3.7 further down.
        const QImage edit = WordCursor::frame(std::nullopt, Kind::Edit, 1, dpr, false);
        QVERIFY(isInk(at(edit, 31.5, 38.2)));
        QVERIFY(!isInk(at(hand, 31.5, 30.0)));

        // A pounce frame in the air is larger and casts its shadow further down and right.
        const Pose air = WordCursor::pose(0.08, WordCursor::rest(Kind::Hand), WordCursor::pounce());
        QCOMPARE(air.lift, 1.0);
        const QImage lifted = WordCursor::frame(air, dpr);
        int inkPixels = 0;
        int handInk = 0;
        for (int y = 0; y < lifted.height(); ++y)
            for (int x = 0; x < lifted.width(); ++x) {
                inkPixels += isInk(lifted.pixelColor(x, y));
                handInk += isInk(hand.pixelColor(x, y));
            }
        QVERIFY2(inkPixels > handInk * 1.2, qPrintable(QStringLiteral("%1 / %2").arg(inkPixels).arg(handInk)));
    }

    void theFingerStyleDrawsTheIcons()
    {
        const QImage finger = WordCursor::frame(std::nullopt, Kind::Hand, 1, 1, true);
        const QImage paw = WordCursor::frame(std::nullopt, Kind::Hand, 1, 1, false);
        QVERIFY(finger != paw);
        // The caret is the same in both styles.
        QCOMPARE(WordCursor::frame(std::nullopt, Kind::Caret, 1, 1, true),
                 WordCursor::frame(std::nullopt, Kind::Caret, 1, 1, false));
        int opaque = 0;
        for (int y = 0; y < finger.height(); ++y)
            for (int x = 0; x < finger.width(); ++x)
                opaque += finger.pixelColor(x, y).alpha() > 200;
        QVERIFY(opaque > 100);
    }

    void theFingerSettingIsTyped_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("finger");
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("not a Boolean") << "yes please" << false;
    }

    void theFingerSettingIsTyped()
    {
        QFETCH(QString, stored);
        QFETCH(bool, finger);
        TempHome home;
        Defaults::resetStandard();
        if (!stored.isNull())
            Defaults::standard().set(QStringLiteral("tvFingerCursor"), stored);
        QCOMPARE(Settings::fingerCursor(), finger);
        Defaults::resetStandard();
    }

    // Alt down over a word: the paw pounces, lands clawed; Alt up: it lets go.
    void pounceAndRelease()
    {
        Rig rig;
        rig.morph.show(Kind::Hand, &rig.view);
        QCOMPARE(rig.morph.shown().what, WordCursor::Morph::Shown::What::Rest);
        QVERIFY(!rig.morph.isRunning());
        rig.morph.show(Kind::Edit, &rig.view);
        QVERIFY(rig.morph.isPlayingKeys());
        QVERIFY(rig.morph.isRunning());
        rig.advance(0.085);
        QCOMPARE(rig.morph.shown().what, WordCursor::Morph::Shown::What::Pose);
        QVERIFY(rig.morph.shown().pose.lift > 0.5);
        rig.advance(0.1);
        QCOMPARE(rig.morph.shown().what, WordCursor::Morph::Shown::What::Rest);
        QCOMPARE(rig.morph.shown().to, Kind::Edit);
        QVERIFY(!rig.morph.isRunning());
        rig.morph.show(Kind::Hand, &rig.view);
        QVERIFY(rig.morph.isPlayingKeys());
        rig.advance(0.08);
        QCOMPARE(rig.morph.shown().to, Kind::Hand);
        QCOMPARE(rig.morph.shown().what, WordCursor::Morph::Shown::What::Rest);
        QCOMPARE(rig.view.cursor().shape(), Qt::BitmapCursor);
    }

    // Turned back half-way, a cross-fade runs back from the mix it had reached.
    void aReversedCrossFadeContinuesFromItsMix()
    {
        Rig rig;
        rig.morph.show(Kind::Hand, &rig.view);
        rig.morph.show(Kind::Caret, &rig.view);
        QCOMPARE(rig.morph.fadingFrom(), std::optional<Kind>(Kind::Hand));
        rig.advance(0.032);
        const WordCursor::Morph::Shown before = rig.morph.shown();
        QCOMPARE(before.what, WordCursor::Morph::Shown::What::Mix);
        QVERIFY(before.mix > 0 && before.mix < 0.5);
        const double progress = rig.morph.progress();
        rig.morph.show(Kind::Hand, &rig.view);
        const WordCursor::Morph::Shown after = rig.morph.shown();
        QCOMPARE(after.from, std::optional<Kind>(Kind::Caret));
        QCOMPARE(after.to, Kind::Hand);
        QVERIFY2(std::abs(after.mix - (1 - before.mix)) < 0.13, qPrintable(QString::number(after.mix)));
        QVERIFY(std::abs(rig.morph.progress() - (1 - progress)) < 1e-6);
        // It ends sooner than a fresh fade would.
        rig.advance(WordCursor::Morph::fade * progress + 0.001);
        QCOMPARE(rig.morph.shown().what, WordCursor::Morph::Shown::What::Rest);
        QCOMPARE(rig.morph.shown().to, Kind::Hand);
    }

    // Changes that involve the caret, and every change under reduced motion or with the finger,
    // cross-fade; no hop plays then.
    void whatCrossFades_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<bool>("finger");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("keys");
        QTest::newRow("paw to clawed paw") << false << false << int(Kind::Hand) << int(Kind::Edit) << true;
        QTest::newRow("caret to clawed paw") << false << false << int(Kind::Caret) << int(Kind::Edit) << false;
        QTest::newRow("reduced motion") << true << false << int(Kind::Hand) << int(Kind::Edit) << false;
        QTest::newRow("finger") << false << true << int(Kind::Edit) << int(Kind::Hand) << false;
    }

    void whatCrossFades()
    {
        QFETCH(bool, reduce);
        QFETCH(bool, finger);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, keys);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(reduce));
        Rig rig;
        rig.morph.setFinger(finger);
        rig.morph.show(Kind(from), &rig.view);
        rig.morph.show(Kind(to), &rig.view);
        QCOMPARE(rig.morph.isPlayingKeys(), keys);
        QCOMPARE(rig.morph.fadingFrom().has_value(), !keys);
        rig.advance(0.2);
        rig.morph.hop(&rig.view);
        QCOMPARE(rig.morph.isPlayingKeys(), Kind(to) == Kind::Edit && !reduce && !finger);
    }

    // Into another turn's text the new cursor shows at once.
    void anotherRegionShowsAtOnce()
    {
        Rig rig;
        rig.morph.show(Kind::Hand, &rig.view, 3);
        rig.morph.show(Kind::Edit, &rig.view, 4);
        QVERIFY(!rig.morph.isRunning());
        QCOMPARE(rig.morph.shown().what, WordCursor::Morph::Shown::What::Rest);
        QCOMPARE(rig.morph.shown().to, Kind::Edit);
        // A hop asked for by another view or region does nothing.
        QWidget other;
        rig.morph.hop(&other, 4);
        rig.morph.hop(&rig.view, 3);
        QVERIFY(!rig.morph.isPlayingKeys());
        rig.morph.hop(&rig.view, 4);
        QVERIFY(rig.morph.isPlayingKeys());
    }

    void leavingGivesTheArrowBack()
    {
        Rig rig;
        rig.morph.show(Kind::Caret, &rig.view);
        QCOMPARE(rig.view.cursor().shape(), Qt::BitmapCursor);
        QWidget other;
        rig.morph.leave(&other);
        QCOMPARE(rig.morph.owner(), &rig.view);
        rig.morph.leave(&rig.view);
        QCOMPARE(rig.morph.owner(), nullptr);
        QCOMPARE(rig.view.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!rig.morph.isRunning());
    }

    // While the button is held the timer keeps running; letting go lets it stop.
    void holdingKeepsTheTimer()
    {
        Rig rig;
        rig.morph.show(Kind::Hand, &rig.view);
        rig.morph.setHolding(true);
        QVERIFY(rig.morph.isRunning());
        rig.advance(0.5);
        QVERIFY(rig.morph.isRunning());
        rig.morph.setHolding(false);
        rig.advance(0.02);
        QVERIFY(!rig.morph.isRunning());
    }

    // Frames fall on a 60 Hz grid and are kept: a second pounce makes no new cursor.
    void framesAreKept()
    {
        Rig rig;
        rig.morph.show(Kind::Hand, &rig.view);
        const auto pounce = [&] {
            rig.morph.show(Kind::Edit, &rig.view);
            for (int i = 0; i < 20; ++i)
                rig.advance(0.004);
            rig.advance(0.2);
            rig.morph.show(Kind::Hand, &rig.view);
            rig.advance(0.2);
        };
        pounce();
        const qsizetype made = rig.morph.madeCursors();
        // Twenty steps of 4 ms within 0.17 s: the grid keeps it to about one frame in four.
        QVERIFY2(made <= 14, qPrintable(QString::number(made)));
        pounce();
        QCOMPARE(rig.morph.madeCursors(), made);
    }
};

QTEST_MAIN(TestWordCursor)
#include "tst_wordcursor.moc"
