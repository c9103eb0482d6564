// The meeting's player over a back end whose time the test moves: what each operation does
// to the six observed fields, the stored speed, the turn being played, voice samples, the end
// of the file, and what happens to requests made while the file is still opening.

#include "player/player.h"
#include "services/defaults.h"
#include "services/settings.h"

#include "fakeplayback.h"
#include "manualclock.h"
#include "testenv.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// One player over a fake back end. The player owns the fake, so the raw pointer holds only as long
// as the player does; the clock is shared, so the test can move time from outside. Members go in
// reverse order, the player first and with it the fake.
struct Rig {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakePlayback *fake = nullptr;
    std::unique_ptr<Player> player;

    Rig()
    {
        // The raw pointer must be taken before the move, because std::move leaves the local
        // unique_ptr empty.
        auto backend = std::make_unique<FakePlayback>(clock);
        fake = backend.get();
        player = std::make_unique<Player>(std::move(backend));
    }

    // Loaded and opened: a file of `duration` seconds with the given turn starts.
    void open(double duration, const QList<double> &cues = {})
    {
        // load only asks for the open and answerOpen delivers the result. Tests about requests
        // made in between call the two halves themselves instead of using this helper.
        player->load(QStringLiteral("/meeting"), cues);
        fake->answerOpen(true, duration);
    }

    // Moves the clock by whole ticks, running the player's tick after each as its ticker does.
    void run(double seconds)
    {
        // Ten additions of 0.1 give 0.9999999999999999, not 1, so without the 1e-9 a run of 1
        // second would take an eleventh tick. A length that is no multiple of 0.1 is rounded up:
        // 0.25 takes three ticks.
        for (double done = 0; done < seconds - 1e-9; done += 0.1) {
            // The clock moves first so that the tick reads the new position. No test here spins an
            // event loop, so the player's own timer does not fire in between and the ticks are
            // exactly the ones made here.
            clock->advance(std::chrono::duration<double>(0.1));
            player->tick();
        }
    }
};

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

