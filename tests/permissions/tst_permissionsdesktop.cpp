// The permission model against the session's own desktop pieces: the sound server with devices
// the test adds and takes away, no sound server at all, and the session bus with and without a
// notification server played by the test; and the microphone row as a person reads it in each
// case.
#include "loglines.h"
#include "permissions/permissions.h"
#include "permissions/views/permissionrow.h"
#include "permissions/views/permissionslist.h"
#include "platform/linux/freedesktopnotifications.h"
#include "platform/linux/pulseaudiosystem.h"
#include "recording/bridge/extensionlink.h"
#include "services/defaults.h"
#include "soundserver.h"
#include "ui/paragraph.h"
#include "testenv.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(PermissionStatus)

namespace {

// Owns the notification service's name on a connection of its own while it lives.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Opening a bus connection under a name of its own makes this object a separate peer on the
    // bus, not part of the default session connection. Two of these at once would share that one
    // connection, so only one may live at a time.
    NotificationServer() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name()))
    {
        // The object is registered before the service name is claimed, so a caller that sees the
        // name owned finds the object already there.
        m_bus.registerObject(FreedesktopNotificationCenter::path, this, QDBusConnection::ExportAllSlots);
        // This is false when another process already owns the name; the test checks ready() before
        // relying on the server.
        m_owns = m_bus.registerService(FreedesktopNotificationCenter::service);
    }
    ~NotificationServer() override
    {
        // Taken down in the reverse order: the name goes first, so callers stop being sent here
        // before the object disappears. The connection itself closes only once m_bus, the last
        // copy held here, is destroyed too.
        m_bus.unregisterService(FreedesktopNotificationCenter::service);
        m_bus.unregisterObject(FreedesktopNotificationCenter::path);
        QDBusConnection::disconnectFromBus(name());
    }
    bool ready() const { return m_owns; }

public Q_SLOTS:
    // Exported on the bus by ExportAllSlots. It is the one method this server answers.
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    static QString name() { return QStringLiteral("permissions-notification-server"); }
    QDBusConnection m_bus;
    bool m_owns = false;
};

} // namespace

// Each test builds its own model from a fresh home, store, extension link and log. A test keeps
// its model in a local variable, so the model is gone before cleanup() frees the extension link it
// points to.
class TestPermissionsDesktop : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Defaults> m_store;
    std::unique_ptr<ExtensionLink> m_extension;
    std::unique_ptr<LogLines> m_log;

    // Points PULSE_SERVER at a socket that does not exist while it lives.
    class NoSoundServer {
    public:
        explicit NoSoundServer(const QString &socket) : m_saved(qgetenv("PULSE_SERVER"))
        {
            // The "unix:" prefix is PulseAudio's form for a socket address. The variable is
            // process-wide, so everything that looks it up while this object lives is affected.
            qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket).toUtf8());
        }
        ~NoSoundServer()
        {
            // A null array means the variable was not set at all, while an empty one means it was
            // set to nothing. Only the null case is unset again, so the environment ends exactly
            // as it was.
            if (m_saved.isNull())
                qunsetenv("PULSE_SERVER");
            else
                qputenv("PULSE_SERVER", m_saved);
        }

    private:
        QByteArray m_saved;
    };

    // Builds a model from just the sources a test cares about; the other services may be null.
    // Programs are looked for in `path`, and the flatpak and desktop folder lists are given
    // explicitly empty, to keep what is installed on the machine out of the result.
    std::unique_ptr<Permissions> permissions(std::shared_ptr<AudioSystem> audio,
                                             std::shared_ptr<NotificationCenter> notifications = nullptr,
                                             const QStringList &path = {})
    {
        PermissionSources sources;
        sources.audio = std::move(audio);
        sources.notifications = std::move(notifications);
        sources.extension = m_extension.get();
        sources.autostartFile = m_home->file(QStringLiteral("autostart/talvoren.desktop"));
        sources.programs.path = path;
        sources.programs.flatpakApps = QStringList{};
        sources.programs.desktopFolders = QStringList{};
        return std::make_unique<Permissions>(std::move(sources));
    }

    // Runs one refresh and spins the event loop until its future finishes, so answers delivered
    // through the loop can arrive. Returns false on timeout; the refresh itself is not cancelled
    // then.
    static bool refreshed(Permissions &model, int timeoutMs = 5000)
    {
        const QFuture<void> done = model.refresh();
        return QTest::qWaitFor([&] { return done.isFinished(); }, timeoutMs);
    }

