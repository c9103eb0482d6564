// The call tracker as tables of timed passes, and the process list grouped from the sound
// server's streams.
#include "fakeaudiosystem.h"
#include "testmain.h"
#include "recording/detect/audioprocess.h"
#include "recording/detect/calltracker.h"

#include <QTest>

namespace {

// One pass of the watch loop, or a discard by the user. `expect`: "" for no action, "stop", or
// "start <app>".
struct Step {
    // An empty `mic` means that nobody uses the microphone; passes() turns it into std::nullopt
    // for the tracker. `active` lists the applications that count as active in the pass.
    double t = 0;
    QString mic;
    QStringList active;
    QString expect;
    bool discard = false;
};
using Steps = QList<Step>;

// Leaving out `expect` is still a check: the pass must then give no action.
Step pass(double t, const QString &mic, const QStringList &active, const QString &expect = {})
{
    return {t, mic, active, expect, false};
}

// The other fields keep their defaults and are not read, since passes() goes on to the next step
// right after the discard.
Step discard()
{
    Step s;
    s.discard = true;
    return s;
}

// The tracker is told the time and does not read a clock, so 15 s of quiet take no time to test.
// Fractions are kept, which the rows with 14.9 and 28.5 rely on.
CallTracker::Time at(double seconds)
{
    return CallTracker::Time(std::chrono::duration_cast<CallTracker::Time::duration>(
        std::chrono::duration<double>(seconds)));
}

QString describe(const std::optional<CallTracker::Action> &action)
{
    // A null string compares equal to an empty one, so no action matches an empty `expect`.
    if (!action)
        return {};
    return action->kind == CallTracker::Action::Kind::Stop ? QStringLiteral("stop") : "start " + action->app;
}

// Quiet passes every 2 s from `from` to `to` with no action.
Steps quiet(double from, double to, const QString &mic = {})
{
    // Both ends are included: quiet(0, 14) gives eight passes, the last of them 14 s after the
    // first and so still short of the 15 s limit.
    Steps steps;
    for (double t = from; t <= to; t += 2)
        steps.append(pass(t, mic, {}));
    return steps;
}

} // namespace

// Lets Qt carry a list of steps in a test column. It has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Step)

