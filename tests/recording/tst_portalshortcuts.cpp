// The record hot key through the desktop portal's global shortcuts, on the session's bus: the
// portal is played by this test on a connection of its own, as a Wayland desktop would answer.
#include "platform/linux/portalglobalshortcuts.h"
#include "recording/recordhotkey.h"
#include "services/log.h"
#include "testenv.h"
#include "testmain.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <memory>

// Outside any unnamed namespace: the bus finds the slot's argument type by its name.
struct BoundShortcut {
    QString id;
    QVariantMap properties;
};

// Writes the D-Bus structure (sa{sv}). Structure members have no names on the wire, so the order
// of the fields here must be the one the reading operator uses.
QDBusArgument &operator<<(QDBusArgument &argument, const BoundShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, BoundShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(BoundShortcut)

namespace {

class FakePortal;

// One portal session; closing it is all it does.
class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    // Closing is reported through a callback, so a session knows nothing of the portal that made
    // it.
    explicit FakeSession(std::function<void()> closed) : m_closed(std::move(closed)) {}

public Q_SLOTS:
    void Close() { m_closed(); }

private:
    std::function<void()> m_closed;
};

// The portal's global shortcuts as the hot key uses them. Answers go out as the Response of
// each request right after the call's reply, or wait in `held` until the test lets them go.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit FakePortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // Exported as a property rather than a slot, which is why Desktop registers the portal with
    // ExportAllProperties as well as ExportAllSlots.
    uint version() const { return 1; }

    // Code sent in the Response to CreateSession. Zero opens a session; with any other value no
    // session object is made and `sessions` does not grow.
    uint createResponse = 0;
    // Code sent in the Response to BindShortcuts. The call is recorded in `bound` whatever the
    // code is.
    uint bindResponse = 0;
    // Looked at when a call is being answered. Clearing it affects later calls only; answers
    // already in `held` stay there until letGo().
    bool hold = false;
    QList<std::function<void()>> held;

    QList<QVariantMap> sessionOptions;
    // One entry for each BindShortcuts call, holding the shortcuts passed in it, so the outer size
    // counts calls and the inner size counts shortcuts.
    QList<QList<BoundShortcut>> bound;
    QStringList sessions;
    // Paths in the order Close() was called on them, one entry per call. Tests compare this list
    // with `sessions`, so closing a session twice or in another order would fail them.
    QStringList closed;

    void letGo()
    {
        // The list is emptied before the answers run, so an answer added meanwhile would land in a
        // fresh list and not disturb the loop. They go out in the order of the calls.
        const auto answers = std::exchange(held, {});
        for (const auto &answer : answers)
            answer();
    }

    void activate(const QString &session, const QString &id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PortalGlobalShortcuts::path, PortalGlobalShortcuts::interface,
                                                         QStringLiteral("Activated"));
        // The argument types make up the signal's signature, (o, s, t, a{sv}). The session
        // therefore has to be an object path, and the timestamp an unsigned 64-bit number whatever
        // its value.
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
        m_bus.send(signal);
    }

public Q_SLOTS:
    // Builds the session's path from the caller's bus name and its own token. The session object
    // is on the bus before the Response is sent, so the caller can close it as soon as it learns
    // of it.
    QDBusObjectPath CreateSession(const QVariantMap &options)
    {
        sessionOptions.append(options);
        const QString sender = senderPath();
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
        const uint code = createResponse;
        if (code == 0) {
            // The portal is the parent and deletes the session with itself, so the callback's
            // `this` stays valid. The object remains registered after Close().
            auto *object = new FakeSession([this, session] { closed.append(session); });
            object->setParent(this);
            m_bus.registerObject(session, object, QDBusConnection::ExportAllSlots);
            sessions.append(session);
        }
        // The handle travels as a plain string in the results, while activate() sends the same
        // path as an object path.
        return respond(options, code, {{QStringLiteral("session_handle"), session}});
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath &, const QList<BoundShortcut> &shortcuts, const QString &,
                                  const QVariantMap &options)
    {
        bound.append(shortcuts);
        return respond(options, bindResponse, {});
    }

