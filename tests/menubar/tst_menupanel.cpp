// The tray's panel against stand-ins of the recorder and the permission model and a real
// library on a temporary root: its sections in each state, its keys and actions, its rows,
// the recording card, and the panel's time texts.
#include "fakeaudiosystem.h"
#include "fakecapturefactory.h"
#include "fakenotificationcenter.h"
#include "faketraysources.h"
#include "library/library.h"
#include "library/meeting.h"
#include "manualclock.h"
#include "menubar/menupanel.h"
#include "menubar/panelrows.h"
#include "menubar/recordingcard.h"
#include "menubar/trayadapters.h"
#include "permissions/permissions.h"
#include "recording/bridge/consentnote.h"
#include "recording/bridge/extensionlink.h"
#include "recording/detect/meetingapp.h"
#include "recording/recorder.h"
#include "services/defaults.h"
#include "services/windowhandoff.h"
#include "settings/settingsroute.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/buttonstyles.h"
#include "ui/countingtext.h"
#include "ui/icon.h"
#include "ui/toggleswitch.h"
#include "ui/tooltip.h"
#include "ui/watchingcat.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// Puts one meeting folder on disk in the shape the library loads, so it must run before the
// Library is made. The meta names a source.m4a that is never created, since these tests look only
// at the meta, the state and the finished text. A failed QVERIFY here leaves only this helper: the
// test is marked failed but carries on with a half-written folder.
void writeMeeting(const QString &root, const QString &name, const QDateTime &added, bool done)
{
    Meta meta;
    meta.source = root + "/" + name + "/source.m4a";
    meta.addedAt = added;
    QVERIFY(QDir().mkpath(root + "/" + name));
    QVERIFY(meta.write(root + "/" + name + "/meta.json"));
    // The presence of meeting.md is what makes a meeting count as done when the library reads the
    // folder. The folders written without it are given their state by hand in the tests.
    if (done) {
        QFile file(root + "/" + name + "/meeting.md");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# done\n");
    }
}

// A local time in December 2026, the month that holds the fixed "now" of the stamp tests. The
// stamp tests use it as it is, while the meetings' metas take it through toUTC(), so a day lands
// on the same local date in any time zone.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), Qt::LocalTime);
}

} // namespace

class TestMenuPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // The folder is deleted along with this object, so it has to outlive the library that reads
    // it.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<FakeTrayRecorder> m_recorder;
    std::unique_ptr<FakeTrayPermissions> m_permissions;
    // Shared because the panel and the cards take part in owning it. Time on it moves only when a
    // test calls advance(), so timed states can be checked to the millisecond without waiting.
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<MenuPanel> m_panel;

    // Makes the library on a fresh temporary root and returns once it has loaded. A test calls it
    // at most once and before panel(): a second call would delete the folder under the library
    // still in use and leave a panel with a dangling pointer.
    Library &library(const std::function<void(const QString &root)> &fill = {})
    {
        m_root = std::make_unique<QTemporaryDir>();
        // The meetings are written before the Library is constructed, so its first load finds them
        // and no test depends on the library noticing later changes on disk.
        if (fill)
            fill(m_root->path());
        LibraryOptions options;
        options.root = m_root->path();
        options.fullUserName = QStringLiteral("Тест Тестов");
        m_library = std::make_unique<Library>(options);
        // QTRY_VERIFY contains a bare return, which would not compile in a function that returns a
        // reference, so it sits in a lambda of its own. If loading times out, the test is marked
        // failed and still goes on with the unloaded library.
        [&] { QTRY_VERIFY(m_library->isLoaded()); }();
        return *m_library;
    }

    // Builds and shows the panel, which also starts its first permission refresh. With
    // FakeTrayPermissions that refresh stays open until the test calls finishRefresh().
    MenuPanel &panel()
    {
        // A test that did not ask for meetings gets an empty library, since the panel is always
        // given one.
        if (!m_library)
            library();
        m_panel = std::make_unique<MenuPanel>(m_recorder.get(), m_library.get(), m_permissions.get(), m_clock);
        m_panel->show();
        return *m_panel;
    }

    // Finds a meeting by its folder, joined exactly as writeMeeting() joins it. The callers use
    // the result without checking it, so the name has to be one the fill function wrote.
    Meeting *meeting(const QString &name) { return m_library->meeting(m_root->path() + "/" + name); }

