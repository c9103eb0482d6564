// The summary notification on a real session bus: a notification server played by this test
// on a connection of its own receives what the notifier sends and answers as a desktop would.
#include "library/meeting.h"
#include "library/notifier.h"
#include "platform/linux/freedesktopnotifications.h"
#include "testenv.h"
#include "testmain.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <memory>

namespace {

struct NotifyCall {
    QString app;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
};

// The desktop's notification server as far as the notifier uses it.
class FakeServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    // Takes the call and never answers it.
    bool hang = false;
    QList<NotifyCall> calls;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }

    // The return value is the method's first D-Bus output and the non-const references are the
    // following ones, so the parameter order is part of the interface.
    QString GetServerInformation(QString &vendor, QString &version, QString &protocolVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

    // Qt derives the D-Bus signature from the parameter types, so changing one would make the
    // notifier's calls miss this slot. The slot names, too, are the method names on the bus.
    uint Notify(const QString &app, uint replacesId, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        calls << NotifyCall{app, replacesId, icon, summary, body, actions, hints, timeout};
        if (hang) {
            // Tells Qt that no reply follows this return; the 0 below is not sent, and the caller
            // waits until its own time runs out.
            setDelayedReply(true);
            return 0;
        }
        // A replacing call keeps its id, a new one gets the next: for calls with ids 0, 0, 41 the
        // answers are 41, 42, 41.
        return replacesId != 0 ? replacesId : m_next++;
    }

    void CloseNotification(uint) {}

private:
    uint m_next = 41;
};

// The server on its own connection, owning the well-known name while it lives.
class Desktop {
public:
    // The counter gives each Desktop a connection name of its own, since connectToBus() returns
    // the existing connection for a name already in use. Without ownName the object is reachable,
    // but not under the well-known name. If another program holds that name, m_owns stays false
    // and ready() reports it.
    explicit Desktop(bool ownName = true)
        : m_name(QStringLiteral("fake-notifications-%1").arg(++s_count)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {
        m_bus.registerObject(FreedesktopNotificationCenter::path, &server, QDBusConnection::ExportAllSlots);
        if (ownName)
            m_owns = m_bus.registerService(FreedesktopNotificationCenter::service);
    }

    ~Desktop()
    {
        // Gives the name back before the object goes, so nobody finds a server under the name with
        // no object behind it.
        if (m_owns)
            m_bus.unregisterService(FreedesktopNotificationCenter::service);
        m_bus.unregisterObject(FreedesktopNotificationCenter::path);
        QDBusConnection::disconnectFromBus(m_name);
    }

    bool ready() const { return m_bus.isConnected() && m_owns; }

    void emitSignal(const QString &name, const QVariantList &arguments) { emitFrom(m_bus, name, arguments); }

    static void emitFrom(QDBusConnection &bus, const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(FreedesktopNotificationCenter::path,
                                                         FreedesktopNotificationCenter::interface, name);
        signal.setArguments(arguments);
        bus.send(signal);
    }

    // A call from `from` to this desktop's connection and its answer: everything `from` sent
    // to it before, and everything it sent back, has been handled once this returns true.
    bool roundTrip(const QDBusConnection &from = QDBusConnection::sessionBus()) const
    {
        return Desktop::roundTrip(from, m_bus.baseService());
    }

    static bool roundTrip(const QDBusConnection &from, const QString &to)
    {
        // D-Bus keeps the order of messages between two connections, so a reply to this Ping
        // arrives after whatever was sent earlier in the same direction. Ping belongs to the
        // standard Peer interface and needs no object at "/". The wait runs the event loop,
        // because both ends live in this process.
        const QDBusPendingCall call = from.asyncCall(QDBusMessage::createMethodCall(
            to, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        return QTest::qWaitFor([&] { return call.isFinished(); }, 5000) && !call.isError();
    }

    FakeServer server;

private:
    static inline int s_count = 0;
    QString m_name;
    QDBusConnection m_bus;
    bool m_owns = false;
};

Summary summaryOf(const QStringList &points)
{
    Summary s;
    s.title = QStringLiteral("Заголовок движка");
    s.shortPoints = points;
    return s;
}

std::unique_ptr<Meeting> meetingAt(const QString &folder, const std::optional<Summary> &summary)
{
    Meta meta;
    meta.source = folder + QStringLiteral("/source.m4a");
    meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(14, 5), Qt::UTC);
    meta.title = QStringLiteral("Планёрка");
    Meeting::Contents contents;
    contents.processed = true;
    contents.summary = summary;
    return std::make_unique<Meeting>(folder, meta, QStringLiteral("/library"), contents);
}

const QString folderA = QStringLiteral("/library/Созвон А");
const QString folderB = QStringLiteral("/library/Созвон Б");

} // namespace

// Messages travel over two connections in one process: the notifier uses the shared session bus
// connection, the Desktop one of its own, and the test's event loop has to run for either side to
// get on. So the tests wait with announce(), the QTRY macros or roundTrip(). Where a test expects
// that nothing happens, roundTrip() shows that the messages were handled and are not merely still
// on their way.
class TestNotifierBus : public QObject {
    Q_OBJECT

