// The permission model over stand-ins: statuses as tables, what observers hear, the autostart
// entry as a file, the browsers found in folders the test makes, and where each pane leads.
#include "fakeaudiosystem.h"
#include "fakenotificationcenter.h"
#include "permissions/autostart.h"
#include "permissions/permissions.h"
#include "recording/bridge/extensionlink.h"
#include "services/defaults.h"
#include "services/workpools.h"
#include "testenv.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

// Drives Permissions through a PermissionSources filled with fakes and with paths under a
// throwaway home, then compares statuses, signals and files. A test sets up its fakes or files,
// builds the model from sources(), calls refreshed() or a request on it, and only then reads the
// result. The model and the test share the fake audio system and notification center, so a test
// can change them between two refreshes. Programs are not really started: the launch function in
// sources() records the call in m_launched and answers with m_launchWorks. Much of the work
// finishes later, so tests wait on futures or signals with the event loop running.
Q_DECLARE_METATYPE(PermissionStatus)
Q_DECLARE_METATYPE(PermissionPane)
Q_DECLARE_METATYPE(SettingsTab)

namespace {

// Keeps the fields in step with each other: an empty sinkMonitor also leaves the default sink
// empty, and an empty source leaves the list of sources empty. With "speakers.monitor", "mic" and
// false there is an output called speakers and one source, mic, that is not a monitor.
AudioDevices devicesWith(const QString &sinkMonitor, const QString &source, bool sourceIsMonitor)
{
    AudioDevices devices;
    devices.defaultSink = sinkMonitor.isEmpty() ? QString() : QStringLiteral("speakers");
    devices.defaultSinkMonitor = sinkMonitor;
    devices.defaultSource = source;
    if (!source.isEmpty())
        devices.sources.append({source, QStringLiteral("Source"), sourceIsMonitor, 48000, 1});
    return devices;
}

// WriteOnly alone empties an existing file, so a second call replaces the content and does not add
// to it. The parent folders are made first because open does not create them.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty file both give an empty array; a test that must tell
// them apart has to ask QFile::exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Leaves an executable file at path, with its folders. The permissions are set after the content
// is written, and a failed write skips them and returns false.
bool makeExecutable(const QString &path)
{
    return writeFile(path, "#!/bin/sh\n")
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestPermissions : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Defaults> m_store;
    std::unique_ptr<ExtensionLink> m_extension;
    // Shared with the model through sources(), so the test can go on changing what the fake
    // reports after the model has been built.
    std::shared_ptr<FakeAudioSystem> m_audio;
    std::shared_ptr<FakeNotificationCenter> m_notifications;
    // One list for each launch: the program first, its arguments after it.
    QList<QStringList> m_launched;
    // What the launch function answers. With false the call is still recorded, but the model is
    // told that the program did not start.
    bool m_launchWorks = true;

    // Each call builds a new set of paths around the same fakes, so two models made in one test
    // look at the same state. Tests that need a variation change the returned copy before they
    // build the model.
    PermissionSources sources()
    {
        PermissionSources s;
        s.audio = m_audio;
        s.notifications = m_notifications;
        // A plain pointer, so a model must not outlive m_extension. The tests keep their models as
        // local variables, which are gone before cleanup() runs.
        s.extension = m_extension.get();
        s.autostartFile = m_home->file(QStringLiteral("config/autostart/talvoren.desktop"));
        // The space in this path matters: the autostart entry written for it has to quote the
        // program.
        s.program = QStringLiteral("/opt/Talvoren App/bin/talvoren");
        s.programs.path = QStringList{m_home->file(QStringLiteral("bin"))};
        s.programs.flatpakApps = QStringList{m_home->file(QStringLiteral("flatpak-system")),
                                             m_home->file(QStringLiteral("flatpak-user"))};
        // The user's folder comes first, so a hidden entry there can hide the system's entry with
        // the same id.
        s.programs.desktopFolders = QStringList{m_home->file(QStringLiteral("applications-user")),
                                                m_home->file(QStringLiteral("applications-system"))};
        // The lambda captures this and writes to the test's members, so it can only be used while
        // the test object exists.
        s.launch = [this](const QString &program, const QStringList &arguments) {
            m_launched.append(QStringList{program} + arguments);
            return m_launchWorks;
        };
        return s;
    }

    // Starts a refresh and waits up to 5000 ms for it. qWaitFor keeps the event loop running,
    // without which results delivered through it would never arrive. Returns false on a timeout,
    // so callers wrap it in QVERIFY.
    static bool refreshed(Permissions &permissions)
    {
        const QFuture<void> done = permissions.refresh();
        return QTest::qWaitFor([&] { return done.isFinished(); }, 5000);
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        // The settings file lies in the home and the link is given the store, so the three are
        // made in this order.
        m_store = std::make_unique<Defaults>(m_home->file(QStringLiteral("settings.conf")));
        m_extension = std::make_unique<ExtensionLink>(m_store.get());
        m_audio = std::make_shared<FakeAudioSystem>();
        // The usual state has an output and a real microphone, for which both sound statuses come
        // out granted. Tests of other cases replace the list before they refresh.
        m_audio->deviceList = devicesWith(QStringLiteral("speakers.monitor"), QStringLiteral("mic"), false);
        m_notifications = std::make_shared<FakeNotificationCenter>();
        // Qt Test uses one object for all tests, so what one test recorded or switched off must be
        // reset for the next.
        m_launched.clear();
        m_launchWorks = true;
    }

    void cleanup()
    {
        // Torn down in the reverse order of init(): the link was given a pointer to the store, and
        // the store's file lies in the home.
        m_extension.reset();
        m_store.reset();
        m_home.reset();
    }

    void nothingIsDeterminedBeforeTheFirstRefresh()
    {
        // Building the model alone must not change a status, although the fakes could already
        // answer.
        Permissions permissions(sources());
        QCOMPARE(permissions.microphone(), PermissionStatus::notDetermined());
        QCOMPARE(permissions.systemAudio(), PermissionStatus::notDetermined());
        QCOMPARE(permissions.notifications(), PermissionStatus::notDetermined());
        QCOMPARE(permissions.launchAtLogin(), PermissionStatus::notDetermined());
        QVERIFY(permissions.automation().isEmpty());
        QVERIFY(!permissions.isLoaded());

        // The spy is set up before the refresh; a signal sent earlier would not be counted.
        QSignalSpy loaded(&permissions, &Permissions::isLoadedChanged);
        QVERIFY(refreshed(permissions));
        QVERIFY(permissions.isLoaded());
        QCOMPARE(loaded.count(), 1);
        // Loaded even when nothing changed, and never told again.
        QVERIFY(refreshed(permissions));
        QCOMPARE(loaded.count(), 1);
    }

    void soundStatuses_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("sinkMonitor");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("sourceIsMonitor");
        QTest::addColumn<PermissionStatus>("microphone");
        QTest::addColumn<PermissionStatus>("systemAudio");
        const auto granted = PermissionStatus::granted();
        const auto denied = PermissionStatus::denied();
        QTest::newRow("a microphone and an output") << true << "speakers.monitor" << "mic" << false << granted << granted;
        // A monitor source carries what an output plays, not a voice, so having one as the default
        // source does not count as a microphone. The output itself is still there, hence granted
        // for system audio.
        QTest::newRow("the default source is a monitor") << true << "speakers.monitor" << "speakers.monitor" << true
                                                         << denied << granted;
        QTest::newRow("no default source") << true << "speakers.monitor" << "" << false << denied << granted;
        // The empty sinkMonitor makes devicesWith leave out the sink as well, and the microphone
        // is judged without regard to it.
        QTest::newRow("no output") << true << "" << "mic" << false << granted << denied;
        // The devices in this row would grant both statuses. The missing server must outweigh them
        // and give a status of its own, with a text, instead of denied.
        const auto noServer = PermissionStatus::unavailable(QStringLiteral("Звуковой сервер не запущен"));
        QTest::newRow("no sound server") << false << "speakers.monitor" << "mic" << false << noServer << noServer;
    }

