// The recorder's state machine over scripted captures, a fake sound server and a clock the test
// moves, with a real library on a temporary root (nothing processes its meetings): starts,
// refusals, finishes kept and thrown away, a finish whose meeting the library does not make,
// discards, the snapshot carried into a new recording, the auto-record switch, a quit
// mid-recording; and the watch loop's passes.
#include "fakeaudiosystem.h"
#include "fakecapturefactory.h"
#include "loglines.h"
#include "manualclock.h"
#include "testenv.h"
#include "testmain.h"
#include "refusedrecord.h"
#include "unwritablefile.h"

#include "library/library.h"
#include "library/meeting.h"
#include "recording/bridge/calllog.h"
#include "recording/bridge/extensionlink.h"
#include "recording/bridge/speakertimeline.h"
#include "recording/detect/browsertabs.h"
#include "recording/recorder.h"
#include "recording/recovery.h"
#include "recording/watchpass.h"
#include "services/defaults.h"
#include "services/newfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Kept as exact bytes, because a test compares the recording's call.jsonl with this body plus one
// newline.
const QByteArray zoomSnapshot = "{\"platform\":\"zoom\",\"url\":\"https://zoom.us/j/123\",\"t\":1700000000000,\"participants\":[]}";

// Two sources: a real microphone, which is the default, and the speakers' monitor, marked by
// `true`. Tests make the microphone unusable by pointing defaultSource at the second one.
AudioDevices withMicrophone()
{
    AudioDevices devices;
    devices.defaultSink = QStringLiteral("speakers");
    devices.defaultSinkMonitor = QStringLiteral("speakers.monitor");
    devices.defaultSource = QStringLiteral("mic");
    devices.sources = {{QStringLiteral("mic"), QStringLiteral("Microphone"), false, 48000, 1},
                       {QStringLiteral("speakers.monitor"), QStringLiteral("Monitor"), true, 48000, 2}};
    return devices;
}

// Page addresses as a test sets them.
class FakeTabs : public TabSource {
public:
    // Both questions ignore the time window they are given: the test decides the answer directly,
    // with no ages involved.
    bool contactWithin(std::chrono::milliseconds) const override { return contact; }
    QStringList addressesWithin(std::chrono::milliseconds) const override
    {
        // Counted in a const method, hence `mutable`. The count shows that the recorder did
        // consult the tabs.
        ++asked;
        return addresses;
    }
    bool contact = false;
    QStringList addresses;
    mutable int asked = 0;
};

// One recorder with everything around it.
struct Rig {
    explicit Rig(QStringList arguments = {}, bool sandbox = false, const TabSource *tabs = nullptr,
                 const std::function<void(Defaults &)> &prepare = {},
                 std::shared_ptr<FakeAudioSystem> server = std::make_shared<FakeAudioSystem>(), bool testRun = true)
        : audio(std::move(server)), store(home.file(QStringLiteral("defaults.json")), QStringList{QStringLiteral("talvoren")} + arguments),
          extension(&store)
    {
        // Runs before the Recorder is built, so settings stored here are those it finds at its
        // start.
        if (prepare)
            prepare(store);
        audio->deviceList = withMicrophone();
        LibraryOptions options;
        options.root = home.file(QStringLiteral("Library"));
        options.fullUserName = QStringLiteral("Ольга Петрова");
        QDir().mkpath(options.root);
        library = std::make_unique<Library>(options);
        // Loading finishes through the event loop. The Recorder is given the library only once it
        // has loaded.
        QTRY_VERIFY(library->isLoaded());
        RecorderOptions recording;
        recording.captures = captures;
        recording.audio = audio;
        recording.clock = clock;
        // Reads `wall` at each call, so a test can move or set back the time of day apart from the
        // monotonic clock. The lambda holds `this`, so a Rig has to stay where it was built.
        recording.now = [this] { return wall; };
        recording.captureClock = captures->clock;
        // With true the watch loop does not run by itself and a test drives it pass by pass
        // through watch(). With false it runs on the manual clock.
        recording.testRun = testRun;
        // A port of its own, so a running program's bridge is no matter.
        recording.bridgePort = 0;
        recording.language = QStringLiteral("ru");
        recording.store = &store;
        recording.sandbox = sandbox;
        recording.extension = &extension;
        recording.tabs = tabs;
        recorder = std::make_unique<Recorder>(*library, recording);
    }

    QString recordings() const { return recorder->recordings(); }
    QStringList folders() const
    {
        // Lists folders only, so a finished .m4a beside them does not count. An empty list means
        // that no raw tracks are left.
        return QDir(recordings()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Moves both clocks; the tracks get `seconds` of sound, which the mix needs.
    void record(double seconds)
    {
        // The captures' clock is not moved in this method, so `played` is added to its reading to
        // place each piece after all sound delivered so far.
        const double origin = std::chrono::duration<double>(captures->clock->now()).count();
        // Half a second at a time, as a sound server would deliver it, so the writers keep up.
        for (double done = 0; done < seconds; done += 0.5) {
            // The last piece is cut to what is left: record(0.75) delivers 24000 frames and then
            // 12000.
            const qint64 frames = qint64(std::min(0.5, seconds - done) * 48000);
            // Number of the piece's first frame since the beginning, which keeps the sine's phase
            // running across pieces and calls. After record(2) the next piece starts at frame
            // 96000.
            const qint64 first = qint64((played + done) * 48000);
            // Without captures both pointers are null, and the method then just moves the clocks.
            if (ScriptedMicrophone *mic = captures->microphoneSource)
                mic->play(origin + played + done, sineFrames(660, 48000, 1, frames, first));
            if (ScriptedCallSound *call = captures->callSound) {
                // The stream is begun once, before its first sound. Later calls find `played`
                // above zero and go on with the same stream.
                if (played == 0 && done == 0)
                    call->begin(1);
                call->play(1, origin + played + done, sineFrames(440, 48000, 2, frames, first));
            }
        }
        played += seconds;
        wall = wall.addMSecs(qint64(seconds * 1000));
        // Moved last, because advancing this clock runs the timers that are due. They then find
        // the sound delivered and the wall clock already at its new time.
        clock->advance(std::chrono::duration<double>(seconds));
    }

    // The order of the members matters. `home` must exist before `store`, whose file lies in it,
    // and `store` before `extension`. `recorder` comes last so that it is destroyed before the
    // library and the clocks it uses.
    std::shared_ptr<FakeAudioSystem> audio;
    TempHome home;
    Defaults store;
    ExtensionLink extension;
    std::shared_ptr<FakeCaptureFactory> captures = std::make_shared<FakeCaptureFactory>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QDateTime wall{QDate(2026, 3, 5), QTime(14, 7, 9)};
    // Seconds of sound delivered over all record() calls, used for the timestamps and for the
    // sine's phase.
    double played = 0;
    std::unique_ptr<Library> library;
    std::unique_ptr<Recorder> recorder;
};

// A sound server that holds every process-list question until the test lets it go.
class HeldAudioSystem : public FakeAudioSystem {
public:
    // Announces the question through `asked`, then blocks until the test releases `gate`. It has
    // to be called off the GUI thread, because the test that opens the gate runs there.
    std::optional<QList<AudioClient>> clients(QString *failure = nullptr) override
    {
        asked.release();
        gate.acquire();
        return FakeAudioSystem::clients(failure);
    }
    QSemaphore asked;
    QSemaphore gate;
};

// Keeps the event loop running while it waits, since the recorder's work comes back to this
// thread. It returns false after 30 s, so a future that never finishes fails the test rather than
// hanging it.
bool await(const QFuture<void> &future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 30000);
}

// Port 0 lets the system choose. The probe stops listening when it goes out of scope, which frees
// the number for the bridge built next.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Posts one snapshot body to the bridge on 127.0.0.1 as a local process would; true once the
// bridge has answered "204 No Content".
bool post(quint16 port, const QByteArray &body)
{
    // The waitFor calls block this thread without running its event loop, so an answer can come
    // only from a bridge that is served on another thread.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write("POST /snapshot HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\n\r\n" + body);
    // A body of 900 KB does not go out in one write, so this repeats until the socket's buffer is
    // empty or 5 s pass without progress.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
    }
    QByteArray answer;
    // Reads until the bridge closes the connection or stays silent for 5 s. The read after the
    // loop picks up bytes that arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer.startsWith("HTTP/1.1 204 ");
}

