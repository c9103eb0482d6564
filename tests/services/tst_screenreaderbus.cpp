// Whether a screen reader runs, read from a real session bus: an accessibility bus played by
// this test on a connection of its own (org.a11y.Bus with org.a11y.Status) is asked at start,
// followed through its property changes, picked up when it comes later and forgotten when it
// goes; without a bus no screen reader runs, at once.
#include "platform/linux/atspiscreenreader.h"
#include "testenv.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {

// Any program of the headless session that asks for the accessibility bus has the session's bus
// daemon start the desktop's own one, which then holds the name this test plays. It belongs to
// the session the test run started, so the test ends it; on any other bus it is left alone.
bool freeTheAccessibilityBus()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus->isServiceRegistered(AtSpiScreenReader::service))
        return true;
    if (qEnvironmentVariable("TALVOREN_TEST_SESSION") != QLatin1String("1"))
        return false;
    const QDBusReply<uint> pid = bus->servicePid(AtSpiScreenReader::service);
    if (!pid.isValid())
        return false;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid.value()));
    if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("at-spi-bus-laun"))
        return false;
    ::kill(pid_t(pid.value()), SIGTERM);
    return QTest::qWaitFor([bus] { return !bus->isServiceRegistered(AtSpiScreenReader::service); }, 5000);
}

// The status object of the desktop's accessibility bus as far as a screen reader sets it.
class FakeStatus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool ScreenReaderEnabled READ screenReaderEnabled)
    Q_PROPERTY(bool IsEnabled READ isEnabled)
public:
    bool reader = false;
    bool enabled = false; // some assistive client, not necessarily a screen reader
    bool screenReaderEnabled() const { return reader; }
    bool isEnabled() const { return enabled; }
};

// The accessibility bus on its own connection, owning the well-known name while it lives.
class AccessibilityBus {
public:
    explicit AccessibilityBus(bool reader, bool enabled = true)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-a11y-bus")))
    {
        status.reader = reader;
        status.enabled = enabled;
        m_bus.registerObject(AtSpiScreenReader::path, &status, QDBusConnection::ExportAllProperties);
        m_owns = m_bus.registerService(AtSpiScreenReader::service);
    }
    ~AccessibilityBus()
    {
        if (m_owns)
            m_bus.unregisterService(AtSpiScreenReader::service);
        m_bus.unregisterObject(AtSpiScreenReader::path);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-a11y-bus"));
    }
    bool ready() const { return m_bus.isConnected() && m_owns; }

    // The screen reader starts or stops: the property changes and says so.
    void setReader(bool reader)
    {
        status.reader = reader;
        tell({{AtSpiScreenReader::property, reader}}, {});
    }
    // The property changed without its value in the signal.
    void invalidate(bool reader)
    {
        status.reader = reader;
        tell({}, {AtSpiScreenReader::property});
    }
    void setEnabled(bool enabled)
    {
        status.enabled = enabled;
        tell({{QStringLiteral("IsEnabled"), enabled}}, {});
    }

    FakeStatus status;

private:
    void tell(const QVariantMap &changed, const QStringList &invalidated)
    {
        QDBusMessage signal = QDBusMessage::createSignal(AtSpiScreenReader::path,
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << AtSpiScreenReader::interface << changed << invalidated;
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
    bool m_owns = false;
};

} // namespace

class TestScreenReaderBus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (TestSession::hasSessionBus())
            QVERIFY2(freeTheAccessibilityBus(), "the session's own accessibility bus is running");
    }

    void theReaderIsAskedAndFollowed_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("running at start") << true;
        QTest::newRow("not running at start") << false;
    }

    void theReaderIsAskedAndFollowed()
    {
        QFETCH(bool, atStart);
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        AccessibilityBus desktop(atStart);
        QVERIFY(desktop.ready());
        AtSpiScreenReader reader;
        QSignalSpy changed(&reader, &ScreenReaderSource::changed);
        QTRY_COMPARE(changed.count(), atStart ? 1 : 0);
        QCOMPARE(reader.running(), atStart);

        desktop.setReader(!atStart);
        QTRY_COMPARE(reader.running(), !atStart);
        desktop.invalidate(atStart);
        QTRY_COMPARE(reader.running(), atStart);
        QCOMPARE(changed.count(), atStart ? 3 : 2);
    }

    // An on-screen keyboard or a test tool turns accessibility on for everyone: that is no
    // screen reader.
    void otherAssistiveClientsAreNoScreenReader()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        AccessibilityBus desktop(false, true);
        QVERIFY(desktop.ready());
        AtSpiScreenReader reader;
        desktop.setReader(true);
        QTRY_VERIFY(reader.running());
        // The screen reader stops; accessibility stays on for the other client.
        desktop.setReader(false);
        desktop.setEnabled(true);
        QTRY_VERIFY(!reader.running());
    }

    // The accessibility bus starts after the program: it is asked then; when it goes, so does
    // the screen reader.
    void theBusComingAndGoing()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        AtSpiScreenReader reader;
        QVERIFY(!reader.running());
        {
            AccessibilityBus desktop(true);
            QVERIFY(desktop.ready());
            QTRY_VERIFY(reader.running());
        }
        QTRY_VERIFY(!reader.running());
    }

    void withoutABusNoScreenReaderAtOnce()
    {
        AtSpiScreenReader reader(QDBusConnection(QStringLiteral("no such connection")));
        QVERIFY(!reader.running());
    }
};

QTEST_GUILESS_MAIN(TestScreenReaderBus)
#include "tst_screenreaderbus.moc"