    void soundStatuses()
    {
        QFETCH(bool, server);
        QFETCH(QString, sinkMonitor);
        QFETCH(QString, source);
        QFETCH(bool, sourceIsMonitor);
        QFETCH(PermissionStatus, microphone);
        QFETCH(PermissionStatus, systemAudio);
        m_audio->deviceList = devicesWith(sinkMonitor, source, sourceIsMonitor);
        if (!server)
            m_audio->unavailable = QStringLiteral("no server");
        // The fake is prepared before the refresh, because the statuses come from what the refresh
        // reads.
        Permissions permissions(sources());
        QVERIFY(refreshed(permissions));
        QCOMPARE(permissions.microphone(), microphone);
        QCOMPARE(permissions.systemAudio(), systemAudio);
    }

    void notificationStatus_data()
    {
        QTest::addColumn<int>("server"); // 1 there, 0 refused, -1 no notification service at all
        QTest::addColumn<PermissionStatus>("status");
        QTest::newRow("a server owns the name") << 1 << PermissionStatus::granted();
        QTest::newRow("nobody owns it") << 0 << PermissionStatus::denied();
        QTest::newRow("no service") << -1 << PermissionStatus::denied();
    }

    void notificationStatus()
    {
        QFETCH(int, server);
        QFETCH(PermissionStatus, status);
        m_notifications->granted = server == 1;
        // A copy, so that dropping the notification center below leaves m_notifications alive and
        // its counter can still be read at the end.
        PermissionSources s = sources();
        if (server < 0)
            s.notifications.reset();
        Permissions permissions(s);
        QVERIFY(refreshed(permissions));
        QCOMPARE(permissions.notifications(), status);
        // One refresh asks exactly once, even when the answer is no. Without a service there is
        // nobody to ask, and the count stays 0.
        QCOMPARE(m_notifications->authorizationRequests, server < 0 ? 0 : 1);
    }