// The resident memory of this process, in bytes.
qint64 resident()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is the resident size in pages: 5000 pages of 4096 bytes are
    // 20,480,000 bytes. If the field is missing, value(1) is empty and the result is 0.
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

} // namespace

class TestRecorder : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // One log for the whole class. init() empties it before each test, so the lines a test takes
    // are its own.
    std::unique_ptr<LogLines> m_log;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_log = std::make_unique<LogLines>(m_dir.filePath(QStringLiteral("Talvoren.log")));
    }

    void init() { m_log->take(); }

    void levelHistoryKeepsFortyEight()
    {
        LevelHistory history;
        QCOMPARE(history.mic.size(), 48);
        for (int i = 1; i <= 50; ++i)
            history.push(float(i) / 100, float(i) / 200);
        QCOMPARE(history.mic.size(), 48);
        QCOMPARE(history.call.size(), 48);
        // Fifty pushes into 48 places drop the two oldest, leaving 3 to 50: the first microphone
        // level is 3/100 and the last 50/100, with 50/200 for the call.
        QCOMPARE(history.mic.first(), 0.03f);
        QCOMPARE(history.mic.last(), 0.5f);
        QCOMPARE(history.call.last(), 0.25f);
    }

    void startByHandRecordsAndTicks()
    {
        Rig rig;
        QSignalSpy starting(rig.recorder.get(), &Recorder::startingChanged);
        const QFuture<void> started = rig.recorder->start();
        // Set before the first wait: a second start finds it closed.
        QVERIFY(rig.recorder->starting());
        // Asked for while the first start is still under way. It must join or return without
        // starting anything, as the later counts show: two changes of `starting`, on and off, and
        // two captures made.
        QVERIFY(await(rig.recorder->start()));
        QVERIFY(await(started));
        QCOMPARE(starting.count(), 2);
        QVERIFY(!rig.recorder->starting());
        QCOMPARE(rig.recorder->startedAt(), std::optional(rig.wall));
        QCOMPARE(rig.recorder->app(), std::nullopt);
        // Two captures, one for the microphone and one for the call's sound. The same count is
        // checked again later to show that a further start made none.
        QCOMPARE(rig.captures->made, 2);
        QCOMPARE(rig.folders(), QStringList{QStringLiteral("Созвон 05.03.2026 14-07-09")});
        const QString folder = QDir(rig.recordings()).filePath(rig.folders().first());
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral(".writing"))));
        QVERIFY(rig.captures->microphoneSource->isListening());
        QVERIFY(rig.captures->callSound->isOpen());
        QCOMPARE(m_log->take(), QStringList{QStringLiteral("запись: вручную, весь системный звук → Созвон 05.03.2026 14-07-09")});

        // The level tick: every push notifies, about twelve times a second; the pulse only when
        // its time is a new one (here the wall clock stands still, then moves on with the tick).
        QSignalSpy levels(rig.recorder.get(), &Recorder::levelsChanged);
        QSignalSpy pulse(rig.recorder.get(), &Recorder::pulseChanged);
        // Twelve steps of 83 ms are 996 ms. The ticks run inside advance(), so the counts can be
        // compared straight away without an event loop.
        for (int i = 0; i < 12; ++i)
            rig.clock->advance(83ms);
        QCOMPARE(levels.count(), 12);
        QCOMPARE(pulse.count(), 1);
        QCOMPARE(rig.recorder->levels().mic.size(), 48);
        // 2026-03-05 14:07:09 local time in seconds since 2001-01-01 00:00 UTC.
        QCOMPARE(rig.recorder->pulse(), double(rig.wall.toSecsSinceEpoch()) - 978307200.0);
        // Each step moves the wall clock too, so each tick has a new time: the pulse count goes
        // from 1 to 4 and the levels count from 12 to 15.
        for (int i = 0; i < 3; ++i) {
            rig.wall = rig.wall.addMSecs(83);
            rig.clock->advance(83ms);
        }
        QCOMPARE(levels.count(), 15);
        QCOMPARE(pulse.count(), 4);
        // Unlike the earlier check this one needs milliseconds, as the three steps have put the
        // wall clock 0.249 s past a full second.
        QCOMPARE(rig.recorder->pulse(), double(rig.wall.toMSecsSinceEpoch()) / 1000.0 - 978307200.0);

        // A second start while recording changes nothing, an error included.
        QVERIFY(await(rig.recorder->start(QStringLiteral("Zoom"))));
        QCOMPARE(rig.captures->made, 2);
        QCOMPARE(rig.recorder->app(), std::nullopt);
        QVERIFY(m_log->take().isEmpty());
        QVERIFY(await(rig.recorder->discard()));
    }

    void refusedMicrophone_data()
    {
        QTest::addColumn<bool>("noServer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("monitor as default source")
            << false << "Нет доступа к микрофону — Настройки звука → Микрофон" << QStringList{};
        // No server to choose a microphone in: the line says how to start one, and the log
        // says why, once however often the start is tried.
        QTest::newRow("no sound server")
            << true
            << "Звуковой сервер не запущен — запусти его: systemctl --user start pipewire-pulse (или pulseaudio --start)"
            << QStringList{"звуковой сервер недоступен: no sound server: Connection refused"};
    }

    // Runs the same refusal twice, then a start that gets past the device check and fails later.
    // The first kind leaves no captures and no recordings folder; the second kind leaves a folder.
    void refusedMicrophone()
    {
        QFETCH(bool, noServer);
        QFETCH(QString, error);
        QFETCH(QStringList, log);
        Rig rig;
        if (noServer)
            rig.audio->unavailable = QStringLiteral("no sound server: Connection refused");
        else
            rig.audio->deviceList.defaultSource = QStringLiteral("speakers.monitor");
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(await(rig.recorder->start()));
            QCOMPARE(rig.recorder->error(), std::optional(error));
        }
        QVERIFY(!rig.recorder->starting());
        QCOMPARE(rig.recorder->startedAt(), std::nullopt);
        // The devices are checked before anything is created, so a refused start leaves nothing to
        // clean up.
        QCOMPARE(rig.captures->made, 0);
        QVERIFY(!QFileInfo::exists(rig.recordings()));
        QCOMPARE(m_log->take(), log);

        // The next start clears the error, even when it fails again for another reason.
        rig.audio->unavailable.reset();
        rig.audio->deviceList = withMicrophone();
        // Breaks the microphone itself while the device list is good, so this start fails only
        // after its folder has been made.
        rig.captures->scriptMicrophone = [](ScriptedMicrophone &mic) { mic.own.reset(); };
        QSignalSpy errors(rig.recorder.get(), &Recorder::errorChanged);
        QVERIFY(await(rig.recorder->start()));
        // One change for the old error being cleared at the start and one for the new error being
        // set.
        QCOMPARE(errors.count(), 2);
        QVERIFY(rig.recorder->error()->startsWith(QStringLiteral("Не начать запись: ")));
        const QStringList lines = m_log->take();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("запись не началась: ")));
        // The folder that was made stays; both captures are stopped.
        QCOMPARE(rig.folders().size(), 1);
        QVERIFY(!rig.captures->callSound->isOpen());
        rig.recorder->dismissError();
        QCOMPARE(rig.recorder->error(), std::nullopt);
    }

    // A recordings folder that takes no new folder: the start fails and says where and why in the
    // person's words, and the log keeps the system's.
    void aRecordingsFolderThatRefusesSaysWhy()
    {
        Rig rig;
        // Made beforehand because the recorder otherwise creates it itself at a start, and the
        // test needs it to exist in order to lock it.
        QVERIFY(QDir().mkpath(rig.recordings()));
        UnwritableFile stuck(rig.recordings());
        if (!stuck.held())
            QSKIP("this file system cannot make a folder immutable");
        QVERIFY(await(rig.recorder->start()));
        // Released before the checks: a failing one returns at once, and the temporary folder must
        // be removable by then.
        stuck.release();
        QCOMPARE(rig.recorder->error(),
                 std::optional(QStringLiteral("Не начать запись в папке %1: файл или папка защищены от изменений")
                                   .arg(rig.recordings())));
        // The log keeps the path and the system's text for EPERM, the error Linux gives when
        // something is created in an immutable folder. The screen shows a sentence instead.
        QCOMPARE(m_log->take(), QStringList{QStringLiteral("запись не началась: %1: %2")
                                                .arg(rig.recordings(), QString::fromLocal8Bit(std::strerror(EPERM)))});
        QCOMPARE(rig.recorder->startedAt(), std::nullopt);
        QCOMPARE(rig.folders(), QStringList());
    }

    // The rows lie on both sides of the 60 s limit, which applies only when the loop ends an
    // automatic recording: 30 s is dropped by the loop but kept by hand, and 61 s is kept by
    // either.
    void finishes_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("kept");
        QTest::newRow("automatic, 30 s, by the loop") << "Zoom" << true << 30.0 << false;
        QTest::newRow("automatic, 30 s, by hand") << "Zoom" << false << 30.0 << true;
        QTest::newRow("automatic, 61 s, by the loop") << "Zoom" << true << 61.0 << true;
        QTest::newRow("by hand, 5 s") << "" << false << 5.0 << true;
    }

    void finishes()
    {
        QFETCH(QString, app);
        QFETCH(bool, automatic);
        QFETCH(double, seconds);
        QFETCH(bool, kept);
        Rig rig;
        const std::optional<QString> application = app.isEmpty() ? std::nullopt : std::optional(app);
        QVERIFY(await(rig.recorder->start(application)));
        QCOMPARE(rig.recorder->app(), application);
        // Taken now, because the folder is gone once the recording has been handed over or thrown
        // away.
        const QString name = rig.folders().first();
        // The wall clock jumps back an hour: the 60 s are measured on the monotonic clock.
        rig.record(seconds);
        // Were the length taken from the wall clock, 61 s would become about an hour below zero
        // and the recording would be thrown away as too short.
        rig.wall = rig.wall.addSecs(-3600);
        m_log->take();

        QSignalSpy saving(rig.recorder.get(), &Recorder::savingChanged);
        const QFuture<void> finished = rig.recorder->finish(automatic);
        // The views see the recording as over at once.
        QCOMPARE(rig.recorder->startedAt(), std::nullopt);
        QCOMPARE(rig.recorder->app(), std::nullopt);
        // Read before any waiting, so finish() decides at once whether to keep the recording. One
        // that is thrown away is never counted as being saved.
        QCOMPARE(rig.recorder->saving(), kept ? 1 : 0);
        // A second finish and a discard during the hand-over must change nothing. The single
        // meeting and the two changes of `saving` further down show that they did not.
        QVERIFY(await(rig.recorder->finish(automatic)));
        QVERIFY(await(rig.recorder->discard()));
        QVERIFY(await(finished));
        QCOMPARE(rig.recorder->saving(), 0);
        QCOMPARE(saving.count(), kept ? 2 : 0);
        QCOMPARE(rig.recorder->error().value_or(QString()), QString());

        QStringList lines = m_log->take();
        QCOMPARE(lines.value(0), QStringLiteral("запись остановлена: %1 с, снимков созвона из браузера: 0").arg(int(seconds)));
        // Empty in both cases: a kept recording leaves its .m4a beside the folder's old place, and
        // a dropped one leaves nothing.
        QVERIFY(rig.folders().isEmpty());
        if (!kept) {
            QCOMPARE(lines.value(1), QStringLiteral("выброшена: автозапись короче 60 с — похоже на проверку микрофона"));
            QVERIFY(rig.library->meetings().isEmpty());
            QVERIFY(QDir(rig.recordings()).entryList(QDir::Files).isEmpty());
            return;
        }
        QVERIFY(lines.value(1).startsWith(QStringLiteral("в очередь: %1.m4a, ").arg(name)));
        QCOMPARE(rig.library->meetings().size(), 1);
        const Meeting *meeting = rig.library->meetings().first();
        QCOMPARE(meeting->meta().source, QDir(rig.recordings()).filePath(name + QStringLiteral(".m4a")));
        QVERIFY(QFileInfo(meeting->meta().source).size() > 0);
        QCOMPARE(meeting->meta().app, application);
        // Own voice was found, so the timeline names the user.
        QVERIFY(QFileInfo::exists(QDir(meeting->folder()).filePath(QStringLiteral("speakers.json"))));
    }

    // A local process posts snapshots of about 900 KB (a long "url") as fast as the bridge takes
    // them: none is written, and memory stays where it was, idle or recording.
    void longSnapshotsAreRefusedAndKeepNoMemory_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::newRow("idle") << false;
        QTest::newRow("recording") << true;
    }

    void longSnapshotsAreRefusedAndKeepNoMemory()
    {
        QFETCH(bool, recording);
        Rig rig;
        // The recorder was given port 0, so this test builds a bridge of its own on a known port
        // and connects it to the same call log.
        const quint16 port = freePort();
        BrowserBridge bridge(rig.recorder->callLog().receiver(), port);
        if (recording) {
            QVERIFY(await(rig.recorder->start()));
            rig.record(1);
        }
        // 900 × 1024 makes 921,600 bytes of address, far beyond what one line of the log may hold.
        const QByteArray padding(900 * 1024, 'a');
        // The number goes into both the address and the time, so each body differs from the one
        // before it and comparing whole bodies shows which snapshot was taken last.
        const auto body = [&padding](int i) {
            return "{\"platform\":\"meet\",\"url\":\"https://meet.google.com/abc-defg-hij?" + QByteArray::number(i) + "="
                + padding + "\",\"t\":" + QByteArray::number(1700000000000LL + i) + ",\"participants\":[]}";
        };
        // The first ones warm up the allocator; the rest must not add to what it holds.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(post(port, body(i)));
            QTRY_COMPARE(rig.recorder->callLog().lastSnapshot()->body.size(), body(i).size());
        }
        const qint64 before = resident();
        const int posts = 60;
        for (int i = 5; i < 5 + posts; ++i) {
            QVERIFY(post(port, body(i)));
            // Taken by the GUI thread before the next one, as a live program would.
            QTRY_COMPARE(rig.recorder->callLog().lastSnapshot()->body, body(i));
        }
        const qint64 grown = resident() - before;
        qInfo("resident memory grew by %.1f MB over %d snapshots of 900 KB", double(grown) / (1 << 20), posts);
        // Keeping one copy of each of the 60 bodies would add 60 × 921,600 = 55,296,000 bytes,
        // which is already over this limit of 52,428,800.
        QVERIFY2(grown < 50LL << 20, qPrintable(QString::number(grown)));
        // The tab source keeps only the start of each address.
        for (const QString &address : rig.recorder->callLog().addressesWithin(std::chrono::hours(1)))
            QVERIFY(address.size() <= CallLog::longestAddress);
        // What follows is about a recording's own file and counters, which the idle row does not
        // have.
        if (!recording)
            return;
        // The five warm-up posts count as well, since the recording was running by then: 65 in
        // all.
        QCOMPARE(rig.recorder->callLog().refused(), 5 + posts);
        QCOMPARE(rig.recorder->callLog().snapshots(), 0);
        QCOMPARE(rig.recorder->callLog().link(), std::nullopt);
        const QString folder = QDir(rig.recordings()).filePath(rig.folders().first());
        // The file is not even created when nothing could be written to it.
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(CallLog::fileName)));
        m_log->take();
        QVERIFY(await(rig.recorder->finish(false)));
        QCOMPARE(m_log->take().value(0), QStringLiteral("запись остановлена: 1 с, снимков созвона из браузера: 0, "
                                                        "слишком длинных не записано: %1").arg(5 + posts));
    }

    // Bodies just under the longest a line may be, posted until the recording's call.jsonl
    // reaches its limit (made small here): it stops there, says so once, and the hand-over
    // ends the user's open turn and muted span where the log stopped, not at the recording's end.
    void theCallLogStopsAtItsLimitAndTheHandOverFinishes()
    {
        Rig rig;
        const quint16 port = freePort();
        BrowserBridge bridge(rig.recorder->callLog().receiver(), port);
        // 1 << 20 is 1,048,576 bytes. The value has to be set before the first snapshot arrives
        // for the count of lines below to hold.
        rig.recorder->callLog().setFileLimit(1 << 20);
        QVERIFY(await(rig.recorder->start()));
        const QString name = rig.folders().first();
        const QString callLog = QDir(QDir(rig.recordings()).filePath(name)).filePath(CallLog::fileName);
        // Snapshots carry absolute times in milliseconds, so adding i seconds to the start places
        // snapshot i at second i of the track.
        const qint64 start = rig.recorder->startedAt()->toMSecsSinceEpoch();
        // Forty seconds is well past the last snapshot at second 19, so a turn closed at the
        // recording's end would be clearly different from one closed where the log stopped.
        rig.record(40);
        m_log->take();

        const auto body = [start](int second) {
            QByteArray snapshot = "{\"platform\":\"meet\",\"url\":\"https://meet.google.com/abc-defg-hij\",\"t\":"
                + QByteArray::number(start + second * 1000)
                + ",\"participants\":[{\"name\":\"Ольга\",\"self\":true,\"speaking\":true,\"muted\":true}],\"pad\":\"";
            // Pads the body to exactly 65,000 bytes. The 2 leaves room for the closing quote and
            // brace, and the size counts bytes, so the Cyrillic name needs no special care.
            snapshot += QByteArray(65000 - snapshot.size() - 2, 'x') + "\"}";
            return snapshot;
        };
        QCOMPARE(body(0).size(), 65000);
        const int posts = 20;
        for (int i = 0; i < posts; ++i) {
            QVERIFY(post(port, body(i)));
            // Waits until each snapshot is counted as either written or turned away before the
            // next is posted, so the order and the split are certain.
            QTRY_COMPARE(rig.recorder->callLog().snapshots() + rig.recorder->callLog().unwritten(), i + 1);
        }
        // Sixteen lines of 65,001 bytes fit in a mebibyte; the seventeenth would not.
        QCOMPARE(rig.recorder->callLog().snapshots(), 16);
        QCOMPARE(rig.recorder->callLog().unwritten(), posts - 16);
        // 1,040,016 bytes, each line being 65,000 bytes and a newline. One line more would make
        // 1,105,017, over the limit, and no part of it may be written.
        QCOMPARE(QFileInfo(callLog).size(), 16 * 65001);
        // The limit is reported once although four snapshots were turned away. The total of four
        // appears later in the line about the stop.
        QCOMPARE(m_log->take(), (QStringList{QStringLiteral("пошли снимки созвона из браузера: meet, https://meet.google.com/abc-defg-hij"),
                                             QStringLiteral("снимки созвона больше не пишутся: call.jsonl дошёл до предела (1 МБ)")}));

        QVERIFY(await(rig.recorder->finish(false)));
        QCOMPARE(rig.recorder->saving(), 0);
        QCOMPARE(rig.recorder->error(), std::nullopt);
        const QStringList lines = m_log->take();
        QCOMPARE(lines.value(0), QStringLiteral("запись остановлена: 40 с, снимков созвона из браузера: 16, "
                                                "сверх предела не записано: 4"));
        QCOMPARE(rig.library->meetings().size(), 1);
        const QString folder = rig.library->meetings().first()->folder();
        QCOMPARE(QFileInfo(QDir(folder).filePath(QStringLiteral("call.jsonl"))).size(), 16 * 65001);
        QFile stored(QDir(folder).filePath(QStringLiteral("speakers.json")));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const std::optional<SpeakerTimeline> timeline = SpeakerTimeline::fromJson(stored.readAll());
        QVERIFY(timeline);
        // The sixteen written snapshots are at seconds 0 to 15, so both the muted span and the
        // turn end at 15, not at 19 or 40.
        QCOMPARE(timeline->selfMuted, (QList<SpeakerTimeline::Span>{{0, 15}}));
        QCOMPARE(timeline->speaking, (QList<SpeakerTimeline::Turn>{{QStringLiteral("Ольга"), 0, 15}}));
    }

    void mixFailureKeepsTheTracks()
    {
        Rig rig;
        QVERIFY(await(rig.recorder->start()));
        const QString folder = QDir(rig.recordings()).filePath(rig.folders().first());
        m_log->take();
        // Nothing is played: both tracks stay empty and cannot be mixed.
        QVERIFY(await(rig.recorder->finish(false)));
        QCOMPARE(rig.recorder->error(),
                 std::optional(QStringLiteral("Не свести запись: обе дорожки пустые. Сырые дорожки — в %1").arg(folder)));
        // Element 0 is the line about the stop, so the reason for the failed mix comes directly
        // after it.
        QCOMPARE(m_log->take().value(1), QStringLiteral("не свести: обе дорожки пустые"));
        // The raw folder is the only copy of the recording when mixing fails, so it must survive
        // and the message must name it.
        QVERIFY(QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral(".m4a")));
        QVERIFY(rig.library->meetings().isEmpty());
        QCOMPARE(rig.recorder->saving(), 0);
    }

    // Two ways for the disk to refuse, each paired with two ways to recover. `refused` is handed
    // on to RefusedRecord, and `then` picks the branch at the end of the test.
    void aRecordTheLibraryRefusesKeepsTheTracks_data()
    {
        QTest::addColumn<QString>("refused"); // what of the meeting the disk does not take
        QTest::addColumn<QString>("then");    // how the meeting is made once it does
        QTest::newRow("library folder immutable") << "folder" << "launch";
        QTest::newRow("meta.json's sync finds the disk full") << "record" << "launch";
        QTest::newRow("library folder immutable, retried") << "folder" << "retry";
        QTest::newRow("meta.json's sync finds the disk full, retried") << "record" << "retry";
    }

    // A recording stopped by hand whose meeting's record the library does not make: the tracks
    // stay in their folder and the line says why and where; the next launch makes the meeting,
    // or a retry does, and then the line goes, with the tracks' folder.
    void aRecordTheLibraryRefusesKeepsTheTracks()
    {
        QFETCH(QString, refused);
        QFETCH(QString, then);
        Rig rig;
        QVERIFY(await(rig.recorder->start()));
        const QString name = rig.folders().first();
        const QString folder = QDir(rig.recordings()).filePath(name);
        const QString root = rig.library->libraryRoot();
        // Known before the meeting exists, because the library names its folder after the
        // recording.
        const QString meetingFolder = QDir(root).filePath(name);
        rig.record(5);
        m_log->take();

        // Set up after recording and before finish(), so the tracks are written normally and only
        // the library's own writing is refused.
        RefusedRecord refusing(refused, root, meetingFolder);
        if (!refusing.held())
            QSKIP("this file system cannot make a folder immutable");
        const QString told = refusing.told();
        QVERIFY(await(rig.recorder->finish(false)));
        QCOMPARE(rig.recorder->error(),
                 std::optional(QStringLiteral("Запись не попала в библиотеку. %1. Сырые дорожки — в %2, попробую снова при "
                                              "следующем запуске")
                                   .arg(told, folder)));
        QCOMPARE(rig.recorder->saving(), 0);
        const QStringList lines = m_log->take();
        QCOMPARE(lines.value(0), QStringLiteral("запись остановлена: 5 с, снимков созвона из браузера: 0"));
        QCOMPARE(lines.value(lines.size() - 1),
                 QStringLiteral("встреча не создана: %1.m4a — сырые дорожки остались в %2").arg(name, folder));
        // The queue line would promise a meeting that is not on disk, and the mixing line would
        // blame the wrong step, so neither may appear.
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith(QStringLiteral("в очередь")) && !line.startsWith(QStringLiteral("не свести")),
                     qPrintable(line));
        for (const QString &track : {QStringLiteral("mic.aac"), QStringLiteral("system.aac")})
            QVERIFY(QFileInfo(QDir(folder).filePath(track)).size() > 0);
        // The mix itself succeeded. Only the meeting's record failed, which is why the .m4a lies
        // beside the raw tracks.
        QVERIFY(QFileInfo(folder + QStringLiteral(".m4a")).size() > 0);
        QCOMPARE(rig.library->meetings().size(), 1);
        // The meeting is in the library's list but marked as unwritten, and that is what retry()
        // acts on below.
        QVERIFY(rig.library->isUnwritten(rig.library->meetings().first()));

        refusing.heal();
        if (then == QLatin1String("retry")) {
            QSignalSpy errorChanged(rig.recorder.get(), &Recorder::errorChanged);
            rig.library->retry(rig.library->meetings().first());
            // Checked without waiting, so the error goes away within retry() itself and with a
            // single notification.
            QCOMPARE(rig.recorder->error(), std::nullopt);
            QCOMPARE(errorChanged.count(), 1);
            QVERIFY(!rig.library->isUnwritten(rig.library->meetings().first()));
            // The raw tracks are removed some time after the record has been written, hence the
            // waiting check.
            QTRY_VERIFY(!QFileInfo::exists(folder));
            QVERIFY(QFileInfo::exists(QDir(meetingFolder).filePath(QStringLiteral("meta.json"))));
            return;
        }

        // The next launch, the disk taking writes again.
        rig.recorder.reset();
        LibraryOptions options;
        options.root = root;
        Library library(options);
        // Taken from the folder's path because the recorder, which would have told it, no longer
        // exists.
        const QString recordings = QFileInfo(folder).path();
        Recovery recovery(library, [recordings] { return recordings; }, [](const QString &) { return false; });
        recovery.run();
        QTRY_VERIFY_WITH_TIMEOUT(recovery.isFinished(), 60000);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(library.meetings().size(), 1);
        QCOMPARE(library.meetings().first()->folder(), meetingFolder);
        QCOMPARE(library.meetings().first()->meta().source, folder + QStringLiteral(".m4a"));
        // Recovery has to do the whole hand-over, the timeline of speakers included, and not just
        // write the meeting's record.
        QVERIFY(QFileInfo::exists(QDir(meetingFolder).filePath(QStringLiteral("speakers.json"))));
    }

    void idleFinishAndDiscardDoNothing()
    {
        Rig rig;
        QVERIFY(await(rig.recorder->finish(false)));
        QVERIFY(await(rig.recorder->discard()));
        // While a start is under way, too.
        const QFuture<void> started = rig.recorder->start();
        // With no recording running yet, finish() and discard() return without cancelling the
        // start, which then completes normally.
        QVERIFY(await(rig.recorder->finish(false)));
        QVERIFY(await(rig.recorder->discard()));
        QVERIFY(await(started));
        QVERIFY(rig.recorder->startedAt());
        // The one line is that of the start, so the finishes and the discards wrote nothing.
        QCOMPARE(m_log->take().size(), 1);
        QVERIFY(await(rig.recorder->discard()));
    }

    void discardThrowsAway()
    {
        Rig rig;
        QVERIFY(await(rig.recorder->start(QStringLiteral("Zoom"))));
        // Longer than 60 s, so the recording goes because of the discard and not because it was
        // too short.
        rig.record(90);
        m_log->take();
        QVERIFY(await(rig.recorder->discard()));
        // Compared as the whole list: a discard writes this line alone, without the line about a
        // stop that finish() writes.
        QCOMPARE(m_log->take(), QStringList{QStringLiteral("выброшена по кнопке «Не записывать этот созвон»")});
        QVERIFY(rig.folders().isEmpty());
        QVERIFY(rig.library->meetings().isEmpty());
        QCOMPARE(rig.recorder->saving(), 0);
    }

    void snapshotBeforeTheStart_data()
    {
        // The two rows lie on either side of ten seconds: a snapshot 9 s old still belongs to the
        // new recording, one 11 s old does not.
        QTest::addColumn<int>("secondsBefore");
        QTest::addColumn<bool>("carried");
        QTest::newRow("9 s") << 9 << true;
        QTest::newRow("11 s") << 11 << false;
    }

    void snapshotBeforeTheStart()
    {
        QFETCH(int, secondsBefore);
        QFETCH(bool, carried);
        Rig rig;
        // Given straight to the call log, without a bridge, while nothing is being recorded.
        rig.recorder->callLog().received(zoomSnapshot);
        // Only the monotonic clock moves, so the snapshot's age is measured on that clock and not
        // by the time written in the snapshot.
        rig.clock->advance(std::chrono::seconds(secondsBefore));
        QVERIFY(await(rig.recorder->start(QStringLiteral("Zoom"))));
        const QString log = QDir(QDir(rig.recordings()).filePath(rig.folders().first())).filePath(QStringLiteral("call.jsonl"));
        QCOMPARE(QFileInfo::exists(log), carried);
        if (carried) {
            QFile file(log);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), zoomSnapshot + '\n');
        }
        QCOMPARE(rig.recorder->callLog().link(), carried ? std::optional(QStringLiteral("https://zoom.us/j/123")) : std::nullopt);
        // The carried snapshot is in the file and supplies the link, yet the counter covers only
        // those that arrive during the recording.
        QCOMPARE(rig.recorder->callLog().snapshots(), 0);
        QVERIFY(await(rig.recorder->discard()));
    }

    void autoRecordSwitch_data()
    {
        QTest::addColumn<bool>("sandbox");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("initial");
        QTest::addColumn<bool>("byArgument");
        QTest::newRow("stored") << false << QStringList{} << true << false;
        QTest::newRow("sandbox ignores the stored setting") << true << QStringList{} << false << false;
        QTest::newRow("sandbox, YES") << true << QStringList{"-autoRecord", "YES"} << true << true;
        QTest::newRow("sandbox, 1") << true << QStringList{"-autoRecord", "1"} << true << true;
        QTest::newRow("sandbox, false") << true << QStringList{"-autoRecord", "false"} << false << false;
    }

    void autoRecordSwitch()
    {
        QFETCH(bool, sandbox);
        QFETCH(QStringList, arguments);
        QFETCH(bool, initial);
        QFETCH(bool, byArgument);
        // The stored setting is on in every row. That makes the sandbox rows meaningful: without
        // an argument the switch is off although the store says on.
        Rig rig(arguments, sandbox, nullptr, [](Defaults &store) { store.setBoolean(QStringLiteral("autoRecord"), true); });
        QCOMPARE(rig.recorder->autoRecord(), initial);
        QCOMPARE(rig.recorder->autoRecordByArgument(), byArgument);

        // Writing the value it holds stores it again, and notifies nobody.
        rig.store.set(QStringLiteral("autoRecord"), QStringLiteral("elsewhere"));
        const QVariant before = rig.store.value(QStringLiteral("autoRecord"));
        QSignalSpy changed(rig.recorder.get(), &Recorder::autoRecordChanged);
        rig.recorder->setAutoRecord(initial);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(rig.recorder->autoRecord(), initial);
        QCOMPARE(rig.recorder->autoRecordByArgument(), byArgument);
        if (sandbox)
            QCOMPARE(rig.store.value(QStringLiteral("autoRecord")), before);
        else
            QCOMPARE(rig.store.boolean(QStringLiteral("autoRecord")), std::optional(initial));
        rig.recorder->setAutoRecord(!initial);
        QCOMPARE(changed.count(), 1);
        // From here on the switch, not the launch, turned it on or off.
        QVERIFY(!rig.recorder->autoRecordByArgument());
        // Even when this equals what the argument asked for, the switch must not go back to being
        // counted as set by the launch.
        rig.recorder->setAutoRecord(true);
        QVERIFY(rig.recorder->autoRecord());
        QVERIFY(!rig.recorder->autoRecordByArgument());
        rig.recorder->setAutoRecord(!initial);
        if (sandbox)
            QCOMPARE(rig.store.value(QStringLiteral("autoRecord")), before);
        else
            QCOMPARE(rig.store.boolean(QStringLiteral("autoRecord")), std::optional(!initial));
    }

    void quitMidRecordingLeavesTracksAndLock()
    {
        Rig rig;
        QVERIFY(await(rig.recorder->start(QStringLiteral("Zoom"))));
        rig.record(3);
        const QString folder = QDir(rig.recordings()).filePath(rig.folders().first());
        // Emits the application's quit signal without ending the test's own event loop. The direct
        // connection runs the handlers before the call returns, so the checks below need no
        // waiting.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY(!rig.captures->microphoneSource->isListening());
        QVERIFY(!rig.captures->callSound->isOpen());
        QVERIFY(QFileInfo(QDir(folder).filePath(QStringLiteral("mic.aac"))).size() > 0);
        QVERIFY(QFileInfo(QDir(folder).filePath(QStringLiteral("system.aac"))).size() > 0);
        // The marker made at the start must still be there, since the recording was neither
        // finished nor thrown away.
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral(".writing"))));
        // Nothing else changed: no hand-over, the state is untouched.
        QVERIFY(rig.recorder->startedAt());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral(".m4a")));
        QVERIFY(rig.library->meetings().isEmpty());
    }

    void quitWhileAStartIsUnderWay()
    {
        auto held = std::make_shared<HeldAudioSystem>();
        Rig rig({}, false, nullptr, {}, held);
        const QFuture<void> started = rig.recorder->start(QStringLiteral("Zoom"));
        // The opening waits for the sound server's process list, off the GUI thread.
        QVERIFY(QTest::qWaitFor([&] { return held->asked.tryAcquire(); }, 10000));
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        // More permits than one question needs, so any further question about the process list
        // passes too and the start can finish.
        held->gate.release(100);
        // A start cut off by the quit still has to finish its future, or whoever waits for it
        // would wait for ever.
        QVERIFY(await(started));
        // Neither capture runs into the exit.
        QCOMPARE(rig.recorder->startedAt(), std::nullopt);
        // The quit may come before or after the capture objects are made, so either is accepted:
        // no object, or one that was never opened.
        QVERIFY(!rig.captures->callSound || rig.captures->callSound->opens == 0);
        QVERIFY(!rig.captures->microphoneSource || rig.captures->microphoneSource->listens == 0);
    }

    // ---- the watch loop ----

    void candidatesInProcessOrder()
    {
        // One player, three microphone users under two names, and a program that is no calling
        // application. Zoom appears with two processes, which must give a single candidate.
        QList<AudioProcess> processes = AudioProcess::of({
            FakeAudioSystem::player(QStringLiteral("slack"), 10),
            FakeAudioSystem::microphoneUser(QStringLiteral("telegram-desktop"), 20),
            FakeAudioSystem::microphoneUser(QStringLiteral("zoom"), 30),
            FakeAudioSystem::microphoneUser(QStringLiteral("zoom"), 31, 1),
            FakeAudioSystem::microphoneUser(QStringLiteral("paplay"), 40),
        });
        const QStringList all = WatchPass::candidates(processes, [](const QString &) { return true; });
        // Telegram and Zoom are left, in the order of their processes. Slack only plays sound, and
        // paplay uses the microphone but is not a known application.
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.last(), QStringLiteral("Zoom"));
        // Switched off: not a candidate, but still in the active set.
        const QStringList on = WatchPass::candidates(processes, [](const QString &name) { return name != QLatin1String("Zoom"); });
        QVERIFY(!on.contains(QStringLiteral("Zoom")));
        QVERIFY(WatchPass::active(processes).contains(QStringLiteral("Zoom")));
        QCOMPARE(WatchPass::summary(std::nullopt, {}), QStringLiteral("микрофон: —, звук/микрофон у: —"));
        // The names are given as Zoom, Slack and come out sorted, so the same set always makes the
        // same line and a changed order is not taken for news.
        QCOMPARE(WatchPass::summary(QStringLiteral("Zoom"), {QStringLiteral("Zoom"), QStringLiteral("Slack")}),
                 QStringLiteral("микрофон: Zoom, звук/микрофон у: Slack, Zoom"));
    }

    void offStateTouchesNothing()
    {
        Rig rig;
        rig.audio->list = {FakeAudioSystem::microphoneUser(QStringLiteral("zoom"), 30)};
        QVERIFY(!rig.recorder->autoRecord());
        QVERIFY(await(rig.recorder->watch()));
        // With the switch off a pass must end before it asks the sound server anything, not merely
        // ignore the answer.
        QCOMPARE(rig.audio->calls, 0);
        QVERIFY(m_log->take().isEmpty());
        QCOMPARE(rig.recorder->tracker().app, std::nullopt);
    }

    void loopStartsAndFinishesACall()
    {
        Rig rig({QStringLiteral("-autoRecord"), QStringLiteral("YES")}, true);
        // Two streams of the same process 30, one recording and one playing, which the log counts
        // as one process.
        rig.audio->list = {FakeAudioSystem::microphoneUser(QStringLiteral("zoom"), 30),
                           FakeAudioSystem::player(QStringLiteral("zoom"), 30, 1)};
        QVERIFY(await(rig.recorder->watch()));
        QCOMPARE(m_log->take(), (QStringList{QStringLiteral("микрофон: Zoom, звук/микрофон у: Zoom"),
                                             QStringLiteral("созвон начался в Zoom"),
                                             QStringLiteral("запись: звук Zoom, процессов 1 → Созвон 05.03.2026 14-07-09")}));
        QCOMPARE(rig.recorder->app(), std::optional(QStringLiteral("Zoom")));
        // The summary line is written only when it changes.
        rig.record(70);
        m_log->take();
        QVERIFY(await(rig.recorder->watch()));
        QVERIFY(m_log->take().isEmpty());

        // The call ends: 15 quiet seconds later the loop finishes it.
        rig.audio->list.clear();
        // The quiet time is counted from this pass, the first one that finds the application gone.
        QVERIFY(await(rig.recorder->watch()));
        QCOMPARE(m_log->take(), QStringList{QStringLiteral("микрофон: —, звук/микрофон у: —")});
        // One second more than the 15 quiet seconds after which the loop takes the call as ended.
        rig.record(16);
        m_log->take();
        QVERIFY(await(rig.recorder->watch()));
        const QStringList lines = m_log->take();
        QCOMPARE(lines.value(0), QStringLiteral("созвон кончился: 15 с приложение не трогало ни микрофон, ни звук"));
        // 70 s of call and 16 s of quiet: the wait for the end of the call is part of the
        // recording.
        QCOMPARE(lines.value(1), QStringLiteral("запись остановлена: 86 с, снимков созвона из браузера: 0"));
        QVERIFY(lines.value(2).startsWith(QStringLiteral("в очередь: ")));
        QCOMPARE(rig.library->meetings().size(), 1);
    }

    void loopNeverFinishesARecordingByHand()
    {
        Rig rig({QStringLiteral("-autoRecord"), QStringLiteral("YES")}, true);
        QVERIFY(await(rig.recorder->start()));
        rig.audio->list = {FakeAudioSystem::microphoneUser(QStringLiteral("zoom"), 30)};
        QVERIFY(await(rig.recorder->watch()));
        // A recording runs: the loop starts nothing over it.
        QCOMPARE(rig.captures->made, 2);
        rig.audio->list.clear();
        // Ten passes 2 s apart are 20 quiet seconds, more than the 15 that end an automatic
        // recording, and this one must go on.
        for (int i = 0; i < 10; ++i) {
            rig.record(2);
            QVERIFY(await(rig.recorder->watch()));
        }
        QVERIFY(rig.recorder->startedAt());
        QCOMPARE(rig.recorder->app(), std::nullopt);
        QVERIFY(await(rig.recorder->discard()));
    }

    void theLoopWaitsForAHandOver()
    {
        // Built as the program builds it: the loop runs on its own, on the test's clock.
        Rig rig({QStringLiteral("-autoRecord"), QStringLiteral("YES")}, true, nullptr, {},
                std::make_shared<FakeAudioSystem>(), false);
        rig.audio->list = {FakeAudioSystem::microphoneUser(QStringLiteral("zoom"), 30)};
        // The first pass runs at once.
        rig.clock->advance(0s);
        QTRY_VERIFY(rig.recorder->startedAt());
        // 35 × 2 s are 70 s, over the limit of 60, so the recording is saved rather than dropped.
        // The short waits let each pass finish before the clock moves again.
        for (int i = 0; i < 35; ++i) {
            rig.record(2);
            QTest::qWait(5);
        }
        rig.audio->list.clear();
        // Advances the clock in steps of 2 s, at most 50 of them, so a loop that never ends the
        // recording fails the test. The 15 quiet seconds need about eight steps.
        const auto passesUntil = [&rig](const std::function<bool()> &done) {
            for (int i = 0; i < 50 && !done(); ++i) {
                rig.record(2);
                QTest::qWait(20);
            }
            return done();
        };
        QVERIFY(passesUntil([&rig] { return !rig.recorder->startedAt(); }));
        // The recording has ended but its hand-over has not, which is the state the next part of
        // the test needs.
        QVERIFY(rig.recorder->saving() > 0);
        // Time goes by on the loop's clock while the recording is mixed: no pass runs.
        const int asked = rig.audio->calls;
        while (rig.recorder->saving() > 0) {
            rig.clock->advance(2s);
            QTest::qWait(20);
        }
        QCOMPARE(rig.audio->calls, asked);
        QCOMPARE(rig.library->meetings().size(), 1);
        // The next pass comes 2 s after the hand-over has ended.
        QTest::qWait(50);
        rig.clock->advance(1s);
        // After one of the two seconds there must still be no pass. The short wait gives a wrong
        // one the chance to show itself.
        QTest::qWait(50);
        QCOMPARE(rig.audio->calls, asked);
        rig.clock->advance(1s);
        QTRY_VERIFY(rig.audio->calls > asked);
    }

    void browserGateLogsAReasonOnce()
    {
        FakeTabs tabs;
        // The Rig gets a pointer to `tabs`, so `tabs` is declared first and is destroyed after it.
        Rig rig({QStringLiteral("-autoRecord"), QStringLiteral("YES")}, true, &tabs);
        tabs.contact = true;
        // The browser holds the microphone, but its page is no meeting site, so the gate has to
        // keep the recording from starting.
        tabs.addresses = {QStringLiteral("https://www.youtube.com/watch?v=1")};
        rig.audio->list = {FakeAudioSystem::microphoneUser(QStringLiteral("chrome"), 50)};
        QVERIFY(await(rig.recorder->watch()));
        const QStringList first = m_log->take();
        // The reason for not recording and then the summary. The second pass finds both unchanged
        // and writes nothing.
        QCOMPARE(first.size(), 2);
        QVERIFY(first.value(1).startsWith(QStringLiteral("микрофон: —")));
        QVERIFY(await(rig.recorder->watch()));
        QVERIFY(m_log->take().isEmpty());
        QVERIFY(tabs.asked > 0);
        QCOMPARE(rig.captures->made, 0);

        // On a meeting site it records.
        tabs.addresses = {QStringLiteral("https://meet.google.com/abc-defg-hij")};
        // The recorder has not been rebuilt: an earlier refusal must not stick once the page has
        // changed.
        QVERIFY(await(rig.recorder->watch()));
        QVERIFY(rig.recorder->startedAt());
        QVERIFY(await(rig.recorder->discard()));
    }
};

QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
