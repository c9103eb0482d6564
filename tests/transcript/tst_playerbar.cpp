// The player bar offscreen in a main window: the keys it answers and the ones it leaves alone,
// the jump buttons and when they go, the speed's face; the speaker timeline: its marks, the
// speaker under a time, seeking by press and drag, its tip and the bubble's place and outline,
// and what assistive technologies are told.

#include "library/meeting.h"
#include "player/player.h"
#include "player/timecode.h"
#include "services/defaults.h"
#include "transcript/playerbar.h"
#include "transcript/timeline.h"
#include "transcript/tipbubble.h"
#include "ui/hovercircle.h"

#include "editablemeeting.h"
#include "fakeplayback.h"
#include "manualclock.h"
#include "testenv.h"
#include "testmain.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A widget that takes the focus and notes every key that reaches it.
class KeyCatcher : public QWidget {
public:
    // A plain QWidget refuses focus by default. Strong focus lets Tab and clicks reach this one,
    // as they would a real control.
    explicit KeyCatcher(QWidget *parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    int keys = 0;

protected:
    // Counts only the presses that get this far. A key the bar takes never arrives, so the count
    // tells a taken key from one left alone.
    void keyPressEvent(QKeyEvent *event) override
    {
        // The modifiers' own presses do not count.
        const int key = event->key();
        // QTest::keyClick sends a held modifier as a press of its own before the key. Counted,
        // Ctrl+left would give 2 where keys() expects 1.
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
            ++keys;
        // Accepting stops the press here, so it does not travel on to the parent widgets.
        event->accept();
    }
};

// Times are in seconds. An empty speaker makes a turn without a label, and the text is the same
// for every turn because no check here reads it.
Turn turnAt(qsizetype id, double start, double end, std::optional<QString> speaker)
{
    Turn turn;
    turn.id = id;
    turn.start = start;
    turn.end = end;
    turn.speaker = std::move(speaker);
    turn.text = QStringLiteral("слово");
    return turn;
}

// A meeting of three turns (0–8, 10–18 and 20–28 s) in a 60-second recording, its player and
// its bar in a main window with a line edit, a button and a plain widget that takes keys.
struct Rig {
    // Members are destroyed in reverse order, so the order here matters: the window and the bar in
    // it go first, then the player and the meeting the bar was given as raw pointers, and the
    // temporary home last.
    std::unique_ptr<TempHome> home = std::make_unique<TempHome>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Not owned: the player takes over the backend, so this pointer is good only while the player
    // lives.
    FakePlayback *fake = nullptr;
    std::unique_ptr<EditableMeeting> meeting;
    std::unique_ptr<Player> player;
    QMainWindow window;
    // The bar and the widgets below belong to the window through their Qt parents; these are plain
    // pointers to them. A test that deletes one early must clear its pointer.
    PlayerBar *bar = nullptr;
    QLineEdit *edit = nullptr;
    QPushButton *button = nullptr;
    QCheckBox *check = nullptr;
    KeyCatcher *catcher = nullptr;