    std::unique_ptr<Notifier> m_notifier;
    QStringList m_opened;

    // Posts and waits for the notifier to be done, as the processing queue does.
    static bool announce(Meeting &meeting, int timeoutMs = 5000)
    {
        const QFuture<void> done = Notifier::summaryReady(&meeting);
        QElapsedTimer clock;
        clock.start();
        // Runs the event loop in short steps instead of using waitForFinished(): the fake server
        // lives in this thread, and a blocking wait would keep it from ever answering.
        while (!done.isFinished() && clock.elapsed() < timeoutMs)
            QTest::qWait(10);
        return done.isFinished();
    }

    void makeNotifier(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        m_notifier = std::make_unique<Notifier>(
            std::make_shared<FreedesktopNotificationCenter>(QDBusConnection::sessionBus(), timeout));
        connect(m_notifier.get(), &Notifier::openMeetingRequested, this,
                [this](const QString &folder) { m_opened << folder; });
    }

private Q_SLOTS:
    void init()
    {
        m_opened.clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("было на доске"));
    }

    void cleanup() { m_notifier.reset(); }

    void withoutABusNothingWaits()
    {
        // A name that was never connected gives a connection object that is not connected, so the
        // lack of a bus can be tried on machines that have one.
        m_notifier = std::make_unique<Notifier>(
            std::make_shared<FreedesktopNotificationCenter>(QDBusConnection(QStringLiteral("never-connected"))));
        auto meeting = meetingAt(folderA, summaryOf({"Пункт"}));
        // Checked at once, with no event loop run in between: without a bus the future has to be
        // finished on return.
        QVERIFY(Notifier::summaryReady(meeting.get()).isFinished());
    }

