// The microphone captured from the headless session's PulseAudio daemon: a new default
// microphone at another rate is followed and converted, the only microphone going away and
// coming back is logged once each way, and a monitor as the default source is no microphone.
#include "decodedaudio.h"
#include "loglines.h"
#include "platform/linux/pulsecapturefactory.h"
#include "recording/capture/captureclock.h"
#include "recording/capture/captureerror.h"
#include "soundserver.h"
#include "standin.h"
#include "testenv.h"
#include "testmain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The session's microphone, taken away for a while and put back as the session had it.
class SessionMicrophone {
public:
    // Arguments for module-remap-source, passed on unchanged by restore(). The source_name here is
    // the text remove() searches for and the name restore() makes the default, so changing it
    // means changing all three.
    static constexpr auto arguments = {"master=mic_feed.monitor", "source_name=test_mic", "channels=1",
                                       "source_properties=device.description=Test_Microphone"};

    // Finds the module by its text in pactl's short listing, where fields are separated by tabs
    // and the first is the module's index. Returns false when the listing fails, when no line
    // matches or when unloading fails.
    bool remove()
    {
        const auto modules = SoundServer::pactl({"list", "short", "modules"});
        if (!modules)
            return false;
        for (const QString &line : modules->split(QLatin1Char('\n'))) {
            // Both texts must match, because a headset microphone may be loaded from the same
            // module type. Its source_name=test_headset_mic does not contain source_name=test_mic,
            // so it is left alone.
            if (line.contains(QLatin1String("module-remap-source")) && line.contains(QLatin1String("source_name=test_mic")))
                m_removed = SoundServer::pactl({"unload-module", line.section(QLatin1Char('\t'), 0, 0)}).has_value();
        }
        return m_removed;
    }

    // Does nothing unless a removal is outstanding, so it may be called twice. When loading fails,
    // m_removed stays true and the destructor tries again. Loading alone is not enough: the source
    // must also become the default again.
    bool restore()
    {
        if (!m_removed)
            return true;
        QStringList args{"load-module", "module-remap-source"};
        for (const char *a : arguments)
            args.append(QString::fromLatin1(a));
        m_removed = !SoundServer::pactl(args).has_value();
        return !m_removed && SoundServer::pactl({"set-default-source", "test_mic"}).has_value();
    }

    // A failed QVERIFY returns from the test at once, so the destructor is what gives the session
    // its microphone back for the tests that follow.
    ~SessionMicrophone() { restore(); }

private:
    bool m_removed = false;
};

} // namespace