    // Builds from the inside out: meeting, then player with an opened recording, then the widgets,
    // since the bar needs both of the others when it is constructed. Activation is only requested
    // here, so a test that depends on it has to wait for the window to become active.
    Rig()
    {
        // Done before anything else is built and again in the destructor, so rigs made one after
        // another, one for each data row, start from the same defaults.
        Defaults::resetStandard();
        meeting = std::make_unique<EditableMeeting>(home->file("m"), Meta{}, home->path());
        // The gaps of two seconds between turns and the long stretch after 28 s give the tests
        // times at which nobody speaks.
        meeting->setTurns({turnAt(0, 0, 8, QStringLiteral("SPEAKER_00")), turnAt(1, 10, 18, QStringLiteral("SPEAKER_01")),
                           turnAt(2, 20, 28, std::nullopt)});
        // Slot -1 is the one seekingAndTheTip() expects to see in the accent colour; slot 7 is an
        // ordinary speaker's.
        meeting->setColorSlots({{QStringLiteral("SPEAKER_00"), 7}, {QStringLiteral("SPEAKER_01"), -1}});
        auto backend = std::make_unique<FakePlayback>(clock);
        // Taken before the move below, after which the unique_ptr is empty.
        fake = backend.get();
        player = std::make_unique<Player>(std::move(backend));
        // The cues are the starts of the three turns, so a jump in the player lands where a turn
        // begins in the meeting.
        player->load(home->file("m"), {0, 10, 20});
        // The fake answers only when told to, so this has to follow load(). It gives the recording
        // the 60 seconds that the end limits in the tests rely on.
        fake->answerOpen(true, 60);

        window.setObjectName(QStringLiteral("main"));
        auto *central = new QWidget(&window);
        auto *column = new QVBoxLayout(central);
        edit = new QLineEdit(central);
        button = new QPushButton(QStringLiteral("Кнопка"), central);
        check = new QCheckBox(QStringLiteral("Флажок"), central);
        catcher = new KeyCatcher(central);
        column->addWidget(edit);
        column->addWidget(button);
        column->addWidget(check);
        column->addWidget(catcher);
        // The bar's parent is the central widget, and the tip bubble's place is later measured in
        // that widget's coordinates.
        bar = new PlayerBar(meeting.get(), player.get(), central);
        column->addWidget(bar);
        window.setCentralWidget(central);
        // Wide enough for the bar to show its jump buttons; jumpButtons() narrows the window from
        // here and comes back to it.
        window.resize(900, 400);
        window.show();
        window.activateWindow();
    }

    // The body runs before any member is destroyed, so the window, the player and the meeting
    // still exist during this reset.
    ~Rig() { Defaults::resetStandard(); }
};

} // namespace

