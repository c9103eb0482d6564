// A real round trip through the desktop's Secret Service (gnome-keyring in the test session).
#include "platform/linux/secretservicestore.h"
#include "services/keychain.h"
#include "testenv.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <signal.h>

class TestKeychainService : public QObject {
    Q_OBJECT

    static QString secretTool(const QStringList &args)
    {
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
        QCOMPARE(found.count("[/"), 1);
        QVERIFY2(found.contains("secret = second"), qPrintable(found));
        Keychain::write("openrouter", "");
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

        auto now = std::chrono::steady_clock::now();
        SecretServiceStore store(SecretServiceStore::defaultTimeout, [&now] { return now; });
        QVERIFY(store.store(Keychain::service, "openai", "sk-kept"));

        QVERIFY(::kill(keyring, SIGSTOP) == 0);
        auto resume = qScopeGuard([keyring] { ::kill(keyring, SIGCONT); });
        QElapsedTimer t;
        t.start();
        QCOMPARE(store.read(Keychain::service, "openai"), std::optional<QByteArray>());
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
        now += std::chrono::seconds(2);
        QCOMPARE(store.read(Keychain::service, "openai"), std::optional<QByteArray>("sk-kept"));
        QVERIFY(store.remove(Keychain::service, "openai"));
    }
};

QTEST_GUILESS_MAIN(TestKeychainService)
#include "tst_keychainservice.moc"
