// The call's sound captured from the headless session's PulseAudio daemon: only the call
// application's streams, those that appear later too, pauses kept as silence on the track's
// time; everything the default output plays when recording by hand, following a new default
// output; and a clear error at once when there is no server.
#include "decodedaudio.h"
#include "loglines.h"
#include "platform/linux/pulseaudiosystem.h"
#include "platform/linux/pulsecapturefactory.h"
#include "recording/capture/captureclock.h"
#include "recording/capture/captureerror.h"
#include "soundserver.h"
#include "standin.h"
#include "testenv.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Waits until the server lists a playback stream of `pid`.
bool playing(qint64 pid)
{
    // No client list and a list without `pid` both make the condition false, so a server that does
    // not answer counts as a stream not yet seen.
    PulseAudioSystem audio;
    return SoundServer::waitUntil([&] {
        const auto clients = audio.clients();
        return clients && std::any_of(clients->begin(), clients->end(), [pid](const AudioClient &c) {
                   return c.pid == pid && c.playsSound();
               });
    });
}

// Whether a record stream of the server listens to the source named `source`.
bool recordsFrom(const QString &source)
{
    // Source outputs name their source by index, not by name, so the name is looked up first. In
    // the tab-separated short lists, a source line "3, test_headset.monitor" sets `index` to 3,
    // and an output line "12, 3" then matches on its second field.
    const std::optional<QString> sources = SoundServer::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    const std::optional<QString> outputs =
        SoundServer::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    if (!sources || !outputs)
        return false;
    QString index;
    for (const QString &line : sources->split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() > 1 && fields.at(1) == source)
            index = fields.at(0);
    }
    for (const QString &line : outputs->split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // `index` stays empty when no source has the name, and then no output may match, not even
        // one whose second field is empty.
        if (!index.isEmpty() && fields.size() > 1 && fields.at(1) == index)
            return true;
    }
    return false;
}

} // namespace