// Qt Test runs each private slot as a test, and one with a _data partner once for each row. Tests
// that need a bar build a Rig of their own, so no position, focus or playing state passes from one
// to the next; the marks and the bubble's place are checked through static functions without a
// window.
class TestPlayerBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row names the widget with the focus, the key, and the position before it, then the
    // position and playing state after it. A key is taken when the bar acts on it before the
    // focused widget sees it; only the catcher's rows can check that, by its count.
    void keys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("at");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("playing");
        // Kept as an int because the column is one: Qt Test rejects a row whose value has another
        // type than its column. The keys are cast for the same reason.
        const int none = Qt::NoModifier;
        // Playing starts, yet the time stays exactly 12, because nothing in the test moves the
        // rig's manual clock.
        QTest::newRow("Space plays") << "catcher" << int(Qt::Key_Space) << none << 12.0 << true << 12.0 << true;
        QTest::newRow("Space in a line edit types") << "edit" << int(Qt::Key_Space) << none << 12.0 << false << 12.0
                                                    << false;
        QTest::newRow("Space presses a focused button") << "button" << int(Qt::Key_Space) << none << 12.0 << false
                                                        << 12.0 << false;
        QTest::newRow("Space ticks a focused check box") << "check" << int(Qt::Key_Space) << none << 12.0 << false
                                                         << 12.0 << false;
        // An arrow moves 5 seconds and is held within the recording: 3 - 5 would be -2, so the
        // result is 0.
        QTest::newRow("left at 00:03") << "catcher" << int(Qt::Key_Left) << none << 3.0 << true << 0.0 << false;
        // The same limit at the other end: 57 + 5 would be 62, so the result is 60.
        QTest::newRow("right near the end") << "catcher" << int(Qt::Key_Right) << none << 57.0 << true << 60.0 << false;
        // On macOS Qt sets the keypad modifier on ordinary arrow keys too, so it must not count as
        // a modifier that turns the key away.
        QTest::newRow("a keypad arrow") << "catcher" << int(Qt::Key_Right) << int(Qt::KeypadModifier) << 12.0 << true
                                        << 17.0 << false;
        // 12 s lies in the turn that starts at 10, and the jump goes to the start of the turn
        // before it, at 0. Unlike a plain arrow, a jump also starts playing.
        QTest::newRow("Shift+left jumps back a turn") << "catcher" << int(Qt::Key_Left) << int(Qt::ShiftModifier)
                                                      << 12.0 << true << 0.0 << true;
        // There is no turn to go to, so nothing moves or plays, but the key is still taken and
        // does not fall through to the focused widget.
        QTest::newRow("Shift+right on the last turn") << "catcher" << int(Qt::Key_Right) << int(Qt::ShiftModifier)
                                                      << 22.0 << true << 22.0 << false;
        QTest::newRow("Ctrl+left") << "catcher" << int(Qt::Key_Left) << int(Qt::ControlModifier) << 12.0 << false
                                   << 12.0 << false;
        QTest::newRow("Alt+right") << "catcher" << int(Qt::Key_Right) << int(Qt::AltModifier) << 12.0 << false << 12.0
                                   << false;
        QTest::newRow("Ctrl+Space") << "catcher" << int(Qt::Key_Space) << int(Qt::ControlModifier) << 12.0 << false
                                    << 12.0 << false;
        // Shift makes a jump only on its own; together with Alt the key is left to others.
        QTest::newRow("Shift+Alt+left") << "catcher" << int(Qt::Key_Left) << int(Qt::ShiftModifier | Qt::AltModifier)
                                        << 12.0 << false << 12.0 << false;
        // Up means nothing to the bar in general. It moves the position only while the timeline
        // has the focus, as a row below shows.
        QTest::newRow("another key") << "catcher" << int(Qt::Key_Up) << none << 12.0 << false << 12.0 << false;
        // The timeline moves as a slider does while it has the focus; Shift and an arrow still jump.
        QTest::newRow("timeline, left") << "timeline" << int(Qt::Key_Left) << none << 12.0 << true << 7.0 << false;
        QTest::newRow("timeline, up") << "timeline" << int(Qt::Key_Up) << none << 12.0 << true << 17.0 << false;
        QTest::newRow("timeline, down") << "timeline" << int(Qt::Key_Down) << none << 3.0 << true << 0.0 << false;
        QTest::newRow("timeline, Home") << "timeline" << int(Qt::Key_Home) << none << 12.0 << true << 0.0 << false;
        QTest::newRow("timeline, End") << "timeline" << int(Qt::Key_End) << none << 12.0 << true << 60.0 << false;
        // The next turn after 12 s starts at 20. The result shows a jump that plays, not the
        // timeline's own step to 17.
        QTest::newRow("timeline, Shift+right") << "timeline" << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 12.0
                                               << true << 20.0 << true;
    }

    // Sets the position, gives one widget the focus, sends one key and compares the player with
    // the row. The checks after that show what the focused widget itself made of the key.
    void keys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(double, at);
        QFETCH(bool, taken);
        QFETCH(double, time);
        QFETCH(bool, playing);
        Rig rig;
        // The bar answers keys for the active window only, so a key sent before activation could
        // be passed over.
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        QVERIFY(rig.bar->keysInstalled());
        // The false keeps the player paused, so any playing seen afterwards comes from the key.
        rig.player->seek(at, false);
        QWidget *target = focus == QLatin1String("edit")     ? static_cast<QWidget *>(rig.edit)
                          : focus == QLatin1String("button") ? static_cast<QWidget *>(rig.button)
                          : focus == QLatin1String("check")  ? static_cast<QWidget *>(rig.check)
                          : focus == QLatin1String("timeline") ? static_cast<QWidget *>(rig.bar->timeline())
                                                               : rig.catcher;
        target->setFocus();
        // The spy has to exist before the key is sent, or the click would go unrecorded.
        QSignalSpy clicked(rig.button, &QAbstractButton::clicked);
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(rig.player->time(), time);
        QCOMPARE(rig.player->isPlaying(), playing);
        if (focus == QLatin1String("catcher"))
            QCOMPARE(rig.catcher->keys, taken ? 0 : 1);
        if (focus == QLatin1String("edit"))
            QCOMPARE(rig.edit->text(), QStringLiteral(" "));
        // keyClick sends a press and a release, and a button clicks on the release of Space. One
        // click shows that both reached it.
        if (focus == QLatin1String("button"))
            QCOMPARE(clicked.count(), 1);
        if (focus == QLatin1String("check"))
            QVERIFY(rig.check->isChecked());
    }

    // Keys of another window are left alone, and so are all keys once the bar is gone.
    void onlyTheMainWindowWhileTheBarShows()
    {
        Rig rig;
        // Without a parent this is a top-level window, so its keys do not belong to the bar's
        // window.
        KeyCatcher other;
        other.setWindowTitle(QStringLiteral("Другое окно"));
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        other.setFocus();
        QTest::keyClick(&other, Qt::Key_Space);
        QCOMPARE(other.keys, 1);
        QVERIFY(!rig.player->isPlaying());

        rig.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.window));
        rig.catcher->setFocus();
        // The window lives on without the bar, and Space now reaches the catcher. Its count is 1
        // because the earlier press went to the other window. A deleted child leaves its parent's
        // list, so the window will not delete it again.
        delete rig.bar;
        rig.bar = nullptr;
        QTest::keyClick(rig.catcher, Qt::Key_Space);
        QVERIFY(!rig.player->isPlaying());
        QCOMPARE(rig.catcher->keys, 1);
    }

    // Before the first turn and in it there is no previous turn; in the last one no next; before
    // the first, the next is the first. A narrow bar drops both jump buttons, never one.
    void jumpButtons()
    {
        Rig rig;
        // The first cue moves from 0 to 5 so that there is a time before every cue; with the rig's
        // own cues, second 1 would already be in the first turn.
        rig.player->load(rig.home->file("m"), {5, 10, 20});
        rig.player->seek(1, false);
        QVERIFY(!rig.bar->previousButton()->isEnabled());
        QVERIFY(rig.bar->nextButton()->isEnabled());
        rig.bar->nextButton()->click();
        // From 1 s the next cue is the first one, at 5 s. It has index 0, so there is still
        // nothing before it.
        QCOMPARE(rig.player->cue(), std::optional<qsizetype>(0));
        QVERIFY(!rig.bar->previousButton()->isEnabled());
        // 25 s is past the last cue, at 20, which leaves only a way back.
        rig.player->seek(25, false);
        QVERIFY(rig.bar->previousButton()->isEnabled());
        QVERIFY(!rig.bar->nextButton()->isEnabled());
        // Read by what they jump to; the keys' symbols, which a screen reader would spell out,
        // stay in the tooltips.
        QCOMPARE(rig.bar->previousButton()->accessibleName(), QStringLiteral("Предыдущий спикер"));
        QCOMPARE(rig.bar->nextButton()->accessibleName(), QStringLiteral("Следующий спикер"));
        QVERIFY(rig.bar->previousButton()->toolTip().contains(QStringLiteral("Предыдущий спикер (⇧←)")));
        QVERIFY(rig.bar->nextButton()->toolTip().contains(QStringLiteral("Следующий спикер (⇧→)")));

        QVERIFY(rig.bar->previousButton()->isVisible() && rig.bar->nextButton()->isVisible());
        // 40 px less than the bar needs with its jump buttons. The layout follows a resize only as
        // events are handled, hence the checks that wait; once one button has gone, the other is
        // checked at once, since they go together.
        rig.window.resize(rig.bar->neededWidth(true) - 40, 400);
        QTRY_VERIFY(!rig.bar->previousButton()->isVisible());
        QVERIFY(!rig.bar->nextButton()->isVisible());
        QVERIFY(rig.bar->playButton()->isVisible() && rig.bar->speedMenu()->isVisible());
        QTRY_VERIFY(rig.bar->timeline()->width() >= Timeline::minimumWidth);
        rig.window.resize(900, 400);
        QTRY_VERIFY(rig.bar->previousButton()->isVisible());
        QVERIFY(rig.bar->nextButton()->isVisible());
    }

    void playButtonAndSpeed()
    {
        Rig rig;
        QCOMPARE(rig.bar->playButton()->accessibleName(), QStringLiteral("Играть"));
        rig.bar->playButton()->click();
        QVERIFY(rig.player->isPlaying());
        QCOMPARE(rig.bar->playButton()->accessibleName(), QStringLiteral("Пауза"));
        QCOMPARE(rig.bar->playButton()->toolTip(), QStringLiteral("Пауза (пробел)"));
        QCOMPARE(rig.bar->speedMenu()->accessibleName(), QStringLiteral("Скорость: 1×"));
        rig.player->setRate(1.25);
        // The rate is written with a decimal comma, so 1.25 reads as 1,25.
        QCOMPARE(rig.bar->speedMenu()->accessibleName(), QStringLiteral("Скорость: 1,25×"));
        // Every control is reached by Tab, and a click leaves the focus where it was.
        for (QWidget *control : {static_cast<QWidget *>(rig.bar->previousButton()),
                                 static_cast<QWidget *>(rig.bar->playButton()),
                                 static_cast<QWidget *>(rig.bar->nextButton()),
                                 static_cast<QWidget *>(rig.bar->speedMenu())})
            QCOMPARE(control->focusPolicy(), Qt::TabFocus);
    }

    // The duration is in seconds and the width in pixels. The marks run at a round step and finish
    // with the recording's end, which is marked even when it is off the step.
    void marks_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("marks");
        // The step is 600 s, about 89 px. The mark at 2400 is left out: it would stand only some
        // 44 px from the one at the end.
        QTest::newRow("2700 s on 400 px") << 2700.0 << 400.0 << QList<double>{0, 600, 1200, 1800, 2700};
        // The step is 1800 s, or 100 px, and the end falls on it, so no mark is left out.
        QTest::newRow("5400 s on 300 px") << 5400.0 << 300.0 << QList<double>{0, 1800, 3600, 5400};
        QTest::newRow("60 s on 600 px") << 60.0 << 600.0 << QList<double>{0, 10, 20, 30, 40, 50, 60};
        // A recording this short gets only its end; even the mark at 0 is dropped.
        QTest::newRow("4 s") << 4.0 << 600.0 << QList<double>{4};
        QTest::newRow("no length") << 0.0 << 600.0 << QList<double>{};
        // Comparisons such as "not above zero" are false for NaN, so it needs a row apart from a
        // length of 0.
        QTest::newRow("not a number") << qQNaN() << 600.0 << QList<double>{};
        // When no step fits, the two ends remain, however narrow the bar.
        QTest::newRow("too narrow for any step") << 3000.0 << 20.0 << QList<double>{0, 3000};
        // 50000 s is 13 h 53 min 20 s. Past twelve hours only the ends are marked, even with 900
        // px to fill.
        QTest::newRow("over twelve hours") << 50000.0 << 900.0 << QList<double>{0, 50000};
    }

    void marks()
    {
        QFETCH(double, duration);
        QFETCH(double, width);
        QFETCH(QList<double>, marks);
        QCOMPARE(Ticks::marks(duration, width), marks);
        // The first label starts at its time, the last ends there, a lone one counts as first.
        QCOMPARE(Ticks::anchor(0, 1), 0.0);
        // A label between the ends is centred on its time, with half its width on either side.
        QCOMPARE(Ticks::anchor(2, 5), 0.5);
        QCOMPARE(Ticks::anchor(4, 5), 1.0);
    }

    // The rig's first turn ends at 8 s and the next starts at 10. A speaker is still named a
    // little after the turn's end: 0.3 s is within that allowance and 0.6 s is not.
    void speakerAt_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<std::optional<QString>>("speaker");
        QTest::newRow("inside a turn") << 4.0 << std::optional<QString>("SPEAKER_00");
        QTest::newRow("0.3 s after its end") << 8.3 << std::optional<QString>("SPEAKER_00");
        QTest::newRow("0.6 s after its end") << 8.6 << std::optional<QString>();
        // 21 s is inside the third turn, which has no speaker, so being in a turn is not enough to
        // get a name.
        QTest::newRow("a turn without a label") << 21.0 << std::optional<QString>();
        QTest::newRow("before every turn") << -1.0 << std::optional<QString>();
    }

    void speakerAt()
    {
        QFETCH(double, seconds);
        QFETCH(std::optional<QString>, speaker);
        Rig rig;
        QCOMPARE(Timeline::speaker(seconds, rig.meeting->turns()), speaker);
    }

    // A press seeks without playing; a drag past either end holds at 00:00 and at the end; the
    // tip names the speaker under the pointer in their colour, or gives the time alone.
    void seekingAndTheTip()
    {
        Rig rig;
        Timeline *timeline = rig.bar->timeline();
        // The timeline has its real width only after the layout has run, and every position below
        // is worked out from that width.
        QTRY_VERIFY(timeline->width() > 100);
        const QRectF bar = timeline->barRect();
        const int y = int(bar.center().y());
        QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(int(bar.width() * 0.25), y));
        // A quarter of 60 s is 15 s. The press lands on a whole pixel, so the time may be off by
        // less than one pixel's worth of seconds.
        QVERIFY(qAbs(rig.player->time() - 15) < 60.0 / bar.width());
        QVERIFY(!rig.player->isPlaying());
        // The button is still down from the press, so this move is a drag; 50 px outside the bar
        // must give the end itself and nothing beyond it.
        QTest::mouseMove(timeline, QPoint(-50, y));
        QCOMPARE(rig.player->time(), 0.0);
        QTest::mouseMove(timeline, QPoint(int(bar.width()) + 50, y));
        QCOMPARE(rig.player->time(), 60.0);
        QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(int(bar.width()) + 50, y));
        QVERIFY(!rig.player->isPlaying());
        // While playing, a click goes on playing from there.
        rig.player->play();
        QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(int(bar.width() * 0.5), y));
        QVERIFY(rig.player->isPlaying());

        // The button is up now, so this only points. The x is where 4 s of the 60 falls, inside
        // the first speaker's turn.
        QTest::mouseMove(timeline, QPoint(int(bar.width() * 4 / 60.0), y));
        std::optional<TimelineTip> tip = timeline->tip();
        QVERIFY(tip);
        QCOMPARE(tip->name, std::optional<QString>(QStringLiteral("Спикер 1")));
        QVERIFY(tip->color == rig.meeting->speakerColor(QStringLiteral("SPEAKER_00")));
        // The text is compared with the tip's own fraction, not with a fixed 00:04, because
        // rounding to a whole pixel can put the pointer slightly before 4 s.
        QCOMPARE(tip->time, clock(tip->fraction * 60));
        // The user's own voice is in the accent colour.
        QTest::mouseMove(timeline, QPoint(int(bar.width() * 12 / 60.0), y));
        QVERIFY(timeline->tip()->color == Color::accent());
        // 40 s is after the last turn, so there is neither a name nor a colour to show.
        QTest::mouseMove(timeline, QPoint(int(bar.width() * 40 / 60.0), y));
        tip = timeline->tip();
        QVERIFY(!tip->name && !tip->color);
        QVERIFY(rig.bar->tipBubble());
        QTRY_VERIFY(rig.bar->tipBubble()->isVisible());
        // The bubble stands above the bar, in the row, the tail at the pointer.
        const QRectF bubble = rig.bar->tipBubble()->bubbleRect();
        // The bar's rectangle is in the timeline's coordinates and the bubble's in those of the
        // bar's parent; they can be compared only after this mapping.
        const QRectF barInLayer(timeline->mapTo(rig.bar->parentWidget(), bar.topLeft().toPoint()), bar.size());
        QCOMPARE(bubble.top(), barInLayer.top() - 37);
        // Sent by hand, so that the end of the tip does not depend on the platform reporting that
        // the pointer has left.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(timeline, &leave);
        QCOMPARE(timeline->tip(), std::nullopt);
        QTRY_VERIFY(!rig.bar->tipBubble()->isVisible());
    }

    // The bubble keeps 4 px inside the row and its tail at least 14 px from its sides.
    void bubblePlace_data()
    {
        QTest::addColumn<qreal>("x");
        QTest::addColumn<qreal>("left");
        QTest::addColumn<qreal>("tail");
        // For a bubble 100 px wide in a row of 600. Centred on 10 it would start at -40, so it is
        // held at 4, and the tail stands at 4 + 14 = 18 instead of under the pointer.
        QTest::newRow("near the left end") << 10.0 << 4.0 << 14.0 + 4;
        // Nothing limits it here: 300 - 50 = 250, with the tail right at the pointer.
        QTest::newRow("in the middle") << 300.0 << 250.0 << 300.0;
        // Centred it would start at 545 and run out of the row, so it stops at 600 - 100 - 4 =
        // 496, and the tail at 596 - 14 = 582.
        QTest::newRow("near the right end") << 595.0 << 496.0 << 496.0 + 100 - 14;
    }

    void bubblePlace()
    {
        QFETCH(qreal, x);
        QFETCH(qreal, left);
        QFETCH(qreal, tail);
        QCOMPARE(TipBubble::left(x, 100, 600), left);
        const QPainterPath outline = TipBubble::callout(QRectF(left, 0, 100, 31), x, 600);
        // The tail's tip is the lowest point, under the pointer or as near as the sides allow.
        QVERIFY(outline.contains(QPointF(tail, 30)));
        // One pixel above the lowest edge the outline is only the narrow tail, so points 3 px to
        // either side are already outside. This pins the tail's x, not merely its presence.
        QVERIFY(!outline.contains(QPointF(tail - 3, 30)) && !outline.contains(QPointF(tail + 3, 30)));
        QVERIFY(outline.contains(QPointF(left + 50, 10)));
    }

    void forAssistiveTechnology()
    {
        Rig rig;
        rig.player->seek(30, false);
        // Qt keeps the interface and owns it; the test must not delete it.
        QAccessibleInterface *slider = QAccessible::queryAccessibleInterface(rig.bar->timeline());
        QVERIFY(slider);
        QCOMPARE(slider->role(), QAccessible::Slider);
        QCOMPARE(slider->text(QAccessible::Name), QStringLiteral("Таймлайн по спикерам"));
        QCOMPARE(slider->text(QAccessible::Value), QStringLiteral("00:30 из 01:00"));
        QCOMPARE(slider->childCount(), 0);
        // The value is the position in seconds, told as the label tells it.
        QCOMPARE(slider->text(QAccessible::Description), QStringLiteral("00:30 из 01:00"));
        QAccessibleValueInterface *value = slider->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toDouble(), 30.0);
        QCOMPARE(value->minimumValue().toDouble(), 0.0);
        QCOMPARE(value->maximumValue().toDouble(), 60.0);
        // The same 5 seconds as an arrow key, and the amount by which the two actions below move
        // the position.
        QCOMPARE(value->minimumStepSize().toDouble(), 5.0);
        QVERIFY(slider->state().focusable);
        slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
        QCOMPARE(rig.player->time(), 35.0);
        slider->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        // Two steps back from 35 give 25.
        slider->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(rig.player->time(), 25.0);
        value->setCurrentValue(45.0);
        QCOMPARE(rig.player->time(), 45.0);
        // A value past the end is held at 60 s, as a drag is.
        value->setCurrentValue(600.0);
        QCOMPARE(rig.player->time(), 60.0);
        QCOMPARE(slider->text(QAccessible::Description), QStringLiteral("01:00 из 01:00"));
        QVERIFY(!rig.player->isPlaying());
        // The time label is read as the text it shows.
        QAccessibleInterface *label = QAccessible::queryAccessibleInterface(rig.bar->timeLabel());
        QVERIFY(label);
        QCOMPARE(label->role(), QAccessible::StaticText);
        // Both halves are the same because the value set above left the position at the end.
        QCOMPARE(label->text(QAccessible::Name), QStringLiteral("01:00 / 01:00"));
    }
};

// The test class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestPlayerBar)
#include "tst_playerbar.moc"
