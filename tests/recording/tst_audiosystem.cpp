// The audio client list against the sound server of the headless session (a PulseAudio daemon
// with a "test_speakers" sink and a "test_mic" source), and its answer when there is no server.
#include "fakeaudiosystem.h"
#include "platform/linux/pulseaudiosystem.h"
#include "recording/detect/audioprocess.h"
#include "soundserver.h"
#include "standin.h"
#include "testenv.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace {

using Match = std::function<bool(const AudioClient &)>;

// Gives back a copy of the first match in list order, so the result stays usable after the list is
// gone; nullopt when nothing matches.
std::optional<AudioClient> find(const QList<AudioClient> &list, const Match &match)
{
    for (const AudioClient &c : list) {
        if (match(c))
            return c;
    }
    return std::nullopt;
}

// Polls until a stream that `match` accepts shows up (or, with `present` false, until none
// does); clients register with the server a little after their process starts.
bool waitFor(AudioSystem &audio, const Match &match, bool present = true, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // A nullopt list means the query failed, which proves neither presence nor absence. With
        // `present` false, such a failure therefore does not pass for "the stream is gone"; the
        // loop simply asks again.
        const auto list = audio.clients();
        if (list && find(*list, match).has_value() == present)
            return true;
        // The deadline is looked at after a query, so at least one query is made even with a
        // timeout of 0, and the total wait can exceed timeoutMs by the last pause and query.
        if (timer.elapsed() > timeoutMs)
            return false;
        // Unlike a plain sleep, this keeps the event loop running, so QProcess events are handled
        // between polls.
        QTest::qWait(100);
    }
}

Match ofProcess(const QProcess &process, AudioClient::Direction direction)
{
    // The pid is copied now because QProcess reports 0 once the process has ended, and the same
    // matcher is used after stop() to check that the stream has gone.
    const qint64 pid = process.processId();
    return [pid, direction](const AudioClient &c) { return c.pid == pid && c.direction == direction; };
}

// Ends a client process the test started, and waits until it is gone.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // The client is killed outright and gets no chance to close its stream itself. The server
    // notices the lost connection a little later, hence the waitFor(..., false) calls that follow
    // stop() in the tests.
    process.kill();
    process.waitForFinished(5000);
}

// A playback stream of this test process that starts corked, so the test can pause and resume
// it at will (paplay cannot).
class OwnStream {
public:
    // Blocks until the stream is ready or has failed. The constructor cannot report a failure, so
    // it leaves m_stream null or in a failed state, and ready() has to be checked before anything
    // else is called.
    OwnStream()
    {
        m_loop = pa_threaded_mainloop_new();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "tst_audiosystem");
        pa_context_set_state_callback(m_context, &OwnStream::signal, this);
        // Held before the loop thread starts, so that no state change can be dispatched between
        // reading the state below and going to sleep in the wait; otherwise a wake-up could be
        // missed and the wait would hang.
        pa_threaded_mainloop_lock(m_loop);
        pa_threaded_mainloop_start(m_loop);
        // With NOAUTOSPAWN a missing server makes the connection fail instead of starting a new
        // daemon that the test would then measure.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            // The wait gives up the lock while it sleeps and holds it again on return.
            // Intermediate states such as authorizing also wake it, so the state is read anew each
            // time; the IS_GOOD test ends the loop when the context fails or terminates.
            while (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))
                   && pa_context_get_state(m_context) != PA_CONTEXT_READY)
                pa_threaded_mainloop_wait(m_loop);
        }
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY) {
            const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 1};
            m_stream = pa_stream_new(m_context, "corked test tone", &spec, nullptr);
            pa_stream_set_state_callback(m_stream, &OwnStream::signal, this);
            // No device is named, so the server picks its default sink. No samples are ever
            // written to the stream; the test only needs its corked flag, which the server keeps
            // whether or not there is data.
            pa_stream_connect_playback(m_stream, nullptr, nullptr, PA_STREAM_START_CORKED, nullptr, nullptr);
            while (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)) && pa_stream_get_state(m_stream) != PA_STREAM_READY)
                pa_threaded_mainloop_wait(m_loop);
        }
        pa_threaded_mainloop_unlock(m_loop);
    }

    ~OwnStream()
    {
        // Must be called without the lock, since it waits for the loop thread to end and that
        // thread may need the lock. Afterwards no other thread touches the context or stream, so
        // the calls below need no locking.
        pa_threaded_mainloop_stop(m_loop);
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        // Disconnecting can still run the state callback, which uses m_loop. That is why the loop
        // is freed last, after the stream and then the context have been released.
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
    }

    bool ready()
    {
        // The loop thread changes the stream's state, so every read from the test thread takes the
        // lock first.
        pa_threaded_mainloop_lock(m_loop);
        const bool ok = m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
        pa_threaded_mainloop_unlock(m_loop);
        return ok;
    }

    // The server's number for this playback stream, which the test uses to find it in the client
    // list. Call it only after ready() returned true, as m_stream is passed on unchecked.
    quint32 index()
    {
        pa_threaded_mainloop_lock(m_loop);
        const quint32 i = pa_stream_get_index(m_stream);
        pa_threaded_mainloop_unlock(m_loop);
        return i;
    }

    void setCorked(bool corked)
    {
        pa_threaded_mainloop_lock(m_loop);
        // Only sends the request. Dropping the operation reference does not cancel it, and nothing
        // here waits for the server's answer, so a caller has to poll the client list to see the
        // new state.
        if (pa_operation *op = pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
        pa_threaded_mainloop_unlock(m_loop);
    }

private:
    // The context and stream callbacks differ only in the type of their first argument. As a
    // template, one function serves both, with T deduced from the setter it is passed to.
    template <typename T>
    static void signal(T *, void *self)
    {
        // Wakes the wait in the constructor. The 0 means the loop thread does not pause until the
        // waiter has confirmed, which matters because later state changes arrive when nobody is
        // waiting.
        pa_threaded_mainloop_signal(static_cast<OwnStream *>(self)->m_loop, 0);
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
};

} // namespace

