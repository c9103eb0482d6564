// The cloud service's address never holds a user or a password: typed, it is refused with a line
// that says where keys go and nothing reaches the settings file; given by a launch argument or
// found in a file written by hand, it counts as no address and is given to nobody.
#include "services/cloudaddress.h"
#include "services/defaults.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testenv.h"
#include "testmain.h"

#include <QFile>
#include <QTest>

#include <memory>

class TestCloudAddress : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

    static QString loginLine()
    {
        return QStringLiteral("Адрес без имени и пароля\u00A0— ключи лежат в хранилище паролей");
    }

    static QByteArray settingsText()
    {
        QFile file(Paths::settingsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::setLaunchArguments({});
        Defaults::resetStandard();
    }

    void cleanup()
    {
        Defaults::setLaunchArguments({});
        Defaults::resetStandard();
        m_home.reset();
    }

    void aLoginInTheAddressIsRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("secret");
        QTest::newRow("user and password") << "https://anna:s3cret@llm.example.org/v1" << "s3cret";
        QTest::newRow("user only") << "https://anna@llm.example.org" << "anna@";
        QTest::newRow("password only") << "https://:s3cret@llm.example.org" << "s3cret";
        QTest::newRow("this computer over http") << "http://anna:s3cret@127.0.0.1:8000" << "s3cret";
        QTest::newRow("spaces around") << "  https://anna:s3cret@llm.example.org  " << "s3cret";
        QTest::newRow("a password no parser takes") << "https://anna:s3 cret@llm.example.org" << "s3 cret";
        QTest::newRow("no scheme") << "anna:s3cret@llm.example.org" << "s3cret";
        QTest::newRow("also with a query") << "https://anna:s3cret@llm.example.org/?a=1" << "s3cret";
    }

    void aLoginInTheAddressIsRefused()
    {
        QFETCH(QString, address);
        QFETCH(QString, secret);
        QCOMPARE(CloudAddress::problem(address), std::optional<QString>(loginLine()));

        // Typed over an address that worked: the old one goes, the new one is not written.
        CloudAddress::take(QStringLiteral("https://old.example.org"));
        QVERIFY(settingsText().contains("old.example.org"));
        CloudAddress::take(address);
        QCOMPARE(Defaults::standard().string(QStringLiteral("cloudURL")), std::optional<QString>());
        QVERIFY(!settingsText().contains(secret.toUtf8()));
        QVERIFY(!CloudAddress::isSet());

        // Given for the run, or left in the file from before: no address, so nothing goes there.
        for (const bool argument : {true, false}) {
            Defaults::resetStandard();
            if (argument) {
                Defaults::setLaunchArguments({QStringLiteral("talvoren"), QStringLiteral("-cloudURL"), address});
            } else {
                Defaults::setLaunchArguments({});
                // As an older version wrote it.
                Defaults(Paths::settingsFile()).set(QStringLiteral("cloudURL"), address);
            }
            QVERIFY(Defaults::standard().string(QStringLiteral("cloudURL")));
            QCOMPARE(CloudAddress::given(), std::optional<QString>());
            QCOMPARE(CloudAddress::base(), QString::fromLatin1(Settings::defaultCloudURL));
            QVERIFY(!CloudAddress::usable());
            QVERIFY(!CloudAddress::isSet());
            // The field shows it as it stands, so that the person sees what to put right.
            QCOMPARE(CloudAddress::stored(), std::optional<QString>(address.trimmed()));
        }
    }

    // An "@" further on belongs to the path, and names nobody.
    void anAtSignInThePathIsNoLogin()
    {
        const QString address = QStringLiteral("https://llm.example.org/team@work/v1");
        QCOMPARE(CloudAddress::problem(address), std::optional<QString>());
        CloudAddress::take(address);
        QCOMPARE(CloudAddress::given(), std::optional<QString>(address));
        QCOMPARE(CloudAddress::base(), address);
        QVERIFY(CloudAddress::isSet());
    }
};

QTEST_GUILESS_MAIN(TestCloudAddress)
#include "tst_cloudaddress.moc"
