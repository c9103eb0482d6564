// The turn rows: the ghost's timing on a clock the test moves, the spoken word's pill following
// the player on the row being played only, the clip offer's rules against a stand-in clip
// source, and, offscreen on the transcript view, the rows' buttons, the hover and Alt.

#include "library/meeting.h"
#include "player/player.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "services/screenreader.h"
#include "transcript/clipoffer.h"
#include "transcript/transcriptview.h"
#include "transcript/turnlayout.h"
#include "transcript/turnrow.h"
#include "ui/theme.h"

#include "editablemeeting.h"
#include "fakeplayback.h"
#include "manualclock.h"
#include "meetingfixture.h"
#include "testenv.h"
#include "testmain.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using SpokenGlow::Glide;
using SpokenGlow::Spot;

namespace {

using namespace std::chrono_literals;

// Fits at most `limit` words and ends each word 0.9 s after the one before.
class StandInSource : public ClipSource {
public:
    StandInSource(qsizetype limit, int *calls) : m_limit(limit), m_calls(calls) {}
    std::optional<Cut> fit(WordRange words, bool) const override
    {
        ++*m_calls;
        if (m_limit < 0)
            return std::nullopt;
        Cut cut;
        cut.words = {words.first, std::min(words.second, words.first + m_limit)};
        for (qsizetype i = cut.words.first; i < cut.words.second; ++i)
            cut.ends.append(0.9 * double(i - cut.words.first + 1));
        return cut;
    }

private:
    qsizetype m_limit;
    int *m_calls;
};

struct Rig {
    std::unique_ptr<TempHome> home = std::make_unique<TempHome>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakePlayback *fake = nullptr;
    std::unique_ptr<Player> player;
    std::unique_ptr<EditableMeeting> meeting;
    std::unique_ptr<TranscriptView> view;

    Rig()
    {
        Defaults::resetStandard();
        auto backend = std::make_unique<FakePlayback>(clock);
        fake = backend.get();
        player = std::make_unique<Player>(std::move(backend));
        meeting = std::make_unique<EditableMeeting>(home->file("m"), Meta{}, home->path());
        QList<Segment> segments = MeetingFixture::conversation();
        segments[4].speaker.reset();
        meeting->load(segments);
        QList<double> cues;
        for (const Turn &turn : meeting->turns())
            cues.append(turn.start);
        player->load(home->file("m"), cues);
        fake->answerOpen(true, segments.last().end + 5);
        view = std::make_unique<TranscriptView>(meeting.get(), player.get(), nullptr);
        view->setClock(clock);
        view->resize(800, 1400);
        view->show();
        QCoreApplication::processEvents();
        view->viewport()->repaint();
    }

    ~Rig()
    {
        ClipSource::install(nullptr);
        Defaults::resetStandard();
    }

    // Where word `word` of turn `turn` is, in the viewport.
    QPointF wordAt(qsizetype turn, qsizetype word)
    {
        TurnLayout layout(TurnText{meeting->turns().at(turn)}.words(), view->textRect(turn).width(),
                          Font::reading(), {});
        const std::optional<QRectF> rect = SpokenGlow::rect(TurnText::spots(meeting->turns().at(turn).text).at(word),
                                                            layout);
        return rect->center() + view->textRect(turn).topLeft();
    }