// The first two tests work on plain data and the fake. The ones that start with REQUIRE_SESSION
// talk to the real server, and the last ones point the client at addresses where no usable server
// answers.
class TestAudioSystem : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Lies inside m_dir, so the WAV file is deleted together with the directory when the test
    // object is destroyed.
    QString m_tone;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The PulseAudio client library looks for its socket and runtime files under this
        // directory. A value set by the session is kept, because replacing it would hide the
        // session's server.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            qputenv("XDG_RUNTIME_DIR", m_dir.path().toUtf8());
    }

    void streamStates_data()
    {
        QTest::addColumn<AudioClient>("client");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("sound");

        // A recorder in every respect except that its source is a sink's monitor, so it hears what
        // the speakers play. The last row expects it to count as neither microphone use nor
        // playback.
        AudioClient monitor = FakeAudioSystem::microphoneUser("obs", 7);
        monitor.fromMonitor = true;
        QTest::newRow("playing") << FakeAudioSystem::player("zoom", 7) << false << true;
        // The same player as in the row above, but paused: playsSound() turns from true to false.
        // The recorder rows do the same for capturesMicrophone().
        QTest::newRow("paused player") << FakeAudioSystem::player("zoom", 7, 0, true) << false << false;
        QTest::newRow("recording the microphone") << FakeAudioSystem::microphoneUser("zoom", 7) << true << false;
        QTest::newRow("paused recorder") << FakeAudioSystem::microphoneUser("zoom", 7, 0, true) << false << false;
        QTest::newRow("recording system sound") << monitor << false << false;
    }

    void streamStates()
    {
        QFETCH(AudioClient, client);
        QFETCH(bool, microphone);
        QFETCH(bool, sound);
        QCOMPARE(client.capturesMicrophone(), microphone);
        QCOMPARE(client.playsSound(), sound);
    }

    void fakeAnswersWhatItIsSet()
    {
        FakeAudioSystem fake;
        fake.list = {FakeAudioSystem::player("zoom", 10, 3)};
        QCOMPARE(fake.clients(), std::optional(fake.list));

        // The list is still filled at this point, so the check below also shows that the
        // unavailable text takes precedence over it.
        fake.unavailable = QStringLiteral("no sound server");
        QString why;
        QCOMPARE(fake.clients(&why), std::nullopt);
        QCOMPARE(why, QStringLiteral("no sound server"));
        // Both queries count, the failed one as well as the answered one: 1 + 1 = 2.
        QCOMPARE(fake.calls, 2);
    }

    void listsPlayerAndRecorder()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        m_tone = m_dir.filePath("tone.wav");
        // Long enough that the player is still playing when the list is read on a slow machine.
        QCOMPARE(QProcess::execute("sox", {"-n", "-r", "48000", "-c", "1", m_tone, "synth", "30", "sine", "440"}), 0);

        PulseAudioSystem audio;
        QProcess player;
        QProcess recorder;
        player.start("paplay", {m_tone});
        recorder.start("parecord", {"--device=test_mic", "/dev/null"});
        QVERIFY(player.waitForStarted());
        QVERIFY(recorder.waitForStarted());
        const Match isPlayer = ofProcess(player, AudioClient::Direction::Playback);
        const Match isRecorder = ofProcess(recorder, AudioClient::Direction::Recording);

        // The two streams appear independently, so each is awaited on its own. The list read
        // afterwards holds both at once, which the comparison of their order further down needs.
        QVERIFY(waitFor(audio, isPlayer));
        QVERIFY(waitFor(audio, isRecorder));
        QString why;
        const auto list = audio.clients(&why);
        QVERIFY2(list, qPrintable(why));

        const auto played = find(*list, isPlayer);
        QVERIFY(played);
        // paplay and parecord are links to the one program pacat. The binary is therefore the same
        // for both, while the client name follows the name the program was started under.
        QCOMPARE(played->binary, QStringLiteral("pacat"));
        QCOMPARE(played->pid, player.processId());
        QCOMPARE(played->name, QStringLiteral("paplay"));
        QCOMPARE(played->device, QStringLiteral("test_speakers"));
        QCOMPARE(played->monitorSource, QStringLiteral("test_speakers.monitor"));
        QVERIFY(!played->corked);
        QVERIFY(played->playsSound());
        QVERIFY(!played->capturesMicrophone());

        const auto recorded = find(*list, isRecorder);
        QVERIFY(recorded);
        QCOMPARE(recorded->binary, QStringLiteral("pacat"));
        QCOMPARE(recorded->pid, recorder.processId());
        QCOMPARE(recorded->name, QStringLiteral("parecord"));
        QCOMPARE(recorded->device, QStringLiteral("test_mic"));
        QVERIFY(!recorded->fromMonitor);
        QVERIFY(recorded->capturesMicrophone());
        QVERIFY(!recorded->playsSound());

        // Playback streams come before recording streams.
        QVERIFY(list->indexOf(*played) < list->indexOf(*recorded));

        // Neither client can be left to finish by itself: the tone lasts 30 seconds and the
        // recorder has no end at all.
        stop(player);
        stop(recorder);
        QVERIFY(waitFor(audio, isPlayer, false));
        QVERIFY(waitFor(audio, isRecorder, false));
    }

    void recordingSystemSoundIsNotMicrophoneUse()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        PulseAudioSystem audio;
        QProcess recorder;
        recorder.start("parecord", {"--device=test_speakers.monitor", "/dev/null"});
        QVERIFY(recorder.waitForStarted());
        const Match isRecorder = ofProcess(recorder, AudioClient::Direction::Recording);
        QVERIFY(waitFor(audio, isRecorder));

        const auto recorded = find(*audio.clients(), isRecorder);
        QVERIFY(recorded);
        QCOMPARE(recorded->device, QStringLiteral("test_speakers.monitor"));
        QVERIFY(recorded->fromMonitor);
        // Rules out the other reason for a negative answer. As the stream is not paused,
        // capturesMicrophone() can only be false because of the monitor source.
        QVERIFY(!recorded->corked);
        QVERIFY(!recorded->capturesMicrophone());

        stop(recorder);
        QVERIFY(waitFor(audio, isRecorder, false));
    }

    void corkedStreamIsNotPlaying()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        PulseAudioSystem audio;
        OwnStream stream;
        QVERIFY(stream.ready());
        const quint32 index = stream.index();
        // The index alone is not enough, because the server numbers playback and recording streams
        // separately; a recording stream could carry the same number.
        const Match isOurs = [index](const AudioClient &c) { return c.isPlayback() && c.index == index; };

        QVERIFY(waitFor(audio, [&](const AudioClient &c) { return isOurs(c) && c.corked; }));
        const auto paused = find(*audio.clients(), isOurs);
        QVERIFY(paused);
        // The stream belongs to this very process, so pid and binary must be the test program's
        // own.
        QCOMPARE(paused->pid, QCoreApplication::applicationPid());
        QCOMPARE(paused->binary, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        QCOMPARE(paused->mediaName, QStringLiteral("corked test tone"));
        QVERIFY(!paused->playsSound());

        stream.setCorked(false);
        // setCorked() does not wait for the server, so the change is polled for rather than
        // checked at once.
        QVERIFY(waitFor(audio, [&](const AudioClient &c) { return isOurs(c) && c.playsSound(); }));
    }

    void processListShowsTheMeetingApplication()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        const QString tone = m_dir.filePath("zoom-tone.wav");
        QCOMPARE(QProcess::execute("sox", {"-n", "-r", "48000", "-c", "1", tone, "synth", "30", "sine", "440"}), 0);
        StandIn player(QStringLiteral("zoom"));
        StandIn recorder(QStringLiteral("zoom"));
        QVERIFY(player.start({"--playback", "--file-format=wav", tone}));
        QVERIFY(recorder.start({"--record", "--device=test_mic", "--file-format=wav", m_dir.filePath("zoom-out.wav")}));

        PulseAudioSystem audio;
        QList<AudioProcess> processes;
        // Hides the file-level find() and searches `processes` instead. It captures by reference,
        // so each call sees the list from the latest poll.
        const auto find = [&](qint64 pid) -> std::optional<AudioProcess> {
            for (const AudioProcess &p : processes) {
                if (p.id == pid)
                    return p;
            }
            return std::nullopt;
        };
        QVERIFY(SoundServer::waitUntil([&] {
            // Each poll replaces the whole list. The order of the && terms matters: both processes
            // must be found before their flags are read through the optional.
            processes = AudioProcess::all(audio);
            return find(player.pid()) && find(recorder.pid()) && find(player.pid())->output
                && find(recorder.pid())->input;
        }));
        // The last successful poll left both processes in the list and nothing has changed it
        // since, so both lookups have a value.
        const AudioProcess playing = *find(player.pid());
        const AudioProcess recording = *find(recorder.pid());
        QCOMPARE(playing.binary, QStringLiteral("zoom"));
        QCOMPARE(playing.meetingApp(), std::optional(QStringLiteral("Zoom")));
        QVERIFY(!playing.input);
        QCOMPARE(recording.meetingApp(), std::optional(QStringLiteral("Zoom")));
        QVERIFY(recording.input);
        QVERIFY(!recording.output);
    }

    void devicesNameTheDefaults()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        PulseAudioSystem audio;
        QString why;
        const auto devices = audio.devices(&why);
        QVERIFY2(devices, qPrintable(why));
        QCOMPARE(devices->defaultSink, QStringLiteral("test_speakers"));
        QCOMPARE(devices->defaultSinkMonitor, QStringLiteral("test_speakers.monitor"));
        QCOMPARE(devices->defaultSource, QStringLiteral("test_mic"));
        QVERIFY(devices->hasMicrophone());
        QVERIFY(!devices->defaultSourceIsMonitor());
        const AudioSource *mic = devices->defaultSourceEntry();
        QVERIFY(mic);
        QCOMPARE(mic->rate, 48000);
        QCOMPARE(mic->channels, 1);
        QCOMPARE(mic->description, QStringLiteral("Test_Microphone"));
        // Monitors are listed among the sources too and are told apart by isMonitor; this one does
        // not belong to the default sink.
        QVERIFY(std::any_of(devices->sources.begin(), devices->sources.end(), [](const AudioSource &s) {
            return s.name == QLatin1String("mic_feed.monitor") && s.isMonitor;
        }));

        SavedDefaults saved;
        // Only the default is switched; test_mic itself is not removed. That hasMicrophone() turns
        // false below shows that it judges the default source and not whether some microphone
        // exists.
        QVERIFY(SoundServer::pactl({"set-default-source", "test_speakers.monitor"}));
        const auto monitorDefault = audio.devices();
        QVERIFY(monitorDefault);
        QVERIFY(monitorDefault->defaultSourceIsMonitor());
        QVERIFY(!monitorDefault->hasMicrophone());
    }

    void watchTellsOfDeviceChanges()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        PulseAudioSystem audio;
        // Atomic so that the callback may run on another thread than the one that reads the count
        // here.
        std::atomic<int> changes{0};
        auto watch = audio.watch([&changes] { ++changes; });
        QVERIFY(watch);
        // Connecting counts as a change: the server is there.
        QVERIFY(SoundServer::waitUntil([&] { return changes > 0; }));
        // Each step compares against a count taken just before it. Only a rise is required, not an
        // exact number, since one change on the server may be reported more than once.
        const int connected = changes;
        {
            SavedDefaults saved;
            LoadedModule sink(QStringLiteral("module-null-sink"), {"sink_name=watch_sink", "norewinds=1"});
            QVERIFY(sink.loaded());
            QVERIFY(SoundServer::waitUntil([&] { return changes > connected; }));
            const int loaded = changes;
            QVERIFY(SoundServer::pactl({"set-default-sink", "watch_sink"}));
            QVERIFY(SoundServer::waitUntil([&] { return changes > loaded; }));
        }
        // Ends the watch before the count is read. If a callback could still arrive after this,
        // the comparison at the end would fail.
        watch.reset();
        const int after = changes;
        QVERIFY(SoundServer::pactl({"set-default-source", "test_mic"}));
        // The absence of a call cannot be polled for, so the test allows a fixed time in which a
        // stray one would show up.
        QTest::qWait(200);
        QCOMPARE(int(changes), after);
    }

    void watchWithoutServerWaitsQuietly()
    {
        QElapsedTimer timer;
        timer.start();
        std::atomic<int> changes{0};
        // The socket's directory does not exist, so no connection can come about.
        PulseAudioSystem audio(std::chrono::milliseconds(500), "unix:" + m_dir.filePath("no-such-server/native"));
        auto watch = audio.watch([&changes] { ++changes; });
        QVERIFY(watch);
        watch.reset();
        // The limit covers construction, watch() and reset() together: starting a watch and giving
        // it up must both return promptly even though no server was ever reached.
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(int(changes), 0);
        // Comes after the time check, so that the time this query takes does not count towards the
        // limit.
        QVERIFY(!audio.devices());
    }

    void absentServerAnswersNone()
    {
        const QByteArray saved = qgetenv("PULSE_SERVER");
        // The object below is built without an address, so the client library takes it from this
        // variable. This covers the route by environment, where the neighbouring tests pass the
        // address to the constructor.
        qputenv("PULSE_SERVER", "unix:" + m_dir.filePath("no-such-server/native").toUtf8());
        PulseAudioSystem audio;
        QElapsedTimer timer;
        timer.start();
        QString why;
        const auto list = audio.clients(&why);
        qInfo("answered after %lld ms: %s", timer.elapsed(), qPrintable(why));
        // Restored before the checks, because a failing QCOMPARE returns from the function at once
        // and would leave the dead address to the tests after it. A variable that was empty or
        // unset is removed instead of being set to an empty string.
        if (saved.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", saved);
        QCOMPARE(list, std::nullopt);
        QVERIFY(!why.isEmpty());
    }

    void silentServerAnswersNone()
    {
        // A socket that accepts connections and never says a word, as a hung server would.
        QLocalServer silent;
        silent.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(silent.listen(m_dir.filePath("silent")));
        // Connecting to this socket succeeds, so no connection error ends the attempt. Only the
        // 500 ms limit can, and the query must then return nullopt with a reason.
        PulseAudioSystem audio(std::chrono::milliseconds(500), "unix:" + silent.fullServerName());
        QElapsedTimer timer;
        timer.start();
        QString why;
        const auto list = audio.clients(&why);
        // The time is only logged, not checked, so a slow machine does not fail the test.
        qInfo("answered after %lld ms: %s", timer.elapsed(), qPrintable(why));
        QCOMPARE(list, std::nullopt);
        QVERIFY(!why.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAudioSystem)
#include "tst_audiosystem.moc"