class TestMicCaptureLive : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString tone(int frequency, int rate = 48000) { return SoundServer::tone(m_dir.path(), frequency, rate); }

    // The session's microphone fed with a tone, and its capture started on a new origin.
    struct Running {
        QProcess voice;
        std::unique_ptr<MicCapture> capture;
        // Reading of the capture clock handed to start(). The tests subtract it from later
        // readings, so `switched`, `gone`, `back` and `wall` are positions in the decoded track.
        double origin = 0;
    };
    // The tone goes into the mic_feed sink, whose monitor is the master of test_mic, and it starts
    // before the capture does. The caller passes `running` in because a QProcess can be neither
    // copied nor moved. An exception from start() goes through to the test.
    bool startWithVoice(Running &running, const QString &path)
    {
        running.voice.start(QStringLiteral("paplay"), {"--device=mic_feed", tone(440)});
        if (!running.voice.waitForStarted())
            return false;
        running.capture = PulseCaptureFactory().microphone();
        running.origin = Capture::monotonicSeconds();
        running.capture->start(path, running.origin);
        return true;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void followsANewDefaultMicrophone()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        LogLines log(m_dir.filePath(QStringLiteral("follow.log")));
        SavedDefaults defaults;
        Running running;
        const QString path = m_dir.filePath(QStringLiteral("mic.aac"));
        QVERIFY(startWithVoice(running, path));
        QProcess &voice = running.voice;
        MicCapture *capture = running.capture.get();
        const double origin = running.origin;
        QCOMPARE(capture->fileFormat(), (SoundFormat{48000, 1}));
        SoundServer::sleepFor(2.0);

        // A headset at 16 kHz: a clocked source of its own.
        LoadedModule feed(QStringLiteral("module-null-sink"),
                          {"sink_name=headset_feed", "rate=16000", "channels=1", "norewinds=1"});
        // Loaded after the sink, since its master is that sink's monitor and does not exist
        // earlier.
        LoadedModule headset(QStringLiteral("module-remap-source"),
                             {"master=headset_feed.monitor", "source_name=test_headset_mic", "channels=1"});
        QVERIFY(feed.loaded() && headset.loaded());
        QProcess headsetVoice;
        headsetVoice.start(QStringLiteral("paplay"), {"--device=headset_feed", tone(880, 16000)});
        QVERIFY(headsetVoice.waitForStarted());
        QVERIFY(SoundServer::pactl({"set-default-source", "test_headset_mic"}));
        const double switched = Capture::monotonicSeconds() - origin;
        SoundServer::sleepFor(2.5);
        // Stopped while the players still run, so the window that ends at wall - 0.2 holds sound
        // to its end.
        capture->stop();
        const double wall = Capture::monotonicSeconds() - origin;
        for (QProcess *p : {&voice, &headsetVoice}) {
            p->kill();
            p->waitForFinished();
        }

        const auto audio = DecodedAudio::read(path);
        QVERIFY(audio);
        QCOMPARE(audio->rate, 48000);
        QCOMPARE(audio->channels, 1);
        const double before = audio->tone(440, 0.3, switched - 0.2);
        // The window opens 0.6 s after the switch to leave time for the change. Samples at 16 kHz
        // written unconverted to a 48 kHz file would play three times too fast, putting the tone
        // at 2640 Hz instead of 880.
        const double after = audio->tone(880, switched + 0.6, wall - 0.2);
        qInfo("440 Hz before %.3f, 880 Hz after %.3f; track %.3f s, wall %.3f s", before, after, audio->seconds(), wall);
        QVERIFY(before > 0.05);
        QVERIFY(after > 0.05);
        // Each tone must be nearly absent from the other's window: with `before` at 0.2, the 880
        // Hz level there has to stay under 0.004.
        QVERIFY(audio->tone(880, 0.3, switched - 0.2) < before / 50);
        QVERIFY(audio->tone(440, switched + 0.6, wall - 0.2) < after / 50);
        // Time lost at the switch, or 2.5 s of 16 kHz sound taken for 0.83 s at 48 kHz, would show
        // here as a track shorter than the clock's time.
        QVERIFY2(std::abs(audio->seconds() - wall) <= 0.15, qPrintable(QString::number(audio->seconds() - wall)));
        QVERIFY2(log.all().contains(QStringLiteral("микрофон теперь на 16000 Гц, в файл — на 48000 Гц")),
                 qPrintable(log.all().join('\n')));
    }

    void onlyMicrophoneGoesAndComesBack()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        LogLines log(m_dir.filePath(QStringLiteral("gone.log")));
        SavedDefaults defaults;
        Running running;
        const QString path = m_dir.filePath(QStringLiteral("gone.aac"));
        QVERIFY(startWithVoice(running, path));
        QProcess &voice = running.voice;
        MicCapture *capture = running.capture.get();
        const double origin = running.origin;
        SoundServer::sleepFor(1.0);

        SessionMicrophone microphone;
        QVERIFY(microphone.remove());
        const double gone = Capture::monotonicSeconds() - origin;
        // The watchdog keeps trying every second; the failure is told once.
        SoundServer::sleepFor(5.0);
        // Copied while the microphone is still away, so the single failure found in it belongs to
        // the absence. The full log is counted again later to show that the return added no second
        // one.
        const QStringList failing = log.all();
        QVERIFY(microphone.restore());
        const double back = Capture::monotonicSeconds() - origin;
        QVERIFY(SoundServer::waitUntil(
            [&] { return log.all().contains(QStringLiteral("микрофон снова пишется")); }, 6000));
        // Gives the last window, from wall - 1.2 to wall - 0.2, a full second of sound recorded
        // after the return.
        SoundServer::sleepFor(1.5);
        capture->stop();
        const double wall = Capture::monotonicSeconds() - origin;
        voice.kill();
        voice.waitForFinished();

        const QStringList failures = failing.filter(QStringLiteral("микрофон не перезапустился"));
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().endsWith(QStringLiteral("): нет микрофона")), qPrintable(failures.first()));
        const QStringList all = log.all();
        QCOMPARE(all.filter(QStringLiteral("микрофон не перезапустился")).size(), 1);
        QCOMPARE(all.count(QStringLiteral("микрофон снова пишется")), 1);

        // The time without a microphone is silence, and the track still keeps time.
        const auto audio = DecodedAudio::read(path);
        QVERIFY(audio);
        QVERIFY(audio->tone(440, 0.2, gone - 0.2) > 0.05);
        QVERIFY2(audio->rms(gone + 0.3, back - 0.2) < 1e-3, qPrintable(QString::number(audio->rms(gone + 0.3, back - 0.2))));
        QVERIFY(audio->tone(440, wall - 1.2, wall - 0.2) > 0.05);
        QVERIFY2(std::abs(audio->seconds() - wall) <= 0.15, qPrintable(QString::number(audio->seconds() - wall)));
    }

    void monitorAsDefaultSourceIsNoMicrophone()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        SavedDefaults defaults;
        // A monitor source carries what a sink plays, so recording it would store the speakers'
        // sound as the person's voice.
        QVERIFY(SoundServer::pactl({"set-default-source", "test_speakers.monitor"}));
        PulseCaptureFactory factory;
        auto capture = factory.microphone();
        try {
            capture->start(m_dir.filePath(QStringLiteral("monitor.aac")), Capture::monotonicSeconds());
            QFAIL("recorded a monitor as the microphone");
        } catch (const CaptureError &error) {
            QCOMPARE(error.description(), QStringLiteral("нет микрофона"));
        }
        // Called on a capture whose start() threw: stopping must be harmless then too.
        capture->stop();
    }
};

QTEST_GUILESS_MAIN(TestMicCaptureLive)
#include "tst_miccapturelive.moc"