    void moveTo(const QPointF &at)
    {
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
};

} // namespace

class TestTurnRow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        ReduceMotion::install(nullptr);
        ScreenReader::install(nullptr);
        QAccessible::setActive(false);
    }

    // The ghost shows up only once the pointer has rested 0.08 s on a word; a new word during
    // the wait starts it again; then it moves at once from word to word, and goes when there
    // is none.
    void ghostTiming()
    {
        auto clock = std::make_shared<ManualClock>();
        TurnRowMotion motion(clock);
        const Spot a{0, {0, 3}};
        const Spot b{0, {4, 3}};
        motion.setHoverWord(a);
        clock->advance(50ms);
        QVERIFY(motion.ghost().atRest());
        motion.setHoverWord(b);
        clock->advance(50ms);
        QVERIFY(motion.ghost().atRest());
        clock->advance(30ms);
        QCOMPARE(motion.ghost().to, std::optional<Spot>(b));
        QCOMPARE(motion.ghost().from, std::nullopt);
        QTRY_COMPARE(motion.ghost().progress, 1.0);
        motion.setHoverWord(a);
        QCOMPARE(motion.ghost().from, std::optional<Spot>(b));
        QCOMPARE(motion.ghost().to, std::optional<Spot>(a));
        QTRY_COMPARE(motion.ghost().progress, 1.0);
        motion.setHoverWord(std::nullopt);
        QCOMPARE(motion.ghost().from, std::optional<Spot>(a));
        QCOMPARE(motion.ghost().to, std::nullopt);
        QTRY_VERIFY(motion.ghost().atRest());
        QVERIFY(motion.atRest());
        // Left before its time, the ghost never shows.
        motion.setHoverWord(a);
        motion.setHoverWord(std::nullopt);
        clock->advance(200ms);
        QVERIFY(motion.ghost().atRest());
    }

    // With reduced motion the ghost shows up on the new word without gliding from the old one;
    // the spoken pill still glides, because it tells where the voice is.
    void reducedMotion()
    {
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        auto clock = std::make_shared<ManualClock>();
        TurnRowMotion motion(clock);
        const Spot a{0, {0, 3}};
        const Spot b{0, {4, 3}};
        motion.setHoverWord(a);
        clock->advance(100ms);
        QCOMPARE(motion.ghost(), (Glide{std::nullopt, a, 1}));
        motion.setHoverWord(b);
        QCOMPARE(motion.ghost(), (Glide{std::nullopt, b, 1}));
        motion.follow(a);
        motion.follow(b);
        QCOMPARE(motion.glide().from, std::optional<Spot>(a));
        QVERIFY(motion.glide().progress < 1);
        QTRY_COMPARE(motion.glide().progress, 1.0);
    }

    void clipSeconds_data()
    {
        QTest::addColumn<QList<double>>("ends");
        QTest::addColumn<int>("seconds");
        QTest::newRow("no words") << QList<double>{} << 3;
        QTest::newRow("half rounds up") << QList<double>{1.2, 2.7} << 6;
        QTest::newRow("below half") << QList<double>{2.69} << 5;
        QTest::newRow("a long one") << QList<double>{10, 59.2} << 62;
    }

    void clipSeconds()
    {
        QFETCH(QList<double>, ends);
        QFETCH(int, seconds);
        QCOMPARE(ClipOffer::secondsOf(ClipSource::Cut{{0, ends.size()}, ends}), seconds);
    }

    // A selection reported again in the same direction keeps its offer; the other direction
    // builds it on the other side; a changed width takes it away, the first measure never.
    void clipOffers()
    {
        Rig rig;
        int calls = 0;
        ClipSource::install([&calls](const Meeting &, const Turn &) {
            return std::make_unique<StandInSource>(3, &calls);
        });
        QCOMPARE(rig.view->offer(1), std::nullopt);
        rig.view->propose(1, WordRange{2, 30}, false);
        std::optional<ClipOffer> offer = rig.view->offer(1);
        QVERIFY(offer);
        QCOMPARE(offer->words, (WordRange{2, 30}));
        QCOMPARE(offer->taken, 3);
        QCOMPARE(offer->seconds, int(std::round(2.7 + 2.8)));
        QVERIFY(!offer->above);
        QCOMPARE(calls, 1);
        rig.view->propose(1, WordRange{2, 30}, false);
        QCOMPARE(calls, 1);
        rig.view->propose(1, WordRange{2, 30}, true);
        QCOMPARE(calls, 2);
        QVERIFY(rig.view->offer(1)->above);
        QVERIFY(rig.view->offer(1)->anchor.top() < offer->anchor.top());
        rig.view->propose(1, std::nullopt, true);
        QCOMPARE(rig.view->offer(1), std::nullopt);
        rig.view->propose(1, WordRange{0, 2}, false);
        QVERIFY(rig.view->offer(1));
        rig.view->resize(600, 1400);
        rig.view->viewport()->repaint();
        QCOMPARE(rig.view->offer(1), std::nullopt);
        QVERIFY(!ClipOffer::clearedBy(0, 500));
        QVERIFY(!ClipOffer::clearedBy(500, 500));
        QVERIFY(ClipOffer::clearedBy(500, 499));
    }

    void clipOfferFailures()
    {
        Rig rig;
        int calls = 0;
        // No clip source at all (the clips subsystem is not there).
        rig.view->propose(1, WordRange{0, 2}, false);
        QCOMPARE(rig.view->offer(1), std::nullopt);
        // Nothing fits.
        ClipSource::install([&calls](const Meeting &, const Turn &) {
            return std::make_unique<StandInSource>(-1, &calls);
        });
        rig.view->propose(1, WordRange{0, 2}, false);
        QCOMPARE(rig.view->offer(1), std::nullopt);
        QCOMPARE(calls, 1);
        // An anchor word beyond the text.
        ClipSource::install([&calls](const Meeting &, const Turn &) {
            return std::make_unique<StandInSource>(3, &calls);
        });
        rig.view->propose(0, WordRange{0, 400}, false);
        QCOMPARE(rig.view->offer(0), std::nullopt);
    }

    // Above the first word for a backwards selection, its top 33 px above that word and
    // starting there; below the last word otherwise, 5 px under it and ending at its right edge.
    void bubblePlace()
    {
        ClipOffer offer;
        offer.anchor = QRectF(120, 40, 50, 20);
        offer.above = true;
        QCOMPARE(offer.bubble(QSizeF(80, 28), 500), QRectF(120, 40 - 33, 80, 28));
        QCOMPARE(offer.bubble(QSizeF(80, 28), 150), QRectF(70, 7, 80, 28));
        offer.above = false;
        QCOMPARE(offer.bubble(QSizeF(80, 28), 500), QRectF(170 - 80, 65, 80, 28));
        QCOMPARE(offer.bubble(QSizeF(200, 28), 500), QRectF(0, 65, 200, 28));
    }

    // The row being played has its pill on the word being spoken; moving on to another turn
    // lets it fade out there while the next row's pill takes over.
    void theSpokenWordFollowsThePlayer()
    {
        Rig rig;
        const Turn &second = rig.meeting->turns().at(1);
        rig.player->seek(second.times.at(5) + 0.01, false);
        const TurnRowMotion *motion = rig.view->motion(1);
        QVERIFY(motion);
        const QList<Spot> spots = TurnText::spots(second.text);
        QCOMPARE(motion->glide().to, std::optional<Spot>(spots.at(5)));
        QTRY_COMPARE(rig.view->motion(1)->glide().progress, 1.0);
        QCOMPARE(rig.view->currentAmount(1) > 0, true);
        QVERIFY(!rig.view->glowStrokes(1).isEmpty());
        rig.player->seek(second.times.at(6) + 0.01, false);
        QCOMPARE(rig.view->motion(1)->glide().from, std::optional<Spot>(spots.at(5)));
        QCOMPARE(rig.view->motion(1)->glide().to, std::optional<Spot>(spots.at(6)));
        rig.player->seek(rig.meeting->turns().at(2).times.at(1) + 0.01, false);
        QCOMPARE(rig.view->motion(1)->glide().to, std::nullopt);
        QVERIFY(rig.view->motion(2));
        // Only the row being played follows the player.
        QTRY_VERIFY(!rig.view->motion(1));
        QVERIFY(rig.view->motion(2));
    }

    // The time plays from the turn's start; the name asks to name the speaker, but not for a
    // turn without one; each tells its purpose in its tool tip.
    void theRowsButtons()
    {
        Rig rig;
        QSignalSpy rename(rig.view.get(), &TranscriptView::renameRequested);
        const QPointF time = rig.view->timeRect(2).center();
        QCOMPARE(rig.view->partAt(time), TranscriptView::RowPart::Time);
        QTest::mouseClick(rig.view->viewport(), Qt::LeftButton, {}, time.toPoint());
        QVERIFY(rig.player->isPlaying());
        QCOMPARE(rig.player->time(), rig.meeting->turns().at(2).start);
        QCOMPARE(rig.view->pressed(), std::optional<qsizetype>(2));
        QTest::mouseClick(rig.view->viewport(), Qt::LeftButton, {}, rig.view->speakerRect(2).center().toPoint());
        QCOMPARE(rename.count(), 1);
        QCOMPARE(rename.first().first().value<qsizetype>(), 2);
        QTest::mouseClick(rig.view->viewport(), Qt::LeftButton, {}, rig.view->speakerRect(4).center().toPoint());
        QCOMPARE(rename.count(), 1);
        QVERIFY(rig.view->selectedText().isEmpty());
    }

    // Resting on a word brings the ghost after 0.08 s on the view's clock; Alt turns it into
    // the underline; a press anywhere takes it away; while a screen reader runs there is none.
    void theGhostOverTheText()
    {
        Rig rig;
        rig.moveTo(rig.wordAt(3, 2));
        QCOMPARE(rig.view->hoveredRow(), std::optional<qsizetype>(3));
        QCOMPARE(rig.view->pointerRow(), std::optional<qsizetype>(3));
        QVERIFY(rig.view->motion(3));
        QVERIFY(rig.view->motion(3)->ghost().atRest());
        rig.clock->advance(80ms);
        const QList<Spot> spots = TurnText::spots(rig.meeting->turns().at(3).text);
        QCOMPARE(rig.view->motion(3)->ghost().to, std::optional<Spot>(spots.at(2)));
        QTRY_COMPARE(rig.view->motion(3)->ghost().progress, 1.0);
        QCOMPARE(rig.view->glowStrokes(3).first().kind, SpokenGlow::Stroke::Kind::Ghost);

        QTest::keyPress(rig.view.get(), Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(rig.view->editing());
        QCOMPARE(rig.view->glowStrokes(3).first().kind, SpokenGlow::Stroke::Kind::Underline);
        QTest::keyRelease(rig.view.get(), Qt::Key_Alt);
        QVERIFY(!rig.view->editing());

        QWidget other;
        other.show();
        QTest::mouseClick(&other, Qt::LeftButton);
        QCOMPARE(rig.view->motion(3)->hoverWord(), std::nullopt);
        QTRY_VERIFY(!rig.view->motion(3) || rig.view->motion(3)->ghost().atRest());

        ScreenReader::install(std::make_shared<FixedScreenReader>(true));
        QVERIFY(rig.view->wordLinks());
        rig.moveTo(rig.wordAt(3, 4));
        rig.clock->advance(200ms);
        QVERIFY(!rig.view->motion(3) || rig.view->motion(3)->ghost().atRest());
    }

    void theGlowAndAssistiveClients_data()
    {
        QTest::addColumn<bool>("accessibility"); // some assistive client is on the bus
        QTest::addColumn<bool>("screenReader");
        QTest::addColumn<bool>("glow");
        QTest::newRow("nothing") << false << false << true;
        QTest::newRow("an on-screen keyboard or a test tool") << true << false << true;
        QTest::newRow("a screen reader") << true << true << false;
    }

    // Only a running screen reader takes the spoken word's pill and the ghost away (it reads
    // the words as links instead); any other assistive client leaves them.
    void theGlowAndAssistiveClients()
    {
        QFETCH(bool, accessibility);
        QFETCH(bool, screenReader);
        QFETCH(bool, glow);
        auto reader = std::make_shared<FixedScreenReader>(false);
        ScreenReader::install(reader);
        Rig rig;
        QAccessible::setActive(accessibility);
        reader->set(screenReader);
        const Turn &second = rig.meeting->turns().at(1);
        rig.player->seek(second.times.at(5) + 0.01, false);
        rig.player->play();
        rig.moveTo(rig.wordAt(3, 2));
        rig.clock->advance(200ms);
        QCOMPARE(rig.view->wordLinks(), screenReader);
        const TurnRowMotion *ghost = rig.view->motion(3);
        if (glow) {
            QTRY_VERIFY(!rig.view->glowStrokes(1).isEmpty());
            QVERIFY(ghost && ghost->ghost().to);
        } else {
            QVERIFY(rig.view->glowStrokes(1).isEmpty());
            QVERIFY(!ghost || !ghost->ghost().to);
        }
        // The reader stops: the glow comes back on the next word spoken.
        reader->set(false);
        rig.player->seek(second.times.at(6) + 0.01, false);
        QVERIFY(!rig.view->wordLinks());
        QTRY_VERIFY(!rig.view->glowStrokes(1).isEmpty());
    }

    // The speaker's marker by the time shows as the row becomes the one being played, while
    // its tint is still coming in; the row left behind loses it at once.
    void theMarkerComesWithTheRow()
    {
        Rig rig;
        rig.player->seek(rig.meeting->turns().at(1).times.at(2), true);
        QCOMPARE(TurnRow::marker(rig.view->look(1)), TurnRow::Marker::Sounding);
        QVERIFY(rig.view->currentAmount(1) < 1);
        rig.player->seek(rig.meeting->turns().at(2).times.at(1), true);
        QCOMPARE(TurnRow::marker(rig.view->look(2)), TurnRow::Marker::Sounding);
        QCOMPARE(TurnRow::marker(rig.view->look(1)), TurnRow::Marker::None);
        rig.player->pause();
        QCOMPARE(TurnRow::marker(rig.view->look(2)), TurnRow::Marker::None);
    }
};

QTEST_MAIN(TestTurnRow)
#include "tst_turnrow.moc"