private:
    // Turns the caller's unique bus name into a path element: ":1.42" loses its colon and becomes
    // "1_42". The call's message is available only while a slot is handling it, so this must not
    // be called from a delayed answer.
    QString senderPath() const { return message().service().mid(1).replace(u'.', u'_'); }

    // Returns the request's path as the call's reply and sends the real result later as a signal
    // on that path. For the sender ":1.42" and the token "t1" the path ends in request/1_42/t1. It
    // is worked out here, not in the lambda, because the call's message is gone by the time the
    // lambda runs.
    QDBusObjectPath respond(const QVariantMap &options, uint code, const QVariantMap &results)
    {
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(senderPath(), options.value(QStringLiteral("handle_token")).toString());
        auto answer = [bus = m_bus, request, code, results]() mutable {
            QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << code << results;
            bus.send(signal);
        };
        // The zero timer fires after the slot has returned, which puts the reply ahead of the
        // signal. With `this` as its context, the timer is dropped if the portal is destroyed
        // first.
        if (hold)
            held.append(answer);
        else
            QTimer::singleShot(0, this, answer);
        return QDBusObjectPath(request);
    }

    QDBusConnection m_bus;
};

// The portal on its own connection, owning the portal's name while it lives.
class Desktop {
public:
    // Each instance takes a new connection name, because Qt hands back the existing connection
    // when a name is already in use. The counter gives "fake-portal-1", "fake-portal-2" and so on.
    Desktop()
        : m_name(QStringLiteral("fake-portal-%1").arg(++s_count)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)),
          portal(m_bus)
    {
        // The object is registered before the service name is claimed, so a client that sees the
        // name appear finds the object behind it.
        m_bus.registerObject(PortalGlobalShortcuts::path, &portal,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        // Fails if another process owns the name, for example a real portal on this bus. ready()
        // is then false and the test stops before talking to that portal.
        m_owns = m_bus.registerService(PortalGlobalShortcuts::service);
    }

    ~Desktop()
    {
        if (m_owns)
            m_bus.unregisterService(PortalGlobalShortcuts::service);
        m_bus.unregisterObject(PortalGlobalShortcuts::path, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(m_name);
    }

    bool ready() const { return m_bus.isConnected() && m_owns; }

private:
    static inline int s_count = 0;
    QString m_name;
    QDBusConnection m_bus;

public:
    // Declared after m_bus because it is built from it, and members are initialised in the order
    // of declaration.
    FakePortal portal;

private:
    bool m_owns = false;
};

} // namespace

