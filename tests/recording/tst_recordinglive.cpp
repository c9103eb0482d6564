// The whole road of a call on the test session's sound server: a stand-in "zoom" takes the
// microphone and plays a tone, the user speaks in bursts, an unrelated player plays beside it;
// the watch loop records the call, the quiet rule ends it, and the library gets one meeting
// whose mix and speaker timeline hold what was said. Then the real program on a sandbox
// library is killed while it records, and the next launch recovers the recording.
#include "decodedaudio.h"
#include "loglines.h"
#include "manualclock.h"
#include "soundserver.h"
#include "standin.h"
#include "testenv.h"
#include "testmain.h"

#include "library/library.h"
#include "library/meeting.h"
#include "platform/linux/pulseaudiosystem.h"
#include "platform/linux/pulsecapturefactory.h"
#include "recording/capture/captureclock.h"
#include "recording/detect/audioprocess.h"
#include "recording/bridge/speakertimeline.h"
#include "recording/bridge/extensionlink.h"
#include "recording/recorder.h"
#include "recording/recordings.h"
#include "services/defaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// Keeps the event loop running while it waits, so work the future depends on in this thread can
// still finish. False means the timeout passed first, and every caller wraps the call in QVERIFY
// to stop there.
bool await(const QFuture<void> &future, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}

// What ffprobe says of the first audio stream: "codec channels bit_rate".
QString probe(const QString &file)
{
    // With csv=p=0 the answer is a bare line such as "aac,1,64000", which the caller splits at the
    // commas. If ffprobe fails the text is empty, the fields come out empty, and the caller's
    // comparisons fail.
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                              "stream=codec_name,channels,bit_rate", "-of", "csv=p=0", file});
    ffprobe.waitForFinished(20000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

// The user's voice: 1.5 s of 660 Hz every 3 s over faint noise, so that own-voice detection
// has a floor to measure against.
QString bursts(const QString &folder)
{
    const QString path = folder + QStringLiteral("/bursts.wav");
    // The factor lt(mod(t,3),1.5) is 1 or 0 and switches the tone: at t=4 the remainder is 1 and
    // it sounds, at t=5 it is 2 and only noise is left, within ±0.002. The commas inside the
    // expression are escaped because a bare comma would end the filter in ffmpeg's graph syntax.
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "aevalsrc=exprs='0.4*sin(2*PI*660*t)*lt(mod(t\\,3)\\,1.5)+0.004*(random(0)-0.5)':s=48000:d=60",
                       path});
    return path;
}