class TestCallTracker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty `finalApp` means no call at the end of the row, and an empty `finalIgnored` means
    // no application is being ignored.
    void passes_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QString>("finalApp");
        QTest::addColumn<QString>("finalIgnored");

        QTest::newRow("a microphone user starts a call")
            << Steps{pass(0, "Zoom", {"Zoom"}, "start Zoom"), pass(2, "Zoom", {"Zoom"})} << "Zoom" << "";
        // The quiet time counts from the first quiet pass, at 0, and not from the active one at
        // -2. Otherwise the pass at 14 would already be 16 s in and would stop the call too early.
        QTest::newRow("quiet for 15 s stops at the first pass at or after it")
            << (Steps{pass(-2, "Zoom", {"Zoom"}, "start Zoom")} + quiet(0, 14) + Steps{pass(16, {}, {}, "stop")})
            << "" << "";
        QTest::newRow("exactly 15 s is enough")
            << Steps{pass(-2, "Zoom", {"Zoom"}, "start Zoom"), pass(0, {}, {}), pass(14.9, {}, {}),
                     pass(15, {}, {}, "stop")}
            << "" << "";
        // The activity at 12 drops the quiet time begun at 0. A new one begins at 14, so 28 is
        // only 14 s in and 29 is the first pass to reach 15.
        QTest::newRow("an active pass starts the quiet time afresh")
            << (Steps{pass(-2, "Zoom", {"Zoom"}, "start Zoom")} + quiet(0, 10) + Steps{pass(12, {}, {"Zoom"})}
                + quiet(14, 28) + Steps{pass(29, {}, {}, "stop")})
            << "" << "";
        QTest::newRow("another microphone user does not replace the call")
            << Steps{pass(0, "Zoom", {"Zoom"}, "start Zoom"), pass(2, "Slack", {"Zoom", "Slack"}),
                     pass(4, "Slack", {"Slack"})}
            << "Zoom" << "";
        // A pass gives one action at most. Slack holds the microphone at 16, but that pass is
        // spent on the stop, and the start waits for the next one.
        QTest::newRow("no start in the pass that stops")
            << (Steps{pass(-2, "Zoom", {"Zoom"}, "start Zoom")} + quiet(0, 14) + Steps{pass(16, "Slack", {}, "stop"),
                     pass(18, "Slack", {"Slack"}, "start Slack")})
            << "Slack" << "";
        // Being active does not start a call; that takes a user of the microphone.
        QTest::newRow("nothing on an idle tracker") << Steps{pass(0, {}, {}), pass(2, {}, {"Zoom"})} << "" << "";
        // Time alone does not end the ignore: at 20 the application is still active, so its quiet
        // time has never begun.
        QTest::newRow("a discarded application does not start again while active")
            << Steps{pass(0, "Zoom", {"Zoom"}, "start Zoom"), discard(), pass(2, "Zoom", {"Zoom"}),
                     pass(20, "Zoom", {"Zoom"})}
            << "" << "Zoom";
        // Quiet begins at 2, so 16 is 14 s in and 17 reaches the 15 s that end the ignore. The
        // microphone user at 18 is then new to the tracker.
        QTest::newRow("the ignore ends after 15 s of quiet")
            << (Steps{pass(0, "Zoom", {"Zoom"}, "start Zoom"), discard()} + quiet(2, 16)
                + Steps{pass(17, {}, {}), pass(18, "Zoom", {"Zoom"}, "start Zoom")})
            << "Zoom" << "";
        // After the activity at 12, quiet begins again at 14, and 28.5 is only 14.5 s later, so
        // Zoom is still ignored.
        QTest::newRow("activity restarts the ignore's quiet time")
            << (Steps{pass(0, "Zoom", {"Zoom"}, "start Zoom"), discard()} + quiet(2, 10)
                + Steps{pass(12, {}, {"Zoom"})} + quiet(14, 28) + Steps{pass(28.5, "Zoom", {"Zoom"})})
            << "" << "Zoom";
        QTest::newRow("another application starts while one is ignored")
            << Steps{pass(0, "Zoom", {"Zoom"}, "start Zoom"), discard(),
                     pass(2, "FaceTime", {"Zoom", "FaceTime"}, "start FaceTime")}
            << "FaceTime" << "Zoom";
        // Zoom uses the microphone at 17 but is not in the active set, so the quiet time from 2
        // reaches 15 s. The ignore has to be released before the start is decided, or this pass
        // would give no action.
        QTest::newRow("an ignore released in a pass lets that pass start")
            << (Steps{pass(0, "Zoom", {"Zoom"}, "start Zoom"), discard()} + quiet(2, 14)
                + Steps{pass(17, "Zoom", {}, "start Zoom")})
            << "Zoom" << "";
        // The first discard turns the current call into the ignored application. The second finds
        // no call, so nothing is left to ignore and Zoom may start at once.
        QTest::newRow("a discard with no call clears the ignore")
            << Steps{pass(0, "Zoom", {"Zoom"}, "start Zoom"), discard(), discard(), pass(2, "Zoom", {"Zoom"}, "start Zoom")}
            << "Zoom" << "";
    }

    void passes()
    {
        QFETCH(Steps, steps);
        QFETCH(QString, finalApp);
        QFETCH(QString, finalIgnored);

        CallTracker tracker;
        for (const Step &step : steps) {
            if (step.discard) {
                tracker.discard();
                QVERIFY(!tracker.app);
                // Neither quiet time may survive a discard: the ignore has to count its own from a
                // later pass and not take over what the call had gathered.
                QVERIFY(!tracker.quietSince);
                QVERIFY(!tracker.ignoredQuietSince);
                continue;
            }
            const auto mic = step.mic.isEmpty() ? std::nullopt : std::optional(step.mic);
            const QSet<QString> active(step.active.begin(), step.active.end());
            QCOMPARE(describe(tracker.update(at(step.t), mic, active)), step.expect);
        }
        QCOMPARE(tracker.app.value_or(QString()), finalApp);
        QCOMPARE(tracker.ignored.value_or(QString()), finalIgnored);
    }

    void quietTimesAreKept()
    {
        CallTracker tracker;
        tracker.update(at(0), QStringLiteral("Zoom"), {QStringLiteral("Zoom")});
        tracker.update(at(4), {}, {});
        QCOMPARE(tracker.quietSince, std::optional(at(4)));
        tracker.update(at(6), {}, {});
        // A further quiet pass must not move the beginning forward. With passes 2 s apart, the
        // quiet time would otherwise never reach 15 s.
        QCOMPARE(tracker.quietSince, std::optional(at(4)));
        tracker.update(at(8), {}, {QStringLiteral("Zoom")});
        QCOMPARE(tracker.quietSince, std::nullopt);

        // A tracker is a plain value: a copy goes its own way.
        CallTracker copy = tracker;
        copy.discard();
        QCOMPARE(tracker.app, std::optional(QStringLiteral("Zoom")));
        QCOMPARE(copy.ignored, std::optional(QStringLiteral("Zoom")));
    }

    // The two flags that end an expected process are use of the microphone and playing sound, in
    // that order: a lone player gives false, true. The last argument of the fake's stream helpers
    // marks a paused stream.
    void processes_data()
    {
        QTest::addColumn<QList<AudioClient>>("clients");
        QTest::addColumn<QList<AudioProcess>>("expected");

        AudioClient monitorRecorder = FakeAudioSystem::microphoneUser("obs", 30);
        monitorRecorder.fromMonitor = true;
        AudioClient module = FakeAudioSystem::player(QString(), 0);
        AudioClient flatpakSlack = FakeAudioSystem::player("electron", 2);
        flatpakSlack.flatpakId = QStringLiteral("com.slack.Slack");
        AudioClient flatpakDiscord = FakeAudioSystem::microphoneUser("electron", 2);
        flatpakDiscord.flatpakId = QStringLiteral("com.discordapp.Discord");

        // One stream is paused and the other is not; a single running stream is enough for the
        // process to count as playing.
        QTest::newRow("two streams of one process")
            << QList{FakeAudioSystem::player("zoom", 10, 1), FakeAudioSystem::player("zoom", 10, 2, true)}
            << QList{AudioProcess{10, "zoom", {}, false, true}};
        QTest::newRow("playing and recording")
            << QList{FakeAudioSystem::player("zoom", 10, 1), FakeAudioSystem::microphoneUser("zoom", 10, 5)}
            << QList{AudioProcess{10, "zoom", {}, true, true}};
        QTest::newRow("paused streams")
            << QList{FakeAudioSystem::player("zoom", 10, 1, true), FakeAudioSystem::microphoneUser("zoom", 10, 5, true)}
            << QList{AudioProcess{10, "zoom", {}, false, false}};
        // The process is still listed, only without the microphone flag, because what it records
        // is an output's own sound.
        QTest::newRow("recording a monitor is not the microphone")
            << QList{monitorRecorder} << QList{AudioProcess{30, "obs", {}, false, false}};
        QTest::newRow("module streams belong to nobody") << QList{module} << QList<AudioProcess>{};
        // Process ids are counted separately inside each sandbox, so 2 can occur twice. Grouping
        // by id alone would merge the two into one process that both plays and records; the
        // Flatpak id keeps them apart.
        QTest::newRow("Flatpak applications sharing a sandbox process id")
            << QList{flatpakSlack, flatpakDiscord}
            << QList{AudioProcess{2, "electron", "com.slack.Slack", false, true},
                     AudioProcess{2, "electron", "com.discordapp.Discord", true, false}};
        // The streams of firefox come first and third. They merge into one entry at the place of
        // the first, giving 7, 10, 12.
        QTest::newRow("in the order of their first stream")
            << QList{FakeAudioSystem::player("firefox", 7), FakeAudioSystem::player("zoom", 10),
                     FakeAudioSystem::microphoneUser("firefox", 7), FakeAudioSystem::microphoneUser("teams", 12)}
            << QList{AudioProcess{7, "firefox", {}, true, true}, AudioProcess{10, "zoom", {}, false, true},
                     AudioProcess{12, "teams", {}, true, false}};
        QTest::newRow("nothing") << QList<AudioClient>{} << QList<AudioProcess>{};
    }

    void processes()
    {
        QFETCH(QList<AudioClient>, clients);
        QFETCH(QList<AudioProcess>, expected);
        FakeAudioSystem audio;
        audio.list = clients;
        QCOMPARE(AudioProcess::all(audio), expected);
    }

    // Both flags are false in each row, so the application must be recognised by its binary or
    // Flatpak id alone, whether or not it makes a sound.
    void meetingApplications_data()
    {
        QTest::addColumn<AudioProcess>("process");
        QTest::addColumn<QString>("app");
        QTest::newRow("binary") << AudioProcess{1, "zoom", {}, false, false} << "Zoom";
        QTest::newRow("binary with case") << AudioProcess{1, "Telegram", {}, false, false} << "Telegram";
        QTest::newRow("Flatpak id over a generic binary")
            << AudioProcess{1, "electron", "com.slack.Slack", false, false} << "Slack";
        QTest::newRow("other application") << AudioProcess{1, "pacat", {}, false, false} << "";
        QTest::newRow("nothing known") << AudioProcess{1, {}, {}, false, false} << "";
    }

    void meetingApplications()
    {
        QFETCH(AudioProcess, process);
        QFETCH(QString, app);
        QCOMPARE(process.meetingApp().value_or(QString()), app);
    }

    void noServerGivesNoProcesses()
    {
        FakeAudioSystem audio;
        // A stream is listed even though the server is unavailable, so the empty result can only
        // come from the failure and not from a lack of streams.
        audio.list = {FakeAudioSystem::player("zoom", 10)};
        audio.unavailable = QStringLiteral("no sound server");
        QCOMPARE(AudioProcess::all(audio), QList<AudioProcess>{});
    }
};

QTEST_GUILESS_MAIN(TestCallTracker)
#include "tst_calltracker.moc"