class TestPortalShortcuts : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString m_log;
    int m_fired = 0;

    QString log() const
    {
        Log::flush();
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Runs the event loop while it waits: the fake portal lives in this same thread, and blocking
    // here would keep it from answering. After 5 s it gives nullopt, which equals no answer, so
    // the caller's comparison fails instead of hanging.
    static std::optional<HotKeyAnswer> answer(const QFuture<HotKeyAnswer> &future)
    {
        if (!QTest::qWaitFor([&] { return future.isFinished(); }, 5000))
            return std::nullopt;
        return future.result();
    }

    std::unique_ptr<RecordHotKey> hotKey()
    {
        auto key = std::make_unique<RecordHotKey>(std::make_shared<PortalGlobalShortcuts>());
        key->setAction([this] { ++m_fired; });
        return key;
    }

    // Waits until the portal's signals sent so far have reached this connection.
    int firedAfter(const std::function<void()> &send)
    {
        // Counts from the present value, so activations seen earlier in the test do not matter.
        const int before = m_fired;
        send();
        // Waits the full time even after a signal has come. Several callers expect zero, and a
        // wait that ended as soon as the count matched would prove nothing for them.
        QTest::qWait(200);
        return m_fired - before;
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "the session's bus");
        // Both types are needed: the list is the slot's argument, and its elements are read
        // through the structure's own operators. This has to happen before a call with them
        // arrives.
        qDBusRegisterMetaType<BoundShortcut>();
        qDBusRegisterMetaType<QList<BoundShortcut>>();
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_log = m_home->file(QStringLiteral("Talvoren.log"));
        Log::setFile(m_log);
        m_fired = 0;
    }

    void cleanup() { m_home.reset(); }

    void bindsTheCombinationAndFiresOnItsActivation_data()
    {
        QTest::addColumn<RecordShortcut>("shortcut");
        QTest::addColumn<QString>("trigger");
        // The portal's notation writes the Super key as LOGO and the letter as a lower-case key
        // name.
        QTest::newRow("Ctrl+Alt+Super+R") << RecordShortcut(RecordShortcut::ControlOptionCommandR) << "CTRL+ALT+LOGO+r";
        QTest::newRow("Ctrl+Alt+R") << RecordShortcut(RecordShortcut::ControlOptionR) << "CTRL+ALT+r";
        QTest::newRow("Alt+Shift+R") << RecordShortcut(RecordShortcut::OptionShiftR) << "ALT+SHIFT+r";
    }

    void bindsTheCombinationAndFiresOnItsActivation()
    {
        QFETCH(RecordShortcut, shortcut);
        QFETCH(QString, trigger);
        Desktop desktop;
        QVERIFY(desktop.ready());
        auto key = hotKey();

        QCOMPARE(answer(key->registerShortcut(shortcut)), std::optional(HotKeyAnswer::Registered));
        QCOMPARE(key->registered(), std::optional<RecordShortcut>(shortcut));
        QCOMPARE(desktop.portal.bound.size(), 1);
        const QList<BoundShortcut> bound = desktop.portal.bound.first();
        QCOMPARE(bound.size(), 1);
        QCOMPARE(bound.first().id, QStringLiteral("record"));
        QCOMPARE(bound.first().properties.value(QStringLiteral("preferred_trigger")).toString(), trigger);
        QVERIFY(!bound.first().properties.value(QStringLiteral("description")).toString().isEmpty());

        const QString session = desktop.portal.sessions.first();
        // Three activations, one counted: the right session and id, then a foreign id, then a
        // foreign session. The signal is broadcast, so the receiver has to check both.
        QCOMPARE(firedAfter([&] { desktop.portal.activate(session, QStringLiteral("record")); }), 1);
        QCOMPARE(firedAfter([&] { desktop.portal.activate(session, QStringLiteral("other")); }), 0);
        QCOMPARE(firedAfter([&] { desktop.portal.activate(session + QStringLiteral("x"), QStringLiteral("record")); }), 0);
    }

    void aRefusalIsLoggedWithThePortalsCode_data()
    {
        QTest::addColumn<uint>("createResponse");
        QTest::addColumn<uint>("bindResponse");
        QTest::addColumn<int>("code");
        QTest::newRow("the user cancelled the binding") << 0u << 1u << 1;
        QTest::newRow("the session was refused") << 2u << 0u << 2;
    }

    // The code in the log must come from whichever step failed: 1 from the binding in one row, 2
    // from the session in the other. In the latter no session was opened, so the closing check
    // compares two empty lists.
    void aRefusalIsLoggedWithThePortalsCode()
    {
        QFETCH(uint, createResponse);
        QFETCH(uint, bindResponse);
        QFETCH(int, code);
        Desktop desktop;
        QVERIFY(desktop.ready());
        desktop.portal.createResponse = createResponse;
        desktop.portal.bindResponse = bindResponse;
        auto key = hotKey();

        QCOMPARE(answer(key->registerShortcut(RecordShortcut::OptionShiftR)), std::optional(HotKeyAnswer::Refused));
        QVERIFY(!key->registered());
        QVERIFY2(log().contains(QStringLiteral("сочетание записи Alt+Shift+R не зарегистрировалось (код %1)").arg(code)),
                 qPrintable(log()));
        // A session opened for a refused binding is closed again.
        QTRY_COMPARE(desktop.portal.closed, desktop.portal.sessions);
    }

    void registeringAnotherClosesTheFirstSession()
    {
        Desktop desktop;
        QVERIFY(desktop.ready());
        auto key = hotKey();
        QCOMPARE(answer(key->registerShortcut(RecordShortcut::ControlOptionR)), std::optional(HotKeyAnswer::Registered));
        QCOMPARE(answer(key->registerShortcut(RecordShortcut::OptionShiftR)), std::optional(HotKeyAnswer::Registered));
        QCOMPARE(desktop.portal.sessions.size(), 2);
        QTRY_COMPARE(desktop.portal.closed, QStringList{desktop.portal.sessions.first()});
        QCOMPARE(firedAfter([&] { desktop.portal.activate(desktop.portal.sessions.first(), QStringLiteral("record")); }), 0);
        QCOMPARE(firedAfter([&] { desktop.portal.activate(desktop.portal.sessions.last(), QStringLiteral("record")); }), 1);

        // Off is answered as a successful registration although nothing is bound. It closes the
        // remaining session, after which `closed` equals `sessions` in order.
        QCOMPARE(answer(key->registerShortcut(RecordShortcut::Off)), std::optional(HotKeyAnswer::Registered));
        QTRY_COMPARE(desktop.portal.closed, desktop.portal.sessions);
        QCOMPARE(firedAfter([&] { desktop.portal.activate(desktop.portal.sessions.last(), QStringLiteral("record")); }), 0);
        QVERIFY(!log().contains(QStringLiteral("не зарегистрировалось")));
    }

    void aLaterRegistrationOvertakesOneStillWaiting()
    {
        Desktop desktop;
        QVERIFY(desktop.ready());
        desktop.portal.hold = true;
        auto key = hotKey();
        const QFuture<HotKeyAnswer> first = key->registerShortcut(RecordShortcut::ControlOptionR);
        // The first registration is now waiting for its session. The second sends its own
        // CreateSession without waiting for that one, which makes two held answers.
        QTRY_COMPARE(desktop.portal.held.size(), 1);
        const QFuture<HotKeyAnswer> second = key->registerShortcut(RecordShortcut::OptionShiftR);
        QTRY_COMPARE(desktop.portal.held.size(), 2);
        // Cleared before letGo(), so that the BindShortcuts call that follows is answered by the
        // timer and not held in its turn.
        desktop.portal.hold = false;
        desktop.portal.letGo();

        QCOMPARE(answer(first), std::optional(HotKeyAnswer::Overtaken));
        QCOMPARE(answer(second), std::optional(HotKeyAnswer::Registered));
        QCOMPARE(key->registered(), std::optional<RecordShortcut>(RecordShortcut::OptionShiftR));
        // The overtaken one bound nothing and left no session open.
        QCOMPARE(desktop.portal.bound.size(), 1);
        QCOMPARE(desktop.portal.bound.first().first().properties.value(QStringLiteral("preferred_trigger")).toString(),
                 QStringLiteral("ALT+SHIFT+r"));
        QTRY_COMPARE(desktop.portal.closed, QStringList{desktop.portal.sessions.first()});
        QVERIFY(!log().contains(QStringLiteral("не зарегистрировалось")));
    }

    void withoutThePortalItAnswersAtOnce_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("no portal on the bus") << true;
        QTest::newRow("no session bus") << false;
    }

    void withoutThePortalItAnswersAtOnce()
    {
        QFETCH(bool, bus);
        // The second row connects to a socket path where nothing listens, which yields a
        // connection that is not connected.
        const QDBusConnection connection =
            bus ? QDBusConnection::sessionBus()
                : QDBusConnection::connectToBus(QStringLiteral("unix:path=%1").arg(m_home->file(QStringLiteral("none"))),
                                                QStringLiteral("nowhere"));
        RecordHotKey key(std::make_shared<PortalGlobalShortcuts>(connection));
        QElapsedTimer clock;
        clock.start();
        // Without the portal the desktop offers no hot keys at all, which is no refusal by a program.
        QCOMPARE(answer(key.registerShortcut(RecordShortcut::ControlOptionR)), std::optional(HotKeyAnswer::Unavailable));
        // A D-Bus call left to time out takes about 25 s by default, so this shows that the answer
        // did not come from a timeout.
        QVERIFY(clock.elapsed() < 1000);
        // The portal's own codes are not negative, so -1 tells this case apart from a refusal by
        // the portal.
        QVERIFY2(log().contains(QStringLiteral("сочетание записи Ctrl+Alt+R не зарегистрировалось (код -1)")), qPrintable(log()));
        // Qt keeps a named connection until it is removed by name. The shared session connection
        // must not be removed, hence the condition.
        if (!bus)
            QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
    }
};

QTEST_MAIN(TestPortalShortcuts)
#include "tst_portalshortcuts.moc"