    void observersHearOnlyOfChanges()
    {
        Permissions permissions(sources());
        QSignalSpy microphone(&permissions, &Permissions::microphoneChanged);
        QSignalSpy systemAudio(&permissions, &Permissions::systemAudioChanged);
        QSignalSpy notifications(&permissions, &Permissions::notificationsChanged);
        QSignalSpy launch(&permissions, &Permissions::launchAtLoginChanged);
        QSignalSpy automation(&permissions, &Permissions::automationChanged);
        // Without a browser the automation list would be empty before and after the refresh, and
        // its signal would have nothing to tell.
        QVERIFY(makeExecutable(m_home->file(QStringLiteral("bin/chromium"))));
        QVERIFY(refreshed(permissions));
        // The login item stays "not determined" without an entry: nothing to tell.
        QCOMPARE(microphone.count(), 1);
        QCOMPARE(systemAudio.count(), 1);
        QCOMPARE(notifications.count(), 1);
        QCOMPARE(launch.count(), 0);
        QCOMPARE(automation.count(), 1);

        QVERIFY(refreshed(permissions));
        // One signal each from the first refresh makes 4; the second reads the same state and must
        // add none.
        QCOMPARE(microphone.count() + systemAudio.count() + notifications.count() + automation.count(), 4);

        // Only the default is cleared and mic stays in the list of sources. That alone must change
        // the microphone status, while system audio keeps its count of 1.
        m_audio->deviceList.defaultSource.clear();
        QVERIFY(refreshed(permissions));
        QCOMPARE(microphone.count(), 2);
        QCOMPARE(systemAudio.count(), 1);
    }

    void overlappingRefreshesEachFinish()
    {
        // The fake now holds its answers back, which keeps both refreshes open at the same time.
        m_notifications->answerAtOnce = false;
        Permissions permissions(sources());
        const QFuture<void> first = permissions.refresh();
        const QFuture<void> second = permissions.refresh();
        // Gives the other work time to finish, so a refresh that did not wait for the notification
        // answer would show up as finished below.
        QTest::qWait(50);
        QVERIFY(!first.isFinished());
        QVERIFY(!second.isFinished());
        // One call answers both waiting requests, and both futures must finish. A second refresh
        // must neither replace nor abandon the first.
        m_notifications->answer();
        QTRY_VERIFY(first.isFinished() && second.isFinished());
        QVERIFY(permissions.isLoaded());
        QCOMPARE(permissions.notifications(), PermissionStatus::granted());
    }

