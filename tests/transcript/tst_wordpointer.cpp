// The pointer over the transcript's words, driven with mouse events on the view and a clock the
// test moves: what is a click and what a selection, held presses, counted clicks, Alt, the
// direction a selection was made in and the clip it offers, the context menu, and the cursor.

#include "services/defaults.h"
#include "services/reducemotion.h"
#include "transcript/clipoffer.h"
#include "transcript/transcriptview.h"
#include "transcript/wordcursor.h"
#include "transcript/wordpointer.h"
#include "ui/popover.h"

#include "testmain.h"
#include "transcriptrig.h"
#include "windowmouse.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace {

// Every word fits: each clip is as long as its words.
class AnySource : public ClipSource {
public:
    std::optional<Cut> fit(WordRange words, bool) const override
    {
        Cut cut{words, {}};
        for (qsizetype i = words.first; i < words.second; ++i)
            cut.ends.append(0.4 * double(i - words.first + 1));
        return cut;
    }
};

struct Rig : TranscriptRig {
    explicit Rig(bool audio = true) : TranscriptRig({.audio = audio}) {}

    void click(const QPoint &at, Qt::KeyboardModifiers modifiers = {}) const
    {
        move(at);
        QTest::mousePress(canvas(), Qt::LeftButton, modifiers, at);
        QTest::mouseRelease(canvas(), Qt::LeftButton, modifiers, at);
    }

    void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers = {}) const
    {
        move(from);
        QTest::mousePress(canvas(), Qt::LeftButton, modifiers, from);
        QTest::mouseMove(canvas(), to);
        QTest::mouseRelease(canvas(), Qt::LeftButton, modifiers, to);
    }

    void wait(double seconds) const { clock->advance(std::chrono::duration<double>(seconds)); }

    // The mouse of the window the view is shown in, its time kept with the rig's clock.
    WindowMouse mouse() const
    {
        return WindowMouse(canvas(), [clock = clock](std::chrono::milliseconds by) { clock->advance(by); });
    }
};

} // namespace

