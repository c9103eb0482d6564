// The "Ролик" bubble over selected words: what it says, where it stands by the selection, that
// it opens the clip of the offered words, that it needs the clips wired in, and how it looks
// under the pointer. The transcript's offers come from the clips' own fitting here.

#include "clips/views/clipbubble.h"
#include "clips/views/clipseam.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "transcript/clipoffer.h"
#include "transcript/transcriptview.h"
#include "transcript/wordcursor.h"

#include "testmain.h"
#include "transcriptrig.h"

#include <QApplication>
#include <QFile>
#include <QDeadlineTimer>
#include <QTest>
#include <QWindow>

namespace {

struct BubbleRig : TranscriptRig {
    QList<std::pair<qsizetype, WordRange>> made;

    explicit BubbleRig(bool clips = true, bool reduceMotion = true)
        : TranscriptRig({.reduceMotion = reduceMotion, .openPlayer = false, .prepare = [this, clips](TranscriptView &view) {
              if (clips)
                  view.setClipAction([this](qsizetype turn, WordRange words) { made.append({turn, words}); });
          }})
    {
    }

    void drag(const QPoint &from, const QPoint &to) const
    {
        move(from);
        QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas(), to);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
        view->viewport()->repaint();
    }
};

// Mean lightness of a row of the bubble's pixels.
double lightness(const QImage &image, int y, int from, int to)
{
    double sum = 0;
    for (int x = from; x < to; ++x)
        sum += QColor(image.pixel(x, y)).lightnessF();
    return sum / std::max(1, to - from);
}

} // namespace