    void withoutAServerNothingIsShownAndNothingWaits()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        Desktop desktop(false);  // the server object exists, but nobody owns the name
        makeNotifier();
        auto meeting = meetingAt(folderA, summaryOf({"Пункт"}));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(announce(*meeting));
        // Well under the 5 s the centre was given: an absent server must be recognised as such,
        // not waited out.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // A call already sent to this connection would be recorded by the time this returns;
        // without it, one still on its way would escape the count below.
        QVERIFY(desktop.roundTrip());
        QCOMPARE(desktop.server.calls.size(), 0);
    }

    void aServerThatNeverAnswersIsNotWaitedFor()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        Desktop desktop;
        QVERIFY(desktop.ready());
        desktop.server.hang = true;
        makeNotifier(std::chrono::milliseconds(300));
        auto meeting = meetingAt(folderA, summaryOf({"Пункт"}));
        // The future is watched directly here, since the test first has to see the call arrive and
        // then the end, which comes from the centre's 300 ms limit and not from a reply.
        const QFuture<void> done = Notifier::summaryReady(meeting.get());
        // The call goes out while this thread keeps running its event loop.
        QTRY_COMPARE(desktop.server.calls.size(), 1);
        QTRY_VERIFY(done.isFinished());
    }

    void notify_data()
    {
        QTest::addColumn<std::optional<Summary>>("summary");
        QTest::addColumn<bool>("markupServer");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<std::optional<QString>>("category");

        // Flat pairs of id and label, as Notify takes them. "default" is the id the specification
        // gives to a click on the notification itself, so it stands beside "open" with the same
        // label.
        const QStringList withCopy{"default", "Открыть", "open", "Открыть", "copy", "Скопировать резюме"};
        const QStringList clickOnly{"default", "Открыть"};
        QTest::newRow("summary") << std::optional(summaryOf({"Релиз в пятницу", "Второе"})) << false
                                 << "Резюме готово\nРелиз в пятницу" << withCopy << std::optional<QString>("summary");
        QTest::newRow("summary without points: the subtitle alone")
            << std::optional(summaryOf({})) << false << "Резюме готово" << withCopy
            << std::optional<QString>("summary");
        QTest::newRow("no summary: only a click") << std::optional<Summary>() << false
                                                  << "Стенограмма готова\nРезюме нет: в настройках не задан ключ"
                                                  << clickOnly << std::optional<QString>();
        QTest::newRow("markup characters, plain server")
            << std::optional(summaryOf({"<b>A & B</b>"})) << false << "Резюме готово\n<b>A & B</b>" << withCopy
            << std::optional<QString>("summary");
        // A server with "body-markup" would read <b> as formatting, so <, > and & must be sent
        // escaped to show as written; a plain server gets the same text untouched.
        QTest::newRow("markup characters, markup server")
            << std::optional(summaryOf({"<b>A & B</b>"})) << true << "Резюме готово\n&lt;b&gt;A &amp; B&lt;/b&gt;"
            << withCopy << std::optional<QString>("summary");
    }

    void notify()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        QFETCH(std::optional<Summary>, summary);
        QFETCH(bool, markupServer);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        QFETCH(std::optional<QString>, category);

        Desktop desktop;
        QVERIFY(desktop.ready());
        if (markupServer)
            desktop.server.capabilities << QStringLiteral("body-markup");
        makeNotifier();
        auto meeting = meetingAt(folderA, summary);
        QVERIFY(announce(*meeting));

        QCOMPARE(desktop.server.calls.size(), 1);
        const NotifyCall &call = desktop.server.calls.first();
        QCOMPARE(call.app, QStringLiteral("Talvoren"));
        QCOMPARE(call.icon, QStringLiteral("talvoren"));
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.summary, QStringLiteral("Планёрка"));
        QCOMPARE(call.body, body);
        QCOMPARE(call.actions, actions);
        QCOMPARE(call.hints.value("desktop-entry").toString(), QStringLiteral("talvoren"));
        QCOMPARE(call.hints.contains("category"), category.has_value());
        if (category)
            QCOMPARE(call.hints.value("category").toString(), *category);
        // -1 leaves the time on screen to the server.
        QCOMPARE(call.timeout, -1);
    }

    void aNewerNotificationReplacesTheOlderOfTheSameMeeting()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        Desktop desktop;
        QVERIFY(desktop.ready());
        makeNotifier();
        auto a = meetingAt(folderA, summaryOf({"Первое"}));
        auto b = meetingAt(folderB, std::nullopt);

        QVERIFY(announce(*a));
        QVERIFY(announce(*b));
        QVERIFY(announce(*a));
        QCOMPARE(desktop.server.calls.size(), 3);
        QCOMPARE(desktop.server.calls.at(0).replacesId, 0u);
        QCOMPARE(desktop.server.calls.at(1).replacesId, 0u);
        // A got 41 and B 42, so the third call must name 41: the ids are kept per meeting, and B's
        // announcement in between does not disturb A's.
        QCOMPARE(desktop.server.calls.at(2).replacesId, 41u);

        // Once the desktop has closed it, there is nothing left to replace.
        desktop.emitSignal("NotificationClosed", {41u, 2u});
        // Makes sure the signal has been handled: the Ping's reply leaves the desktop after it.
        // Without this the next announcement could still use 41.
        QVERIFY(desktop.roundTrip());
        QVERIFY(announce(*a));
        QCOMPARE(desktop.server.calls.at(3).replacesId, 0u);
    }

    void actions_data()
    {
        QTest::addColumn<bool>("withSummary");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QString>("clipboard");

        const QString copied = "Планёрка\n\nКоротко\n- Пункт";
        QTest::newRow("open") << true << "open" << QStringList{folderA} << "было на доске";
        QTest::newRow("a click") << true << "default" << QStringList{folderA} << "было на доске";
        QTest::newRow("copy") << true << "copy" << QStringList() << copied;
        QTest::newRow("a click without a summary") << false << "default" << QStringList{folderA} << "было на доске";
    }

    void actions()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        QFETCH(bool, withSummary);
        QFETCH(QString, action);
        QFETCH(QStringList, opened);
        QFETCH(QString, clipboard);

        Desktop desktop;
        QVERIFY(desktop.ready());
        makeNotifier();
        auto meeting = meetingAt(folderA, withSummary ? std::optional(summaryOf({"Пункт"})) : std::nullopt);
        QVERIFY(announce(*meeting));

        // The first notification of a new server has id 41. The suffix u matters, since the
        // signal's signature asks for an unsigned number and an int would be sent as another type.
        desktop.emitSignal("ActionInvoked", {41u, action});
        if (!opened.isEmpty())
            QTRY_COMPARE(m_opened, opened);
        else
            QTRY_COMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(m_opened, opened);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    void answersThatAreNotOursDoNothing()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        Desktop desktop;
        QVERIFY(desktop.ready());
        makeNotifier();
        // With no summary, "copy" is not among the actions, which makes the second signal below
        // one for an action that was not offered.
        auto meeting = meetingAt(folderA, std::nullopt);
        QVERIFY(announce(*meeting));

        // Another application's notification, an action this one does not offer, and a
        // sender that is not the notification server.
        desktop.emitSignal("ActionInvoked", {7u, QStringLiteral("default")});
        desktop.emitSignal("ActionInvoked", {41u, QStringLiteral("copy")});
        QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
        Desktop::emitFrom(impostor, "ActionInvoked", {41u, QStringLiteral("default")});
        QVERIFY(desktop.roundTrip());
        // The impostor needs a round trip of its own: order holds between one pair of connections,
        // so the desktop's reply says nothing about the impostor's signal.
        QVERIFY(Desktop::roundTrip(impostor, QDBusConnection::sessionBus().baseService()));
        QDBusConnection::disconnectFromBus("impostor");
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("было на доске"));

        // The server's own answer still arrives after all of them.
        desktop.emitSignal("ActionInvoked", {41u, QStringLiteral("default")});
        QTRY_COMPARE(m_opened, QStringList{folderA});
    }

    void aServerThatTookOverTheNameKnowsNoOldIds()
    {
        REQUIRE_SESSION(TestSession::hasSessionBus(), "a session bus");
        makeNotifier();
        auto meeting = meetingAt(folderA, summaryOf({"Пункт"}));
        {
            // Leaving this block ends the first server and releases the name before the second one
            // claims it, while the notifier lives on through the change.
            Desktop first;
            QVERIFY(first.ready());
            QVERIFY(announce(*meeting));
            QCOMPARE(first.server.calls.size(), 1);
        }
        Desktop second;
        QVERIFY(second.ready());
        QVERIFY(announce(*meeting));
        QCOMPARE(second.server.calls.size(), 1);
        // An id has a meaning just for the server that issued it: 41 sent to the second one could
        // hit a notification that has nothing to do with this meeting.
        QCOMPARE(second.server.calls.first().replacesId, 0u);
    }
};

QTEST_MAIN(TestNotifierBus)
#include "tst_notifierbus.moc"
