// The cat head's four pictures, checked at pixels that tell them apart, and the choice of the
// picture from the recorder and the library.
#include "faketraysources.h"
#include "testmain.h"
#include "library/meeting.h"
#include "menubar/menubaricon.h"
#include "menubar/menubarlabel.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

using State = MenuBarIcon::State;
// The test table has a State column, and addColumn and QFETCH work only with types known to the
// meta-object system.
Q_DECLARE_METATYPE(State)

namespace {

const QColor ink(0, 0, 0);
const QColor red(0xE5, 0x48, 0x4D);

// The coordinates in the tests are for the default 36 pixels, where one design unit is one pixel.
// Pixel n covers the stretch from n to n + 1, which matters when working out what a shape covers.
QImage draw(State state, double time, int pixels = 36)
{
    return MenuBarIcon::image(state, time, pixels, ink, red);
}

int alpha(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// Opaque and nearly white: a pixel where white is blended with the red head falls below 240 in
// green and blue and does not count.
bool isWhite(const QImage &image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.alpha() == 255 && c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

// Opaque and within 7 of the head's colour, so red must be 222 to 236 and green 65 to 79. White
// fails on both, which is enough to tell eyes from head without comparing blue.
bool isRed(const QImage &image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.alpha() == 255 && qAbs(c.red() - red.red()) < 8 && qAbs(c.green() - red.green()) < 8;
}

} // namespace

// Checks the icon from the drawing up to the tray. The first tests read single pixels of
// MenuBarIcon::image(), then frame() is sampled over time to count how often the drawing changes,
// then MenuBarLabel::state() is run through a table of priorities. The last test joins these on a
// real tray icon, with the fake recorder as the source of changes.
class TestMenuBarIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void waitingEyesAreOpenAtTheirCentres()
    {
        const QImage picture = draw(State::Waiting, 0);
        QCOMPARE(alpha(picture, 13, 21), 255);
        QCOMPARE(alpha(picture, 23, 21), 255);
        // Above the centre the open eye is still there; between the eyes nothing is.
        QCOMPARE(alpha(picture, 13, 19), 255);
        QCOMPARE(alpha(picture, 18, 21), 0);
    }

    void offEyesAreClosedArcs()
    {
        const QImage picture = draw(State::Off, 0);
        // The lid's lowest stretch, and nothing where the open eye's top would be.
        QCOMPARE(alpha(picture, 13, 22), 255);
        QCOMPARE(alpha(picture, 23, 22), 255);
        // Row 19 is inked when the eyes are open, so an empty pixel here separates Off from
        // Waiting.
        QCOMPARE(alpha(picture, 13, 19), 0);
        QCOMPARE(alpha(picture, 23, 19), 0);
    }

    void processingEyesGlance_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("shift"); // -1 left, 0 centre, 1 right

        QTest::newRow("time 0: centred") << 0.0 << 0;
        QTest::newRow("time 2: centred") << 2.0 << 0;
        // The glance has a 2 s period: a quarter of the way in the eyes are furthest right, at
        // three quarters furthest left.
        QTest::newRow("time 0.5: 1.8 right") << 0.5 << 1;
        QTest::newRow("time 2.5: 1.8 right") << 2.5 << 1;
        QTest::newRow("time 1.5: 1.8 left") << 1.5 << -1;
    }

    void processingEyesGlance()
    {
        QFETCH(double, time);
        QFETCH(int, shift);
        const QImage picture = draw(State::Processing, time);
        for (int x : {13, 23}) {
            // An eye 5.4 wide: centred it keeps off the pixel columns 3 away on both sides;
            // moved by 1.8 it covers the column 3 away on its side and leaves the other.
            QCOMPARE(alpha(picture, x + 3, 21) == 255, shift == 1);
            // The mirror of column x + 3 is x - 4, not x - 3, because a column is named by its
            // left edge. Around 13, column 16 spans 16 to 17 and column 9 spans 9 to 10. The eye
            // moved left spans 8.5 to 13.9 and fills column 9.
            QCOMPARE(alpha(picture, x - 4, 21) == 255, shift == -1);
            QCOMPARE(alpha(picture, x + 3, 21) == 0, shift != 1);
        }
    }

    void recordingBlinksWhiteOnARedHead_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("shut");

