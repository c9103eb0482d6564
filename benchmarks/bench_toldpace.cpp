// How often work that moves faster than anyone listens is told to a screen reader, as a listener
// on the accessibility bus hears it (tests/app/fixtures/controlreader.py log): a clip saved from
// its sheet, whose bar holds the keyboard and tells its progress, and a recording with the tray's
// panel open while a voice swells and fades in the microphone, whose meters and source tell their
// levels. For every node that tells, it prints how many times it told, over how many seconds, and
// the pace. Goal: at most once a second each (a second's grace at each end of the run).
//   make bench BENCH=toldpace
//   bench_toldpace [recording seconds, 8 by default]
#include "accessibilitybus.h"
#include "app/platformlayers.h"
#include "app/talvorenapp.h"
#include "clips/clipframe.h"
#include "clips/cliproute.h"
#include "clips/views/clipsheet.h"
#include "engine/enginesettings.h"
#include "fakesoundoutput.h"
#include "library/library.h"
#include "library/meeting.h"
#include "libraryfixture.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/sheet.h"
#include "meetingfixture.h"
#include "menubar/menubar.h"
#include "menubar/menupanel.h"
#include "recording/recorder.h"
#include "services/defaults.h"
#include "services/settings.h"
#include "testaudio.h"
#include "testenv.h"
#include "ui/buttonstyles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString controlReader = QStringLiteral(BENCH_SOURCE_DIR "/../tests/app/fixtures/controlreader.py");

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A listener that notes what Orca would hear for at most `seconds`, or until a second after it
// hears a line that begins with `until`; none when it does not start listening.
std::unique_ptr<QProcess> listen(int seconds, const QString &until)
{
    QStringList arguments{QStringLiteral("log"), QString::number(QCoreApplication::applicationPid()),
                          QString::number(seconds)};
    if (!until.isEmpty())
        arguments << until;
    std::unique_ptr<QProcess> listener = AccessibilityBus::launch(controlReader, arguments);
    if (!listener
        || !waitFor([&] { return listener->canReadLine() || listener->state() == QProcess::NotRunning; }, 30000)
        || listener->readLine().trimmed() != QByteArray("listening"))
        return nullptr;
    return listener;
}

// Prints how often each node told a line that begins with `told`, over `elapsed` seconds; the
// node is what comes before its value or its description. False when some node told more often
// than once a second.
bool report(const char *what, QProcess &listener, const QString &told, const QString &notice, double elapsed)
{
    QHash<QString, int> byNode;
    int notices = 0;
    for (const QByteArray &line : listener.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QString heard = QJsonDocument::fromJson(line).object().value(QStringLiteral("line")).toString();
        if (heard.startsWith(notice))
            ++notices;
        if (heard.startsWith(told))
            ++byNode[heard.section(u'=', 0, 0).section(QStringLiteral(" — "), 0, 0)];
    }
    std::printf("%s: %.1f s, «%s» heard %d time(s)\n", what, elapsed, qPrintable(notice.mid(notice.indexOf(u':') + 1)),
                notices);
    bool kept = true;
    for (auto it = byNode.cbegin(); it != byNode.cend(); ++it) {
        const double pace = *it / std::max(elapsed, 1.0);
        const bool within = *it <= int(elapsed) + 2;
        kept = kept && within;
        std::printf("  %s: told %d times, %.2f a second%s\n", qPrintable(it.key()), *it, pace,
                    within ? "" : " (more than once a second)");
    }
    if (byNode.isEmpty())
        std::printf("  nothing told\n");
    std::fflush(stdout);
    return kept;
}

} // namespace