// The three tests that decode a track share one scheme: each sound source has its own frequency,
// and moments are noted as seconds since `origin`, the same zero the track uses. A tone measured
// between two such moments tells who was heard and when.
class TestCallSoundCapture : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after `m_dir`, so it is destroyed first, while the directory of its file still
    // exists. It is created in initTestCase(), once the directory is known to be valid.
    std::unique_ptr<LogLines> m_log;

    QString tone(int frequency) { return SoundServer::tone(m_dir.path(), frequency); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_log = std::make_unique<LogLines>(m_dir.filePath(QStringLiteral("Talvoren.log")));
    }

    // The call application plays 440 Hz, the stranger 1000 Hz and the application's later process
    // 880 Hz. By the sleeps alone, the pause begins near 2 s, the sound returns near 4 s, the
    // second process joins near 5.5 s and the track ends near 8 s.
    void recordsOnlyTheCallApplication()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        StandIn zoom(QStringLiteral("zoom"), StandIn::soundHelper());
        QVERIFY(zoom.start({QStringLiteral("name=call,sink=,tone=440")}));
        QVERIFY(zoom.waitUntilReady());
        QProcess other; // another application on the same output
        other.start(QStringLiteral("paplay"), {tone(1000)});
        QVERIFY(other.waitForStarted());
        // A started process may not have a stream yet. Without this wait, the absence of 1000 Hz
        // from the track could simply mean that the other application was never heard by anyone.
        QVERIFY(playing(other.processId()));
        QVERIFY(zoom.command(QStringLiteral("uncork")));

        PulseCaptureFactory factory;
        auto capture = factory.systemAudio();
        const QString path = m_dir.filePath(QStringLiteral("system.aac"));
        // Taken before start() and handed to it, so a later clock reading minus `origin` is
        // directly a position on the track.
        const double origin = Capture::monotonicSeconds();
        capture->start(path, QStringLiteral("Zoom"), origin);
        SoundServer::sleepFor(2.0);
        // The reply is a time on the same clock as `origin`, closer to the actual change than a
        // reading taken here would be; an empty reply means the command failed.
        const auto paused = zoom.command(QStringLiteral("cork"));
        SoundServer::sleepFor(2.0);
        const auto resumed = zoom.command(QStringLiteral("uncork"));
        QVERIFY(paused && resumed);
        SoundServer::sleepFor(1.5);
        // A second process of the application starts playing later.
        StandIn helper(QStringLiteral("zoom"));
        QVERIFY(helper.start({QStringLiteral("--playback"), QStringLiteral("--file-format=wav"), tone(880)}));
        // Read once the process has started, which is before its sound must be heard; the check on
        // 880 Hz therefore begins half a second later.
        const double second = Capture::monotonicSeconds() - origin;
        SoundServer::sleepFor(2.5);
        capture->stop();
        const double wall = Capture::monotonicSeconds() - origin;
        other.kill();
        other.waitForFinished();

        const auto audio = DecodedAudio::read(path);
        QVERIFY(audio);
        const double pause = *paused - origin;
        const double resume = *resumed - origin;
        qInfo("track %.3f s, wall %.3f s; paused %.3f to %.3f; second process at %.3f", audio->seconds(), wall,
              pause, resume, second);
        // The application was silent for about 2 s, and the length must still match the clock. If
        // the pause were cut out, an 8 s recording would give a track of about 6 s.
        QVERIFY2(std::abs(audio->seconds() - wall) <= 0.1, qPrintable(QString::number(audio->seconds() - wall)));

        // The call application's tone, never the other application's.
        const double call = audio->tone(440, 0.3, pause - 0.2);
        // The window keeps clear of the start of the capture and of the pause. The floor of 0.05
        // proves that the call was heard at all, without which the ratios to `call` below would
        // mean nothing.
        QVERIFY2(call > 0.05, qPrintable(QString::number(call)));
        // The limit is relative, because a measured tone is rarely exactly zero after lossy
        // encoding: with `call` at 0.2, the stranger must stay below 0.004. It is checked both
        // before the pause and after it.
        for (const auto &[from, to] : {std::pair{0.3, pause - 0.2}, {resume + 0.2, wall - 0.2}})
            QVERIFY2(audio->tone(1000, from, to) < call / 50, qPrintable(QString::number(audio->tone(1000, from, to))));

        // The pause is silence of its own length, on the track's time.
        QVERIFY2(audio->rms(pause + 0.15, resume - 0.15) < 1e-3,
                 qPrintable(QString::number(audio->rms(pause + 0.15, resume - 0.15))));
        // The search begins 0.3 s into the pause, past the end of the first stretch of tone, so
        // the onset found is the return of the sound and not its tail.
        const auto back = audio->onset(0.02f, pause + 0.3);
        QVERIFY(back);
        QVERIFY2(std::abs(*back - resume) <= 0.1, qPrintable(QString::number(*back - resume)));

        // The later process is heard from when it started.
        QVERIFY(audio->tone(880, 0.3, second - 0.1) < call / 50);
        // A quarter of `call` is enough here, since this tone comes from a file played by another
        // program and need not be equally loud.
        QVERIFY2(audio->tone(880, second + 0.5, wall - 0.2) > call / 4,
                 qPrintable(QString::number(audio->tone(880, second + 0.5, wall - 0.2))));
    }

    // The speakers play 440 and 1000 Hz and the headset 660 Hz. Which tones the track holds on
    // each side of `switched` shows which output was being recorded.
    void byHandRecordsEverythingAndFollowsTheDefaultOutput()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        LogLines log(m_dir.filePath(QStringLiteral("byhand.log")));
        SavedDefaults defaults;
        // Two applications on the speakers, kept there when the default output changes (the
        // server moves other streams along with it).
        StandIn speakers(QStringLiteral("player"), StandIn::soundHelper());
        QVERIFY(speakers.start({QStringLiteral("name=a,sink=test_speakers,tone=440,pin=1"),
                                QStringLiteral("name=b,sink=test_speakers,tone=1000,pin=1")}));
        QVERIFY(speakers.waitUntilReady());
        QVERIFY(speakers.command(QStringLiteral("uncork")));

        PulseCaptureFactory factory;
        auto capture = factory.systemAudio();
        const QString path = m_dir.filePath(QStringLiteral("byhand.aac"));
        const double origin = Capture::monotonicSeconds();
        // No application name means that everything on the default output is recorded.
        capture->start(path, std::nullopt, origin);
        SoundServer::sleepFor(2.0);

        LoadedModule headset(QStringLiteral("module-null-sink"),
                             {"sink_name=test_headset", "channels=2", "norewinds=1"});
        QVERIFY(headset.loaded());
        StandIn other(QStringLiteral("player"), StandIn::soundHelper());
        // This tone already sounds on the headset before the headset becomes the default output,
        // so the track must not hold it until the switch.
        QVERIFY(other.start({QStringLiteral("name=c,sink=test_headset,tone=660,pin=1")}));
        QVERIFY(other.waitUntilReady());
        QVERIFY(other.command(QStringLiteral("uncork")));
        QVERIFY(SoundServer::pactl({"set-default-sink", "test_headset"}));
        // Read after pactl has returned, so the switch lies slightly earlier. The windows leave
        // 0.2 s before this moment and 0.5 s after it, and what happens in between is not judged.
        const double switched = Capture::monotonicSeconds() - origin;
        SoundServer::sleepFor(2.5);
        capture->stop();
        const double wall = Capture::monotonicSeconds() - origin;
        speakers.stop();
        other.stop();

        const auto audio = DecodedAudio::read(path);
        QVERIFY(audio);
        const double before440 = audio->tone(440, 0.3, switched - 0.2);
        const double before1000 = audio->tone(1000, 0.3, switched - 0.2);
        QVERIFY2(before440 > 0.05 && before1000 > 0.05, qPrintable(QString("%1 %2").arg(before440).arg(before1000)));
        QVERIFY(audio->tone(660, 0.3, switched - 0.2) < before440 / 50);
        const double after660 = audio->tone(660, switched + 0.5, wall - 0.2);
        QVERIFY2(after660 > 0.05, qPrintable(QString::number(after660)));
        // Both tones go on playing on the speakers after the switch. Their absence shows that the
        // old output was let go and not mixed with the new one.
        QVERIFY(audio->tone(440, switched + 0.5, wall - 0.2) < after660 / 50);
        QVERIFY(audio->tone(1000, switched + 0.5, wall - 0.2) < after660 / 50);
        // Changing the recorded source must not cost time either: a gap left out at the switch
        // would make the track shorter than the clock says.
        QVERIFY2(std::abs(audio->seconds() - wall) <= 0.1, qPrintable(QString::number(audio->seconds() - wall)));

        const QStringList lines = log.all();
        // The list is searched for a whole entry, so the wording and both rates must match
        // exactly; a change to this log message has to be made here too.
        QVERIFY2(lines.contains(QStringLiteral("звук созвона идёт на 48000 Гц, в файл — на 48000 Гц")),
                 qPrintable(lines.join('\n')));
    }

    void followsAStreamMovedToAnotherOutput()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        StandIn zoom(QStringLiteral("zoom"), StandIn::soundHelper());
        QVERIFY(zoom.start({QStringLiteral("name=call,sink=test_speakers,tone=440")}));
        QVERIFY(zoom.waitUntilReady());
        QVERIFY(zoom.command(QStringLiteral("uncork")));
        PulseAudioSystem audio;
        std::optional<quint32> index;
        QVERIFY(SoundServer::waitUntil([&] {
            const auto clients = audio.clients();
            // move-sink-input needs the index of a playback stream, so record streams of the same
            // process are passed over. No client list is treated as an empty one and leaves
            // `index` unset.
            for (const AudioClient &c : clients.value_or(QList<AudioClient>())) {
                if (c.pid == zoom.pid() && c.isPlayback())
                    index = c.index;
            }
            return index.has_value();
        }));

        PulseCaptureFactory factory;
        auto capture = factory.systemAudio();
        const QString path = m_dir.filePath(QStringLiteral("moved.aac"));
        const double origin = Capture::monotonicSeconds();
        capture->start(path, QStringLiteral("Zoom"), origin);
        SoundServer::sleepFor(1.5);
        LoadedModule headset(QStringLiteral("module-null-sink"), {"sink_name=test_headset", "norewinds=1"});
        QVERIFY(headset.loaded());
        QVERIFY(SoundServer::pactl({"move-sink-input", QString::number(*index), "test_headset"}));
        const double moved = Capture::monotonicSeconds() - origin;
        // The capture follows once the server has told it; a busy machine may take a while.
        QVERIFY(SoundServer::waitUntil([] { return recordsFrom(QStringLiteral("test_headset.monitor")); }));
        // `moved` and `followed` enclose the time the capture needs to change over. The tone is
        // measured before the first and after the second, so a slow server does not fail the test.
        const double followed = Capture::monotonicSeconds() - origin;
        SoundServer::sleepFor(2.0);
        capture->stop();
        const double wall = Capture::monotonicSeconds() - origin;

        const auto track = DecodedAudio::read(path);
        QVERIFY(track);
        const double before = track->tone(440, 0.3, moved - 0.2);
        const double after = track->tone(440, followed + 0.5, wall - 0.2);
        // The level after the move may differ a little but not by half: with 0.2 before, more than
        // 0.1 is needed after. A capture still listening to the speakers would find no tone there.
        QVERIFY2(before > 0.05 && after > before / 2, qPrintable(QString("%1 %2").arg(before).arg(after)));
    }

    // Another application is playing, so there is sound on the server to pick up by mistake, while
    // Zoom has no stream at all.
    void applicationWithoutSoundYetLeavesAnEmptyTrack()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        QProcess other;
        other.start(QStringLiteral("paplay"), {tone(1000)});
        QVERIFY(other.waitForStarted());
        QVERIFY(playing(other.processId()));
        PulseCaptureFactory factory;
        auto capture = factory.systemAudio();
        const QString path = m_dir.filePath(QStringLiteral("quiet.aac"));
        capture->start(path, QStringLiteral("Zoom"), Capture::monotonicSeconds());
        SoundServer::sleepFor(0.5);
        capture->stop();
        // A second stop() on a capture already stopped has to be harmless.
        capture->stop();
        other.kill();
        other.waitForFinished();
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    // Needs no sound server: the address leads to a socket that does not exist, and it must be set
    // before the captures try to connect.
    void noServerFailsAtOnce()
    {
        const QByteArray saved = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + m_dir.filePath(QStringLiteral("no-such-server")).toUtf8());
        PulseCaptureFactory factory;
        QElapsedTimer timer;
        timer.start();
        // Both stay empty if start() does not throw, and the prefix checks at the end then fail.
        QString system, mic;
        auto systemAudio = factory.systemAudio();
        try {
            systemAudio->start(m_dir.filePath(QStringLiteral("none.aac")), std::nullopt, 1.0);
        } catch (const CaptureError &error) {
            system = error.description();
        }
        // stop() must also be accepted after a start() that threw.
        systemAudio->stop();
        auto microphone = factory.microphone();
        try {
            microphone->start(m_dir.filePath(QStringLiteral("nomic.aac")), 1.0);
        } catch (const CaptureError &error) {
            mic = error.description();
        }
        microphone->stop();
        const qint64 elapsed = timer.elapsed();
        // The variable belongs to the whole process, so it is put back before any check, as a
        // failing QVERIFY leaves the function at once. An empty saved value is taken as unset.
        if (saved.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", saved);
        // One second covers both attempts together, the system sound and the microphone.
        QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
        // The compared text ends where the code begins, so any number is accepted.
        QVERIFY2(system.startsWith(QStringLiteral("не создать захват звука (код ")), qPrintable(system));
        QVERIFY2(mic.startsWith(QStringLiteral("не создать захват звука (код ")), qPrintable(mic));
    }
};

QTEST_GUILESS_MAIN(TestCallSoundCapture)
#include "tst_callsoundcapture.moc"
