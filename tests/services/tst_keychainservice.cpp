// A real round trip through the desktop's Secret Service (gnome-keyring in the test session),
// waited for and read later.
#include "platform/linux/secretservicestore.h"
#include "services/keychain.h"
#include "testenv.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <signal.h>

// The slots share one live keyring: what a test writes stays there for the next one, so each ends
// by emptying the accounts it used. Two of them stop the keyring process with a signal, to see how
// the store treats a service that is present but mute.
class TestKeychainService : public QObject {
    Q_OBJECT

    static QString secretTool(const QStringList &args)
    {
        // Asks the keyring through a separate program, so the items are seen without the code
        // under test. A run longer than 5 s yields an empty text, which the caller's count of one
        // item then rejects.
        QProcess p;
        p.start("secret-tool", args);
        if (!p.waitForFinished(5000))
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasSecretService(), "a Secret Service on the session bus");
        Keychain::setStore(std::make_shared<SecretServiceStore>());
    }

    void roundTrip()
    {
        Keychain::write("openai", "  sk-тест-1 \n");
        QCOMPARE(Keychain::read("openai"), std::optional<QString>("sk-тест-1"));

        Keychain::write("openai", "sk-тест-2");
        QCOMPARE(Keychain::read("openai"), std::optional<QString>("sk-тест-2"));

        // Another account under the same service is untouched by changes to the first.
        Keychain::write("huggingface", "hf_token");
        Keychain::write("openai", "");
        QCOMPARE(Keychain::read("openai"), std::optional<QString>());
        QCOMPARE(Keychain::read("huggingface"), std::optional<QString>("hf_token"));
        Keychain::write("huggingface", "");
    }

    void oneItemPerAccount()
    {
        Keychain::write("openrouter", "first");
        Keychain::write("openrouter", "second");
        const QString found = secretTool({"search", "--all", "server", Keychain::service, "user", "openrouter"});
        // Each item found is printed under its object path in square brackets, so counting "[/"
        // counts items; a second write that added instead of replacing would give 2.
        QCOMPARE(found.count("[/"), 1);
        QVERIFY2(found.contains("secret = second"), qPrintable(found));
        Keychain::write("openrouter", "");
    }

    // A read asked for later returns before its answer: the calling loop goes on (a timer ticks
    // meanwhile) and the answer comes through it, the stored text or none; a context gone first
    // takes the answer with it; a silent service answers none once its time is up.
    void aReadLaterWaitsForNothing()
    {
        QVERIFY(Keychain::write("openai", "sk-позже"));
        QObject context;
        // Two levels of optional tell two things apart: the outer one is filled when the callback
        // runs, the inner one holds its answer. A filled outer with an empty inner means that the
        // answer came and was none.
        std::optional<std::optional<QString>> kept, missing;
        Keychain::readLater("openai", &context, [&kept](const std::optional<QString> &v) { kept = v; });
        Keychain::readLater("openrouter", &context, [&missing](const std::optional<QString> &v) { missing = v; });
        // No event loop has run since the two requests, so an answer here would mean a callback
        // made from inside readLater().
        QVERIFY(!kept && !missing);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(1);
        QTRY_VERIFY(kept && missing);
        QCOMPARE(*kept, std::optional<QString>("sk-позже"));
        QCOMPARE(*missing, std::optional<QString>());

        bool called = false;
        {
            QObject gone;
            Keychain::readLater("openai", &gone, [&called](const std::optional<QString> &) { called = true; });
        }
        QTest::qWait(300);
        QVERIFY(!called);
        Keychain::write("openai", "");

        QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        ask << QStringLiteral("org.freedesktop.secrets");
        const QDBusMessage answer = QDBusConnection::sessionBus().call(ask, QDBus::Block, 2000);
        const pid_t keyring = pid_t(answer.arguments().value(0).toUInt());
        // A failed call leaves 0 here, and kill() with process 0 would stop the test's own process
        // group, so the check has to come before the signal.
        QVERIFY(keyring > 0);
        SecretServiceStore store(std::chrono::milliseconds(500));
        QVERIFY(::kill(keyring, SIGSTOP) == 0);
        // A failing QVERIFY returns from the slot at once; the guard still wakes the keyring,
        // without which the later tests would face a stopped service.
        auto resume = qScopeGuard([keyring] { ::kill(keyring, SIGCONT); });
        std::optional<std::optional<QByteArray>> silent;
        QElapsedTimer t;
        t.start();
        store.readLater(Keychain::service, "openai", &context, [&silent](const std::optional<QByteArray> &v) { silent = v; });
        QVERIFY2(t.elapsed() < 300, "the read waited");
        QTRY_VERIFY(silent);
        QCOMPARE(*silent, std::optional<QByteArray>());
        QVERIFY(ticks > 0);
    }

    void anUnansweringServiceCostsOneShortWait()
    {
        // The keyring daemon keeps its name on the bus but answers nothing while stopped.
        QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        ask << QStringLiteral("org.freedesktop.secrets");
        const QDBusMessage answer = QDBusConnection::sessionBus().call(ask, QDBus::Block, 2000);
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
        const pid_t keyring = pid_t(answer.arguments().value(0).toUInt());
        QVERIFY(keyring > 0);

        // The store gets its time from this variable, captured by reference, so the test can move
        // through the quiet period without sleeping. Real waiting is measured by t instead.
        auto now = std::chrono::steady_clock::now();
        SecretServiceStore store(SecretServiceStore::defaultTimeout, [&now] { return now; });
        QVERIFY(store.store(Keychain::service, "openai", "sk-kept"));

        QVERIFY(::kill(keyring, SIGSTOP) == 0);
        auto resume = qScopeGuard([keyring] { ::kill(keyring, SIGCONT); });
        QElapsedTimer t;
        t.start();
        QCOMPARE(store.read(Keychain::service, "openai"), std::optional<QByteArray>());
        // restart() returns the time since the last start and begins anew, so the next figure
        // covers just the two calls made in the quiet period. The lower bound on the first figure
        // proves that the service really was asked.
        const qint64 first = t.restart();
        QVERIFY2(first >= 1500 && first < 4000, qPrintable(QString::number(first)));
        // Within the next 30 s nothing waits.
        now += std::chrono::seconds(29);
        QCOMPARE(store.read(Keychain::service, "openai"), std::optional<QByteArray>());
        QVERIFY(!store.store(Keychain::service, "openai", "x"));
        QVERIFY2(t.restart() < 500, "asked the silent service again");

        // Later it is asked again, and answers once it is back.
        ::kill(keyring, SIGCONT);
        resume.dismiss();
        // 29 s and 2 s make 31 s on the store's clock, just past the 30 s in which it leaves the
        // service alone.
        now += std::chrono::seconds(2);
        QCOMPARE(store.read(Keychain::service, "openai"), std::optional<QByteArray>("sk-kept"));
        QVERIFY(store.remove(Keychain::service, "openai"));
    }
};

QTEST_GUILESS_MAIN(TestKeychainService)
#include "tst_keychainservice.moc"