int main(int argc, char *argv[])
{
    const int recordingSeconds = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : 8;
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    TempHome home;
    const QString root = home.file(QStringLiteral("Library"));
    qputenv("TALVOREN_LIBRARY", root.toUtf8());
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty()) {
        std::printf("no screen reader's client on this machine: %s\n", qPrintable(missing));
        return 0;
    }
    AccessibilityBus bus;
    if (!bus.start()) {
        std::printf("the accessibility bus did not start\n");
        return 0;
    }

    MeetingSpec spec;
    spec.folder = QStringLiteral("planning");
    spec.date = QDateTime::currentDateTime().addDays(-1);
    spec.title = QStringLiteral("Планёрка по релизу");
    spec.speakers = {{QStringLiteral("SPEAKER_00"), 40}, {QStringLiteral("SPEAKER_01"), 20}};
    if (!LibraryFixture::write(root, spec)
        || !MeetingFixture::write(root + QStringLiteral("/planning"), MeetingFixture::conversation())
        || !TestAudio::make(root + QStringLiteral("/planning/audio.m4a"),
                            QStringLiteral("sine=frequency=440:sample_rate=16000"), 90)) {
        std::printf("the meeting was not made\n");
        return 1;
    }
    if (!Settings::setRecognition(Recognition::Cloud)
        || !Defaults::standard().setBoolean(QStringLiteral("onboarded"), true)) {
        std::printf("the settings were not written\n");
        return 1;
    }

    PlatformLayers layers = PlatformLayers::linuxDesktop();
    layers.sound = std::make_shared<FakeSoundOutput>();
    TalvorenApp app(layers);
    app.launch({QStringLiteral("talvoren")});
    if (!waitFor([&] { return app.library().isLoaded() && !app.library().meetings().isEmpty(); }, 30000)) {
        std::printf("the library did not load\n");
        return 1;
    }
    app.mainWindow().show();
    bool kept = true;

    // A clip of the first turn's first words, saved from its sheet while its bar has the keyboard.
    {
        Meeting *meeting = app.library().meetings().first();
        // The transcript is read once the meeting is shown.
        app.library().setSelection(meeting->folder());
        if (!waitFor([&] { return !meeting->turns().isEmpty(); }, 30000)) {
            std::printf("the transcript was not read\n");
            return 1;
        }
        ClipRoute::open(*meeting, meeting->turns().first(), {0, 3}, true);
        ClipSheet *sheet = nullptr;
        if (!waitFor([&] {
                sheet = qobject_cast<ClipSheet *>(app.mainWindow().clipSheet()->content());
                return sheet && sheet->isVisible() && sheet->frame();
            },
                     30000)) {
            std::printf("the clip sheet did not open\n");
            return 1;
        }
        const QString notice = QStringLiteral("notice notification:Сохранено: ролик.mp4");
        const std::unique_ptr<QProcess> listener = listen(120, notice);
        if (!listener) {
            std::printf("the listener did not start\n");
            return 1;
        }
        QElapsedTimer took;
        took.start();
        sheet->saveButton()->setFocus(Qt::TabFocusReason);
        sheet->saveTo(home.file(QStringLiteral("ролик.mp4")));
        waitFor([&] { return listener->state() == QProcess::NotRunning; }, 150000);
        kept = report("clip saved", *listener, QStringLiteral("value "), notice, took.elapsed() / 1000.0) && kept;
        ClipRoute::shared().setDraft(std::nullopt);
    }

    // A recording with the panel open, a voice in the microphone that moves the meters all the time.
    {
        app.menuBar().showPanel();
        if (!waitFor([&] { return app.menuBar().panel() && app.menuBar().panel()->isVisible(); }, 10000)) {
            std::printf("the panel did not open\n");
            return 1;
        }
        const QString sound = home.file(QStringLiteral("voice.wav"));
        if (!TestAudio::make(sound,
                             QStringLiteral("sine=frequency=300:sample_rate=48000,"
                                            "volume='0.1+0.8*abs(sin(3*t))':eval=frame"),
                             recordingSeconds + 4)) {
            std::printf("the voice was not made\n");
            return 1;
        }
        const QString notice = QStringLiteral("notice notification:Идёт запись");
        const std::unique_ptr<QProcess> listener = listen(recordingSeconds, {});
        if (!listener) {
            std::printf("the listener did not start\n");
            return 1;
        }
        QProcess voice;
        voice.start(QStringLiteral("paplay"), {QStringLiteral("--device=mic_feed"), sound});
        QElapsedTimer took;
        took.start();
        app.recorder().start();
        waitFor([&] { return listener->state() == QProcess::NotRunning; }, (recordingSeconds + 40) * 1000);
        const double elapsed = took.elapsed() / 1000.0;
        const bool recorded = app.recorder().startedAt().has_value();
        app.recorder().discard();
        waitFor([&] { return !app.recorder().startedAt() && !app.recorder().starting(); }, 10000);
        if (voice.state() != QProcess::NotRunning) {
            voice.kill();
            voice.waitForFinished();
        }
        if (recorded)
            kept = report("recording with the panel open", *listener, QStringLiteral("description "), notice, elapsed)
                && kept;
        else
            std::printf("recording with the panel open: nothing records on this desktop\n");
    }
    std::printf("told at most once a second each: %s\n", kept ? "yes" : "no");
    app.mainWindow().hide();
    return 0;
}
