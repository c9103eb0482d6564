// The permission model against the session's own desktop pieces: the sound server with devices
// the test adds and takes away, no sound server at all, and the session bus with and without a
// notification server played by the test.
#include "permissions/permissions.h"
#include "platform/linux/freedesktopnotifications.h"
#include "platform/linux/pulseaudiosystem.h"
#include "recording/bridge/extensionlink.h"
#include "services/defaults.h"
#include "soundserver.h"
#include "testenv.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(PermissionStatus)

namespace {

// Owns the notification service's name on a connection of its own while it lives.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    NotificationServer() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name()))
    {
        m_bus.registerObject(FreedesktopNotificationCenter::path, this, QDBusConnection::ExportAllSlots);
        m_owns = m_bus.registerService(FreedesktopNotificationCenter::service);
    }
    ~NotificationServer() override
    {
        m_bus.unregisterService(FreedesktopNotificationCenter::service);
        m_bus.unregisterObject(FreedesktopNotificationCenter::path);
        QDBusConnection::disconnectFromBus(name());
    }
    bool ready() const { return m_owns; }

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    static QString name() { return QStringLiteral("permissions-notification-server"); }
    QDBusConnection m_bus;
    bool m_owns = false;
};

} // namespace

class TestPermissionsDesktop : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Defaults> m_store;
    std::unique_ptr<ExtensionLink> m_extension;

    std::unique_ptr<Permissions> permissions(std::shared_ptr<AudioSystem> audio,
                                             std::shared_ptr<NotificationCenter> notifications = nullptr)
    {
        PermissionSources sources;
        sources.audio = std::move(audio);
        sources.notifications = std::move(notifications);
        sources.extension = m_extension.get();
        sources.autostartFile = m_home->file(QStringLiteral("autostart/talvoren.desktop"));
        sources.programs.path = QStringList{};
        sources.programs.flatpakApps = QStringList{};
        sources.programs.desktopFolders = QStringList{};
        return std::make_unique<Permissions>(std::move(sources));
    }

    static bool refreshed(Permissions &model, int timeoutMs = 5000)
    {
        const QFuture<void> done = model.refresh();
        return QTest::qWaitFor([&] { return done.isFinished(); }, timeoutMs);
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_store = std::make_unique<Defaults>(m_home->file(QStringLiteral("settings.conf")));
        m_extension = std::make_unique<ExtensionLink>(m_store.get());
    }

    void cleanup()
    {
        m_extension.reset();
        m_store.reset();
        m_home.reset();
    }

    void microphoneFollowsTheDefaultSource()
    {
        REQUIRE_SESSION(TestSession::hasSoundServer(), "the session's sound server");
        SavedDefaults saved;
        auto model = permissions(std::make_shared<PulseAudioSystem>());
        QVERIFY(refreshed(*model));
        QCOMPARE(model->microphone(), PermissionStatus::granted());
        QCOMPARE(model->systemAudio(), PermissionStatus::granted());

        // Only a sink's monitor to record from: no microphone.
        LoadedModule feed(QStringLiteral("module-null-sink"),
                          {QStringLiteral("sink_name=perm_feed"), QStringLiteral("norewinds=1")});
        QVERIFY(feed.loaded());
        QVERIFY(SoundServer::pactl({QStringLiteral("set-default-source"), QStringLiteral("perm_feed.monitor")}));
        QVERIFY(refreshed(*model));
        QCOMPARE(model->microphone(), PermissionStatus::denied());

        // A microphone comes.
        LoadedModule microphone(QStringLiteral("module-remap-source"),
                                {QStringLiteral("master=perm_feed.monitor"), QStringLiteral("source_name=perm_mic"),
                                 QStringLiteral("channels=1")});
        QVERIFY(microphone.loaded());
        QVERIFY(SoundServer::pactl({QStringLiteral("set-default-source"), QStringLiteral("perm_mic")}));
        QVERIFY(refreshed(*model));
        QCOMPARE(model->microphone(), PermissionStatus::granted());

        // And goes again.
        microphone.unload();
        QVERIFY(SoundServer::pactl({QStringLiteral("set-default-source"), QStringLiteral("perm_feed.monitor")}));
        QVERIFY(refreshed(*model));
        QCOMPARE(model->microphone(), PermissionStatus::denied());
        QCOMPARE(model->systemAudio(), PermissionStatus::granted());
    }

    void noSoundServerIsDeniedWithinASecond()
    {
        const QByteArray saved = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(m_home->file(QStringLiteral("nowhere"))).toUtf8());
        auto model = permissions(std::make_shared<PulseAudioSystem>());
        QElapsedTimer clock;
        clock.start();
        const bool done = refreshed(*model, 1000);
        const qint64 took = clock.elapsed();
        if (saved.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", saved);
        QVERIFY2(done, qPrintable(QStringLiteral("took %1 ms").arg(took)));
        QCOMPARE(model->microphone(), PermissionStatus::denied());
        QCOMPARE(model->systemAudio(), PermissionStatus::denied());
    }

    void notificationsNeedAServerOnTheBus()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "the session's bus");
        auto model = permissions(nullptr, std::make_shared<FreedesktopNotificationCenter>());
        QVERIFY(refreshed(*model));
        QCOMPARE(model->notifications(), PermissionStatus::denied());
        {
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
        auto model = permissions(nullptr, std::make_shared<FreedesktopNotificationCenter>(QDBusConnection::connectToBus(
                                              QStringLiteral("unix:path=%1").arg(m_home->file(QStringLiteral("no-bus"))), name)));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(refreshed(*model, 1000));
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(model->notifications(), PermissionStatus::denied());
        model.reset();
        QDBusConnection::disconnectFromBus(name);
    }
};

QTEST_MAIN(TestPermissionsDesktop)
#include "tst_permissionsdesktop.moc"