    // The window refreshes when shown while a test or the user's return refreshes again; the
    // reading taken last must stand even when the earlier refresh is the last to finish.
    void theLastStartedRefreshWins()
    {
        m_notifications->answerAtOnce = false;
        // The older refresh sees no default source, so its reading of the microphone would be
        // denied. The newer one sees mic and reads granted, which makes it visible whose result
        // stands.
        m_audio->deviceList = devicesWith(QStringLiteral("speakers.monitor"), QString(), false);
        Permissions permissions(sources());
        const QFuture<void> older = permissions.refresh();
        // The pool must be idle before the device list changes. Otherwise the older refresh could
        // still read the new list, both readings would agree, and the test would prove nothing.
        WorkPools::brief()->waitForDone();
        m_audio->deviceList = devicesWith(QStringLiteral("speakers.monitor"), QStringLiteral("mic"), false);
        const QFuture<void> newer = permissions.refresh();
        WorkPools::brief()->waitForDone();
        // Both refreshes now wait only for their notification answer, so the test chooses which
        // finishes first.
        QCOMPARE(m_notifications->pending.size(), 2);
        // Takes the newest answer out of the list and calls it at once, so the second refresh
        // finishes while the first still waits.
        m_notifications->pending.takeLast()();
        QTRY_VERIFY(newer.isFinished());
        QVERIFY(!older.isFinished());
        // The older refresh finishes last, and its outdated microphone reading must not overwrite
        // the newer one.
        m_notifications->pending.takeFirst()();
        QTRY_VERIFY(older.isFinished());

        // Must be switched back on before the next refresh: with answers held back, refreshed()
        // would run into its timeout. The fresh model serves as the measure for what the first
        // should show.
        m_notifications->answerAtOnce = true;
        Permissions now(sources());
        QVERIFY(refreshed(now));
        QCOMPARE(now.microphone(), PermissionStatus::granted());
        QCOMPARE(permissions.microphone(), now.microphone());
    }

    void browsersFoundOnPathAndAsFlatpaks_data()
    {
        QTest::addColumn<QStringList>("launchers");
        QTest::addColumn<QStringList>("systemFlatpaks");
        QTest::addColumn<QStringList>("userFlatpaks");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QStringList{} << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("Chromium counts as Chrome") << QStringList{"chromium"} << QStringList{} << QStringList{}
                                                   << QStringList{"Chrome"};
        // The three are found in different places and the launchers are given with Yandex first.
        // The list is sorted by name all the same, with the Cyrillic name after the Latin ones.
        QTest::newRow("in name order, Latin first")
            << QStringList{"yandex-browser-stable", "microsoft-edge"} << QStringList{} << QStringList{"com.google.Chrome"}
            << QStringList{"Chrome", "Edge", "Яндекс Браузер"};
        QTest::newRow("Flatpaks of the system and the user")
            << QStringList{} << QStringList{"ru.yandex.Browser"} << QStringList{"com.microsoft.Edge"}
            << QStringList{"Edge", "Яндекс Браузер"};
        // Two launchers and a Flatpak id all stand for the same browser, so three finds must be
        // merged into one entry.
        QTest::newRow("one browser found twice is listed once")
            << QStringList{"google-chrome", "chromium-browser"} << QStringList{"org.chromium.Chromium"} << QStringList{}
            << QStringList{"Chrome"};
        // Being installed is not enough: firefox is there both as a launcher and as a Flatpak, but
        // it is not among the browsers this model lists.
        QTest::newRow("browsers with no Linux version and strangers")
            << QStringList{"safari", "arc", "firefox"} << QStringList{"org.mozilla.firefox"} << QStringList{}
            << QStringList{};
    }

