// A real round trip through the desktop's Secret Service (gnome-keyring in the test session).
#include "platform/linux/secretservicestore.h"
#include "services/keychain.h"
#include "testenv.h"

#include <QProcess>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestKeychainService)
#include "tst_keychainservice.moc"
