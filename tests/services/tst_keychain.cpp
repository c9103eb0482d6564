/*
 * Checks how text given to Keychain::write comes back from Keychain::read, and what happens when
 * the store refuses, holds unusable bytes or cannot be reached. The Keychain is static and keeps
 * its store between tests, so init() gives it a new MemorySecretStore before each test and data
 * row. m_store is the test's own handle to that same object, used to plant bytes, count items or
 * make storing fail. The last slot goes past the Keychain and drives a SecretServiceStore
 * directly.
 */
#include "platform/linux/secretservicestore.h"
#include "services/keychain.h"
#include "testenv.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTest>

class TestKeychain : public QObject {
    Q_OBJECT

    std::shared_ptr<MemorySecretStore> m_store;

private Q_SLOTS:
    void init()
    {
        m_store = std::make_shared<MemorySecretStore>();
        Keychain::setStore(m_store);
    }

    void cleanupTestCase() { Keychain::setStore(nullptr); }

    void writeThenRead_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<std::optional<QString>>("read");
        QTest::newRow("plain") << "sk-abc" << std::optional<QString>("sk-abc");
        QTest::newRow("blanks and a line feed are trimmed") << "  sk-abc \n" << std::optional<QString>("sk-abc");
        QTest::newRow("tabs and CRLF") << "\tsk-abc\r\n" << std::optional<QString>("sk-abc");
        QTest::newRow("inner blanks stay") << " a b " << std::optional<QString>("a b");
        QTest::newRow("empty removes") << "" << std::optional<QString>();
        QTest::newRow("only white space removes") << " \n\t " << std::optional<QString>();
        QTest::newRow("non-Latin text") << "ключ-секрет" << std::optional<QString>("ключ-секрет");
    }

    void writeThenRead()
    {
        QFETCH(QString, written);
        QFETCH(std::optional<QString>, read);
        // The earlier value gives the removing rows their meaning: nothing read afterwards proves
        // that the old secret was deleted, not that none was there.
        Keychain::write("openai", "old-value");
        Keychain::write("openai", written);
        QCOMPARE(Keychain::read("openai"), read);
        // A rewrite must replace the item, never add a second: one item is left after " a b ",
        // none after an empty text.
        QVERIFY(m_store->items.size() <= 1);
    }

    void storedBytesThatAreNotUsable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty data") << QByteArray();
        QTest::newRow("invalid UTF-8") << QByteArray("\xff\xfe\x80", 3);
    }

    void storedBytesThatAreNotUsable()
    {
        QFETCH(QByteArray, bytes);
        // Put into the store directly, because write() trims text and treats an empty one as a
        // removal, so it could not leave such bytes behind.
        m_store->items.insert({Keychain::service, "openai"}, bytes);
        QCOMPARE(Keychain::read("openai"), std::optional<QString>());
    }

    void neverWrittenReadsAsNothing() { QCOMPARE(Keychain::read("huggingface"), std::optional<QString>()); }

    void accountsAreIndependent()
    {
        Keychain::write("openai", "a");
        Keychain::write("openrouter", "b");
        Keychain::write("huggingface", "c");
        Keychain::write("openrouter", "");
        QCOMPARE(Keychain::read("openai"), std::optional<QString>("a"));
        QCOMPARE(Keychain::read("openrouter"), std::optional<QString>());
        QCOMPARE(Keychain::read("huggingface"), std::optional<QString>("c"));
        for (auto it = m_store->items.cbegin(); it != m_store->items.cend(); ++it)
            QCOMPARE(it.key().first, QString(Keychain::service));
    }

    void refusedWriteKeepsTheOldSecret()
    {
        Keychain::write("openai", "old");
        // Switched on after the first write, so that there is an old secret to keep.
        m_store->failStores = true;
        Keychain::write("openai", "new");
        QCOMPARE(Keychain::read("openai"), std::optional<QString>("old"));
    }

    void noSessionBusAnswersAtOnce()
    {
        // A bus address that leads nowhere: the store must give up without waiting.
        const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // Set before the first sessionBus() call: Qt opens that connection once per process and
        // keeps it, so a later change of the address would have no effect.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvoren-bus");
        if (QDBusConnection::sessionBus().isConnected())
            QSKIP("this process already holds a session bus connection");
        SecretServiceStore store;
        QElapsedTimer t;
        t.start();
        QCOMPARE(store.read(Keychain::service, "openai"), std::optional<QByteArray>());
        QVERIFY(!store.store(Keychain::service, "openai", "x"));
        // Far below any wait for the bus, and a bound no loaded machine misses.
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