private Q_SLOTS:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees what another left behind. The temporary home comes first, and in cleanup() it goes
    // last, so both resets of the defaults run while it is in place.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_recorder = std::make_unique<FakeTrayRecorder>();
        m_permissions = std::make_unique<FakeTrayPermissions>();
        m_clock = std::make_shared<ManualClock>();
    }

    // Runs after each test or row, a failed one included. The order matters: the panel points to
    // the library, and the library reads the root folder, so they go in that order.
    void cleanup()
    {
        m_panel.reset();
        m_library.reset();
        m_root.reset();
        // The window opener and the settings route are shared by the whole process. An opener set
        // by a test holds a reference to that test's local list, which would dangle if a later
        // test opened a window through it.
        WindowHandOff::reset();
        SettingsRoute::shared().setShown(false);
        Defaults::resetStandard();
        m_home.reset();
    }

    // ---- the time texts ----

    void clock_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        // Seconds are cut off, not rounded: 59.9 must not show a minute that has not passed yet.
        QTest::newRow("59.9 s") << 59.9 << "00:59";
        QTest::newRow("a minute and one") << 61.0 << "01:01";
        QTest::newRow("3599 s") << 3599.0 << "59:59";
        // Hours appear only from 3600 s on and are not padded, so the text goes from 59:59 to
        // 1:00:00 and grows by another character at ten hours.
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00";
        // A start that lies ahead of the current time, as after a change of the system clock,
        // gives a negative length, which is shown as zero.
        QTest::newRow("negative") << -5.0 << "00:00";
        // NaN fails every comparison, so a plain "less than zero" check lets it through, and
        // converting it to an integer is undefined in C++. It has to be caught separately.
        QTest::newRow("not a number") << qQNaN() << "00:00";
    }

    void clock()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(MenuPanel::clock(seconds), text);
    }

    // The choice goes by calendar days, not by hours passed. 13 December 23:00 is only 16 hours
    // before now, yet it reads as yesterday, while anything today shows its time.
    void stamp_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("text");
        // Now is Monday, 14 December 2026, 15:00.
        QTest::newRow("earlier today") << at(14, 9, 5) << "09:05";
        QTest::newRow("later today") << at(14, 23, 59) << "23:59";
        // A date ahead of now falls in with today and shows its time. There is no word for
        // tomorrow.
        QTest::newRow("tomorrow") << at(15, 8, 30) << "08:30";
        QTest::newRow("yesterday") << at(13, 23, 0) << "Вчера";
        QTest::newRow("two days ago") << at(12, 10) << "Сб";
        // Six days is the furthest a weekday reaches. At seven days the weekday would be Monday
        // again, the same as today, so the text changes to day and month.
        QTest::newRow("six days ago") << at(8, 10) << "Вт";
        QTest::newRow("seven days ago") << at(7, 10) << "7 дек.";
        // The year is left out even when it differs from the current one.
        QTest::newRow("last year") << QDateTime(QDate(2025, 3, 1), QTime(10, 0)) << "1 мар.";
    }

    void stamp()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, text);
        // "Now" is passed in as an argument, so the result does not depend on the day the tests
        // are run.
        QCOMPARE(MenuPanel::stamp(date, at(14, 15)), text);
    }

    // ---- the auto-record row ----

    void siteNames_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("names");
        // A line with a bare * covers everything, so it replaces the list: Zoom is not named
        // beside it.
        QTest::newRow("any site") << "zoom.us\n*\n" << QStringList{"любой сайт"};
        // A site outside the table of platforms adds no name, and a line that starts with # is
        // skipped even if it holds a known site.
        QTest::newRow("nothing known") << "example.com\n# zoom.us\n" << QStringList{};
        // The names follow the platform table and not the order of the rules: ktalk.ru is written
        // first here and its platform is named last.
        QTest::newRow("three platforms in table order")
            << "ktalk.ru\nzoom.us\nmeet.google.com\n" << QStringList{"Google Meet", "Zoom", "Контур.Толк"};
        // A rule may be a full address. The scheme and the path do not get in the way of matching
        // the host.
        QTest::newRow("one site names its platform") << "https://teams.live.com/meet/1" << QStringList{"Microsoft Teams"};
    }

    void siteNames()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, names);
        QCOMPARE(MenuPanel::siteNames(rules), names);
    }

    // Two texts are made from the same input. The subtitle has to fit a row, so from three names
    // on it keeps the first and counts the rest, 3 - 1 = 2. The help has room and lists them all.
    void subtitleAndHelp_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("help");
        const QString general = "Запись начнётся сама, когда начнётся созвон. Приложения и сайты — в настройках";
        const QString named = "Запись начнётся сама, когда начнётся созвон в приложении или на сайте: ";
        // Being off outweighs the names: with Zoom in the list the subtitle still says only that
        // it is off, and the help stays general.
        QTest::newRow("off") << false << QStringList{"Zoom"} << "Выключена — только вручную" << general;
        QTest::newRow("no names") << true << QStringList{} << "Приложения созвонов, без браузера" << general;
        QTest::newRow("any site") << true << QStringList{"любой сайт"} << "любой сайт" << named + "любой сайт";
        QTest::newRow("two names") << true << QStringList{"Google Meet", "Zoom"} << "Google Meet, Zoom"
                                   << named + "Google Meet, Zoom";
        QTest::newRow("three names") << true << QStringList{"Google Meet", "Zoom", "Webex"}
                                     << "Google Meet и ещё 2" << named + "Google Meet, Zoom, Webex";
    }

    void subtitleAndHelp()
    {
        QFETCH(bool, on);
        QFETCH(QStringList, names);
        QFETCH(QString, subtitle);
        QFETCH(QString, help);
        QCOMPARE(MenuPanel::subtitle(on, names), subtitle);
        QCOMPARE(MenuPanel::help(on, names), help);
    }

    void theRowReadsTheStoredRules()
    {
        // The rules are stored before the panel is built, so this covers reading them at the
        // start. All three sites are known platforms and Zoom comes first among them in the table,
        // hence one name and two more.
        Defaults::standard().set(QStringLiteral("autoRecordSites"), QStringLiteral("zoom.us\nwebex.com\nktalk.ru\n"));
        m_recorder->setAuto(true);
        MenuPanel &shown = panel();
        QCOMPARE(shown.autoRecordSubtitle(), QString("Zoom и ещё 2"));
        shown.autoRecordSwitch()->click();
        QCOMPARE(m_recorder->calls, QStringList{"autoRecord 0"});
        // The subtitle follows the recorder's new state at once, with no event loop in between,
        // and the click leaves the panel open.
        QCOMPARE(shown.autoRecordSubtitle(), QString("Выключена — только вручную"));
        QVERIFY(shown.isVisible());
    }

    // ---- sections ----

    void idleWithAnEmptyLibrary()
    {
        // No library was asked for, so panel() makes an empty one. This is the base state: nothing
        // records, nothing is processed, and the recent section shows its placeholder instead of
        // rows.
        MenuPanel &shown = panel();
        QCOMPARE(shown.stateText(), QString("Автозапись выключена"));
        QVERIFY(shown.recordButton()->isVisible());
        QVERIFY(shown.recordButton()->isEnabled());
        QCOMPARE(shown.recordButton()->text(), QString("Записать созвон"));
        QVERIFY(!shown.stopButton()->isVisible());
        QVERIFY(!shown.errorPlaque()->isVisible());
        QVERIFY(!shown.showsProcessing());
        QCOMPARE(shown.recentEmptyText(), QString("Записанные созвоны появятся здесь"));
        QCOMPARE(shown.width(), MenuPanel::panelWidth);
    }

    void startingCannotBePressed()
    {
        m_recorder->setStarting(true);
        MenuPanel &shown = panel();
        QCOMPARE(shown.recordButton()->text(), QString("Запускаю…"));
        QVERIFY(!shown.recordButton()->isEnabled());
        // Calls the action directly, past the disabled button. The method has to refuse by itself
        // while a start is under way, or a second start would reach the recorder.
        shown.recordOrStop();
        QVERIFY(m_recorder->calls.isEmpty());
    }

    void recordingByHand()
    {
        m_recorder->tick(1000);
        m_recorder->setStartedAt(QDateTime::fromSecsSinceEpoch(978307200 + 1000 - 75));
        // An earlier recording is still being saved while this one runs. Recording wins in the
        // state text, and the saving shows only after the stop below.
        m_recorder->setSaving(1);
        MenuPanel &shown = panel();
        QCOMPARE(shown.stateText(), QString("Идёт запись"));
        QVERIFY(!shown.recordButton()->isVisible());
        QVERIFY(shown.card()->isVisible());
        QVERIFY(shown.stopButton()->isVisible());
        // Discarding is offered for recordings that started by themselves. No application is set
        // here, so this one counts as made by hand and can only be stopped.
        QVERIFY(!shown.discardButton()->isVisible());
        QCOMPARE(shown.card()->clockText(), QString("01:15"));
        QCOMPARE(shown.card()->sourceText(), QString("Весь звук компьютера"));
        QCOMPARE(shown.card()->sourceIcon(), QString("volume-high"));
        QCOMPARE(shown.card()->sourceTip(), QString("Ручная запись: весь звук компьютера и твой микрофон"));
        shown.stopButton()->click();
        QCOMPARE(m_recorder->calls, QStringList{"finish"});
        QVERIFY(shown.isVisible());
        QCOMPARE(shown.stateText(), QString("Сохраняю запись…"));
    }

    void automaticRecording_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("icon");
        const MeetingApp *zoom = MeetingApp::named(QStringLiteral("Zoom"));
        // Leaves the data function before the pointer is used, so a table without Zoom fails here
        // with a clear message rather than crashing.
        QVERIFY(zoom);
        QTest::newRow("a known application") << "Zoom" << zoom->icon();
        // A name missing from the application table still gets a card: the name is shown as it
        // came, with the browser icon in place of one of its own.
        QTest::newRow("a name no application has") << "Неведомый" << "browser";
    }

    void automaticRecording()
    {
        QFETCH(QString, app);
        QFETCH(QString, icon);
        m_recorder->setStartedAt(QDateTime::currentDateTimeUtc());
        // The application name is what makes the recording automatic: it brings the discard button
        // and replaces the "all sound" texts on the card.
        m_recorder->setApp(app);
        MenuPanel &shown = panel();
        QVERIFY(shown.discardButton()->isVisible());
        QCOMPARE(shown.card()->sourceText(), app);
        QCOMPARE(shown.card()->sourceIcon(), icon);
        QCOMPARE(shown.card()->sourceTip(), QString("Пишу звук %1 и твой микрофон").arg(app));
        shown.discardButton()->click();
        QCOMPARE(m_recorder->calls, QStringList{"discard"});
        // Once discarded, the recorder has no start any more, so the panel goes back to the record
        // button.
        QVERIFY(shown.recordButton()->isVisible());
    }

    void errorPlaque_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::newRow("microphone granted: only the close button") << true;
        QTest::newRow("microphone missing: the settings too") << false;
    }

    void errorPlaque()
    {
        QFETCH(bool, microphone);
        // The refresh is never finished in this test. The settings button in the plaque follows
        // the model's present answer and does not wait for checked(), unlike the permission
        // warning.
        m_permissions->set(microphone, true);
        m_recorder->setError(QStringLiteral("Микрофон занят другой программой"));
        MenuPanel &shown = panel();
        QVERIFY(shown.errorPlaque()->isVisible());
        QCOMPARE(shown.errorPlaque()->title(), QString("Запись не получилась"));
        QCOMPARE(shown.errorPlaque()->text(), QString("Микрофон занят другой программой"));
        QCOMPARE(shown.errorSettingsButton()->isVisible(), !microphone);
        if (!microphone) {
            shown.errorSettingsButton()->click();
            QCOMPARE(m_permissions->settingsOpened, 1);
            // Going to the system settings leaves the panel open, so the error can still be read
            // and closed.
            QVERIFY(shown.isVisible());
        }
        // The close button has no accessor on the panel, so it is found by the name a screen
        // reader reads. A change of that name has to be made here as well.
        QAbstractButton *hide = nullptr;
        for (QAbstractButton *button : shown.errorPlaque()->findChildren<QAbstractButton *>())
            if (button->accessibleName() == "Скрыть ошибку")
                hide = button;
        QVERIFY(hide);
        hide->click();
        // The panel does not hide the plaque on its own: it asks the recorder to drop the error,
        // and the plaque goes because the error is gone.
        QCOMPARE(m_recorder->calls, QStringList{"dismissError"});
        QVERIFY(!shown.errorPlaque()->isVisible());
    }

    void permissionWarning_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("systemAudio");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("both missing") << false << false << "Нужны разрешения" << "Микрофон и системный звук";
        QTest::newRow("system audio missing") << true << false << "Нужен системный звук"
                                              << "Без него не запишутся собеседники";
        QTest::newRow("microphone missing") << false << true << "Нужен микрофон" << "Без него твой голос не запишется";
        // An empty title stands for "no warning", and the test body decides by it what to expect.
        QTest::newRow("both granted") << true << true << QString() << QString();
    }

    void permissionWarning()
    {
        QFETCH(bool, microphone);
        QFETCH(bool, systemAudio);
        QFETCH(QString, title);
        QFETCH(QString, text);
        m_permissions->set(microphone, systemAudio);
        MenuPanel &shown = panel();
        // Nothing is said before the panel's own refresh has finished.
        QCOMPARE(m_permissions->refreshes, 1);
        QVERIFY(!shown.checked());
        QVERIFY(!shown.showsWarning());
        QVERIFY(m_permissions->finishRefresh());
        // Waits, since the end of the refresh may reach the panel through the event loop. Only
        // then may the warning appear, which avoids a false alarm from answers not yet read.
        QTRY_VERIFY(shown.checked());
        QCOMPARE(shown.showsWarning(), !title.isEmpty());
        if (!title.isEmpty()) {
            QCOMPARE(shown.warning()->title(), title);
            QCOMPARE(shown.warning()->text(), text);
        }
    }

    // The warning names the cause the permission model read: no microphone on a sound server
    // with speakers, or no sound server at all, which is to be started rather than allowed (and
    // the sound settings, which would have no server to show, are not offered).
    void theRealPermissionModelWarnsOnceRead_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("speakers, no microphone") << true << "Нужен микрофон" << "Без него твой голос не запишется";
        QTest::newRow("no sound server")
            << false << "Звуковой сервер не запущен"
            << "Запусти его: systemctl --user start pipewire-pulse (или pulseaudio --start)";
    }

    void theRealPermissionModelWarnsOnceRead()
    {
        QFETCH(bool, server);
        QFETCH(QString, title);
        QFETCH(QString, text);
        auto audio = std::make_shared<FakeAudioSystem>();
        // The default output and its monitor are set, but no default source and no source at all:
        // system audio can be recorded, a microphone is missing.
        audio->deviceList.defaultSink = QStringLiteral("speakers");
        audio->deviceList.defaultSinkMonitor = QStringLiteral("speakers.monitor");
        if (!server)
            audio->unavailable = QStringLiteral("Connection refused");
        PermissionSources sources;
        sources.audio = audio;
        sources.notifications = std::make_shared<FakeNotificationCenter>();
        // The autostart entry is kept inside the temporary home and the launcher is a stub that
        // only reports success, so the real model neither changes the user's session nor starts a
        // program.
        sources.autostartFile = m_home->file(QStringLiteral("autostart/talvoren.desktop"));
        sources.launch = [](const QString &, const QStringList &) { return true; };
        Permissions permissions(sources);
        PermissionsTray tray(permissions);
        library();
        // Made as a local and not through panel(), because it needs the real model. It is declared
        // after the permissions and their adapter and so is destroyed before them.
        MenuPanel shown(m_recorder.get(), m_library.get(), &tray, m_clock);
        shown.show();
        QVERIFY(!shown.showsWarning());
        QTRY_VERIFY(shown.checked());
        QVERIFY(shown.showsWarning());
        QCOMPARE(shown.warning()->title(), title);
        QCOMPARE(shown.warning()->text(), text);
        m_recorder->setError(QStringLiteral("Звуковой сервер не запущен"));
        // isVisibleTo() asks whether the button would be seen when the panel is, which leaves out
        // the state of the window itself. In the no-server row the microphone is missing too, yet
        // the button stays hidden.
        QCOMPARE(shown.errorSettingsButton()->isVisibleTo(&shown), server);
    }

    void aRealRecorderRecordsByHandAndStops()
    {
        // A recorder on stand-in captures and sound server, in a library of its own.
        auto audio = std::make_shared<FakeAudioSystem>();
        audio->deviceList.defaultSink = QStringLiteral("speakers");
        audio->deviceList.defaultSinkMonitor = QStringLiteral("speakers.monitor");
        audio->deviceList.defaultSource = QStringLiteral("mic");
        // The default source named above has to be present in the list of sources as well, so that
        // the recorder finds a microphone to capture.
        audio->deviceList.sources.append({QStringLiteral("mic"), QStringLiteral("Микрофон"), false, 48000, 1});
        auto captures = std::make_shared<FakeCaptureFactory>();
        // The recorder and the extension link share a settings file of their own, so nothing they
        // store ends up in the standard defaults that the panel reads.
        Defaults store(m_home->file(QStringLiteral("recorder.conf")));
        ExtensionLink extension(&store);
        library();
        RecorderOptions options;
        options.captures = captures;
        options.audio = audio;
        options.clock = m_clock;
        // Two clocks are in use: the recorder shares the panel's manual clock, while the captures
        // are timed by the factory's own.
        options.captureClock = captures->clock;
        options.testRun = true;
        options.bridgePort = 0;
        options.language = QStringLiteral("ru");
        options.store = &store;
        options.sandbox = false;
        options.extension = &extension;
        Recorder recorder(*m_library, options);
        // The adapter gives the real recorder the face the panel expects, the same one
        // FakeTrayRecorder has. Recorder, adapter and panel are declared in that order, so each
        // goes before the one it refers to.
        RecorderTray tray(recorder);

        MenuPanel shown(&tray, m_library.get(), m_permissions.get(), m_clock);
        shown.show();
        shown.activateWindow();
        // Shortcuts are matched only in the active window, so a key sent any earlier could be
        // lost.
        QVERIFY(QTest::qWaitForWindowActive(&shown));
        QTest::keyClick(&shown, Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(recorder.startedAt());
        QVERIFY(shown.card()->isVisible());
        QVERIFY(!shown.discardButton()->isVisible());
        QCOMPARE(shown.stateText(), QString("Идёт запись"));
        QCOMPARE(shown.card()->sourceText(), QString("Весь звук компьютера"));

        QTest::keyClick(&shown, Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(!recorder.startedAt());
        QVERIFY(shown.recordButton()->isVisible());
        QVERIFY(shown.isVisible());
    }

    void refreshesComeOneAtATime()
    {
        MenuPanel &shown = panel();
        shown.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown));
        QCOMPARE(m_permissions->refreshes, 1);
        // Windows gaining focus while a refresh runs ask for one more, not one each.
        Q_EMIT qApp->focusWindowChanged(shown.windowHandle());
        Q_EMIT qApp->focusWindowChanged(shown.windowHandle());
        QCOMPARE(m_permissions->refreshes, 1);
        QVERIFY(m_permissions->finishRefresh());
        // The two requests were remembered as a single one, which starts when the first refresh
        // ends: 1 + 1 = 2.
        QTRY_COMPARE(m_permissions->refreshes, 2);
        QVERIFY(m_permissions->finishRefresh());
        // Gives a wrongly remembered third refresh the chance to start before the count is checked
        // for the last time.
        QCoreApplication::processEvents();
        QCOMPARE(m_permissions->refreshes, 2);
    }

    void fixOpensOnboardingOrSettings_data()
    {
        QTest::addColumn<bool>("onboarded");
        QTest::newRow("before onboarding: the onboarding window") << false;
        QTest::newRow("after onboarding: the permissions tab") << true;
    }

    void fixOpensOnboardingOrSettings()
    {
        QFETCH(bool, onboarded);
        // The choice of window depends on this stored flag alone. In both rows the permissions are
        // missing and the warning is the same.
        if (onboarded)
            Defaults::standard().setBoolean(QStringLiteral("onboarded"), true);
        m_permissions->set(false, false);
        MenuPanel &shown = panel();
        QVERIFY(m_permissions->finishRefresh());
        QTRY_VERIFY(shown.showsWarning());
        QStringList opened;
        // Takes the place of the real window opening: only the ids are collected. The list is
        // local to the test, which is why cleanup() resets the opener.
        WindowHandOff::setOpener([&](const QString &id) { opened << id; });
        shown.fixButton()->click();
        QVERIFY(!shown.isVisible());
        QCOMPARE(opened, QStringList{onboarded ? "main" : "onboarding"});
        // Before onboarding the settings route must stay untouched, or the settings would be
        // waiting behind the onboarding window.
        QCOMPARE(SettingsRoute::shared().shown(), onboarded);
        if (onboarded)
            QCOMPARE(SettingsRoute::shared().tab(), SettingsTab::Permissions);
    }

    void processingWithAQueue()
    {
        library([](const QString &root) {
            writeMeeting(root, "Первая", at(1, 10).toUTC(), false);
            writeMeeting(root, "Вторая", at(2, 10).toUTC(), false);
            writeMeeting(root, "Третья", at(3, 10).toUTC(), false);
            writeMeeting(root, "Четвёртая", at(4, 10).toUTC(), false);
        });
        // The states are set by hand, so no transcription runs and the queue stays as the test
        // left it.
        for (Meeting *each : m_library->meetings())
            each->setState(Meeting::State::queued());
        m_recorder->setAuto(true);
        MenuPanel &shown = panel();
        // A queue alone is enough to show the section, but it does not change the state text:
        // nothing is being transcribed yet, so the panel still says it waits for a call.
        QVERIFY(shown.showsProcessing());
        QCOMPARE(shown.queueText(), QString("В очереди: 4"));
        QCOMPARE(shown.stateText(), QString("Жду созвон"));

        meeting("Вторая")->setState(Meeting::State::running(QStringLiteral("asr"), 0.424));
        QCOMPARE(shown.stateText(), QString("Расшифровываю…"));
        QCOMPARE(shown.processingMeeting(), meeting("Вторая"));
        // Once one meeting runs, its row carries the rest of the queue, 4 - 1 = 3, and the
        // separate queue text goes empty so that the number is not shown twice.
        QCOMPARE(shown.queueText(), QString());
        auto *row = shown.findChild<ProcessingRow *>();
        QVERIFY(row);
        QCOMPARE(row->statusText(), QString("Распознаю речь… · ещё 3 в очереди"));
        // The share 0.424 is shown as 42. Only the start of the text is compared, which leaves the
        // form of the percent sign open.
        QVERIFY(row->percentText().startsWith("42"));

        // Opening it selects it, closes the panel and asks for the main window with the
        // keyboard on that meeting.
        QStringList opened;
        WindowHandOff::setOpener([&](const QString &id) { opened << id; });
        // The row only draws. The click belongs to the button around it, so the row's direct
        // parent has to stay a QAbstractButton for this cast to hold.
        static_cast<QAbstractButton *>(row->parentWidget())->click();
        QCOMPARE(m_library->selection(), std::optional(meeting("Вторая")->folder()));
        QVERIFY(!shown.isVisible());
        QCOMPARE(opened, QStringList{"meeting"});
    }

    void processingRowStatus_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("text");
        QTest::newRow("no queue") << "asr" << 0 << "Распознаю речь…";
        QTest::newRow("three waiting") << "asr" << 3 << "Распознаю речь… · ещё 3 в очереди";
        // A stage the table does not know, or an empty one, falls back to the general text, so a
        // new stage name never reaches the user raw. With an empty queue the second half is left
        // out.
        QTest::newRow("an unknown stage") << "warmup" << 1 << "Обрабатывается… · ещё 1 в очереди";
        QTest::newRow("no stage") << "" << 0 << "Обрабатывается…";
    }

    void processingRowStatus()
    {
        QFETCH(QString, stage);
        QFETCH(int, queued);
        QFETCH(QString, text);
        QCOMPARE(ProcessingRow::status(stage, queued), text);
    }

    void recentListsTheThreeNewestDone()
    {
        library([](const QString &root) {
            // Five are done, from day 1 to day 5, and the failed one is newer than all of them.
            // The list must pick 5, 4 and 3: sorting by date alone would put the failed one first.
            for (int day = 1; day <= 5; ++day)
                writeMeeting(root, QStringLiteral("Готово %1").arg(day), at(day, 10).toUTC(), true);
            writeMeeting(root, "Сбой", at(9, 10).toUTC(), false);
        });
        meeting("Сбой")->setState(Meeting::State::failed(QStringLiteral("сбой")));
        Summary summary;
        summary.shortPoints = {QStringLiteral("SPEAKER_00 и SPEAKER_01 договорились о сроках")};
        meeting("Готово 5")->setSummary(summary);
        Meta meta = meeting("Готово 5")->meta();
        // Only one of the two speakers gets a name, so the row has to replace SPEAKER_00 and leave
        // SPEAKER_01 as it stands. The meta is changed as a copy and takes effect through
        // setMeta().
        meta.names.insert(QStringLiteral("SPEAKER_00"), QStringLiteral("Анна"));
        meeting("Готово 5")->setMeta(meta);

        MenuPanel &shown = panel();
        QCOMPARE(shown.recentMeetings(), (QList<const Meeting *>{meeting("Готово 5"), meeting("Готово 4"),
                                                                   meeting("Готово 3")}));
        QCOMPARE(shown.recentEmptyText(), QString());
        // findChildren() returns children in the order they sit in their parent, so the first row
        // is the newest meeting only as long as the rows are added from newest to oldest.
        const QList<RecentRow *> rows = shown.findChildren<RecentRow *>();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.first()->pointText(), std::optional<QString>("Анна и SPEAKER_01 договорились о сроках"));
        // A meeting without a summary has no point at all, which differs from an empty text:
        // nullopt.
        QCOMPARE(rows.at(1)->pointText(), std::nullopt);
    }

    void footerActions()
    {
        MenuPanel &shown = panel();
        QStringList opened;
        WindowHandOff::setOpener([&](const QString &id) { opened << id; });
        const QList<QWidget *> rows = shown.footerRows();
        // The rows are reached by position: opening the main window, the settings, quitting. A new
        // row in between shifts the indexes here and in keysPressTheFocusedButton().
        QCOMPARE(rows.size(), 3);
        static_cast<QAbstractButton *>(rows.at(0))->click();
        QVERIFY(!shown.isVisible());
        QCOMPARE(opened, QStringList{"main"});

        // The click before has closed the panel. It is shown again, as the same object, before the
        // next row is pressed.
        shown.show();
        static_cast<QAbstractButton *>(rows.at(1))->click();
        QVERIFY(!shown.isVisible());
        QVERIFY(SettingsRoute::shared().shown());

        shown.show();
        // Quitting is only a signal of the panel. Whoever owns it ends the program, so the test
        // can press the row and live on.
        QSignalSpy quit(&shown, &MenuPanel::quitRequested);
        static_cast<QAbstractButton *>(rows.at(2))->click();
        QCOMPARE(quit.count(), 1);
    }

    // What a screen reader meets in the panel: the section titles as headings; the icons, the
    // cat and the record button's key hint not at all.
    void whatAssistiveTechnologyReads()
    {
        MenuPanel &shown = panel();
        QList<QAccessibleInterface *> all;
        // Collects the whole accessibility tree below the panel. An interface may hand out a null
        // child, and the depth limit ends the walk should the tree ever loop back on itself.
        const std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *face, int depth) {
            if (!face || depth > 40)
                return;
            all << face;
            for (int i = 0; i < face->childCount(); ++i)
                walk(face->child(i), depth + 1);
        };
        walk(QAccessible::queryAccessibleInterface(&shown), 0);

        QStringList headings;
        int icons = 0, cats = 0, hints = 0;
        for (QAccessibleInterface *face : std::as_const(all)) {
            if (face->role() == QAccessible::Heading)
                headings << face->text(QAccessible::Name);
            QObject *object = face->object();
            // The casts are turned into bools, each of which adds 0 or 1 to its counter below. An
            // interface without an object gives three times false, since qobject_cast accepts
            // null.
            const bool icon = qobject_cast<Icon *>(object);
            const bool cat = qobject_cast<WatchingCat *>(object);
            const bool hint = qobject_cast<Shortcut *>(object);
            icons += icon;
            cats += cat;
            hints += hint;
            // A decorative part can still turn up in the tree. It then has to give a reader
            // nothing to stop at: no role, no name, no children, and marked invisible.
            if (icon || cat || hint) {
                QCOMPARE(face->role(), QAccessible::NoRole);
                QVERIFY(face->state().invisible);
                QVERIFY(face->text(QAccessible::Name).isEmpty());
                QCOMPARE(face->childCount(), 0);
            } else if (!face->state().invisible) {
                QVERIFY2(face->text(QAccessible::Name) != QStringLiteral("Ctrl+R"), "the key hint is read on its own");
            }
        }
        QVERIFY(headings.contains(QStringLiteral("Недавние")));
        // Without these counts the checks in the loop would also pass if no icon, cat or hint had
        // been met at all.
        QVERIFY(icons > 0);
        QCOMPARE(cats, 1);
        QCOMPARE(hints, 1);
    }

    // The panel is a window of the program while it shows: the application lists it among its
    // windows, it is read by its name, and as it goes it is listed no more.
    void thePanelIsAWindowOfTheProgram()
    {
        MenuPanel &shown = panel();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QAccessibleInterface *app = QAccessible::queryAccessibleInterface(qApp);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&shown);
        QCOMPARE(face->role(), QAccessible::Window);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Панель Talvoren"));
        QCOMPARE(face->parent(), app);
        const int at = app->indexOfChild(face);
        // The link is checked both ways: the panel names the application as its parent, and the
        // application finds the panel at the very index it reports.
        QVERIFY(at >= 0);
        QCOMPARE(app->child(at), face);
        // Its switch is read with its state.
        QAccessibleInterface *toggle = QAccessible::queryAccessibleInterface(shown.autoRecordSwitch());
        QCOMPARE(toggle->role(), QAccessible::CheckBox);
        QCOMPARE(toggle->text(QAccessible::Name), QStringLiteral("Автозапись"));
        QVERIFY(!toggle->state().checked);
        // The switch is turned through the recorder, not by a click, and the interface fetched
        // earlier must report the new state: it reads the state anew on each call.
        m_recorder->setAuto(true);
        QVERIFY(toggle->state().checked);

        shown.hide();
        QCOMPARE(app->indexOfChild(face), -1);
        // Looks through the children as well, because a stale entry could remain even though the
        // index lookup no longer finds it.
        for (int i = 0; i < app->childCount(); ++i)
            QVERIFY(app->child(i) != face);
    }

    // Tab walks the panel from top to bottom as it is drawn, whatever was made last: the record
    // button, the auto-record switch, the meeting being transcribed and the recent meetings, then
    // the footer's rows.
    void tabWalksThePanelInScreenOrder_data()
    {
        QTest::addColumn<bool>("transcribing");
        QTest::newRow("recent meetings") << false;
        QTest::newRow("one being transcribed") << true;
    }

    void tabWalksThePanelInScreenOrder()
    {
        QFETCH(bool, transcribing);
        library([](const QString &root) {
            writeMeeting(root, "Готово 1", at(1, 10).toUTC(), true);
            writeMeeting(root, "Готово 2", at(2, 10).toUTC(), true);
            writeMeeting(root, "Идёт", at(3, 10).toUTC(), false);
        });
        // In the first row the newest meeting has failed, which keeps it out of both the
        // processing section and the recent list, so it must not be a stop for Tab.
        meeting("Идёт")->setState(transcribing ? Meeting::State::running(QStringLiteral("asr"), 0.5)
                                               : Meeting::State::failed(QStringLiteral("сбой")));
        MenuPanel &shown = panel();
        shown.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown));
        QStringList order{QStringLiteral("Записать созвон"), QStringLiteral("Автозапись")};
        if (transcribing)
            order << meeting("Идёт")->title();
        // The recent meetings stand from newest to oldest, so the one of day 2 comes before that
        // of day 1.
        order << meeting("Готово 2")->title() << meeting("Готово 1")->title() << QStringLiteral("Открыть Talvoren")
              << QStringLiteral("Настройки…") << QStringLiteral("Выйти");

        // What has the keyboard, by the name a screen reader reads.
        const auto said = [] { return QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name); };
        shown.recordButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(shown.recordButton()->hasFocus());
        QStringList walked{said()};
        // The walk ends when Tab comes round to the record button, which is then not noted twice.
        // The longest order has 8 stops, so 20 steps are enough, and a walk that never comes round
        // fails the comparison instead of hanging.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == shown.recordButton())
                break;
            walked << said();
        }
        QCOMPARE(walked, order);
    }

    // The panel opens with the keyboard on its first control, also when a row further down had it
    // as the panel closed: Tab goes down from the top again.
    void thePanelOpensWithTheKeyboardOnItsFirstControl()
    {
        library([](const QString &root) { writeMeeting(root, "Готово 1", at(1, 10).toUTC(), true); });
        MenuPanel &shown = panel();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(shown.recordButton()));
        QWidget *row = nullptr;
        // The row is recognised by a readable name that begins with the meeting's title. Hidden
        // widgets and those that take no keyboard are passed over, since focus could not be put on
        // them.
        for (QWidget *widget : shown.findChildren<QWidget *>())
            if (widget->isVisible() && widget->focusPolicy() != Qt::NoFocus
                && QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).startsWith(meeting("Готово 1")->title()))
                row = widget;
        QVERIFY(row);
        row->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(row->hasFocus());
        // Qt remembers the focus widget of a hidden window and would give the keyboard back to the
        // row. The panel has to set it anew each time it is shown.
        shown.hide();
        shown.show();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(shown.recordButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->text(QAccessible::Name),
                 QStringLiteral("Автозапись"));
    }

    void controlRStartsThenStops()
    {
        MenuPanel &shown = panel();
        shown.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown));
        QTest::keyClick(&shown, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(m_recorder->calls, QStringList{"start"});
        QVERIFY(shown.stopButton()->isVisible());
        QTest::keyClick(&shown, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(m_recorder->calls, (QStringList{"start", "finish"}));
        QVERIFY(shown.recordButton()->isVisible());
        QVERIFY(shown.isVisible());

        // Ctrl+Q only sends the signal and leaves the panel open, so the next shortcut still has a
        // window to arrive at. Ctrl+comma closes the panel, which is why it comes last.
        QSignalSpy quit(&shown, &MenuPanel::quitRequested);
        QTest::keyClick(&shown, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.count(), 1);
        QTest::keyClick(&shown, Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(SettingsRoute::shared().shown());
        QVERIFY(!shown.isVisible());
    }

    // The keyboard stays with the control that records and stops, pressed by its keys as they come
    // to the panel's window: on the stop button once the recording runs (a start that takes a
    // while leaves no control with the keyboard meanwhile), back on the record button once the
    // recording stops or its start fails. The auto-record switch below never gets it, so the Space
    // meant for the control never turns auto-record.
    void theKeyboardStaysWithTheRecordControl_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("slowly");
        QTest::addColumn<bool>("fails");
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier) << false << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << 0 << false << false;
        QTest::newRow("Ctrl+R, a start that takes a while") << int(Qt::Key_R) << int(Qt::ControlModifier) << true << false;
        QTest::newRow("Return, a start that takes a while") << int(Qt::Key_Return) << 0 << true << false;
        QTest::newRow("Ctrl+R, a start that fails") << int(Qt::Key_R) << int(Qt::ControlModifier) << true << true;
    }

    void theKeyboardStaysWithTheRecordControl()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, slowly);
        QFETCH(bool, fails);
        m_recorder->startsSlowly = slowly;
        MenuPanel &shown = panel();
        shown.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(shown.recordButton()));
        QWindow *window = shown.windowHandle();
        // The key goes to the window, and Qt passes it on to whatever has the keyboard, as with a
        // real key press. Sent to a widget directly, it would arrive even if the focus had gone
        // astray.
        QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_recorder->calls, QStringList{"start"});
        if (slowly) {
            QCOMPARE(shown.recordButton()->text(), QStringLiteral("Запускаю…"));
            QVERIFY(!shown.recordButton()->isEnabled());
            QVERIFY(!shown.isAncestorOf(QApplication::focusWidget()));
            // A Space meanwhile presses nothing.
            QTest::keyClick(window, Qt::Key_Space);
            QCOMPARE(m_recorder->calls, QStringList{"start"});
            // nullopt means that the start succeeded, a text is the error it failed with. Either
            // one ends the starting state.
            m_recorder->started(fails ? std::optional<QString>(QStringLiteral("Нет доступа к микрофону")) : std::nullopt);
        }
        // A failed start leaves nothing to stop, so this row ends here, with the keyboard back on
        // the button for another try.
        if (fails) {
            QVERIFY(shown.errorPlaque()->isVisible());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(shown.recordButton()));
            return;
        }
        QVERIFY(shown.stopButton()->isVisible());
        // Compared without waiting: the focus moves in the same call that swaps the buttons, so a
        // quick second key press already meets the stop button.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(shown.stopButton()));
        QVERIFY(!shown.recordButton()->isVisible());
        // The same key stops it, and the keyboard is back on the record button.
        QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_recorder->calls, (QStringList{"start", "finish"}));
        QVERIFY(shown.recordButton()->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(shown.recordButton()));
        QVERIFY(!shown.stopButton()->isVisible());
        QVERIFY(!m_recorder->autoRecord());
    }

    // The keyboard presses the button it is on with Return and Enter as with Space: the record
    // button starts a recording, the footer's "Настройки…" opens the settings.
    void keysPressTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("button");
        QTest::newRow("Return on record") << int(Qt::Key_Return) << 0 << "record";
        // Enter on the number pad is a key of its own and comes with the keypad modifier, so it
        // must count as a press despite having a modifier, while Shift below must not.
        QTest::newRow("Enter on record") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "record";
        QTest::newRow("Space on record") << int(Qt::Key_Space) << 0 << "record";
        QTest::newRow("Return on settings") << int(Qt::Key_Return) << 0 << "settings";
        QTest::newRow("Shift+Return presses nothing") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "none";
    }

    void keysPressTheFocusedButton()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, button);
        MenuPanel &shown = panel();
        shown.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown));
        // The "none" row also uses the record button: Shift+Return has to leave alone the very
        // button that plain Return presses.
        QWidget *target = button == "settings" ? shown.footerRows().at(1) : static_cast<QWidget *>(shown.recordButton());
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_recorder->calls, button == "record" ? QStringList{"start"} : QStringList{});
        QCOMPARE(SettingsRoute::shared().shown(), button == "settings");
        SettingsRoute::shared().setShown(false);
    }

    void escapeCloses()
    {
        MenuPanel &shown = panel();
        shown.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown));
        QTest::keyClick(&shown, Qt::Key_Escape);
        QVERIFY(!shown.isVisible());
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("place");
        // The panel is 340 wide. The anchor's right edge is 1800 + 24 = 1824, so the left edge is
        // 1824 - 340 = 1484. It hangs 4 below the icon, 24 + 4 = 28.
        QTest::newRow("top right tray: under it, right edges aligned") << QRect(1800, 0, 24, 24) << QPoint(1484, 28);
        // With the right edges aligned the panel would start at 34 - 340 = -306, off the screen,
        // so it takes the anchor's left edge instead.
        QTest::newRow("top left tray: under it, left edges aligned") << QRect(10, 0, 24, 24) << QPoint(10, 28);
        // There is no room below 1080, so the panel goes above: 1056 - 4 - 500 = 552. Sideways the
        // right edges still line up, 1904 - 340 = 1564.
        QTest::newRow("bottom right tray: above it") << QRect(1880, 1056, 24, 24) << QPoint(1564, 552);
        // The anchor ends exactly at the screen's edge, 1919 + 1 = 1920, and the panel ends there
        // too: 1920 - 340 = 1580. It sits below by 1 + 4 = 5.
        QTest::newRow("at the very edge: kept on screen") << QRect(1919, 0, 1, 1) << QPoint(1580, 5);
    }

    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, place);
        QCOMPARE(MenuPanel::placement(anchor, QSize(340, 500), QRect(0, 0, 1920, 1080)), place);
    }

    // ---- the recording card ----

    void meterGeometry()
    {
        const QList<float> many(48, 0.5f);
        const auto bars = LevelStrip::bars(QSizeF(100, 20), many);
        // Bars are 2 wide with a step of 4, laid from the right: the last starts at 98, the first
        // at 98 - 24 * 4 = 2. Another would start at -2, so only 25 of the 48 levels are drawn.
        QCOMPARE(bars.size(), 25);
        // The height is the level's share of the strip, 0.5 * 20 = 10, centred: (20 - 10) / 2 = 5.
        QCOMPARE(bars.last().rect, QRectF(98, 5, 2, 10));
        QCOMPARE(bars.first().rect.left(), 2.0);
        QCOMPARE(bars.first().opacity, 0.3);
        QCOMPARE(bars.last().opacity, 1.0);

        const auto one = LevelStrip::bars(QSizeF(100, 20), {0.0f});
        QCOMPARE(one.size(), 1);
        // Silence still draws a bar 2 high, centred at (20 - 2) / 2 = 9, so the strip does not
        // look dead. A bar on its own gets the faint end of the opacity range, not the full one.
        QCOMPARE(one.first().rect, QRectF(98, 9, 2, 2));
        QCOMPARE(one.first().opacity, 0.3);
        QVERIFY(LevelStrip::bars(QSizeF(100, 20), {}).isEmpty());
    }

    void meterValue_data()
    {
        QTest::addColumn<QList<float>>("levels");
        QTest::addColumn<QString>("value");
        QTest::newRow("none") << QList<float>{} << "громкость 0 %";
        // Only the last level counts, as the newest: 0.5 gives 50 although 0.9 came before it.
        QTest::newRow("half") << QList<float>{0.9f, 0.5f} << "громкость 50 %";
        // The figure is cut off and not rounded, so 100 is kept for a level that is really full.
        QTest::newRow("almost all") << QList<float>{0.999f} << "громкость 99 %";
    }

    void meterValue()
    {
        QFETCH(QList<float>, levels);
        QFETCH(QString, value);
        QCOMPARE(LevelRow::value(levels), value);
    }

    void dotPulses()
    {
        QCOMPARE(RecordingCard::dotOpacity(0, false), 1.0);
        // The dot starts full and is down to 0.45 at 0.8 s. With motion reduced it stays full at
        // the same moment.
        QCOMPARE(RecordingCard::dotOpacity(0.8, false), 0.45);
        QCOMPARE(RecordingCard::dotOpacity(0.8, true), 1.0);
    }

    void copyConfirmationIsNotLengthened()
    {
        m_recorder->setStartedAt(QDateTime::currentDateTimeUtc());
        RecordingCard card(*m_recorder, false, m_clock);
        QCOMPARE(card.copyButton()->text(), QString("Скопировать фразу для чата"));
        // The tooltip is compared after ToolTip::plain(), the form the button stores, while the
        // clipboard must get the bare message.
        QCOMPARE(card.copyButton()->toolTip(), ToolTip::plain(ConsentNote::message()));
        card.copyButton()->click();
        QVERIFY(card.copied());
        QCOMPARE(QGuiApplication::clipboard()->text(), ConsentNote::message());
        QCOMPARE(card.copyButton()->text(), QString("Скопировано\u00A0— вставь в чат созвона"));
        m_clock->advance(std::chrono::seconds(2));
        // The clipboard is emptied so that the second click is seen to copy again, even though the
        // button still shows its confirmation.
        QGuiApplication::clipboard()->clear();
        card.copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), ConsentNote::message());
        // The confirmation counts from the first click: 2 s + 999 ms = 2.999 s is still within it,
        // and 2 ms more make 3.001 s, past it. A second click that restarted the time would keep
        // it on here.
        m_clock->advance(std::chrono::milliseconds(999));
        QVERIFY(card.copied());
        m_clock->advance(std::chrono::milliseconds(2));
        QVERIFY(!card.copied());
        QCOMPARE(card.copyButton()->text(), QString("Скопировать фразу для чата"));
    }

    void cardClockCountsUp_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("moving") << false;
        QTest::newRow("reduce motion") << true;
    }

    void cardClockCountsUp()
    {
        QFETCH(bool, reduceMotion);
        m_recorder->tick(10);
        // The start lies 59 s before tick 10, one second short of the minute, so the next change
        // turns several digits at once.
        m_recorder->setStartedAt(QDateTime::fromSecsSinceEpoch(978307200 + 10 - 59));
        RecordingCard card(*m_recorder, reduceMotion, m_clock);
        card.show();
        QCOMPARE(card.clockText(), QString("00:59"));
        // A fraction of a second does not change the clock.
        m_recorder->tick(10.9);
        // At 10.9 the length is 59.9 s, whose text is still 00:59. A roll is started by a change
        // of the text and not by every tick.
        QVERIFY(!card.clock()->isRolling());
        // The length is now 60.2 s, so the text becomes 01:00. The readable name has the new time
        // at once, while the digits may still be rolling.
        m_recorder->tick(11.2);
        QCOMPARE(card.clockText(), QString("01:00"));
        QCOMPARE(card.clock()->accessibleName(), QString("Записано 01:00"));
        QCOMPARE(card.clock()->isRolling(), !reduceMotion);
        if (reduceMotion)
            return;
        CountingText *clock = card.clock();
        // The animation is stopped and set to a tenth of its length, so the positions read below
        // do not depend on how fast the test runs.
        clock->motion()->pause();
        clock->motion()->setCurrentTime(clock->motion()->duration() / 10);
        QStringList moving;
        for (const CountingText::Cell &cell : clock->cells()) {
            moving.append(cell.rolls() ? cell.to : QStringLiteral("."));
            if (cell.rolls())
                QVERIFY(cell.toOffset > 0);
        }
        // From 00:59 to 01:00 the first zero and the colon stay, shown here as dots, and the other
        // three cells roll to 1, 0 and 0.
        QCOMPARE(moving.join(QString()), QString(".1.00"));
        // Told to keep still, a roll under way ends at once.
        card.setReduceMotion(true);
        QVERIFY(!clock->isRolling());
    }

    void cardFollowsTheTick()
    {
        m_recorder->tick(10);
        m_recorder->setStartedAt(QDateTime::fromSecsSinceEpoch(978307200 + 10));
        RecordingCard card(*m_recorder, false, m_clock);
        QCOMPARE(card.clockText(), QString("00:00"));
        // 3725.5 s are 1 h, 2 min and 5.5 s, shown as 1:02:05. The first list of levels belongs to
        // the microphone and the second to the call, and the last value in each is the newest.
        m_recorder->tick(10 + 3725.5, {{0.1f, 0.2f}, {0.7f}});
        QCOMPARE(card.clockText(), QString("1:02:05"));
        QCOMPARE(card.clock()->text(), QString("1:02:05"));
        QCOMPARE(card.clock()->accessibleName(), QString("Записано 1:02:05"));
        // The levels are told at a pace a screen reader follows: a figure that comes within a
        // second of the last one told waits for that second to end, and only the latest is told.
        QCOMPARE(card.micRow()->accessibleDescription(), QString("громкость 0 %"));
        // The microphone moves from 20 to 30 within the waiting time, so 20 is never told.
        m_recorder->tick(10 + 3725.6, {{0.1f, 0.2f, 0.3f}, {0.7f}});
        m_clock->advance(LevelRow::tellingInterval);
        QCOMPARE(card.micRow()->accessibleDescription(), QString("громкость 30 %"));
        QCOMPARE(card.callRow()->accessibleDescription(), QString("громкость 70 %"));
        // Without a start the clock shows zero while the dot still pulses.
        m_recorder->setStartedAt(std::nullopt);
        // 10.4 is 6 * 1.6 + 0.8, so the dot shows the same 0.45 as at 0.8 s, which fits a pulse of
        // 1.6 s. It goes by the tick and needs no start time.
        m_recorder->tick(10.4);
        QCOMPARE(card.clockText(), QString("00:00"));
        QCOMPARE(card.shownDotOpacity(), 0.45);
    }
};

static int run(int argc, char **argv)
{
    // Widgets need a QApplication before the first of them is made. The test object is declared
    // after it and so is destroyed while the application still exists.
    QApplication app(argc, argv);
    TestMenuPanel test;
    // qExec() returns the number of failed tests, so zero, the usual exit code for success, means
    // that all passed.
    return QTest::qExec(&test, argc, argv);
}
TALVOREN_TEST_RUNNER(run)
#include "tst_menupanel.moc"