    void browsersFoundOnPathAndAsFlatpaks()
    {
        QFETCH(QStringList, launchers);
        QFETCH(QStringList, systemFlatpaks);
        QFETCH(QStringList, userFlatpaks);
        QFETCH(QStringList, names);
        for (const QString &launcher : launchers)
            QVERIFY(makeExecutable(m_home->file(QStringLiteral("bin/") + launcher)));
        // An application counts as deployed by the "current" folder under its id; the tests make
        // it as an empty folder.
        for (const QString &id : systemFlatpaks)
            QVERIFY(QDir().mkpath(m_home->file(QStringLiteral("flatpak-system/%1/current").arg(id))));
        for (const QString &id : userFlatpaks)
            QVERIFY(QDir().mkpath(m_home->file(QStringLiteral("flatpak-user/%1/current").arg(id))));
        // A launcher that is no executable file does not count.
        QVERIFY(writeFile(m_home->file(QStringLiteral("bin/microsoft-edge-stable")), "not a program"));

        // The file written just above is there in each row. In rows that do not expect Edge,
        // taking it for a program would add a name and fail the comparison.
        Permissions permissions(sources());
        QSignalSpy browsers(&permissions, &Permissions::browsersChanged);
        QVERIFY(refreshed(permissions));
        QStringList found;
        for (const Permissions::Browser &browser : permissions.browsers())
            found.append(browser.name);
        QCOMPARE(found, names);
        // The list starts empty, so finding no browser is no change and sends no signal. Several
        // browsers found in one refresh are told in a single signal.
        QCOMPARE(browsers.count(), names.isEmpty() ? 0 : 1);
        // Automation has one entry for each browser, no more and no fewer.
        QCOMPARE(permissions.automation().size(), names.size());
    }

    void browsersFoundByTheirDesktopEntries_data()
    {
        QTest::addColumn<QStringList>("userEntries");
        QTest::addColumn<QStringList>("systemEntries");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("Debian's Chromium") << QStringList{} << QStringList{"chromium"} << QStringList{"Chrome"};
        QTest::newRow("a Flatpak export and the user's own entry")
            << QStringList{"microsoft-edge"} << QStringList{"ru.yandex.Browser"} << QStringList{"Edge", "Яндекс Браузер"};
        // The hidden entry stands in the user's folder, which is searched first, and takes the
        // system's entry with the same id out of the search.
        QTest::newRow("hidden by the user") << QStringList{"chromium:hidden"} << QStringList{"chromium"} << QStringList{};
        // Hiding goes by id and not by browser: chromium is gone, but google-chrome leads to the
        // same browser and still finds it.
        QTest::newRow("hidden under one id, there under another")
            << QStringList{"chromium:hidden"} << QStringList{"chromium", "google-chrome"} << QStringList{"Chrome"};
    }

    void browsersFoundByTheirDesktopEntries()
    {
        QFETCH(QStringList, userEntries);
        QFETCH(QStringList, systemEntries);
        QFETCH(QStringList, names);
        // Returns the outcome instead of checking it inside, so the QVERIFY around the call ends
        // the whole test and not just the lambda. The spec is an id with an optional ":hidden";
        // the id also becomes the Name, which the expected browser names show is not used.
        const auto write = [this](const QString &folder, const QString &spec) {
            const QStringList parts = spec.split(u':');
            QByteArray entry = "[Desktop Entry]\nType=Application\nName=" + parts.first().toUtf8() + "\n";
            if (parts.value(1) == QLatin1String("hidden"))
                entry += "Hidden=true\n";
            return writeFile(m_home->file(folder + u'/' + parts.first() + QStringLiteral(".desktop")), entry);
        };
        for (const QString &spec : userEntries)
            QVERIFY(write(QStringLiteral("applications-user"), spec));
        for (const QString &spec : systemEntries)
            QVERIFY(write(QStringLiteral("applications-system"), spec));

        Permissions permissions(sources());
        QVERIFY(refreshed(permissions));
        QStringList found;
        for (const Permissions::Browser &browser : permissions.browsers())
            found.append(browser.name);
        QCOMPARE(found, names);
    }

