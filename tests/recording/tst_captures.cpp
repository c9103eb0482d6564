// The two captures over scripted sources: what they ask of the server, the log lines of their
// rates and restarts, the microphone's watchdog on a clock the test moves, and stopping at any
// moment.
#include "decodedaudio.h"
#include "fakecapturefactory.h"
#include "loglines.h"
#include "testmain.h"
#include "recording/capture/captureerror.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;


// Runs the system audio and microphone captures against sources that the tests script by hand, so
// no sound server is needed. A test makes its own factory, starts a capture on a file in the
// shared directory, pushes sine buffers or changes through the factory's source, and stops. It
// then checks the source's counters, the decoded file or the log. Buffer times are seconds on the
// same scale as the origin given to start(), so with an origin of 100.0 a buffer at 101.0 belongs
// one second into the file. The log is shared too, and is emptied before each test.
class TestCaptures : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LogLines> m_log;

    QString file(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_log = std::make_unique<LogLines>(m_dir.filePath(QStringLiteral("Talvoren.log")));
    }

    // Qt Test runs this before each test function and each data row. Without it, lines left by an
    // earlier test would break the comparisons of the whole list.
    void init() { m_log->take(); }

    void systemAudioAsksForTheCallApplication_data()
    {
        QTest::addColumn<QString>("app");
        QTest::newRow("automatic") << "Zoom";
        QTest::newRow("by hand") << "";
    }

    void systemAudioAsksForTheCallApplication()
    {
        QFETCH(QString, app);
        FakeCaptureFactory factory;
        auto capture = factory.systemAudio();
        // An empty column becomes nullopt, so the source has to be told of "no application" by an
        // absent value, not by an empty string.
        const auto wanted = app.isEmpty() ? std::nullopt : std::optional(app);
        capture->start(file(QStringLiteral("asks.aac")), wanted, 100.0);
        QCOMPARE(factory.callSound->app, wanted);
        QCOMPARE(factory.callSound->format, (SoundFormat{48000, 2}));
        capture->stop();
        QCOMPARE(factory.callSound->closes, 1);
    }

    // The expected list is exact: two buffers at 44100 give one line, the change to 48000 a
    // second, and the other stream at 32000 the third and last.
    void systemAudioLogsTheDeviceRate()
    {
        FakeCaptureFactory factory;
        auto capture = factory.systemAudio();
        capture->start(file(QStringLiteral("rates.aac")), QStringLiteral("Zoom"), 100.0);
        ScriptedCallSound &source = *factory.callSound;
        source.begin(1);
        // 2400 frames at 48000 Hz last 0.05 s, which is why the buffers are timed 0.05 s apart.
        // The rate passed to play() is the device's, and is the one the log names.
        const auto buffer = sineFrames(440, 48000, 2, 2400);
        source.play(1, 100.0, buffer, 44100);
        source.play(1, 100.05, buffer, 44100);
        source.play(1, 100.1, buffer, 48000);
        source.play(1, 100.15, buffer, 48000);
        // A second stream on a device of another rate says so once, not with every buffer.
        source.begin(2);
        // The rates alternate here, starting after a buffer at 48000. A check against the previous
        // buffer alone would see seven changes and log seven lines; one is expected, so the rate
        // has to be followed per stream.
        for (int i = 0; i < 4; ++i) {
            source.play(1, 100.2 + i * 0.05, buffer, 48000);
            source.play(2, 100.2 + i * 0.05, buffer, 32000);
        }
        // A stream that comes at the rate last told says nothing.
        source.end(2);
        source.begin(3);
        source.play(3, 100.4, buffer, 32000);
        capture->stop();
        QCOMPARE(m_log->take(), (QStringList{QStringLiteral("звук созвона идёт на 44100 Гц, в файл — на 48000 Гц"),
                                             QStringLiteral("звук созвона идёт на 48000 Гц, в файл — на 48000 Гц"),
                                             QStringLiteral("звук созвона идёт на 32000 Гц, в файл — на 48000 Гц")}));
    }

    void systemAudioWritesItsStreamsAndFeedsTheMeter()
    {
        FakeCaptureFactory factory;
        auto capture = factory.systemAudio();
        const QString path = file(QStringLiteral("streams.aac"));
        capture->start(path, QStringLiteral("Zoom"), 100.0);
        ScriptedCallSound &source = *factory.callSound;
        source.begin(1);
        source.begin(2);
        for (int i = 0; i < 40; ++i) { // 2 s of 440 Hz, and 880 Hz for the second second
            source.play(1, 100.0 + i * 0.05, sineFrames(440, 48000, 2, 2400, i * 2400, 0.3f));
            if (i >= 20)
                source.play(2, 100.0 + i * 0.05, sineFrames(880, 48000, 2, 2400, i * 2400, 0.3f));
        }
        // Polled, because the level may follow the buffers with a delay, and read before stop()
        // while the capture is still running.
        QTRY_VERIFY(capture->meter().level() > 0.5f);
        capture->stop();
        const auto audio = DecodedAudio::read(path);
        QVERIFY(audio);
        QCOMPARE(audio->rate, 48000);
        QCOMPARE(audio->channels, 2);
        QVERIFY(std::abs(audio->seconds() - 2.0) < 0.05);
        // The windows keep clear of the file's ends and of the one-second mark, where the second
        // stream enters. Finding no 880 Hz before that mark shows that a stream is placed by its
        // buffers' times and not at the start of the file.
        QVERIFY(audio->tone(440, 0.2, 0.9) > 0.2);
        QVERIFY(audio->tone(880, 0.2, 0.9) < 0.02);
        QVERIFY(audio->tone(440, 1.1, 1.9) > 0.2);
        QVERIFY(audio->tone(880, 1.1, 1.9) > 0.2);
    }

    void systemAudioStartFailures()
    {
        FakeCaptureFactory factory;
        factory.scriptCallSound = [](ScriptedCallSound &s) {
            s.failure = CaptureError(QStringLiteral("не создать захват звука (код 6)"));
        };
        auto capture = factory.systemAudio();
        try {
            capture->start(file(QStringLiteral("failed.aac")), std::nullopt, 100.0);
            QFAIL("started without a server");
        } catch (const CaptureError &error) {
            QCOMPARE(error.description(), QStringLiteral("не создать захват звука (код 6)"));
        }
        // stop() has to be harmless after a failed start, and again when repeated.
        capture->stop();
        capture->stop();
        // QFileInfo gives size 0 for a missing file as well as an empty one, so either outcome
        // passes; what may not remain is a file with data in it.
        QCOMPARE(QFileInfo(file(QStringLiteral("failed.aac"))).size(), 0);

        // A file that cannot be made: the source is never asked.
        auto unwritable = factory.systemAudio();
        QVERIFY_THROWS_EXCEPTION(CaptureError,
                                 unwritable->start(file(QStringLiteral("missing/system.aac")), std::nullopt, 1.0));
        // The exception's type does not tell a failed file from a failed source. The count of zero
        // opens does, and it fixes the order: file first, source second.
        QCOMPARE(factory.callSound->opens, 0);
        unwritable->stop();

        auto never = factory.systemAudio();
        never->stop();
        never->stop();
    }

    void micFileTakesTheMicrophonesFormat_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("fileRate");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("48 kHz mono") << 48000 << 1 << 48000 << QStringList{};
        QTest::newRow("16 kHz headset") << 16000 << 1 << 16000 << QStringList{};
        QTest::newRow("44.1 kHz stereo") << 44100 << 2 << 44100 << QStringList{};
        // The only row whose file rate differs from the microphone's, and so the only one that
        // expects a log line.
        QTest::newRow("a rate AAC has no place for")
            << 192000 << 2 << 48000 << QStringList{QStringLiteral("микрофон теперь на 192000 Гц, в файл — на 48000 Гц")};
    }

    void micFileTakesTheMicrophonesFormat()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, fileRate);
        QFETCH(QStringList, log);
        FakeCaptureFactory factory;
        factory.scriptMicrophone = [&](ScriptedMicrophone &m) { m.own = SoundFormat{rate, channels}; };
        auto capture = factory.microphone();
        const QString path = file(QStringLiteral("mic-%1-%2.aac").arg(rate).arg(channels));
        capture->start(path, 100.0);
        QCOMPARE(capture->fileFormat(), (SoundFormat{fileRate, channels}));
        // The source is asked for the file's format, not the microphone's own: at 192000 Hz stereo
        // it is asked for 48000 Hz stereo. The buffer played next is therefore made at the file's
        // rate, and its fileRate frames last one second.
        QCOMPARE(factory.microphoneSource->asked, (SoundFormat{fileRate, channels}));
        factory.microphoneSource->play(100.0, sineFrames(440, fileRate, channels, fileRate));
        capture->stop();
        const auto audio = DecodedAudio::read(path);
        QVERIFY(audio);
        QCOMPARE(audio->rate, fileRate);
        QCOMPARE(audio->channels, channels);
        QCOMPARE(m_log->take(), log);
    }

    void noMicrophone()
    {
        FakeCaptureFactory factory;
        factory.scriptMicrophone = [](ScriptedMicrophone &m) { m.own.reset(); };
        auto capture = factory.microphone();
        try {
            capture->start(file(QStringLiteral("nomic.aac")), 100.0);
            QFAIL("started without a microphone");
        } catch (const CaptureError &error) {
            QCOMPARE(error.description(), QStringLiteral("нет микрофона"));
        }
        capture->stop();
        capture->stop();
        // A start that failed must not leave the watchdog registered on the clock.
        QCOMPARE(factory.clock->tickers(), 0);
    }

    void watchdogRestartsOnlyAfterMoreThanThreeSeconds()
    {
        FakeCaptureFactory factory;
        FakeCaptureClock &clock = *factory.clock;
        auto capture = factory.microphone();
        capture->start(file(QStringLiteral("watchdog.aac")), 100.0);
        ScriptedMicrophone &mic = *factory.microphoneSource;
        QCOMPARE(mic.listens, 1);

        // A buffer every 85 ms for ten seconds, the watchdog firing every second.
        const auto buffer = sineFrames(440, 48000, 1, 4096);
        // 4096 frames at 48000 Hz last about 85 ms, and 118 steps of 85 ms make 10.03 s. Firing on
        // every twelfth step means once per 1.02 s. The clock moves before the buffer is played,
        // so the last buffer is heard at the clock's present time and the 3 s below count from
        // there.
        for (int i = 1; i <= 118; ++i) {
            clock.advance(85ms);
            mic.play(100.0 + i * 0.085, buffer);
            if (i % 12 == 0)
                QCOMPARE(clock.fire(), 1);
        }
        QCOMPARE(mic.listens, 1);

        // The buffers stop: exactly 3 s after the last one is not yet silence.
        clock.advance(3s);
        clock.fire();
        QCOMPARE(mic.listens, 1);
        clock.advance(1ns);
        clock.fire();
        QCOMPARE(mic.listens, 2);
        QCOMPARE(mic.stops, 1);
        // Listening again counts as hearing.
        clock.fire();
        // The clock has not moved since the restart. Were the silence still counted from the last
        // buffer, this firing would restart the microphone again.
        QCOMPARE(mic.listens, 2);
        capture->stop();
        // A restart that succeeds at the same rate leaves no line in the log.
        QCOMPARE(m_log->take(), QStringList{});
    }

    void restartsLogFailureOnceAndRecovery()
    {
        FakeCaptureFactory factory;
        FakeCaptureClock &clock = *factory.clock;
        auto capture = factory.microphone();
        capture->start(file(QStringLiteral("restarts.aac")), 100.0);
        ScriptedMicrophone &mic = *factory.microphoneSource;

        // The default microphone goes away: the server tells, the watchdog restarts.
        mic.listenFailure = CaptureError(QStringLiteral("нет микрофона"));
        mic.change();
        // The change itself only pokes the clock; the restart happens in the firing that follows.
        QCOMPARE(clock.pokes(), 1);
        clock.fire();
        QCOMPARE(mic.listens, 2);
        // A failed listening hears nothing, so every later firing past the limit tries again,
        // without a new line.
        for (int i = 0; i < 6; ++i) {
            // The clock has stood still since start(), so the firings at 1, 2 and 3 s are within
            // the limit and those at 4, 5 and 6 s are past it. Added to the two listenings so far,
            // that makes five. If a failed attempt counted as hearing, only the firing at 4 s
            // would try again.
            clock.advance(1s);
            clock.fire();
        }
        QVERIFY(mic.listens >= 5);
        // The line keeps the reason of the first failure, although the later attempts came from
        // silence.
        QCOMPARE(m_log->take(), QStringList{QStringLiteral("микрофон не перезапустился (сменился микрофон): нет микрофона")});

        // It comes back at another rate.
        mic.listenFailure.reset();
        mic.own = SoundFormat{16000, 1};
        clock.advance(1s);
        clock.fire();
        QVERIFY(mic.isListening());
        // The file was begun at 48000 Hz and keeps that format, so the source is still asked for
        // it although the microphone now runs at 16000 Hz.
        QCOMPARE(mic.asked, (SoundFormat{48000, 1}));
        QCOMPARE(m_log->take(), (QStringList{QStringLiteral("микрофон теперь на 16000 Гц, в файл — на 48000 Гц"),
                                             QStringLiteral("микрофон снова пишется")}));

        // Silence alone, failing, is logged with its own reason.
        mic.listenFailure = CaptureError(QStringLiteral("не создать захват звука (код 6)"));
        // The recovery counted as hearing, so 4 s from there is past the 3 s limit. It also ended
        // the earlier run of failures, which is why this one gets a new line.
        clock.advance(4s);
        clock.fire();
        QCOMPARE(m_log->take(),
                 QStringList{QStringLiteral("микрофон не перезапустился (микрофон молчит 3 с): не создать захват звука (код 6)")});
        capture->stop();
    }

    void restartGapIsSilence()
    {
        FakeCaptureFactory factory;
        auto capture = factory.microphone();
        const QString path = file(QStringLiteral("gap.aac"));
        capture->start(path, 100.0);
        ScriptedMicrophone &mic = *factory.microphoneSource;
        // Ten buffers of 4800 frames cover 100.0 to 101.0, and the ten after the restart cover
        // 103.0 to 104.0. The file must last 4 s with silence from 1 to 3 s; joining the two parts
        // end to end would give only 2 s.
        for (int i = 0; i < 10; ++i)
            mic.play(100.0 + i * 0.1, sineFrames(440, 48000, 1, 4800, i * 4800));
        mic.change();
        factory.clock->fire();
        for (int i = 0; i < 10; ++i)
            mic.play(103.0 + i * 0.1, sineFrames(440, 48000, 1, 4800, i * 4800));
        capture->stop();
        const auto audio = DecodedAudio::read(path);
        QVERIFY(audio);
        QVERIFY(std::abs(audio->seconds() - 4.0) < 0.05);
        QVERIFY(audio->rms(1.1, 2.9) < 1e-4);
        QVERIFY(audio->tone(440, 3.1, 3.9) > 0.3);
    }

    void noRestartDuringOrAfterStop()
    {
        FakeCaptureFactory factory;
        auto capture = factory.microphone();
        capture->start(file(QStringLiteral("stopping.aac")), 100.0);
        ScriptedMicrophone &mic = *factory.microphoneSource;
        FakeCaptureClock &clock = *factory.clock;
        clock.advance(10s); // long silent: any firing restarts

        // A firing comes while stop() is half-way (holding the capture's lock): the restart
        // waits for the lock and then finds the capture stopped.
        std::thread firing;
        // The joinable check starts the thread once even if the hook runs again. The sleep gives
        // the firing time to reach the lock; should it come later, it meets a stopped capture and
        // the counts below still hold.
        mic.whileStopping = [&] {
            if (!firing.joinable())
                firing = std::thread([&] { clock.fire(); });
            std::this_thread::sleep_for(20ms);
        };
        capture->stop();
        // Joined before the checks so that the firing is over when they count, and because
        // destroying a joinable std::thread ends the program.
        if (firing.joinable())
            firing.join();
        QCOMPARE(mic.listens, 1);
        clock.fire();
        QCOMPARE(mic.listens, 1);
        QCOMPARE(clock.tickers(), 0);
    }
};

// No GUI application is created, so the test needs no display. The class has Q_OBJECT inside a
// .cpp file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestCaptures)
#include "tst_captures.moc"