// Every meta.json under `root`, read.
QList<QJsonObject> metas(const QString &root)
{
    // A file that cannot be opened is left out, and one that does not parse, perhaps because it is
    // still being written, gives an empty object. Neither can match a search by source, so a
    // caller that polls simply finds the file on a later round.
    QList<QJsonObject> out;
    QDirIterator it(root, {QStringLiteral("meta.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            out << QJsonDocument::fromJson(file.readAll()).object();
    }
    return out;
}

// Only the difference of two readings is used, to tell how long the killed program had been
// recording.
double monotonic()
{
    return Capture::monotonicSeconds();
}

} // namespace

// The first test runs a Recorder inside this process and moves its clock by hand; the second
// starts the built program and waits in real time. Both put their sound files in m_dir, while each
// has a TempHome of its own for the library.
class TestRecordingLive : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // When initTestCase fails, Qt Test runs none of the tests, so they use m_dir without checking
    // it again.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Three calls of watch() carry the test: the first starts the recording, the second notices
    // that Zoom has gone quiet, the third ends the recording. Between them the test changes either
    // the sound streams or the clock.
    void aCallIsRecordedEndToEnd()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        TempHome home;
        LogLines log(m_dir.filePath(QStringLiteral("endtoend.log")));
        SavedDefaults defaults;
        QVERIFY(SoundServer::pactl({"set-default-source", "test_mic"}));

        // The call: Zoom records the microphone and plays its tone; beside it, the user's voice
        // and an unrelated player.
        StandIn listener(QStringLiteral("zoom"));
        StandIn speaker(QStringLiteral("zoom"));
        QVERIFY(listener.start({"--record", "--device=test_mic", "--file-format=wav", m_dir.filePath("zoom-heard.wav")}));
        QVERIFY(speaker.start({"--playback", "--file-format=wav", SoundServer::tone(m_dir.path(), 440)}));
        QProcess voice;
        // The voice goes to mic_feed, while the 1000 Hz player names no device, just like Zoom's
        // tone. Finding 440 Hz but not 1000 Hz in the mix therefore shows that the app's sound was
        // taken, not all that was playing.
        voice.start(QStringLiteral("paplay"), {"--device=mic_feed", bursts(m_dir.path())});
        QProcess other;
        other.start(QStringLiteral("paplay"), {SoundServer::tone(m_dir.path(), 1000)});
        QVERIFY(voice.waitForStarted() && other.waitForStarted());
        auto audio = std::make_shared<PulseAudioSystem>();
        QVERIFY(SoundServer::waitUntil([&] {
            int zoom = 0;
            for (const AudioProcess &process : AudioProcess::all(*audio))
                zoom += process.meetingApp() == QStringLiteral("Zoom") && (process.input || process.output);
            return zoom >= 2;
        }));

        Defaults store(home.file(QStringLiteral("defaults.json")), {"talvoren", "-autoRecord", "YES"});
        ExtensionLink extension(&store);
        LibraryOptions libraryOptions;
        libraryOptions.root = home.file(QStringLiteral("Library"));
        QDir().mkpath(libraryOptions.root);
        Library library(libraryOptions);
        // The library loads in the background; the recorder is built only once that is done.
        QTRY_VERIFY(library.isLoaded());
        auto clock = std::make_shared<ManualClock>();
        RecorderOptions options;
        options.captures = std::make_shared<PulseCaptureFactory>();
        options.audio = audio;
        options.clock = clock;
        options.testRun = true;
        options.language = QStringLiteral("ru");
        options.store = &store;
        options.sandbox = true;
        options.extension = &extension;
        // The recorder is given the library by reference and the store and the extension by
        // pointer. It is declared after them so that it is destroyed first.
        Recorder recorder(library, options);
        QVERIFY(recorder.autoRecord());

        // The start's date is read together with the tracks' origin, so the recording lasts from
        // it to the moment the views see it stopped.
        QDateTime startedAt;
        QDateTime stoppedAt;
        // Connected before the first watch(), or the start would be missed. The same signal
        // reports both ends: a value means started, an empty one stopped.
        connect(&recorder, &Recorder::startedAtChanged, this, [&] {
            if (recorder.startedAt())
                startedAt = *recorder.startedAt();
            else
                stoppedAt = QDateTime::currentDateTime();
        });
        log.take();
        QVERIFY(await(recorder.watch()));
        QVERIFY(recorder.startedAt());
        QCOMPARE(recorder.app(), std::optional(QStringLiteral("Zoom")));
        // Sound goes on for real; the minute of the short-call rule passes on the test's clock.
        QTest::qWait(7000);
        clock->advance(61s);

        listener.stop();
        speaker.stop();
        // The server may take a moment to drop the streams. If a Zoom process were still listed,
        // the next watch() would see a call going on and the quiet time would not begin.
        QVERIFY(SoundServer::waitUntil([&] {
            for (const AudioProcess &process : AudioProcess::all(*audio)) {
                if (process.meetingApp() == QStringLiteral("Zoom"))
                    return false;
            }
            return true;
        }));
        // This pass only notes the silence, and the recording must survive it. The quiet time
        // counts from here: 16 s later on the test's clock the 15 s named in the log line have
        // passed, and the next pass ends the call.
        QVERIFY(await(recorder.watch()));
        QVERIFY(recorder.startedAt());
        clock->advance(16s);
        QVERIFY(await(recorder.watch(), 120000));
        // The recording has stopped by now, but mixing and filing go on after it; the library is
        // looked at only when nothing is being saved.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.saving(), 0, 60000);
        for (QProcess *p : {&voice, &other}) {
            p->kill();
            p->waitForFinished();
        }
        QCOMPARE(recorder.error(), std::nullopt);

        const QStringList lines = log.take();
        // Index of the first line with this beginning, or -1 when there is none.
        const auto at = [&lines](const QString &start) {
            for (int i = 0; i < lines.size(); ++i) {
                if (lines.at(i).startsWith(start))
                    return i;
            }
            return -1;
        };
        // In order: Zoom holds microphone and sound, the call began, its sound is recorded, nobody
        // holds either, the call ended after 15 quiet seconds, the recording stopped, the meeting
        // was queued. Other lines may stand between them.
        const QList<int> order{at(QStringLiteral("микрофон: Zoom, звук/микрофон у: Zoom")),
                               at(QStringLiteral("созвон начался в Zoom")),
                               at(QStringLiteral("запись: звук Zoom, процессов ")),
                               at(QStringLiteral("микрофон: —, звук/микрофон у: —")),
                               at(QStringLiteral("созвон кончился: 15 с приложение не трогало ни микрофон, ни звук")),
                               at(QStringLiteral("запись остановлена: ")),
                               at(QStringLiteral("в очередь: Созвон "))};
        // The -1 check is needed beside the sorting: a missing first line would give -1, 4, 7,
        // which is still sorted.
        QVERIFY2(!order.contains(-1) && std::is_sorted(order.begin(), order.end()), qPrintable(lines.join('\n')));

        QCOMPARE(library.meetings().size(), 1);
        const Meeting *meeting = library.meetings().first();
        const QString mixed = meeting->meta().source;
        const QStringList format = probe(mixed).split(QLatin1Char(','));
        QCOMPARE(format.value(0), QStringLiteral("aac"));
        QCOMPARE(format.value(1), QStringLiteral("1"));
        // Accepts 56000 to 72000 bit/s. A missing or unreadable rate becomes 0 and fails.
        QVERIFY2(std::abs(format.value(2).toInt() - 64000) <= 8000, qPrintable(format.join(',')));
        const auto decoded = DecodedAudio::read(mixed);
        QVERIFY(decoded);
        const double recorded = startedAt.msecsTo(stoppedAt) / 1000.0;
        qInfo("mix %.3f s decoded, recorded %.3f s", decoded->seconds(), recorded);
        QVERIFY2(std::abs(decoded->seconds() - recorded) <= 0.3,
                 qPrintable(QStringLiteral("%1 s decoded, %2 s recorded").arg(decoded->seconds()).arg(recorded)));
        // Half a second is left out at both ends, so the edges of the recording do not count. The
        // user's figure covers bursts and pauses together, which makes it lower than that of a
        // burst alone; the span check below relies on this.
        const double call = decoded->tone(440, 0.5, recorded - 0.5);
        const double user = decoded->tone(660, 0.5, recorded - 0.5);
        const double unrelated = decoded->tone(1000, 0.5, recorded - 0.5);
        qInfo("440 Hz %.4f, 660 Hz %.4f, 1000 Hz %.4f", call, user, unrelated);
        QVERIFY(call > 0.02 && user > 0.02);
        // With the call at 0.10 and the user at 0.05, the unrelated tone must stay under 0.005.
        QVERIFY(unrelated < std::min(call, user) / 10);

        QFile speakers(QDir(meeting->folder()).filePath(QStringLiteral("speakers.json")));
        QVERIFY(speakers.open(QIODevice::ReadOnly));
        const auto timeline = SpeakerTimeline::fromJson(speakers.readAll());
        QVERIFY(timeline);
        // The 7 s of real waiting span more than two 3 s periods, so at least two bursts fall into
        // the recording.
        QVERIFY2(timeline->mic.size() >= 2, qPrintable(QString::number(timeline->mic.size())));
        for (const SpeakerTimeline::Span &span : timeline->mic) {
            // One burst each, not the noise between them.
            QVERIFY2(span.end - span.start <= 1.8, qPrintable(QStringLiteral("%1–%2").arg(span.start).arg(span.end)));
            // Measures inside the span, 0.1 s from each edge: 3.0–4.5 is read from 3.1 to 4.4. For
            // a very short span the max keeps the window 0.1 s long, so 2.0–2.15 is read from 2.1
            // to 2.2.
            QVERIFY(decoded->tone(660, span.start + 0.1, std::max(span.start + 0.2, span.end - 0.1)) > user);
        }
    }

    void aKilledRecordingIsRecoveredAtTheNextLaunch()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "a sound server");
        TempHome home;
        QTemporaryDir runtime;
        SavedDefaults defaults;
        QVERIFY(SoundServer::pactl({"set-default-source", "test_mic"}));
        const QString libraryRoot = home.file(QStringLiteral("Library"));
        // Both launches get this same environment, which is how the second one finds what the
        // first left in the library.
        QProcessEnvironment env = TestSession::programEnvironment(libraryRoot, runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString logFile = home.file(QStringLiteral(".local/state/Talvoren/Talvoren.log"));
        // Reads the whole log anew at each call, since another process writes it. The message is
        // what follows the first double space of a line; until the file exists the answer is empty
        // and the polling goes on.
        const auto logged = [&logFile](const QString &start) -> std::optional<QString> {
            QFile file(logFile);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
                const QString message = line.section(QLatin1String("  "), 1);
                if (message.startsWith(start))
                    return message;
            }
            return std::nullopt;
        };

        StandIn listener(QStringLiteral("zoom"));
        StandIn speaker(QStringLiteral("zoom"));
        QVERIFY(listener.start({"--record", "--device=test_mic", "--file-format=wav", m_dir.filePath("zoom-kill.wav")}));
        QVERIFY(speaker.start({"--playback", "--file-format=wav", SoundServer::tone(m_dir.path(), 440)}));

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(TALVOREN_BINARY), {"-autoRecord", "YES"});
        QVERIFY(first.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return logged(QStringLiteral("запись: звук Zoom, процессов ")).has_value(); }, 30000));
        // Taken when the log line is seen, slightly after the real start, so a track may be a
        // little longer than `killed`. The upper limit of +0.5 s below leaves room for that.
        const double recording = monotonic();
        const QString line = *logged(QStringLiteral("запись: звук Zoom, процессов "));
        // The log line ends with the recording's folder name after the arrow; everything on disk
        // is looked up by it.
        const QString name = line.section(QStringLiteral(" → "), 1);
        QTest::qWait(10000);
        ::kill(pid_t(first.processId()), SIGKILL);
        const double killed = monotonic() - recording;
        QVERIFY(first.waitForFinished(10000));
        listener.stop();
        speaker.stop();

        // The recordings folder is named in the program's language, whichever that is here.
        QString recordings;
        for (const QString &candidate : Recordings::folderNames()) {
            if (QFileInfo::exists(QDir(libraryRoot).filePath(candidate)))
                recordings = QDir(libraryRoot).filePath(candidate);
        }
        const QDir folder(QDir(recordings).filePath(name));
        QVERIFY2(folder.exists(), qPrintable(folder.path()));
        // SIGKILL cannot be caught, so the program had no chance to tidy up: the marker and the
        // two separate tracks are still there.
        QVERIFY(folder.exists(QStringLiteral(".writing")));
        for (const QString &track : {QStringLiteral("system.aac"), QStringLiteral("mic.aac")}) {
            const auto decoded = DecodedAudio::read(folder.filePath(track));
            QVERIFY(decoded);
            qInfo("%s: %.2f s decoded, killed %.2f s after the start", qPrintable(track), decoded->seconds(), killed);
            // For a kill after 10.0 s each track must hold between 9.0 and 10.5 s, so at most
            // about the last second may be lost.
            QVERIFY(decoded->seconds() >= killed - 1.0 && decoded->seconds() <= killed + 0.5);
        }

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(TALVOREN_BINARY), {"-autoRecord", "YES"});
        QVERIFY(second.waitForStarted());
        // The log still holds the first launch's lines; the folder name in the searched text ties
        // the match to this recording.
        QVERIFY(QTest::qWaitFor(
            [&] { return logged(QStringLiteral("восстанавливаю недописанную запись: ") + name).has_value(); }, 30000));
        // The recovered mix lies beside the folder of tracks, under the folder's name with .m4a
        // added.
        const QString mixed = folder.path() + QStringLiteral(".m4a");
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The mix alone is not enough: the wait ends when some meeting's meta.json names
                // it as its source.
                for (const QJsonObject &meta : metas(libraryRoot)) {
                    if (meta.value(QStringLiteral("source")).toString() == mixed)
                        return true;
                }
                return false;
            },
            60000));
        second.terminate();
        QVERIFY(second.waitForFinished(20000));
        const auto decoded = DecodedAudio::read(mixed);
        QVERIFY(decoded);
        QVERIFY2(decoded->seconds() >= killed - 1.0, qPrintable(QString::number(decoded->seconds())));
        // Once the mix is in the library, the folder with the tracks and the marker must be gone.
        QVERIFY(!folder.exists());
    }
};

// Runs on a QCoreApplication: there is an event loop for signals and waits, but no display is
// needed.
QTEST_GUILESS_MAIN(TestRecordingLive)
#include "tst_recordinglive.moc"