    void automationIsTheExtensionsContact()
    {
        QVERIFY(makeExecutable(m_home->file(QStringLiteral("bin/chromium"))));
        QVERIFY(makeExecutable(m_home->file(QStringLiteral("bin/microsoft-edge"))));
        Permissions permissions(sources());
        QVERIFY(refreshed(permissions));
        // The list is sorted by name, so with these two installed Chrome is first and Edge last.
        const Permissions::Browser chrome = permissions.browsers().first();
        const Permissions::Browser edge = permissions.browsers().last();
        QCOMPARE(permissions.automation(chrome), PermissionStatus::notDetermined());

        // Both spies start after the first refresh and count only what the request itself causes.
        QSignalSpy automation(&permissions, &Permissions::automationChanged);
        QSignalSpy settings(&permissions, &Permissions::settingsRequested);
        permissions.requestAutomation(chrome);
        // It opens the extension's steps and tells even though nothing changed.
        QCOMPARE(settings.count(), 1);
        // The spy keeps the argument as a QVariant; reading it back as a SettingsTab is what needs
        // the type declared to the meta-type system.
        QCOMPARE(settings.first().first().value<SettingsTab>(), SettingsTab::Extension);
        QCOMPARE(automation.count(), 1);
        QCOMPARE(permissions.automation(chrome), PermissionStatus::notDetermined());

        // The extension makes contact: the browser asked for reads granted at once, the other
        // one at the next refresh.
        m_extension->saw(std::nullopt, QStringLiteral("1.0"));
        // Only the browser asked for is read again here. Edge keeps its old status until the
        // refresh below, which then grants it without a further contact.
        permissions.requestAutomation(chrome);
        QCOMPARE(permissions.automation(chrome), PermissionStatus::granted());
        QCOMPARE(permissions.automation(edge), PermissionStatus::notDetermined());
        QVERIFY(refreshed(permissions));
        QCOMPARE(permissions.automation(edge), PermissionStatus::granted());
        // A browser the model does not list has no entry.
        QCOMPARE(permissions.automation(Permissions::Browser{QStringLiteral("Arc"), QStringLiteral("x")}),
                 PermissionStatus::notDetermined());
    }

    void autostartEntryIsExact()
    {
        // Compared byte for byte, so the order of the keys and the last line end count too. Only
        // the program is quoted, because of its space; --autostart stands outside the quotes.
        QCOMPARE(Autostart::entry(QStringLiteral("/opt/Talvoren App/bin/talvoren")),
                 QByteArray("[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Talvoren\n"
                            "Icon=talvoren\n"
                            "Exec=\"/opt/Talvoren App/bin/talvoren\" --autostart\n"));
    }

