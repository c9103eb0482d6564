#include "services/defaults.h"
#include "testenv.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestDefaults : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString conf() const { return m_dir.filePath("Talvoren.conf"); }

private Q_SLOTS:
    void init()
    {
        QFile::remove(conf());
    }

    void storedBooleansAreTextOnly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("true") << "true" << std::optional<bool>(true);
        QTest::newRow("false") << "false" << std::optional<bool>(false);
        QTest::newRow("YES is not a stored Boolean") << "YES" << std::optional<bool>();
        QTest::newRow("1 is not a stored Boolean") << "1" << std::optional<bool>();
        QTest::newRow("text") << "maybe" << std::optional<bool>();
    }

    void storedBooleansAreTextOnly()
    {
        QFETCH(QString, stored);
        QFETCH(std::optional<bool>, expected);
        {
            QFile f(conf());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(("[General]\nautoRecord=" + stored + "\n").toUtf8());
        }
        Defaults d(conf());
        QCOMPARE(d.boolean("autoRecord"), expected);
    }

    void argumentsOverrideTheFile_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("YES") << QStringList{"talvoren", "-autoRecord", "YES"} << std::optional<bool>(true);
        QTest::newRow("NO") << QStringList{"talvoren", "-autoRecord", "NO"} << std::optional<bool>(false);
        QTest::newRow("1") << QStringList{"talvoren", "-autoRecord", "1"} << std::optional<bool>(true);
        QTest::newRow("false") << QStringList{"talvoren", "-autoRecord", "false"} << std::optional<bool>(false);
        QTest::newRow("not a truth value") << QStringList{"talvoren", "-autoRecord", "often"} << std::optional<bool>();
        QTest::newRow("absent: the file answers") << QStringList{"talvoren", "--autostart"} << std::optional<bool>(true);
        QTest::newRow("key without value is ignored") << QStringList{"talvoren", "-autoRecord"} << std::optional<bool>(true);
        QTest::newRow("flags in between") << QStringList{"talvoren", "--autostart", "-autoRecord", "NO"} << std::optional<bool>(false);
    }

    void argumentsOverrideTheFile()
    {
        QFETCH(QStringList, args);
        QFETCH(std::optional<bool>, expected);
        Defaults(conf()).setBoolean("autoRecord", true);
        Defaults d(conf(), args);
        QCOMPARE(d.boolean("autoRecord"), expected);
    }

    void valuesSurviveAReopen()
    {
        {
            Defaults d(conf());
            d.setBoolean("onboarded", true);
            d.set("keepAudioDays", 30);
            d.set("autoRecord.us.zoom.xos", "false");
            d.set("cloudURL", "https://example.test/v1");
        }
        Defaults d(conf());
        QCOMPARE(d.boolean("onboarded"), std::optional<bool>(true));
        QCOMPARE(d.integer("keepAudioDays"), std::optional<qint64>(30));
        QCOMPARE(d.boolean("autoRecord.us.zoom.xos"), std::optional<bool>(false));
        QCOMPARE(d.string("cloudURL"), std::optional<QString>("https://example.test/v1"));
        d.remove("onboarded");
        QCOMPARE(d.boolean("onboarded"), std::optional<bool>());
    }

    // A window bound to a setting hears every write and removal of the standard settings, and
    // nothing of another store's.
    void theStandardStoreTellsEachKeyItWrites()
    {
        TempHome home;
        Defaults::resetStandard();
        QSignalSpy told(&Defaults::notifier(), &DefaultsNotifier::changed);
        Defaults::standard().set("summaryNotes", "кратко");
        Defaults::standard().setBoolean("onboarded", true);
        Defaults::standard().remove("summaryNotes");
        Defaults(conf()).set("recognition", "local");
        QCOMPARE(told.size(), 3);
        QCOMPARE(told.at(0).at(0).toString(), QString("summaryNotes"));
        QCOMPARE(told.at(1).at(0).toString(), QString("onboarded"));
        QCOMPARE(told.at(2).at(0).toString(), QString("summaryNotes"));
        Defaults::resetStandard();
    }
};

QTEST_GUILESS_MAIN(TestDefaults)
#include "tst_defaults.moc"