class TestWordPointer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ClipSource::install([](const Meeting &, const Turn &) { return std::make_unique<AnySource>(); });
    }
    void cleanupTestCase() { ClipSource::install(nullptr); }

    // The user clicks a word: the player plays from that word's time.
    void aClickPlaysFromTheWord()
    {
        Rig rig;
        rig.click(rig.word(2, 4));
        const Turn &turn = rig.meeting->turns().at(2);
        QCOMPARE(rig.player->time(), turn.times.at(4));
        QVERIFY(rig.player->isPlaying());
        QVERIFY(!rig.view->fixing());
    }

    void howFarAPressMoves_data()
    {
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<bool>("click");
        QTest::newRow("2 to the right") << QPoint(2, 0) << true;
        QTest::newRow("2 down") << QPoint(0, 2) << true;
        QTest::newRow("1 and 2 (2.2 away)") << QPoint(1, 2) << true;
        QTest::newRow("3 to the left") << QPoint(-3, 0) << false;
        QTest::newRow("3 up") << QPoint(0, -3) << false;
        QTest::newRow("2 and 3 (3.6 away)") << QPoint(2, 3) << false;
    }

    // Under 3 pixels a press is still a click; from 3 on it selects.
    void howFarAPressMoves()
    {
        QFETCH(QPoint, by);
        QFETCH(bool, click);
        Rig rig;
        const QPoint at = rig.word(0, 3);
        rig.move(at);
        QTest::mousePress(rig.canvas(), Qt::LeftButton, {}, at);
        QTest::mouseMove(rig.canvas(), at + by);
        QTest::mouseMove(rig.canvas(), at + by / 2);
        QTest::mouseRelease(rig.canvas(), Qt::LeftButton, {}, at + by / 2);
        QCOMPARE(rig.player->isPlaying(), click);
        if (click)
            QCOMPARE(rig.player->time(), rig.meeting->turns().at(0).times.at(3));
        else
            QCOMPARE(rig.view->selectedTurn(), std::optional<qsizetype>(0));
    }

    // Held still for 0.3 s the press shows the caret; released where it is, it is still a click.
    void aHeldPressStillClicks()
    {
        Rig rig;
        const QPoint at = rig.word(0, 5);
        rig.move(at);
        QCOMPARE(rig.morph.target(), std::optional<WordCursor::Kind>(WordCursor::Kind::Hand));
        QTest::mousePress(rig.canvas(), Qt::LeftButton, {}, at);
        rig.wait(0.25);
        QCOMPARE(rig.morph.target(), std::optional<WordCursor::Kind>(WordCursor::Kind::Hand));
        rig.wait(0.1);
        QCOMPARE(rig.morph.target(), std::optional<WordCursor::Kind>(WordCursor::Kind::Caret));
        QVERIFY(rig.morph.holding());
        QTest::mouseRelease(rig.canvas(), Qt::LeftButton, {}, at);
        QVERIFY(!rig.morph.holding());
        QVERIFY(rig.player->isPlaying());
        QCOMPARE(rig.player->time(), rig.meeting->turns().at(0).times.at(5));
        QCOMPARE(rig.morph.target(), std::optional<WordCursor::Kind>(WordCursor::Kind::Hand));
    }

    void countedClicks_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("apart");       // milliseconds between the clicks
        QTest::addColumn<int>("moved");       // pixels each click lands right of the one before
        QTest::addColumn<bool>("alt");
        QTest::addColumn<bool>("fix");        // the correction is open at the end
        QTest::addColumn<bool>("paragraph");
        QTest::newRow("one") << 1 << 0 << 0 << false << false << false;
        QTest::newRow("Alt") << 1 << 0 << 0 << true << true << false;
        QTest::newRow("double") << 2 << 100 << 0 << false << true << false;
        QTest::newRow("double, a pixel apart") << 2 << 100 << 1 << false << true << false;
        QTest::newRow("two, a second apart") << 2 << 1000 << 0 << false << false << false;
        QTest::newRow("two, far apart") << 2 << 100 << 30 << false << false << false;
        // The correction opened by the second click closes at the third press, which selects.
        QTest::newRow("triple") << 3 << 100 << 0 << false << false << true;
    }

    // Clicks as the window system delivers them to the shown window (a double click is press,
    // release, double click, release; a third click a plain press after that): Alt or the second
    // click of a double click ask for the correction; the third selects the paragraph.
    void countedClicks()
    {
        QFETCH(int, clicks);
        QFETCH(int, apart);
        QFETCH(int, moved);
        QFETCH(bool, alt);
        QFETCH(bool, fix);
        QFETCH(bool, paragraph);
        Rig rig;
        WindowMouse mouse = rig.mouse();
        QSignalSpy fixings(rig.view.get(), &TranscriptView::fixingChanged);
        QPoint at = rig.word(0, 2);
        mouse.move(at);
        for (int i = 0; i < clicks; ++i) {
            if (i > 0)
                mouse.wait(std::chrono::milliseconds(apart));
            mouse.click(at, alt ? Qt::AltModifier : Qt::NoModifier);
            if (i == 0)
                // The first click of a double plays; Alt only corrects.
                QCOMPARE(rig.player->isPlaying(), !alt);
            if (i == 1 && clicks == 3) {
                QVERIFY2(rig.view->fixing(), "the second click of three opens the correction");
                QCOMPARE(rig.view->fixing()->word, 2);
            }
            at += QPoint(moved, 0);
        }
        QCOMPARE(rig.view->fixing().has_value(), fix);
        if (fix) {
            QCOMPARE(rig.view->fixing()->turn, 0);
            QCOMPARE(rig.view->fixing()->word, 2);
            QCOMPARE(rig.view->fixing()->text, QStringLiteral("Давайте"));
            QVERIFY(rig.view->fixPopover());
        }
        QCOMPARE(fixings.isEmpty(), !fix && clicks < 3);
        QCOMPARE(rig.view->selectedText() == rig.meeting->turns().at(0).text, paragraph);
    }

    // Qt Test's double click on the shown window: the first click plays from the word, the
    // second opens its correction.
    void aDoubleClickCorrects()
    {
        Rig rig;
        const QPoint at = rig.word(1, 4);
        rig.move(at);
        QWidget *window = rig.canvas()->window();
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, rig.canvas()->mapTo(window, at));
        QCOMPARE(rig.player->time(), rig.meeting->turns().at(1).times.at(4));
        QVERIFY(rig.view->fixing());
        QCOMPARE(rig.view->fixing()->turn, 1);
        QCOMPARE(rig.view->fixing()->word, 4);
        QVERIFY(rig.view->fixPopover() && rig.view->fixPopover()->isVisible());
    }

    void aPressBesideTheCorrectionReachesTheWords_data()
    {
        QTest::addColumn<int>("offset");
        QTest::newRow("the word before") << -1;
        QTest::newRow("the word itself") << 0;
        QTest::newRow("the word after") << 1;
    }

    // With the correction open over a word, a press on that line lands within the popover's
    // widget (its shadow's room) but off the panel it draws: the popover closes and the word
    // under the press plays.
    void aPressBesideTheCorrectionReachesTheWords()
    {
        QFETCH(int, offset);
        Rig rig;
        rig.view->press(1, 4, true);
        Popover *popover = rig.view->fixPopover();
        QVERIFY(popover);
        const QPoint target = rig.word(1, 4 + offset);
        const QPoint inWindow = popover->parentWidget()->mapFromGlobal(rig.canvas()->mapToGlobal(target));
        QVERIFY2(popover->geometry().contains(inWindow), "the press is within the popover's widget");
        QVERIFY2(!popover->shape().contains(QPointF(popover->mapFromParent(inWindow))), "and off its panel");
        WindowMouse mouse = rig.mouse();
        mouse.move(target);
        mouse.click(target);
        QTRY_VERIFY(!rig.view->fixPopover());
        QVERIFY(!rig.view->fixing());
        QVERIFY(rig.player->isPlaying());
        QCOMPARE(rig.player->time(), rig.meeting->turns().at(1).times.at(4 + offset));
    }

    // A press on the panel itself keeps it open and plays nothing.
    void aPressOnTheCorrectionStaysThere()
    {
        Rig rig;
        rig.view->press(1, 4, true);
        Popover *popover = rig.view->fixPopover();
        QVERIFY(popover);
        const QRectF panel = popover->panel();
        const QPoint onPanel =
            rig.canvas()->mapFromGlobal(popover->mapToGlobal(QPoint(int(panel.left()) + 4, int(panel.center().y()))));
        WindowMouse mouse = rig.mouse();
        mouse.click(onPanel);
        QVERIFY(rig.view->fixPopover() && rig.view->fixPopover()->isVisible());
        QVERIFY(!rig.player->isPlaying());
    }

    void backwardRule_data()
    {
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("backward");
        // Pressed at (100, 100).
        QTest::newRow("left on the line") << QPointF(40, 104) << false << true;
        QTest::newRow("right on the line") << QPointF(160, 96) << false << false;
        QTest::newRow("8 above and right: the line still") << QPointF(160, 92) << false << false;
        QTest::newRow("9 above, right") << QPointF(160, 91) << false << true;
        QTest::newRow("9 below, left") << QPointF(10, 109) << false << false;
        QTest::newRow("with Shift, left") << QPointF(40, 100) << true << false;
        QTest::newRow("with Shift, above") << QPointF(40, 20) << true << false;
    }

    void backwardRule()
    {
        QFETCH(QPointF, end);
        QFETCH(bool, shift);
        QFETCH(bool, backward);
        QCOMPARE(WordPointer::backward(QPointF(100, 100), end, shift), backward);
    }

    void aSelectionOffersItsWords_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("above");
        // Turn 1 runs over several lines: words 0 … 9 on the first.
        QTest::newRow("forwards on a line") << 2 << 5 << true << 2 << 5 << false;
        QTest::newRow("backwards on a line") << 5 << 2 << true << 2 << 5 << true;
        QTest::newRow("down a line") << 3 << 14 << true << 3 << 14 << false;
        QTest::newRow("up a line") << 14 << 3 << true << 3 << 14 << true;
        QTest::newRow("two words") << 2 << 3 << true << 2 << 3 << false;
        QTest::newRow("within one word") << 4 << 4 << false << 0 << 0 << false;
    }

    // Released, a selection of two or more words offers a clip, above its first word when made
    // backwards; while the drag runs it offers nothing.
    void aSelectionOffersItsWords()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, offered);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(bool, above);
        Rig rig;
        QPoint start = rig.word(1, from);
        QPoint end = rig.word(1, to);
        if (from == to) {
            const QRectF word = *rig.view->wordRect(1, from);
            start = QPoint(int(word.left()) + 2, int(word.center().y()));
            end = QPoint(int(word.right()) - 2, int(word.center().y()));
        }
        rig.move(start);
        QTest::mousePress(rig.canvas(), Qt::LeftButton, {}, start);
        QTest::mouseMove(rig.canvas(), end);
        QCOMPARE(rig.view->offer(1), std::nullopt);
        QTest::mouseRelease(rig.canvas(), Qt::LeftButton, {}, end);
        QVERIFY(!rig.player->isPlaying());
        const std::optional<ClipOffer> offer = rig.view->offer(1);
        QCOMPARE(offer.has_value(), offered);
        if (offered) {
            QCOMPARE(offer->words, WordRange(first, last + 1));
            QCOMPARE(offer->above, above);
        }
    }

    // Shift-click extends the selection, and the offer is never made backwards then.
    void shiftExtendsForwardsOnly()
    {
        Rig rig;
        rig.drag(rig.word(1, 4), rig.word(1, 6));
        QCOMPARE(rig.view->offer(1)->words, WordRange(4, 7));
        rig.move(rig.word(1, 1));
        QTest::mousePress(rig.canvas(), Qt::LeftButton, Qt::ShiftModifier, rig.word(1, 1));
        QTest::mouseRelease(rig.canvas(), Qt::LeftButton, Qt::ShiftModifier, rig.word(1, 1));
        QCOMPARE(rig.view->selectedWords(), std::optional<WordRange>(WordRange(1, 5)));
        QCOMPARE(rig.view->offer(1)->words, WordRange(1, 5));
        QVERIFY(!rig.view->offer(1)->above);
        QVERIFY(!rig.player->isPlaying());
    }

    // A press anywhere else ends the selection and takes its offer away; so does a click in it.
    void aPressElsewhereEndsTheSelection_data()
    {
        QTest::addColumn<int>("turn");
        QTest::newRow("another turn") << 3;
        QTest::newRow("the same turn") << 1;
    }

    void aPressElsewhereEndsTheSelection()
    {
        QFETCH(int, turn);
        Rig rig;
        rig.drag(rig.word(1, 2), rig.word(1, 6));
        QVERIFY(rig.view->offer(1));
        rig.wait(1);
        rig.click(rig.word(turn, 1));
        QVERIFY(!rig.view->selectedTurn());
        QVERIFY(!rig.view->offer(1));
        // The click played from its word.
        QCOMPARE(rig.player->time(), rig.meeting->turns().at(turn).times.at(1));
    }

    void theContextMenu_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("route");
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("clip");
        QTest::newRow("audio, route, three words") << true << true << 3 << true;
        QTest::newRow("two words") << true << true << 2 << true;
        QTest::newRow("one word") << true << true << 1 << false;
        QTest::newRow("no audio") << false << true << 3 << false;
        QTest::newRow("no clips yet") << true << false << 3 << false;
    }

    // "Сделать ролик…" over "Копировать", only with audio, two or more words and the clips.
    void theContextMenu()
    {
        QFETCH(bool, audio);
        QFETCH(bool, route);
        QFETCH(int, words);
        QFETCH(bool, clip);
        Rig rig(audio);
        std::optional<std::pair<qsizetype, WordRange>> made;
        if (route)
            rig.view->setClipAction([&made](qsizetype turn, WordRange range) { made = std::pair{turn, range}; });
        if (words == 1) {
            const QRectF word = *rig.view->wordRect(1, 3);
            rig.drag(QPoint(int(word.left()) + 1, int(word.center().y())),
                     QPoint(int(word.right()) - 1, int(word.center().y())));
        } else {
            rig.drag(rig.word(1, 3), rig.word(1, 3 + words - 1));
        }
        std::unique_ptr<QMenu> menu(rig.view->makeContextMenu());
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), clip ? 3 : 1);
        QCOMPARE(actions.last()->text(), QStringLiteral("Копировать"));
        QVERIFY(actions.last()->isEnabled());
        if (clip) {
            QCOMPARE(actions.at(0)->text(), QStringLiteral("Сделать ролик…"));
            QVERIFY(!actions.at(0)->icon().isNull());
            QVERIFY(actions.at(1)->isSeparator());
            actions.at(0)->trigger();
            QVERIFY(made);
            QCOMPARE(made->first, 1);
            QCOMPARE(made->second, WordRange(3, 3 + words));
        }
    }

    // Ctrl with a press is the context menu, not a selection or a click.
    void ctrlPressIsTheMenu()
    {
        Rig rig;
        rig.click(rig.word(0, 1), Qt::ControlModifier);
        QMenu *menu = rig.view->findChild<QMenu *>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!rig.player->isPlaying());
        menu->close();
    }

    // The paw over a word, clawed with Alt and hopping from word to word, the caret off the
    // words, the arrow and the name's pointing hand elsewhere.
    void theCursorOverTheText()
    {
        Rig rig;
        using K = WordCursor::Kind;
        rig.move(rig.word(0, 1));
        QCOMPARE(rig.morph.target(), std::optional<K>(K::Hand));
        QCOMPARE(rig.morph.owner(), rig.canvas());
        QTest::keyPress(rig.view.get(), Qt::Key_Alt, Qt::AltModifier);
        QCOMPARE(rig.morph.target(), std::optional<K>(K::Edit));
        QVERIFY(rig.morph.isPlayingKeys());
        rig.wait(0.3);
        rig.morph.step();
        QVERIFY(!rig.morph.isPlayingKeys());
        rig.move(rig.word(0, 2));
        QVERIFY2(rig.morph.isPlayingKeys(), "the hop onto the next word");
        QTest::keyRelease(rig.view.get(), Qt::Key_Alt);
        QCOMPARE(rig.morph.target(), std::optional<K>(K::Hand));
        // Right of the line's last word there is no word.
        const QRectF text = rig.view->textRect(0);
        const QRectF last = *rig.view->wordRect(0, rig.meeting->turns().at(0).times.size() - 1);
        rig.move(QPoint(int(text.right()) - 2, int(last.center().y())));
        QCOMPARE(rig.morph.target(), std::optional<K>(K::Caret));
        // Off the text: the name takes the pointing hand, the rest the arrow.
        rig.move(rig.view->speakerAnchor(0)->center());
        QCOMPARE(rig.morph.owner(), nullptr);
        QCOMPARE(rig.canvas()->cursor().shape(), Qt::PointingHandCursor);
        rig.move(QPoint(2, 2));
        QCOMPARE(rig.canvas()->cursor().shape(), Qt::ArrowCursor);
    }

    void theTextTellsWhatAClickDoes()
    {
        Rig rig;
        const QPoint at = rig.word(0, 1);
        QHelpEvent help(QEvent::ToolTip, at, rig.canvas()->mapToGlobal(at));
        QApplication::sendEvent(rig.canvas(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(),
                 QStringLiteral("Нажми на слово — слушать с этого места; Alt-клик или двойной клик — исправить слово"));
        QToolTip::hideText();
    }
};

QTEST_MAIN(TestWordPointer)
#include "tst_wordpointer.moc"