class TestClipBubble : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ClipSeam::install(); }
    void cleanupTestCase() { ClipSource::install(nullptr); }

    // The count: the seconds of a clip that holds every selected word, else how many fit.
    void countText_data()
    {
        QTest::addColumn<qsizetype>("selected");
        QTest::addColumn<qsizetype>("taken");
        QTest::addColumn<double>("lastEnd");
        QTest::addColumn<QString>("text");
        QTest::newRow("11.5 s shows 12") << qsizetype(4) << qsizetype(4) << 8.7 << QStringLiteral("12 с");
        QTest::newRow("a short clip") << qsizetype(2) << qsizetype(2) << 0.4 << QStringLiteral("3 с");
        QTest::newRow("cut to 1") << qsizetype(10) << qsizetype(1) << 2.0 << QStringLiteral("войдёт 1 слово из 10");
        QTest::newRow("cut to 3") << qsizetype(10) << qsizetype(3) << 2.0 << QStringLiteral("войдут 3 слова из 10");
        QTest::newRow("cut to 5") << qsizetype(10) << qsizetype(5) << 2.0 << QStringLiteral("войдёт 5 слов из 10");
        QTest::newRow("cut to 21") << qsizetype(40) << qsizetype(21) << 9.0 << QStringLiteral("войдёт 21 слово из 40");
    }
    void countText()
    {
        QFETCH(qsizetype, selected);
        QFETCH(qsizetype, taken);
        QFETCH(double, lastEnd);
        QFETCH(QString, text);
        ClipSource::Cut cut{{5, 5 + taken}, {}};
        for (qsizetype i = 1; i < taken; ++i)
            cut.ends.append(lastEnd * double(i) / double(taken));
        cut.ends.append(lastEnd);
        const ClipOffer offer{{5, 5 + selected}, taken, ClipOffer::secondsOf(cut), {}, false};
        QCOMPARE(ClipBubble::countText(offer), text);
        ClipBubble bubble;
        bubble.setOffer(offer);
        QCOMPARE(bubble.toolTip(), ClipBubble::help);
        QCOMPARE(bubble.capsuleSize().height(), 28);
    }

    void offersDifferingOnlyInDirectionDiffer()
    {
        const ClipOffer below{{1, 4}, 3, 5, QRectF(10, 20, 30, 16), false};
        ClipOffer above = below;
        above.above = true;
        QVERIFY(!(above == below));
        QVERIFY(below == ClipOffer(below));
    }

    // A selection shows the bubble by its moving end; a press opens the clip of its words.
    void bubbleStandsByTheSelection_data()
    {
        QTest::addColumn<bool>("backwards");
        QTest::newRow("forwards: below the last word, ending at it") << false;
        QTest::newRow("backwards: above the first word, starting at it") << true;
    }
    void bubbleStandsByTheSelection()
    {
        QFETCH(bool, backwards);
        BubbleRig rig;
        const QPoint first = rig.word(1, 2);
        const QPoint last = rig.word(1, 5);
        rig.drag(backwards ? last : first, backwards ? first : last);
        const std::optional<ClipOffer> offer = rig.view->offer(1);
        QVERIFY(offer);
        QCOMPARE(offer->words, WordRange(2, 6));
        ClipBubble *bubble = rig.view->clipBubble();
        QVERIFY(bubble);
        QTRY_VERIFY(bubble->isVisible());
        QCOMPARE(bubble->offer(), *offer);
        // It fades in where it stands.
        QTRY_COMPARE(bubble->arrival(), 1.0);
        const QRect capsule = bubble->geometry().marginsRemoved(ClipBubble::shadowRoom());
        const QRectF word = *rig.view->wordRect(1, backwards ? 2 : 5);
        if (backwards) {
            QVERIFY(std::abs(capsule.left() - word.left()) <= 1);
            QVERIFY(capsule.bottom() < word.top());
        } else {
            QVERIFY(std::abs(capsule.right() + 1 - word.right()) <= 1);
            QVERIFY(capsule.top() > word.bottom());
        }
        QTest::mouseClick(bubble, Qt::LeftButton, {}, capsule.center() - bubble->geometry().topLeft());
        QCOMPARE(rig.made.size(), 1);
        QCOMPARE(rig.made.first(), std::pair(qsizetype(1), WordRange(2, 6)));
    }

    // Without the clips wired in there is nothing to press; the selection's end takes it away.
    void noBubbleWithoutClips()
    {
        BubbleRig rig(false);
        rig.drag(rig.word(1, 2), rig.word(1, 5));
        QVERIFY(rig.view->offer(1));
        QVERIFY(!rig.view->clipBubble() || !rig.view->clipBubble()->isVisible());

        BubbleRig wired;
        wired.drag(wired.word(1, 2), wired.word(1, 5));
        QTRY_VERIFY(wired.view->clipBubble() && wired.view->clipBubble()->isVisible());
        wired.view->propose(1, std::nullopt, false);
        QVERIFY(wired.view->clipBubble()->isLeaving());
        QTRY_VERIFY(!wired.view->clipBubble()->isVisible());
    }

    // The bubble comes in on a spring and takes a press from its first moment, before the press
    // could end the selection; it goes out the way it came, and while going takes no press.
    void bubbleComesAndGoes_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("backwards");
        QTest::newRow("forwards, moving") << false << false;
        QTest::newRow("backwards, moving") << false << true;
        QTest::newRow("forwards, motion reduced") << true << false;
        QTest::newRow("backwards, motion reduced") << true << true;
    }
    void bubbleComesAndGoes()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, backwards);
        BubbleRig rig(true, reduceMotion);
        const QPoint first = rig.word(1, 2);
        const QPoint last = rig.word(1, 5);
        rig.drag(backwards ? last : first, backwards ? first : last);
        ClipBubble *bubble = rig.view->clipBubble();
        QVERIFY(bubble && bubble->isVisible());
        // Faded in even when motion is reduced, drifting in from the words' side only when it is not.
        QVERIFY(bubble->arrival() < 1);
        QVERIFY(!bubble->isLeaving());
        const qreal towardsWords = reduceMotion ? 0 : (backwards ? 1 : -1);
        QCOMPARE(bubble->drift() > 0, towardsWords > 0);
        QCOMPARE(bubble->drift() < 0, towardsWords < 0);
        const QRect capsule = bubble->geometry().marginsRemoved(ClipBubble::shadowRoom());

        // A press while it comes in: routed by the window as the pointer's would be.
        QWindow *window = rig.view->window()->windowHandle();
        const QPoint onBubble = rig.canvas()->mapTo(rig.view->window(), capsule.center());
        QTest::mouseClick(window, Qt::LeftButton, {}, onBubble);
        QCOMPARE(rig.made.size(), 1);
        QCOMPARE(rig.made.first(), std::pair(qsizetype(1), WordRange(2, 6)));
        QVERIFY(rig.view->offer(1));
        QTRY_VERIFY(bubble->arrival() >= 1);

        // The selection goes: the bubble fades out towards its words and hides at the end.
        rig.view->propose(1, std::nullopt, false);
        QVERIFY(bubble->isLeaving());
        QVERIFY(bubble->isVisible());
        QTest::mouseClick(window, Qt::LeftButton, {}, onBubble);
        QCOMPARE(rig.made.size(), 1);
        qreal furthest = 0;
        QDeadlineTimer patience(5000);
        while (bubble->isVisible() && !patience.hasExpired()) {
            QTest::qWait(5);
            furthest = std::max(furthest, std::abs(bubble->drift()));
            QVERIFY(bubble->drift() * towardsWords >= 0);
        }
        QVERIFY(!bubble->isVisible());
        QCOMPARE(furthest > 1, towardsWords != 0);
        QCOMPARE(bubble->arrival(), 0.0);
    }

    // Under the pointer the top of the pill brightens; nothing moves.
    void hoverBrightensTheTop()
    {
        ClipBubble bubble;
        bubble.setOffer(ClipOffer{{0, 3}, 3, 5, {}, false});
        bubble.resize(bubble.sizeHint());
        const QMargins room = ClipBubble::shadowRoom();
        const int top = room.top() + 3;
        const int from = room.left() + 40;
        const int to = room.left() + bubble.capsuleSize().width() - 20;
        const QImage calm = bubble.grab().toImage();
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QApplication::sendEvent(&bubble, &enter);
        QVERIFY(bubble.isHovered());
        const QImage lit = bubble.grab().toImage();
        QVERIFY(lightness(lit, top, from, to) > lightness(calm, top, from, to) + 0.01);
        QCOMPARE(lit.size(), calm.size());
    }
};

QTEST_MAIN(TestClipBubble)
#include "tst_clipbubble.moc"