private Q_SLOTS:
    // Runs before every data row, not just once per test function, so a speed stored by one row
    // does not count for the next one, which may expect the default of 1.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
    }

    void cleanup()
    {
        // Without this the old home would live on until init assigns the next, and the new one
        // would be built while the old one still stood.
        m_home.reset();
        Defaults::resetStandard();
    }

    void storedRate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("rate");
        QTest::newRow("none") << QString() << 1.0;
        QTest::newRow("1.5") << "1.5" << 1.5;
        QTest::newRow("1.25") << "1.25" << 1.25;
        QTest::newRow("2") << "2" << 2.0;
        // A stored number that is not among the offered speeds gives 1, not the nearest offered
        // speed: 1.75 becomes neither 1.5 nor 2.
        QTest::newRow("1.75 is no offered speed") << "1.75" << 1.0;
        QTest::newRow("0.5 is no offered speed") << "0.5" << 1.0;
        QTest::newRow("text") << "fast" << 1.0;
    }

    void storedRate()
    {
        QFETCH(QString, stored);
        QFETCH(double, rate);
        // The null string of the row "none" means that the key is not written at all, which
        // differs from storing an empty text.
        if (!stored.isNull())
            Defaults::standard().set(QStringLiteral("playbackRate"), stored);
        // The player is built after the value is stored, because its rate is checked straight
        // after construction, before any file is loaded.
        Rig rig;
        QCOMPARE(rig.player->rate(), rate);
        rig.open(60);
        // The back end has to have the speed once the file is open, although nobody called
        // setRate.
        QCOMPARE(rig.fake->backendRate(), rate);
    }

    void setRateStoresAndTellsTheBackend()
    {
        Rig rig;
        rig.open(60);
        QSignalSpy changed(rig.player.get(), &Player::rateChanged);
        rig.player->setRate(1.5);
        // The same speed again must not send a second signal, hence the count of 1 below.
        rig.player->setRate(1.5);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rig.fake->backendRate(), 1.5);
        QCOMPARE(Settings::playbackRate(), std::optional<double>(1.5));
        // Reads the speed back by the way a new player would get it, so the value survives both
        // the writing and the check against the offered speeds.
        QCOMPARE(Player::storedRate(), 1.5);
    }

    void speedLabel_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("label");
        // Labels have a decimal comma and drop trailing zeros, so 1.0 shows no decimals and 1.5
        // only one.
        QTest::newRow("1") << 1.0 << QStringLiteral("1×");
        QTest::newRow("1.25") << 1.25 << QStringLiteral("1,25×");
        QTest::newRow("1.5") << 1.5 << QStringLiteral("1,5×");
        QTest::newRow("2") << 2.0 << QStringLiteral("2×");
        QTest::newRow("two digits at most") << 1.3333 << QStringLiteral("1,33×");
    }

    void speedLabel()
    {
        QFETCH(double, speed);
        QFETCH(QString, label);
        QCOMPARE(Player::speedLabel(speed), label);
    }

    void cueAt_data()
    {
        QTest::addColumn<QList<double>>("starts");
        QTest::addColumn<double>("t");
        QTest::addColumn<std::optional<qsizetype>>("cue");
        // The expected cue is the index of the last start that is not after t: 5 gives 0, and 12
        // gives 1 because a start belongs to its own turn. The static function takes t as it is,
        // without look-ahead.
        const QList<double> three = {0, 12.0, 30.0};
        QTest::newRow("inside the first") << three << 5.0 << std::optional<qsizetype>(0);
        QTest::newRow("at a start") << three << 12.0 << std::optional<qsizetype>(1);
        QTest::newRow("after the last") << three << 99.0 << std::optional<qsizetype>(2);
        QTest::newRow("before any") << QList<double>{2.0, 5.0} << 1.0 << std::optional<qsizetype>();
        QTest::newRow("empty") << QList<double>{} << 1.0 << std::optional<qsizetype>();
        // At 6 both turns have begun, so the last index, 1, wins. A search that stopped at the
        // first match would give 0.
        QTest::newRow("equal starts: the later") << QList<double>{5.0, 5.0} << 6.0 << std::optional<qsizetype>(1);
    }

    void cueAt()
    {
        QFETCH(QList<double>, starts);
        QFETCH(double, t);
        QFETCH(std::optional<qsizetype>, cue);
        QCOMPARE(Player::cue(t, starts), cue);
    }

    // The 0.05-second look-ahead makes a turn current just before it starts.
    void cueLooksAhead_data()
    {
        QTest::addColumn<QList<double>>("starts");
        QTest::addColumn<double>("position");
        QTest::addColumn<std::optional<qsizetype>>("cue");
        const QList<double> three = {0, 12.0, 30.0};
        // 11.96 + 0.05 = 12.01 has reached the start at 12, while 11.94 + 0.05 = 11.99 in the next
        // row has not. The two rows hold the look-ahead between 0.04 and 0.06 seconds.
        QTest::newRow("11.96 is already turn 1") << three << 11.96 << std::optional<qsizetype>(1);
        QTest::newRow("11.94 is still turn 0") << three << 11.94 << std::optional<qsizetype>(0);
        QTest::newRow("before the first turn") << QList<double>{2.0, 5.0} << 1.0 << std::optional<qsizetype>();
        QTest::newRow("two turns start together") << QList<double>{5.0, 5.0} << 6.0 << std::optional<qsizetype>(1);
    }

    void cueLooksAhead()
    {
        QFETCH(QList<double>, starts);
        QFETCH(double, position);
        QFETCH(std::optional<qsizetype>, cue);
        Rig rig;
        rig.open(60, starts);
        rig.player->seek(position, false);
        // The look-ahead goes into the choice of the turn only; the reported time stays exactly
        // what was asked.
        QCOMPARE(rig.player->time(), position);
        QCOMPARE(rig.player->cue(), cue);
    }

    void seekClamps_data()
    {
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("landed");
        QTest::newRow("below 0") << -3.0 << 0.0;
        QTest::newRow("inside") << 20.0 << 20.0;
        QTest::newRow("past the end") << 110.0 << 60.0;
        // Comparisons with NaN are false, so plain bounds checks can let it through. It has to
        // land on 0 and not stay as the position.
        QTest::newRow("not a number") << qQNaN() << 0.0;
    }

    void seekClamps()
    {
        QFETCH(double, to);
        QFETCH(double, landed);
        Rig rig;
        rig.open(60);
        rig.player->seek(to, false);
        QCOMPARE(rig.player->time(), landed);
        QVERIFY(!rig.player->isPlaying());
    }

    void seekNeverPauses()
    {
        Rig rig;
        rig.open(60);
        rig.player->play();
        rig.run(1);
        // The false means "do not start", not "stop": a player that is already running goes on
        // from the new place.
        rig.player->seek(30, false);
        QVERIFY(rig.player->isPlaying());
        rig.run(1);
        // Ten steps of 0.1 from 30 need not add up to exactly 31, hence the tolerance.
        QVERIFY(qAbs(rig.player->time() - 31) < 1e-6);
    }

    void noAudio()
    {
        Rig rig;
        rig.player->load(QStringLiteral("/meeting"), {0, 10, 20});
        // load is given the meeting's folder and the player itself adds the file name.
        QCOMPARE(rig.fake->opens, QStringList{QStringLiteral("/meeting/audio.m4a")});
        rig.fake->answerOpen(false);
        QCOMPARE(rig.player->duration(), 0.0);
        QVERIFY(!rig.player->hasAudio());
        rig.player->play();
        // With a duration of 0 the asked 10 is not reached and the time stays 0; the true has no
        // effect either, since there is nothing to play.
        rig.player->seek(10, true);
        QVERIFY(!rig.player->isPlaying());
        QCOMPARE(rig.player->time(), 0.0);
        // Whether a jump is possible depends on the turns alone. At 0 the first of three turns is
        // current, so there is a next one even without sound.
        QVERIFY(rig.player->canJump(+1));
        rig.player->pause();
        QVERIFY(!rig.player->isPlaying());
        // The next load tries again.
        rig.player->load(QStringLiteral("/meeting"), {0, 10, 20});
        QCOMPARE(rig.fake->opens.size(), 2);
    }

    void secondLoadOnlyReplacesCues()
    {
        Rig rig;
        rig.open(60, {0, 10});
        rig.player->seek(25, false);
        // With {0, 10} the position 25 lies in turn 1; the same position in the longer list below
        // lies in turn 2, which shows which list is in use.
        QCOMPARE(rig.player->cue(), std::optional<qsizetype>(1));
        QSignalSpy duration(rig.player.get(), &Player::durationChanged);
        rig.player->load(QStringLiteral("/meeting"), {0, 10, 20});
        QCOMPARE(rig.fake->opens.size(), 1);
        QCOMPARE(duration.count(), 0);
        QCOMPARE(rig.player->duration(), 60.0);
        // The repeated seek makes the player look up the turn again. The test does not settle
        // whether load alone would do so.
        rig.player->seek(25, false);
        QCOMPARE(rig.player->cue(), std::optional<qsizetype>(2));
    }

    void loadWhileOpeningOnlyReplacesCues()
    {
        Rig rig;
        rig.player->load(QStringLiteral("/meeting"), {0});
        rig.player->load(QStringLiteral("/meeting"), {0, 10});
        QCOMPARE(rig.fake->opens.size(), 1);
        rig.fake->answerOpen(true, 60);
        // 15 would be turn 0 in the first list and is turn 1 in the second, so the result shows
        // that the later list won although the open was asked for with the earlier one.
        rig.player->seek(15, false);
        QCOMPARE(rig.player->cue(), std::optional<qsizetype>(1));
    }

    // A time code clicked while the file opens plays from there once it is open, never from a
    // position clamped to the duration of 0 that was known when it was asked.
    void seekAskedBeforeTheOpenAnswers_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("play");
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("playing");
        QTest::newRow("seek and play") << true << true << 42.0 << true;
        QTest::newRow("seek only") << true << false << 42.0 << false;
        QTest::newRow("the open fails") << false << true << 0.0 << false;
    }

    void seekAskedBeforeTheOpenAnswers()
    {
        QFETCH(bool, ok);
        QFETCH(bool, play);
        QFETCH(double, time);
        QFETCH(bool, playing);
        Rig rig;
        rig.player->load(QStringLiteral("/meeting"), {0, 40});
        rig.player->seek(42, play);
        // The wish to play is only remembered for now; isPlaying must not turn true before the
        // file is open.
        QVERIFY(!rig.player->isPlaying());
        // The failing row passes 120 as well, yet its time stays 0: the remembered seek is dropped
        // when the open fails.
        rig.fake->answerOpen(ok, 120);
        QCOMPARE(rig.player->time(), time);
        QCOMPARE(rig.player->isPlaying(), playing);
        if (ok)
            QCOMPARE(rig.player->cue(), std::optional<qsizetype>(1));
    }

    void playAskedBeforeTheOpenAnswers()
    {
        Rig rig;
        rig.player->load(QStringLiteral("/meeting"), {});
        rig.player->play();
        rig.fake->answerOpen(true, 120);
        QVERIFY(rig.player->isPlaying());
    }

    void pauseWhileOpeningDropsTheAskedPlay()
    {
        Rig rig;
        rig.player->load(QStringLiteral("/meeting"), {});
        rig.player->seek(30, true);
        // The pause withdraws only the play. The target of 30 stays remembered and is applied once
        // the file is open.
        rig.player->pause();
        rig.fake->answerOpen(true, 120);
        QVERIFY(!rig.player->isPlaying());
        QCOMPARE(rig.player->time(), 30.0);
    }

    void refusedPlayChangesNothing()
    {
        Rig rig;
        rig.open(60);
        rig.fake->refusePlay = true;
        QSignalSpy playing(rig.player.get(), &Player::playingChanged);
        rig.player->play();
        QVERIFY(!rig.player->isPlaying());
        // Not even a short change to playing and back may be signalled when the back end refuses.
        QCOMPARE(playing.count(), 0);
    }

    void playingFollowsTheCues()
    {
        Rig rig;
        rig.open(60, {0, 1.0, 2.5});
        QSignalSpy cues(rig.player.get(), &Player::cueChanged);
        QSignalSpy times(rig.player.get(), &Player::timeChanged);
        rig.player->play();
        rig.run(3);
        // Thirty ticks, each a new time; the cue changes only at turn changes.
        QCOMPARE(times.count(), 30);
        // The three changes are from no turn to 0, then to 1 and to 2. Opening the file alone
        // therefore sets no current turn.
        QCOMPARE(cues.count(), 3);
        QCOMPARE(rig.player->cue(), std::optional<qsizetype>(2));
    }

    void pauseReadsOnceMore()
    {
        Rig rig;
        rig.open(60, {0});
        rig.player->play();
        // No tick follows this advance, so the 0.25 can only come from the read that pause makes
        // itself. Without that read the time would stay at the last tick's value.
        rig.clock->advance(std::chrono::duration<double>(0.25));
        rig.player->pause();
        QCOMPARE(rig.player->time(), 0.25);
        rig.clock->advance(std::chrono::duration<double>(1));
        rig.player->tick();
        QCOMPARE(rig.player->time(), 0.25);
    }

    void endOfFileStopsPlaying()
    {
        Rig rig;
        rig.open(2);
        rig.player->seek(1.5, true);
        // Six ticks from 1.5 would reach 2.1, past the end at 2. The position has to settle on the
        // duration itself.
        rig.run(0.6);
        QVERIFY(!rig.player->isPlaying());
        QCOMPARE(rig.player->time(), 2.0);
    }

    void skip_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("by");
        QTest::addColumn<double>("to");
        QTest::newRow("back past the start") << 2.0 << -5.0 << 0.0;
        QTest::newRow("forward past the end") << 57.0 << 5.0 << 60.0;
        QTest::newRow("forward") << 10.0 << 5.0 << 15.0;
    }

    void skip()
    {
        QFETCH(double, from);
        QFETCH(double, by);
        QFETCH(double, to);
        Rig rig;
        rig.open(60);
        rig.player->seek(from, false);
        // skip is clamped like a seek: 2 - 5 gives 0 and 57 + 5 gives 60. It leaves a paused
        // player paused.
        rig.player->skip(by);
        QCOMPARE(rig.player->time(), to);
        QVERIFY(!rig.player->isPlaying());
    }

    void voiceSample_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("stopsAt");
        // A sample stops at the earlier of its own end and ten seconds after its start: min(90, 40
        // + 10) = 50 here, min(44, 50) = 44 in the next row.
        QTest::newRow("long: ten seconds") << 40.0 << 90.0 << 50.0;
        QTest::newRow("short: to its end") << 40.0 << 44.0 << 44.0;
    }

    void voiceSample()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, stopsAt);
        Rig rig;
        rig.open(120);
        rig.player->playSample(QStringLiteral("SPEAKER_01"), from, to);
        QCOMPARE(rig.player->time(), from);
        QCOMPARE(rig.player->sample(), std::optional<QString>(QStringLiteral("SPEAKER_01")));
        QVERIFY(rig.player->isPlaying());
        // Runs to one tick before the stop, 9.9 seconds in the long row, so that the single tick
        // after it pins the end from both sides.
        rig.run(stopsAt - from - 0.1);
        QVERIFY(rig.player->isPlaying());
        rig.run(0.1);
        QVERIFY(!rig.player->isPlaying());
        QVERIFY(!rig.player->sample());
        QVERIFY(qAbs(rig.player->time() - stopsAt) < 1e-6);
    }

    void seekEndsTheSampleButNotPlayback()
    {
        Rig rig;
        rig.open(120);
        rig.player->playSample(QStringLiteral("A"), 40, 90);
        rig.player->seek(45, false);
        QVERIFY(!rig.player->sample());
        // Goes from 45 to 55, past the 50 where the sample would have stopped. Playback that goes
        // on shows that the stop went away with the sample.
        rig.run(10);
        QVERIFY(rig.player->isPlaying());
        QVERIFY(rig.player->time() > 50);
    }

    void skipKeepsTheSample()
    {
        Rig rig;
        rig.open(120);
        rig.player->playSample(QStringLiteral("A"), 40, 90);
        rig.run(1);
        // From 41 back to 40, still inside the sample. Unlike seek, skip keeps the sample and its
        // stop at 50.
        rig.player->skip(-1);
        QCOMPARE(rig.player->sample(), std::optional<QString>(QStringLiteral("A")));
        QVERIFY(rig.player->isPlaying());
        // 3 seconds left: a skip of 5 ends the sample at once.
        rig.run(7);
        rig.player->skip(5);
        // No tick lies between the skip and this check, so skip itself has to notice that 52 is
        // past the stop.
        QVERIFY(!rig.player->isPlaying());
        QVERIFY(!rig.player->sample());
    }

    void sampleWithoutAudioDoesNothing()
    {
        Rig rig;
        rig.player->load(QStringLiteral("/meeting"), {});
        rig.fake->answerOpen(false);
        rig.player->playSample(QStringLiteral("A"), 1, 5);
        QVERIFY(!rig.player->sample());
    }

    void jump_data()
    {
        QTest::addColumn<std::optional<double>>("at");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("can");
        QTest::addColumn<double>("time");
        // An empty value means that no seek is made at all, which leaves the player at 0, before
        // the first turn at 2, without a current turn.
        const std::optional<double> none;
        QTest::newRow("back with no cue") << none << -1 << false << 0.0;
        QTest::newRow("forward with no cue: turn 0") << none << +1 << true << 2.0;
        QTest::newRow("next") << std::optional<double>(3.0) << +1 << true << 10.0;
        // At 11 the current turn is the one starting at 10. Back goes to the start of the turn
        // before it, 2, and not to the start of the current one.
        QTest::newRow("previous") << std::optional<double>(11.0) << -1 << true << 2.0;
        QTest::newRow("past the last") << std::optional<double>(21.0) << +1 << false << 21.0;
    }

    void jump()
    {
        QFETCH(std::optional<double>, at);
        QFETCH(int, delta);
        QFETCH(bool, can);
        QFETCH(double, time);
        Rig rig;
        rig.open(60, {2, 10, 20});
        if (at)
            rig.player->seek(*at, false);
        QCOMPARE(rig.player->canJump(delta), can);
        rig.player->jump(delta);
        QCOMPARE(rig.player->time(), time);
        // A jump that is possible also starts playback; one that is not leaves both the time and
        // the paused state as they were.
        QCOMPARE(rig.player->isPlaying(), can);
    }

    void unloadKeepsWhereItStood()
    {
        Rig rig;
        rig.open(60, {0, 10});
        rig.player->seek(12, true);
        rig.player->unload();
        QVERIFY(!rig.player->isPlaying());
        // The sound is gone, but time, duration and turns remain, so the display can keep its
        // place. At 12 turn 1 is current, which is why a jump back is still possible below.
        QVERIFY(!rig.player->hasAudio());
        QCOMPARE(rig.player->time(), 12.0);
        QCOMPARE(rig.player->duration(), 60.0);
        QVERIFY(!rig.fake->isOpen());
        QVERIFY(rig.player->canJump(-1));
        rig.player->load(QStringLiteral("/meeting"), {0, 10});
        // After unload the same folder is opened anew, whereas a second load without unload only
        // replaces the turns.
        QCOMPARE(rig.fake->opens.size(), 2);
    }

    void unloadWhileOpeningDropsTheAnswer()
    {
        Rig rig;
        rig.player->load(QStringLiteral("/meeting"), {});
        rig.player->seek(5, true);
        rig.player->unload();
        // The open request has to be withdrawn at the back end, so no late answer can bring back
        // the sound or the remembered play.
        QVERIFY(!rig.fake->pendingOpen());
        QVERIFY(!rig.player->hasAudio());
        QVERIFY(!rig.player->isPlaying());
    }

    void noBackendOpensNothing()
    {
        // The braces matter: with parentheses this line would declare a function instead of a
        // player. The null pointer stands for a player without any back end, on which each call
        // below must do nothing.
        Player player(std::unique_ptr<PlaybackBackend>{});
        player.load(QStringLiteral("/meeting"), {0});
        player.play();
        QVERIFY(!player.hasAudio());
        QVERIFY(!player.isPlaying());
    }

    void fieldsTellOnlyChanges()
    {
        Rig rig;
        rig.open(60, {0, 10});
        QSignalSpy time(rig.player.get(), &Player::timeChanged);
        QSignalSpy cue(rig.player.get(), &Player::cueChanged);
        QSignalSpy playing(rig.player.get(), &Player::playingChanged);
        QSignalSpy sample(rig.player.get(), &Player::sampleChanged);
        rig.player->seek(5, false);
        rig.player->seek(5, false);
        rig.player->pause();
        rig.player->pause();
        QCOMPARE(time.count(), 1);
        // The first seek goes from no turn to turn 0, one change. The second seek and both pauses
        // find every field at its value already and stay silent.
        QCOMPARE(cue.count(), 1);
        QCOMPARE(playing.count(), 0);
        QCOMPARE(sample.count(), 0);
    }

    void tickerRunsOnlyWhilePlaying()
    {
        Rig rig;
        rig.open(60);
        // Finds the timer as a child object of the player, so the test depends on the player being
        // its parent.
        auto *ticker = rig.player->findChild<QTimer *>();
        QVERIFY(ticker);
        QVERIFY(!ticker->isActive());
        rig.player->play();
        QVERIFY(ticker->isActive());
        // The same step that Rig::run uses, so the simulated ticks match the real ones. Qt's
        // default coarse timer may be off by about 5 percent, hence the check for the precise
        // type.
        QCOMPARE(ticker->interval(), 100);
        QCOMPARE(ticker->timerType(), Qt::PreciseTimer);
        rig.player->pause();
        QVERIFY(!ticker->isActive());
    }
};

// Runs with a QCoreApplication, so no display is needed. The include after it is required because
// a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