    void execArgumentsAreQuoted_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/talvoren" << "/usr/bin/talvoren";
        QTest::newRow("a space") << "/opt/My Apps/talvoren" << "\"/opt/My Apps/talvoren\"";
        // Two layers of escaping add up. Inside the quotes each of the three characters needs a
        // backslash, and the desktop file format then wants that backslash doubled. In the file a
        // quote therefore stands as two backslashes and the quote.
        QTest::newRow("quote, dollar, backtick") << "/a\"b$c`d" << "\"/a\\\\\"b\\\\$c\\\\`d\"";
        // The same two layers turn one backslash into four: quoting makes it two, and the file
        // format doubles each of them.
        QTest::newRow("a backslash") << "/a\\b" << "\"/a\\\\\\\\b\"";
        // A percent sign starts a field code in Exec, so it is doubled to stand for itself. It
        // does not call for quotes.
        QTest::newRow("a percent sign") << "/100%/talvoren" << "/100%%/talvoren";
        // These characters are reserved, so the argument must be quoted, but inside the quotes
        // they need no backslash.
        QTest::newRow("shell characters") << "/a;b&c|d" << "\"/a;b&c|d\"";
        QTest::newRow("Cyrillic") << "/home/мария/talvoren" << "/home/мария/talvoren";
    }

    void execArgumentsAreQuoted()
    {
        QFETCH(QString, argument);
        QFETCH(QString, exec);
        QCOMPARE(Autostart::execArgument(argument), exec);
    }

    void launchAtLoginFollowsTheEntry_data()
    {
        QTest::addColumn<QByteArray>("entry"); // empty: no file
        QTest::addColumn<PermissionStatus>("status");
        QTest::newRow("no entry") << QByteArray() << PermissionStatus::notDetermined();
        QTest::newRow("our entry") << Autostart::entry(QStringLiteral("/usr/bin/talvoren")) << PermissionStatus::granted();
        // The entry exists but is switched off, which is denied; notDetermined is kept for having
        // no entry at all.
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nExec=talvoren\nHidden=true\n")
                                << PermissionStatus::denied();
        // Hidden is missing here, so this key alone must be enough to switch the entry off. The
        // blanks around the equals sign must not keep it from being read.
        QTest::newRow("switched off on GNOME")
            << QByteArray("[Desktop Entry]\nExec=talvoren\nX-GNOME-Autostart-enabled = false\n") << PermissionStatus::denied();
        QTest::newRow("switched on on GNOME")
            << QByteArray("[Desktop Entry]\nExec=talvoren\nX-GNOME-Autostart-enabled=true\nHidden=false\n")
            << PermissionStatus::granted();
        // Only keys in the [Desktop Entry] group count; the Hidden here belongs to an action and
        // must be passed over.
        QTest::newRow("Hidden in another group")
            << QByteArray("[Desktop Entry]\nExec=talvoren\n[Desktop Action x]\nHidden=true\n") << PermissionStatus::granted();
    }

    void launchAtLoginFollowsTheEntry()
    {
        QFETCH(QByteArray, entry);
        QFETCH(PermissionStatus, status);
        PermissionSources s = sources();
        // The row without bytes writes no file at all. An empty file would be a different case.
        if (!entry.isEmpty())
            QVERIFY(writeFile(s.autostartFile, entry));
        Permissions permissions(s);
        QVERIFY(refreshed(permissions));
        QCOMPARE(permissions.launchAtLogin(), status);
    }

    void setLaunchAtLoginWritesAndRemovesTheEntry()
    {
        // Kept for the whole test, so that it reads and writes the same file the model uses and
        // knows the program the entry was made for.
        const PermissionSources s = sources();
        Permissions permissions(s);
        QSignalSpy changed(&permissions, &Permissions::launchAtLoginChanged);
        QFuture<void> done = permissions.setLaunchAtLogin(true);
        QTRY_VERIFY(done.isFinished());
        QCOMPARE(readFile(s.autostartFile), Autostart::entry(s.program));
        QCOMPARE(permissions.launchAtLogin(), PermissionStatus::granted());
        // No refresh was called in this test so far, so the model can only be loaded because
        // setting the login item ends in a refresh.
        QVERIFY(permissions.isLoaded());

        // Switched off in the session settings; switching on again writes our entry anew.
        QVERIFY(writeFile(s.autostartFile, Autostart::entry(s.program) + "Hidden=true\n"));
        QVERIFY(refreshed(permissions));
        QCOMPARE(permissions.launchAtLogin(), PermissionStatus::denied());
        // The file already exists, so it is not enough to find one there: the entry must be
        // written anew for the added Hidden line to go.
        done = permissions.setLaunchAtLogin(true);
        QTRY_VERIFY(done.isFinished());
        QCOMPARE(permissions.launchAtLogin(), PermissionStatus::granted());

        done = permissions.setLaunchAtLogin(false);
        QTRY_VERIFY(done.isFinished());
        // Switching off deletes the file instead of hiding the entry, which is why the status goes
        // back to notDetermined and not to denied.
        QVERIFY(!QFile::exists(s.autostartFile));
        QCOMPARE(permissions.launchAtLogin(), PermissionStatus::notDetermined());
        // The status went from notDetermined to granted, denied, granted and back to
        // notDetermined, which makes four changes and one signal for each.
        QCOMPARE(changed.count(), 4);
    }

    void aFailedWriteStillRefreshes()
    {
        PermissionSources s = sources();
        // The autostart folder's place is taken by a file: the entry cannot be written.
        QVERIFY(writeFile(m_home->file(QStringLiteral("config/autostart")), "a file"));
        Permissions permissions(s);
        const QFuture<void> done = permissions.setLaunchAtLogin(true);
        // The future must finish although the write fails; otherwise a caller waiting for it would
        // hang.
        QTRY_VERIFY(done.isFinished());
        QVERIFY(permissions.isLoaded());
        // The status is read back from the disk and not taken from the request: there is no entry,
        // so it is not granted.
        QCOMPARE(permissions.launchAtLogin(), PermissionStatus::notDetermined());
    }

    void panesOpenTheFirstInstalledProgram_data()
    {
        QTest::addColumn<PermissionPane>("pane");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("launched"); // relative to bin/; empty: none
        QTest::addColumn<int>("tab");               // -1: none
        // Stands for a row in which a program opens and our own settings must not be asked for.
        const int none = -1;
        // Both programs are there and pavucontrol is given first. The desktop's own settings still
        // win, so the order of preference is the model's and not that of the installation.
        QTest::newRow("microphone, GNOME") << PermissionPane::Microphone
                                           << QStringList{"pavucontrol", "gnome-control-center"}
                                           << QStringList{"gnome-control-center", "sound"} << none;
        QTest::newRow("microphone, KDE") << PermissionPane::Microphone << QStringList{"pavucontrol", "systemsettings"}
                                         << QStringList{"systemsettings", "kcm_pulseaudio"} << none;
        QTest::newRow("microphone, pavucontrol") << PermissionPane::Microphone << QStringList{"pavucontrol"}
                                                 << QStringList{"pavucontrol", "--tab=4"} << none;
        // The same program as for the microphone, but the pane decides which tab it opens on.
        QTest::newRow("system audio, pavucontrol") << PermissionPane::SystemAudio << QStringList{"pavucontrol"}
                                                   << QStringList{"pavucontrol", "--tab=3"} << none;
        QTest::newRow("microphone, nothing installed") << PermissionPane::Microphone << QStringList{} << QStringList{}
                                                       << int(SettingsTab::Permissions);
        QTest::newRow("notifications, GNOME") << PermissionPane::Notifications << QStringList{"gnome-control-center"}
                                              << QStringList{"gnome-control-center", "notifications"} << none;
        // pavucontrol deals with sound only, so for notifications it must be passed over even as
        // the only program installed.
        QTest::newRow("notifications, pavucontrol is no help")
            << PermissionPane::Notifications << QStringList{"pavucontrol"} << QStringList{} << int(SettingsTab::Permissions);
        // This pane and the login items belong to our own settings. The installed
        // gnome-control-center shows that no outside program is tried for them.
        QTest::newRow("automation") << PermissionPane::Automation << QStringList{"gnome-control-center"} << QStringList{}
                                    << int(SettingsTab::Extension);
        QTest::newRow("login items") << PermissionPane::LoginItems << QStringList{"gnome-control-center"} << QStringList{}
                                     << int(SettingsTab::General);
    }

    void panesOpenTheFirstInstalledProgram()
    {
        QFETCH(PermissionPane, pane);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, launched);
        QFETCH(int, tab);
        for (const QString &program : installed)
            QVERIFY(makeExecutable(m_home->file(QStringLiteral("bin/") + program)));
        Permissions permissions(sources());
        QSignalSpy settings(&permissions, &Permissions::settingsRequested);
        permissions.openPane(pane);
        // Either outcome may come after openPane has returned, so the wait ends at the first sign
        // of one of them.
        QTRY_VERIFY(!m_launched.isEmpty() || !settings.isEmpty());
        // A short wait longer, so that a second launch or an extra request for our settings would
        // still be caught by the counts below.
        QTest::qWait(20);
        if (launched.isEmpty()) {
            QVERIFY(m_launched.isEmpty());
        } else {
            // The rows hold bare names, but the model launches the full path it found in bin,
            // which is known only while the test runs.
            launched[0] = m_home->file(QStringLiteral("bin/") + launched[0]);
            // Comparing the whole list also makes sure that there was exactly one launch.
            QCOMPARE(m_launched, QList<QStringList>{launched});
        }
        QCOMPARE(settings.count(), tab < 0 ? 0 : 1);
        if (tab >= 0)
            QCOMPARE(settings.first().first().value<SettingsTab>(), SettingsTab(tab));
    }

    void aSettingsProgramThatWillNotStartFallsBackToOurTab()
    {
        QVERIFY(makeExecutable(m_home->file(QStringLiteral("bin/pavucontrol"))));
        // The program is found and the launch is tried, but it reports failure. Unlike in the rows
        // above, the way to our own tab here starts from a program that is installed.
        m_launchWorks = false;
        Permissions permissions(sources());
        QSignalSpy settings(&permissions, &Permissions::settingsRequested);
        permissions.openPane(PermissionPane::SystemAudio);
        // The request for our tab comes only after the failed launch, so the test waits for it
        // instead of reading the count at once.
        QTRY_COMPARE(settings.count(), 1);
        QCOMPARE(settings.first().first().value<SettingsTab>(), SettingsTab::Permissions);
    }
};

QTEST_MAIN(TestPermissions)
#include "tst_permissions.moc"