        QTest::newRow("remainder 0.1: lines") << 0.1 << true;
        // A thousand whole periods of 3.2 s later the eyes must look the same, so the remainder
        // has to stay accurate for large times.
        QTest::newRow("remainder 0.1 of a later period: lines") << 3.2 * 1000 + 0.1 << true;
        QTest::newRow("remainder 0.18: dots") << 0.18 << false;
        QTest::newRow("remainder 1: dots") << 1.0 << false;
    }

    void recordingBlinksWhiteOnARedHead()
    {
        QFETCH(double, time);
        QFETCH(bool, shut);
        const QImage picture = draw(State::Recording, time);
        QVERIFY(isRed(picture, 18, 14));
        QVERIFY(isRed(picture, 18, 28));
        for (int x : {13, 23}) {
            // The centre is white whether the eye is a dot or a line, so the row above has to tell
            // them apart.
            QVERIFY(isWhite(picture, x, 21));
            // A dot 6 wide reaches two rows up; a line 2.4 high does not. Above both the head
            // is red.
            QCOMPARE(isWhite(picture, x, 19), !shut);
            QVERIFY(isRed(picture, x, 17));
        }
    }

    void offAndWaitingDoNotDependOnTime()
    {
        for (State state : {State::Off, State::Waiting}) {
            const QImage first = draw(state, 0);
            // These times include moments when Recording would blink (0.1) and Processing would
            // glance (0.5 and 1.5).
            for (double time : {0.1, 0.5, 1.5, 3.3, 1e6 + 0.25})
                QCOMPARE(draw(state, time), first);
            QCOMPARE(MenuBarIcon::frame(state, 0, 22), MenuBarIcon::frame(state, 1.5, 22));
        }
        // Without this, a drawing that ignored the state would pass the loop above.
        QVERIFY(draw(State::Off, 0) != draw(State::Waiting, 0));
    }

    void aLargerPictureScalesLineWidthsToo()
    {
        const QImage small = draw(State::Waiting, 0, 36);
        const QImage large = draw(State::Waiting, 0, 72);
        QCOMPARE(alpha(large, 26, 42), 255);
        QCOMPARE(alpha(large, 46, 42), 255);
        // The chin's line (at y 32 in design units) is 2.8 wide at 36 px and 5.6 wide at 72 px.
        QCOMPARE(alpha(small, 18, 31), 255);
        QCOMPARE(alpha(small, 18, 34), 0);
        QVERIFY(alpha(large, 36, 65) > 200);
        // At 72 px the line spans 61.2 to 66.8, so row 61 is about four fifths covered, an alpha
        // near 204. Had the width stayed 2.8, the line would start at 62.6 and leave this row
        // empty.
        QVERIFY(alpha(large, 36, 61) > 150);
        QCOMPARE(alpha(large, 36, 67), 0);
    }

    void aNewPictureOnlyWhenTheDrawingChanges()
    {
        // Recording: the two edges of the blink in each 3.2 s.
        QSet<int> frames;
        int changes = 0;
        int last = MenuBarIcon::frame(State::Recording, 0.5, 22);
        for (double t = 0.5; t < 0.5 + 3.2 * 3; t += 0.083) {
            const int frame = MenuBarIcon::frame(State::Recording, t, 22);
            changes += frame != last;
            last = frame;
        }
        // Sampling starts with open eyes at 0.5 and ends before 10.1, so it passes the blinks at
        // 3.2, 6.4 and 9.6: three blinks of two edges each.
        QCOMPARE(changes, 6);
        // Processing at 22 px: the glance moves the eyes by at most one pixel either way, so a
        // 2 s period gives four changes, not the 24 ticks of the ticker.
        changes = 0;
        last = MenuBarIcon::frame(State::Processing, 0.01, 22);
        for (double t = 0.01; t < 2.01; t += 0.083) {
            const int frame = MenuBarIcon::frame(State::Processing, t, 22);
            changes += frame != last;
            last = frame;
        }
        // From the centre to the right, back, to the left and back again.
        QCOMPARE(changes, 4);
    }

    void stateOfTheRecorderAndLibrary_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("starting");
        QTest::addColumn<int>("saving");
        QTest::addColumn<bool>("autoRecord");
        QTest::addColumn<QList<int>>("meetings"); // Meeting::State::Kind values
        QTest::addColumn<State>("state");

        using Kind = Meeting::State::Kind;
        const QList<int> none;
        // The running meeting comes second, so looking at the first one alone would not find it.
        const QList<int> running{int(Kind::Done), int(Kind::Running)};
        const QList<int> idle{int(Kind::Failed), int(Kind::Queued), int(Kind::Done)};
        // The rows fix the priority: started or starting gives Recording, then saving or a running
        // meeting gives Processing, then auto-record gives Waiting, and Off is what remains.
        QTest::newRow("nothing, auto-record off") << false << false << 0 << false << none << State::Off;
        QTest::newRow("nothing, auto-record on") << false << false << 0 << true << none << State::Waiting;
        QTest::newRow("starting shows recording") << false << true << 0 << false << none << State::Recording;
        QTest::newRow("recording beats saving and transcription")
            << true << false << 2 << true << running << State::Recording;
        QTest::newRow("saving with an empty library") << false << false << 1 << false << none << State::Processing;
        QTest::newRow("a running meeting beats auto-record") << false << false << 0 << true << running
                                                             << State::Processing;
        QTest::newRow("failed, queued and done do not count, off") << false << false << 0 << false << idle << State::Off;
        QTest::newRow("failed, queued and done do not count, on") << false << false << 0 << true << idle
                                                                  << State::Waiting;
    }

    void stateOfTheRecorderAndLibrary()
    {
        QFETCH(bool, started);
        QFETCH(bool, starting);
        QFETCH(int, saving);
        QFETCH(bool, autoRecord);
        QFETCH(QList<int>, meetings);
        QFETCH(State, state);

        FakeTrayRecorder recorder;
        if (started)
            recorder.setStartedAt(QDateTime::currentDateTimeUtc());
        recorder.setStarting(starting);
        recorder.setSaving(saving);
        recorder.setAuto(autoRecord);
        // Parent of the meetings made below, which deletes them when the test function returns.
        QObject owner;
        QList<Meeting *> list;
        for (int kind : meetings) {
            Meta meta;
            meta.source = QStringLiteral("/nowhere/a.m4a");
            meta.addedAt = QDateTime::currentDateTimeUtc();
            // The list's size before the append numbers the folders 0, 1, 2, so each meeting has
            // its own path.
            auto *meeting = new Meeting(QStringLiteral("/nowhere/%1").arg(list.size()), meta, "/nowhere",
                                        Meeting::Contents{}, &owner);
            switch (Meeting::State::Kind(kind)) {
            case Meeting::State::Kind::Running: meeting->setState(Meeting::State::running("asr", 0.5)); break;
            case Meeting::State::Kind::Failed: meeting->setState(Meeting::State::failed("сбой")); break;
            case Meeting::State::Kind::Queued: meeting->setState(Meeting::State::queued()); break;
            case Meeting::State::Kind::Done: meeting->setState(Meeting::State::done()); break;
            }
            list << meeting;
        }
        QCOMPARE(MenuBarLabel::state(&recorder, list), state);
    }

    void theLabelFollowsTheRecorder()
    {
        FakeTrayRecorder recorder;
        QSystemTrayIcon tray;
        MenuBarLabel label(tray, &recorder, nullptr);
        double now = 100;
        // A fixed clock keeps the label's own animation independent of real time.
        label.setNow([&] { return now; });
        QCOMPARE(tray.toolTip(), QString("Talvoren — автозапись выключена"));
        recorder.setAuto(true);
        QCOMPARE(tray.toolTip(), QString("Talvoren — жду созвон"));
        QVERIFY(!label.isSpinning());
        // Auto-record is still on, so this also shows saving taking priority over waiting.
        recorder.setSaving(1);
        QCOMPARE(tray.toolTip(), QString("Talvoren — расшифровываю"));
        QVERIFY(label.isSpinning());
        // Saving is still 1 and recording wins. The label's own spinning stops because the
        // recorder's ticks now supply the time.
        recorder.setStarting(true);
        QCOMPARE(tray.toolTip(), QString("Talvoren — идёт запись"));
        QVERIFY(!label.isSpinning());

        // While recording the pulse is the time: twelve ticks a second set an icon only at the
        // blink's edges.
        recorder.setStarting(false);
        recorder.tick(1);
        recorder.setStartedAt(QDateTime::currentDateTimeUtc());
        // Counted after recording has begun, so that the icon set on entering the state is left
        // out.
        const int before = label.iconsSet();
        for (double t = 1; t < 1 + 3.2 * 2; t += 0.083)
            recorder.tick(t);
        // The 78 ticks run from 1 to just under 7.4 and pass the blinks at 3.2 and 6.4, two edges
        // each.
        QCOMPARE(label.iconsSet() - before, 4);
    }
};

static int run(int argc, char **argv)
{
    // QSystemTrayIcon needs a QApplication, so it is created before the tests run and outlives
    // them.
    QApplication app(argc, argv);
    TestMenuBarIcon test;
    return QTest::qExec(&test, argc, argv);
}
TALVOREN_TEST_RUNNER(run)
#include "tst_menubaricon.moc"
