// The paw's motion table: waiting above the frame, landing on the first word, sliding under
// the words, underlining the marked ones, tapping the last underline and the cat's eyes
// turning ahead, and the look-up of a state by time.

#include "clips/clipmotion.h"

#include "testmain.h"

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Five words at 0, 0.6, 1.2, 1.8 and 2.4 s of clip time, each spoken 0.4 s; the first three on
// line 0, the last two on line 1, at size 70.
struct Fixture {
    Clip clip;
    ClipLayout layout;
};

Fixture five(const QList<int> &marked = {})
{
    Fixture f;
    for (int i = 0; i < 5; ++i)
        f.clip.words.append({u"слово"_s, 0.6 * i, 0.6 * i + 0.4, marked.contains(i)});
    f.layout = *ClipLayout::make({200, 200, 200, 300, 300}, 20, 70);
    return f;
}

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

class TestClipMotion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fixture()
    {
        const Fixture f = five();
        QCOMPARE(f.layout.spots.at(2).line, 0);
        QCOMPARE(f.layout.spots.at(3).line, 1);
    }

    void table()
    {
        const Fixture f = five();
        const ClipMotion motion(f.clip, f.layout);
        // Running time 2.8 + 2.8 s, at 240 steps a second, both ends included.
        QCOMPARE(int(motion.steps.size()), int(5.6 * 240) + 1);
        const std::vector<double> onsets{1.0, 1.6, 2.2, 2.8, 3.4};
        QCOMPARE(motion.spoken.size(), onsets.size());
        for (size_t i = 0; i < onsets.size(); ++i)
            QVERIFY(qAbs(motion.spoken[i] - onsets[i]) < 1e-12);
    }

    void waitsAboveTheFrame()
    {
        const ClipMotion motion(five().clip, five().layout);
        // Until the look-ahead passes the first key at 0.3 s the toe does not move at all.
        for (int k = 0; k / 240.0 + 0.045 <= 0.3; ++k)
            QCOMPARE(motion.steps.at(size_t(k)).toe, QPointF(834, -80));
        QCOMPARE(motion.step(0.255).toe, QPointF(834, -80));
        QVERIFY(motion.step(0.27).toe != QPointF(834, -80));
        QVERIFY(motion.step(0).toe.y() < 0);
    }

    void landsAndSlides()
    {
        const Fixture f = five();
        const ClipMotion motion(f.clip, f.layout);
        const ClipLayout::Spot &first = f.layout.spots.first();
        const QPointF landing(first.x0, first.base + 17);
        // On its way shortly before the word: down first, then sideways onto its start, which it
        // reaches as the word begins (the springs leave it a few points short).
        QVERIFY(distance(motion.step(0.7).toe, landing) > 50);
        QVERIFY(qAbs(motion.step(0.9).toe.y() - landing.y()) < 1);
        QVERIFY(motion.step(0.9).toe.x() > landing.x() + 30);
        QVERIFY2(distance(motion.step(0.98).toe, landing) < 12, qPrintable(QString::number(distance(motion.step(0.98).toe, landing))));
        // Then it slides under the word, at the word's depth below the baseline.
        const QPointF sliding = motion.step(1.2).toe;
        QVERIFY(sliding.x() > first.x0 + 50);
        QVERIFY(qAbs(sliding.y() - landing.y()) < 2);
        // Under the second line's words once they are spoken.
        const ClipLayout::Spot &fourth = f.layout.spots.at(3);
        QVERIFY(qAbs(motion.step(3.0).toe.y() - (fourth.base + 17)) < 2);
    }

    void runs_data()
    {
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<QList<QList<int>>>("runs");
        QTest::newRow("none") << QList<int>{} << QList<QList<int>>{};
        QTest::newRow("neighbours on a line merge") << QList<int>{1, 2} << QList<QList<int>>{{1, 2}};
        QTest::newRow("across lines they split") << QList<int>{2, 3, 4} << QList<QList<int>>{{2, 2}, {3, 4}};
        QTest::newRow("a gap splits") << QList<int>{0, 2} << QList<QList<int>>{{0, 0}, {2, 2}};
    }
    void runs()
    {
        QFETCH(QList<int>, marked);
        QFETCH(QList<QList<int>>, runs);
        const Fixture f = five(marked);
        const ClipMotion motion(f.clip, f.layout);
        QCOMPARE(int(motion.runs.size()), int(runs.size()));
        for (size_t j = 0; j < motion.runs.size(); ++j) {
            const ClipMotion::Run &run = motion.runs[j];
            QCOMPARE(run.first, runs.at(qsizetype(j)).first());
            QCOMPARE(run.last, runs.at(qsizetype(j)).last());
            QCOMPARE(run.x0, f.layout.spots.at(run.first).x0);
            QCOMPARE(run.x1, f.layout.spots.at(run.last).x1);
            QCOMPARE(run.y, f.layout.spots.at(run.first).base + 17);
            // A word that starts a line is reached 0.06 s after it begins.
            const bool opensLine = run.first > 0 && f.layout.spots.at(run.first - 1).line != f.layout.spots.at(run.first).line;
            QCOMPARE(run.from, motion.spoken[size_t(run.first)] + (opensLine ? 0.06 : 0.0));
        }
    }

    void underlinesGrowWithThePaw()
    {
        const Fixture f = five({1, 2});
        const ClipMotion motion(f.clip, f.layout);
        const ClipMotion::Run &run = motion.runs.front();
        // Nothing at the start, complete once its time is over, never shrinking between.
        QCOMPARE(motion.step(0).drawn.front(), run.x0);
        QCOMPARE(motion.step(run.from - 0.05).drawn.front(), run.x0);
        QCOMPARE(motion.step(run.to + 0.1).drawn.front(), run.x1);
        QCOMPARE(motion.steps.back().drawn.front(), run.x1);
        double before = run.x0;
        bool grew = false;
        for (const ClipMotion::Step &s : motion.steps) {
            QVERIFY(s.drawn.front() >= before);
            QVERIFY(s.drawn.front() <= run.x1);
            grew = grew || (s.drawn.front() > run.x0 && s.drawn.front() < run.x1);
            before = s.drawn.front();
        }
        QVERIFY(grew);
        // Pressed on the page while it draws.
        QVERIFY(qAbs(motion.step((run.from + run.to) / 2).lift - 0.0744) < 0.01);
    }

    void tapsOnlyWithRuns()
    {
        const Fixture plain = five();
        const ClipMotion still(plain.clip, plain.layout);
        double most = 0;
        for (const ClipMotion::Step &s : still.steps)
            most = std::max(most, s.squash);
        QVERIFY(most < 1e-6);

        const Fixture marked = five({4});
        const ClipMotion tapping(marked.clip, marked.layout);
        const double end = tapping.runs.back().to;
        // A touch when the run starts and one at each of the two taps.
        QVERIFY(tapping.step(tapping.runs.back().from + 0.035).squash > 0.9);
        QVERIFY(tapping.step(end + 0.4 + 0.035).squash > 0.9);
        QVERIFY(tapping.step(end + 0.72 + 0.035).squash > 0.9);
        QVERIFY(tapping.step(end + 0.56).squash < 0.1);
        // The cat dips a little at each tap.
        QVERIFY(tapping.step(end + 0.45).drop > still.step(end + 0.45).drop + 5);
        // The last hop lands beside the underline's middle.
        const double middle = (tapping.runs.back().x0 + tapping.runs.back().x1) / 2 + 36;
        QVERIFY(qAbs(tapping.step(end + 0.5).toe.x() - middle) < 6);
    }

    void eyesTurnAhead()
    {
        const Fixture plain = five();
        const ClipMotion motion(plain.clip, plain.layout);
        // Without taps the eyes let go of the paw 0.4 s after the last word's window.
        const double lastTo = std::min(2.4 + 0.75, 2.8) + 1;
        QCOMPARE(motion.step(lastTo + 0.38).look, 0.0);
        QVERIFY(motion.step(lastTo + 0.52).look > 0.1);
        QCOMPARE(motion.step(lastTo + 0.7).look, 1.0);

        const Fixture marked = five({4});
        const ClipMotion tapping(marked.clip, marked.layout);
        const double lastTap = tapping.runs.back().to + 0.72;
        QCOMPARE(tapping.step(lastTap + 0.24).look, 0.0);
        QCOMPARE(tapping.step(lastTap + 0.55).look, 1.0);
    }

    void catBouncesIn()
    {
        const Fixture f = five();
        const ClipMotion motion(f.clip, f.layout);
        // About 188 points above its rest at the start, settled a few seconds later.
        QVERIFY(qAbs(motion.step(0).drop + 187.8) < 0.5);
        QVERIFY(qAbs(motion.step(4).drop) < 0.1);
        QVERIFY(qAbs(motion.step(0.8).breathe - 0.006 * std::sin(2 * M_PI * 0.8 / 3.2)) < 1e-12);
    }

    void lookUp_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("index");
        QTest::newRow("before the start") << -3.0 << 0;
        QTest::newRow("halfway rounds up") << 10.5 / 240 << 11;
        QTest::newRow("below half rounds down") << 10.4 / 240 << 10;
        QTest::newRow("after the end") << 100.0 << -1;
    }
    void lookUp()
    {
        QFETCH(double, t);
        QFETCH(int, index);
        const Fixture f = five();
        const ClipMotion motion(f.clip, f.layout);
        const ClipMotion::Step &expected = index < 0 ? motion.steps.back() : motion.steps.at(size_t(index));
        QCOMPARE(&motion.step(t), &expected);
    }

    void oneWord()
    {
        Clip clip;
        clip.words.append({u"да"_s, 0, 0.41, true});
        const ClipLayout layout = *ClipLayout::make({150}, 20, 88);
        const ClipMotion motion(clip, layout);
        QCOMPARE(int(motion.runs.size()), 1);
        QCOMPARE(int(motion.steps.size()), int((0.41 + 2.8) * 240) + 1);
        // Depth scales with the size.
        QCOMPARE(motion.runs.front().y, layout.spots.first().base + 17 * 88 / 70.0);
        QCOMPARE(motion.steps.back().drawn.front(), layout.spots.first().x1);
    }
};

QTEST_GUILESS_MAIN(TestClipMotion)
#include "tst_clipmotion.moc"
