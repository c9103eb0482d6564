#include "services/defaults.h"
#include "loglines.h"
#include "testenv.h"
#include "testmain.h"
#include "unwritablefile.h"

#include <QFile>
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

    // A full or read-only home: the file takes no write. The setter says so, and the refused
    // value is nowhere: not in this store, not in a new one in the same process, not in the
    // file once it takes writes again (QSettings would write it out with the next setting).
    void aWriteTheFileRefusesIsNotKept_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("wanted");
        QTest::addColumn<std::optional<QString>>("held");
        QTest::newRow("a setting changed") << "appearance" << std::optional<QString>("dark") << std::optional<QString>("light");
        QTest::newRow("a setting made") << "libraryFolder" << std::optional<QString>("/media/disk/Talvoren")
                                        << std::optional<QString>();
        QTest::newRow("a setting removed") << "appearance" << std::optional<QString>() << std::optional<QString>("light");
    }

    void aWriteTheFileRefusesIsNotKept()
    {
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, wanted);
        QFETCH(std::optional<QString>, held);
        TempHome home;
        LogLines log(home.file("Talvoren.log"));
        Defaults::resetStandard();
        Defaults &store = Defaults::standard();
        QVERIFY(store.set("appearance", "light"));
        QVERIFY(store.set("uiSounds", "true"));
        const QString file = home.file(".config/Talvoren/Talvoren.conf");
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        const QByteArray before = read.readAll();
        read.close();
        QSignalSpy told(&Defaults::notifier(), &DefaultsNotifier::changed);
        QSignalSpy unwritten(&Defaults::notifier(), &DefaultsNotifier::unwritten);
        {
            UnwritableFile locked(file);
            if (!locked.held())
                QSKIP("this file system cannot make a file immutable");
            const auto write = [&] { return wanted ? store.set(key, *wanted) : store.remove(key); };
            QVERIFY(!write());
            QCOMPARE(store.string(key), held);
            QCOMPARE(Defaults(file).string(key), held);
            QVERIFY(store.fileHolds(key, held.has_value() ? std::optional<QVariant>(*held) : std::nullopt));
            QVERIFY(!store.fileHolds(key, wanted.has_value() ? std::optional<QVariant>(*wanted) : std::nullopt));
            // Bound controls follow back to what is kept; the log says it once.
            QCOMPARE(told.size(), 1);
            QCOMPARE(unwritten.size(), 1);
            QCOMPARE(unwritten.first().first().toString(), key);
            QVERIFY(!write());
            QCOMPARE(unwritten.size(), 2);
            const QStringList lines = log.take();
            QCOMPARE(lines, QStringList{"настройка «" + key + "» не сохранилась: файл " + file + " не записывается"});
        }
        QVERIFY(read.open(QIODevice::ReadOnly));
        QCOMPARE(read.readAll(), before);
        read.close();
        // Writable again: the next write goes through alone, and so does the one refused.
        QVERIFY(store.set("uiSounds", "false"));
        QCOMPARE(Defaults(file).string(key), held);
        QVERIFY(store.fileHolds(key, held.has_value() ? std::optional<QVariant>(*held) : std::nullopt));
        QVERIFY(wanted ? store.set(key, *wanted) : store.remove(key));
        QCOMPARE(store.string(key), wanted);
        QVERIFY(log.take().isEmpty());
        Defaults::resetStandard();
    }

    // A line the parser does not understand is not a refused write.
    void aFileWithAnUnreadableLineStillTakesWrites()
    {
        {
            QFile f(conf());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\na=1\n\x01\xff=3\n");
        }
        Defaults d(conf());
        QVERIFY(d.set("appearance", "dark"));
        QVERIFY(d.fileHolds("appearance", QVariant("dark")));
        QCOMPARE(Defaults(conf()).string("appearance"), std::optional<QString>("dark"));
    }
};

QTEST_GUILESS_MAIN(TestDefaults)
#include "tst_defaults.moc"
