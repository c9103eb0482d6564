// The install ping against a local stand-in for the cloud service, and the launch that sends it.

#include "app/appdelegate.h"
#include "app/updates.h"
#include "library/library.h"
#include "services/defaults.h"
#include "services/http.h"
#include "services/install.h"
#include "services/installid.h"
#include "services/settings.h"
#include "services/windowhandoff.h"
#include "testenv.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Turns the event loop until the future finishes, and gives false if that takes longer than
// `timeoutMs`. True only says that the ping is over, not that it counted: a 500 answer or a
// refused connection finishes the future as well, so the callers check `installPinged` separately.
bool awaited(QFuture<void> future, int timeoutMs = 15000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}

} // namespace

// `init` gives each test function and each data row a new home, server and store, so request
// counts start at zero and no id or ping mark carries over. Tests that call `Install` directly
// look for the mark in `m_store`; those that launch through `AppDelegate` look in
// `Defaults::standard()`.
class TestInstall : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<Defaults> m_store;

    // The address goes into the standard defaults even for tests that ping with `m_store`: the
    // store handed to `pingIfNeeded` holds the id and the mark, not the address.
    void setCloudURL(const QString &base) { Defaults::standard().set("cloudURL", base); }

    // Whatever the program had sent by now has reached the server once a request sent after
    // it through the program's own HTTP client has been answered.
    bool sentSoFar()
    {
        // Any answer will do, whatever its status, as no reply is set up for `/after`. The count
        // must be exactly 1, so a test can call this only once.
        bool answered = false;
        Http::Request after;
        after.request = QNetworkRequest(m_server->url(QStringLiteral("/after")));
        Http::send(after, [&answered](const Http::Answer &) { answered = true; });
        return QTest::qWaitFor([&] { return answered; }, 5000) && m_server->count("/after") == 1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The library root is fixed at its first use; it must not come from the environment.
        qunsetenv("TALVOREN_LIBRARY");
    }

    // The order matters: the store's file lies in the temporary home, and the server's address is
    // known only once it listens.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::setLaunchArguments({});
        WindowHandOff::reset();
        // With this variable set nothing is sent, as `aTestRunSendsNothing` shows, so the tests
        // that expect a ping need it gone.
        qunsetenv("XCTestConfigurationFilePath");
        QCoreApplication::setApplicationVersion(QString());
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
        m_server->reply("/v1/install", {204});
        setCloudURL(m_server->url().toString());
        m_store = std::make_unique<Defaults>(m_home->file("store.conf"));
    }

    // Qt Test runs this after a failed test too, so a variable or version set just before a
    // failing check does not reach the next test. The stores are let go before the home that holds
    // their files.
    void cleanup()
    {
        qunsetenv("XCTestConfigurationFilePath");
        QCoreApplication::setApplicationVersion(QString());
        WindowHandOff::reset();
        m_store.reset();
        Defaults::resetStandard();
        m_server.reset();
        m_home.reset();
    }

    // Success is the one status 204, not the whole 2xx range: the row with 200 leaves the install
    // unmarked.
    void answer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("pinged");
        QTest::newRow("204 counts") << 204 << true;
        QTest::newRow("200 does not") << 200 << false;
        QTest::newRow("500 does not") << 500 << false;
        QTest::newRow("404 does not") << 404 << false;
    }

    void answer()
    {
        QFETCH(int, status);
        QFETCH(bool, pinged);
        m_server->reply("/v1/install", {status});
        QVERIFY(awaited(Install::pingIfNeeded(*m_store)));
        QCOMPARE(Settings::installPinged(*m_store), pinged);
        // A refused ping is not retried within the same call: the rows with 500 and 404 also see a
        // single request.
        QCOMPARE(m_server->requests().size(), 1);

        const auto &request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v1/install"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        QVERIFY(!request.hasHeader("authorization"));
        QVERIFY(!request.hasHeader("cookie"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body.keys(), (QStringList{"id", "version"}));
        // The id is stored whether or not the ping counted, so the optional holds a value in the
        // failing rows too.
        QCOMPARE(body.value("id").toString(), *Settings::installID(*m_store));
        // `init` cleared the application version, and an empty one is sent as "0".
        QCOMPARE(body.value("version").toString(), QString("0"));
        // The body is compact JSON, without blanks or line breaks.
        QVERIFY(!request.body.contains(' ') && !request.body.contains('\n'));
    }

    // Three pings make two requests: the 200 leaves the mark unset, so the second ping goes out;
    // its 204 sets the mark, and the third sends nothing. Both requests carry the same id, so a
    // repeated attempt does not look like another install.
    void onceAnsweredNothingIsSentAgain()
    {
        m_server->reply("/v1/install", {200});
        QVERIFY(awaited(Install::pingIfNeeded(*m_store)));
        m_server->reply("/v1/install", {204});
        QVERIFY(awaited(Install::pingIfNeeded(*m_store)));
        QVERIFY(Settings::installPinged(*m_store));
        QVERIFY(awaited(Install::pingIfNeeded(*m_store)));
        QCOMPARE(m_server->requests().size(), 2);
        const QString first = QJsonDocument::fromJson(m_server->requests().at(0).body).object().value("id").toString();
        const QString second = QJsonDocument::fromJson(m_server->requests().at(1).body).object().value("id").toString();
        QVERIFY(!first.isEmpty());
        QCOMPARE(second, first);
    }

    // A connection that fails still finishes the future and leaves the mark unset, so a later ping
    // can try again.
    void unreachable()
    {
        setCloudURL(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()));
        QVERIFY(awaited(Install::pingIfNeeded(*m_store)));
        QVERIFY(!Settings::installPinged(*m_store));
    }

    // `<port>` stands for the port of the running server, which the test fills in. An `http`
    // request that slipped through would thus arrive there and be counted.
    void invalidBaseSendsNothing_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("empty") << "";
        QTest::newRow("not an address") << "not an address";
        QTest::newRow("no scheme") << "127.0.0.1:<port>";
        QTest::newRow("another scheme") << "ftp://127.0.0.1:<port>";
        QTest::newRow("a file") << "file:///tmp";
        QTest::newRow("a blank inside") << "http://127.0.0.1:<port>/a b";
    }

    void invalidBaseSendsNothing()
    {
        QFETCH(QString, base);
        base.replace("<port>", QString::number(m_server->port()));
        setCloudURL(base);
        QVERIFY(!Install::request(*m_store, base));
        const QFuture<void> ping = Install::pingIfNeeded(*m_store);
        // Checked without turning the event loop: for an unusable base the future is already
        // finished when the call returns.
        QVERIFY(ping.isFinished());
        // Without this a count of zero could merely mean that the request was still on its way.
        QVERIFY(sentSoFar());
        QCOMPARE(m_server->count("/v1/install"), 0);
        QVERIFY(!Settings::installPinged(*m_store));
    }

    void aBaseEndingInASlash()
    {
        const QString base = m_server->url().toString() + "/";
        setCloudURL(base);
        const auto announcement = Install::request(*m_store, base);
        QVERIFY(announcement);
        // The base and the path are joined as they are, so the slash that ends the base stays and
        // the path begins with two.
        QCOMPARE(announcement->request.url().path(), QString("//v1/install"));
        // Qt's HTTP layer normalises the path it puts on the wire, merging the two slashes.
        QVERIFY(awaited(Install::pingIfNeeded(*m_store)));
        QCOMPARE(m_server->requests().size(), 1);
        // Compares only the end, which holds with one leading slash or two.
        QVERIFY(m_server->requests().first().target.endsWith("/v1/install"));
        QVERIFY(Settings::installPinged(*m_store));
    }

    // Only builds the request and never sends it, so the example host is not contacted. The path
    // of the base is kept: `/base` becomes `/base/v1/install`.
    void request()
    {
        QCoreApplication::setApplicationVersion("2.5.1");
        const auto announcement = Install::request(*m_store, "https://cloud.example.test/base");
        QVERIFY(announcement);
        QCOMPARE(announcement->request.url(), QUrl("https://cloud.example.test/base/v1/install"));
        QCOMPARE(announcement->request.transferTimeout(), 60000);
        QCOMPARE(announcement->request.header(QNetworkRequest::ContentTypeHeader).toString(),
                 QString("application/json"));
        // The content type is the only header set on the request itself.
        QCOMPARE(announcement->request.rawHeaderList(), QList<QByteArray>{"Content-Type"});
        const QJsonObject body = QJsonDocument::fromJson(announcement->body).object();
        QCOMPARE(body.value("version").toString(), QString("2.5.1"));
        QCOMPARE(body.value("id").toString(), Install::id(*m_store));
    }

    // The id is made at the first call and stored at once; later calls return the stored one.
    void id()
    {
        QVERIFY(!Settings::installID(*m_store));
        const QString made = Install::id(*m_store);
        QVERIFY2(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(made).hasMatch(),
                 qPrintable(made));
        QCOMPARE(Settings::installID(*m_store), made);
        QCOMPARE(Install::id(*m_store), made);
        // A second `Defaults` opened on the same file finds the id as well.
        QCOMPARE(Defaults(m_home->file("store.conf")).string("installID"), made);

        // A stored id is returned unchanged, with neither its form nor its letter case corrected.
        Settings::setInstallID(*m_store, "Kept-AS-Stored");
        QCOMPARE(Install::id(*m_store), QString("Kept-AS-Stored"));
    }

    // Covers both ways to a ping, the direct call and the launch, and therefore checks the mark in
    // both stores.
    void aTestRunSendsNothing()
    {
        qputenv("XCTestConfigurationFilePath", "/dev/null");
        QVERIFY(awaited(Install::pingIfNeeded(*m_store)));
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching({"talvoren"});
        QVERIFY(sentSoFar());
        QCOMPARE(m_server->count("/v1/install"), 0);
        QVERIFY(!Settings::installPinged(*m_store));
        QVERIFY(!Settings::installPinged(Defaults::standard()));
    }

    void aSandboxLibrarySendsNothing()
    {
        QVERIFY(Library::rootIsOverridden());
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching({"talvoren"});
        // Shows that the launch did its work, so the zero below does not come from a launch that
        // stopped early.
        QCOMPARE(WindowHandOff::pending(), std::optional<QString>("onboarding"));
        QVERIFY(sentSoFar());
        QCOMPARE(m_server->count("/v1/install"), 0);
        QVERIFY(!Settings::installPinged(Defaults::standard()));
    }

    void aLaunchWithTheRealLibraryPings()
    {
        // The library root lies in the temporary folder, which makes it a sandbox; another
        // temporary folder makes it the user's own.
        QTemporaryDir elsewhere;
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", elsewhere.path().toUtf8());
        // Read while `TMPDIR` is changed but checked only after it is restored: a failing QVERIFY
        // returns at once and would leave the changed folder to the tests that follow.
        const bool sandbox = Library::rootIsOverridden();
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching({"talvoren"});
        if (saved.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved);
        QVERIFY(!sandbox);
        // The launch hands back no future to wait for, so the mark is polled while the event loop
        // delivers the answer.
        QTRY_VERIFY(Settings::installPinged(Defaults::standard()));
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().first().target, QByteArray("/v1/install"));
    }

    // Comparing addresses shows that `shared()` returns one and the same object at each call, not
    // a copy.
    void updateHookHasNoController()
    {
        QCOMPARE(&Updates::shared(), &Updates::shared());
        QVERIFY(!Updates::shared().controller());
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