private Q_SLOTS:
    void init()
    {
        // The order matters: the store and the log are files inside the home, and the extension
        // link keeps a pointer to the store.
        m_home = std::make_unique<TempHome>();
        m_store = std::make_unique<Defaults>(m_home->file(QStringLiteral("settings.conf")));
        m_extension = std::make_unique<ExtensionLink>(m_store.get());
        m_log = std::make_unique<LogLines>(m_home->file(QStringLiteral("Talvoren.log")));
    }

    void cleanup()
    {
        m_log.reset();
        m_extension.reset();
        m_store.reset();
        m_home.reset();
    }

    void microphoneFollowsTheDefaultSource()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "the session's sound server");
        // Declared before the modules, so its destructor runs after theirs.
        SavedDefaults saved;
        // One model serves all the steps below, so each refresh has to read the server again
        // instead of keeping its first answer.
        auto model = permissions(std::make_shared<PulseAudioSystem>());
        QVERIFY(refreshed(*model));
        QCOMPARE(model->microphone(), PermissionStatus::granted());
        QCOMPARE(model->systemAudio(), PermissionStatus::granted());

        // Only a sink's monitor to record from: no microphone.
        LoadedModule feed(QStringLiteral("module-null-sink"),
                          {QStringLiteral("sink_name=perm_feed"), QStringLiteral("norewinds=1")});
        QVERIFY(feed.loaded());
        // The default source is set by hand, since loading a module does not by itself decide
        // which source is the default.
        QVERIFY(SoundServer::pactl({QStringLiteral("set-default-source"), QStringLiteral("perm_feed.monitor")}));
        QVERIFY(refreshed(*model));
        QCOMPARE(model->microphone(), PermissionStatus::denied());

        // A microphone comes.
        LoadedModule microphone(QStringLiteral("module-remap-source"),
                                {QStringLiteral("master=perm_feed.monitor"), QStringLiteral("source_name=perm_mic"),
                                 QStringLiteral("channels=1")});
        QVERIFY(microphone.loaded());
        // The remapped source draws its sound from the same monitor, but it is a source of its own
        // and not a sink's monitor. The status therefore depends on what the default source is,
        // not on where its sound comes from.
        QVERIFY(SoundServer::pactl({QStringLiteral("set-default-source"), QStringLiteral("perm_mic")}));
        QVERIFY(refreshed(*model));
        QCOMPARE(model->microphone(), PermissionStatus::granted());

        // And goes again.
        microphone.unload();
        // Once its default source is gone the server picks another one itself, so the monitor is
        // named again to make the result certain.
        QVERIFY(SoundServer::pactl({QStringLiteral("set-default-source"), QStringLiteral("perm_feed.monitor")}));
        QVERIFY(refreshed(*model));
        QCOMPARE(model->microphone(), PermissionStatus::denied());
        // The null sink is still loaded, so there is still an output to record from; losing the
        // microphone leaves this status alone.
        QCOMPARE(model->systemAudio(), PermissionStatus::granted());
    }

    void noSoundServerIsToldWithinASecond()
    {
        QElapsedTimer clock;
        std::unique_ptr<Permissions> model;
        bool done = false;
        qint64 took = 0;
        {
            // The audio system is both made and read inside this block, the only place where the
            // variable points nowhere. The model is declared outside because its statuses are
            // compared after the environment is back.
            NoSoundServer none(m_home->file(QStringLiteral("nowhere")));
            model = permissions(std::make_shared<PulseAudioSystem>());
            clock.start();
            // The wait is capped at the promised second, and the time is taken before any check so
            // that a failure can print it.
            done = refreshed(*model, 1000);
            took = clock.elapsed();
        }
        QVERIFY2(done, qPrintable(QStringLiteral("took %1 ms").arg(took)));
        const auto notRunning = PermissionStatus::unavailable(QStringLiteral("Звуковой сервер не запущен"));
        QCOMPARE(model->microphone(), notRunning);
        QCOMPARE(model->systemAudio(), notRunning);
    }

    // The microphone row of the settings' permissions tab against the session's sound server,
    // with none at all, and with no microphone, each with and without a sound settings program
    // to open. A refresh runs every second while the tab is shown: an outage is logged once.
    void microphoneRowAsTheServerHasIt_data()
    {
        // With `server` false the `microphone` column changes nothing, since no reading gets
        // through. An installed sound settings program does not change those rows either: it
        // matters only when the server answers and the microphone is missing.
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("soundSettings");
        QTest::addColumn<QString>("control"); // the button's text, else the reason shown, else empty
        QTest::addColumn<QString>("hint");    // empty: none shown
        QTest::addColumn<int>("logLines");
        const QString startIt = QStringLiteral("Запусти его: systemctl --user start pipewire-pulse (или pulseaudio --start)");
        QTest::newRow("server reachable") << true << true << false << "" << "" << 0;
        QTest::newRow("server not reachable") << false << true << false << "Звуковой сервер не запущен" << startIt << 1;
        QTest::newRow("server not reachable, pavucontrol installed")
            << false << true << true << "Звуковой сервер не запущен" << startIt << 1;
        QTest::newRow("microphone missing")
            << true << false << false << ""
            << "Подключи микрофон или выбери его в pavucontrol — поставь пакет pavucontrol" << 0;
        QTest::newRow("microphone missing, pavucontrol installed")
            << true << false << true << "Открыть настройки" << "Подключи микрофон или включи его в настройках звука"
            << 0;
    }

    void microphoneRowAsTheServerHasIt()
    {
        QFETCH(bool, server);
        QFETCH(bool, microphone);
        QFETCH(bool, soundSettings);
        QFETCH(QString, control);
        QFETCH(QString, hint);
        QFETCH(int, logLines);
        REQUIRE_SESSION(TestSession::hasSoundServer(), "the session's sound server");
        SavedDefaults saved;
        // The server answered before, as on a desktop where it has just stopped.
        QVERIFY(refreshed(*permissions(std::make_shared<PulseAudioSystem>())));
        const QString bin = m_home->file(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        if (soundSettings) {
            QFile program(bin + QStringLiteral("/pavucontrol"));
            // Written with a script's first line and made executable, as an installed program
            // would be. Nothing in this test clicks the button, so the script is not run from
            // here.
            QVERIFY(program.open(QIODevice::WriteOnly) && program.write("#!/bin/sh\n") > 0);
            QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        // Held by pointer so that the sink is loaded only in this case yet stays until the test
        // ends.
        std::unique_ptr<LoadedModule> feed;
        if (!microphone) {
            feed = std::make_unique<LoadedModule>(QStringLiteral("module-null-sink"),
                                                  QStringList{QStringLiteral("sink_name=perm_feed"), QStringLiteral("norewinds=1")});
            QVERIFY(feed->loaded());
            QVERIFY(SoundServer::pactl({QStringLiteral("set-default-source"), QStringLiteral("perm_feed.monitor")}));
        }
        // Declared after `saved` and `feed`, so it is destroyed before them and PULSE_SERVER is
        // already restored when their destructors run.
        std::optional<NoSoundServer> none;
        if (!server)
            none.emplace(m_home->file(QStringLiteral("nowhere")));
        auto model = permissions(std::make_shared<PulseAudioSystem>(), nullptr, {bin});
        // Empties the log of whatever the earlier reading wrote, so the count below covers this
        // model alone.
        m_log->take();
        PermissionsList list(PermissionStyle::Native, *model);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        PermissionRow *row = list.rows().at(0);
        QTRY_VERIFY(model->isLoaded());
        // Two more readings: the log still has the outage once.
        QVERIFY(refreshed(*model));
        QVERIFY(refreshed(*model));

        // Granted needs both: a server that answers and a real microphone behind it.
        QCOMPARE(row->status().kind == PermissionStatus::Kind::Granted, server && microphone);
        QWidget *trailing = row->trailing();
        QString shown;
        // The trailing widget is a button, a reason or something else. A granted row and a refused
        // row without a settings program both leave `shown` empty, so it is the hint that tells
        // them apart.
        if (auto *button = qobject_cast<QAbstractButton *>(trailing))
            shown = button->text();
        else if (auto *reason = qobject_cast<Paragraph *>(trailing))
            shown = reason->text();
        QCOMPARE(shown, control);
        QCOMPARE(row->hint()->isVisible(), !hint.isEmpty());
        if (!hint.isEmpty())
            QCOMPARE(row->hint()->text(), hint);
        const QStringList lines = m_log->take();
        QCOMPARE(lines.size(), logLines);
        // Only the start of the line is fixed; what follows it is printed on failure but not
        // compared.
        if (logLines)
            QVERIFY2(lines.first().startsWith(QStringLiteral("звуковой сервер недоступен: ")), qPrintable(lines.first()));
    }

    void notificationsNeedAServerOnTheBus()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "the session's bus");
        auto model = permissions(nullptr, std::make_shared<FreedesktopNotificationCenter>());
        QVERIFY(refreshed(*model));
        // This holds only if nothing else on the session bus plays the notification server, so the
        // test needs a bus without a desktop's own one.
        QCOMPARE(model->notifications(), PermissionStatus::denied());
        {
            // The block bounds the server's life: the same model must see it come, and after the
            // closing brace see it gone.
            NotificationServer server;
            QVERIFY(server.ready());
            QVERIFY(refreshed(*model));
            QCOMPARE(model->notifications(), PermissionStatus::granted());
        }
        QVERIFY(refreshed(*model));
        QCOMPARE(model->notifications(), PermissionStatus::denied());
    }

    void noSessionBusIsDeniedAtOnce()
    {
        const QString name = QStringLiteral("permissions-no-bus");
        // No socket exists at that path, so the connection handed over is never open. It needs a
        // name of its own to keep it apart from the default session connection.
        auto model = permissions(nullptr, std::make_shared<FreedesktopNotificationCenter>(QDBusConnection::connectToBus(
                                              QStringLiteral("unix:path=%1").arg(m_home->file(QStringLiteral("no-bus"))), name)));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(refreshed(*model, 1000));
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(model->notifications(), PermissionStatus::denied());
        // The model goes first because it was given the notification center that holds a copy of
        // this connection; a named connection is fully released only when its last copy is gone.
        model.reset();
        QDBusConnection::disconnectFromBus(name);
    }
};

QTEST_MAIN(TestPermissionsDesktop)
#include "tst_permissionsdesktop.moc"
