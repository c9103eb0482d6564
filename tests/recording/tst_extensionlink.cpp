// The extension's contact record: the stored date marks the first contact after a pause of
// more than a minute, the stored text survives a restart, and the consent message goes to the
// clipboard alone.

#include "recording/bridge/consentnote.h"
#include "recording/bridge/extensionlink.h"
#include "services/defaults.h"
#include "services/settings.h"

#include "testmain.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Drives an ExtensionLink over a real settings file with a clock moved by hand, and compares what
// the link remembers with what it writes to the store. A contact is a call of saw() with an
// optional platform and version. The link reads m_now through the function from clock(), so a test
// moves time by changing m_now before its next call. init() deletes the file and rewinds the clock
// before each test and data row, so no row meets a date stored by another. The last two tests
// leave contacts aside and check the extension's folder and the consent message on the clipboard.
class TestExtensionLink : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The 120 ms make a stored date that lost its milliseconds fail the exact text comparison, and
    // UTC keeps that text the same in any time zone.
    const QDateTime m_start = QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9, 120), Qt::UTC);
    QDateTime m_now;

    QString conf() const { return m_dir.filePath("Talvoren.conf"); }
    ExtensionLink::Now clock()
    {
        // Captures this rather than the value of m_now, so a link that already exists sees later
        // changes of the time.
        return [this] { return m_now; };
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(conf());
        m_now = m_start;
    }

    void stoppedOnlyAfterAPause_data()
    {
        QTest::addColumn<QList<int>>("gapsS"); // seconds before each contact
        QTest::addColumn<QList<bool>>("stored");
        QTest::newRow("steady stream") << QList<int>{0, 2, 2, 2, 2} << QList<bool>{true, false, false, false, false};
        QTest::newRow("61 s apart") << QList<int>{0, 61} << QList<bool>{true, true};
        // Exactly 60 s is not yet a pause. With the 61 s row this fixes the comparison as strictly
        // greater than a minute.
        QTest::newRow("60 s apart") << QList<int>{0, 60} << QList<bool>{true, false};
        // The contacts fall at 0, 30, 60, 121 and 122 s. Only the gap of 61 s exceeds a minute, so
        // the first and the fourth are stored.
        QTest::newRow("stream, pause, stream") << QList<int>{0, 30, 30, 61, 1} << QList<bool>{true, false, false, true, false};
    }

    void stoppedOnlyAfterAPause()
    {
        QFETCH(QList<int>, gapsS);
        QFETCH(QList<bool>, stored);
        Defaults store(conf());
        ExtensionLink link(&store, clock());
        QSignalSpy seen(&link, &ExtensionLink::lastSeenChanged);
        QCOMPARE(link.lastSeen(), std::nullopt);
        for (int i = 0; i < gapsS.size(); ++i) {
            m_now = m_now.addSecs(gapsS.at(i));
            // Read before saw(), so that a write shows as a difference. A stored contact either
            // meets an empty store or comes at least 61 s later, so its date cannot equal the old
            // one.
            const auto before = Settings::extensionLastSeen(store);
            link.saw(std::nullopt, std::nullopt);
            QCOMPARE(link.lastSeen(), std::optional(m_now));
            QCOMPARE(Settings::extensionLastSeen(store) != before, stored.at(i));
            if (stored.at(i))
                QCOMPARE(Settings::extensionLastSeen(store), std::optional(m_now));
        }
        // The signal comes with each contact, including those that leave the store untouched.
        QCOMPARE(seen.count(), gapsS.size());
    }

    void storedContactCountsAfterARestart()
    {
        Defaults store(conf());
        {
            ExtensionLink link(&store, clock());
            link.saw(QStringLiteral("meet"), QStringLiteral("1.2"));
        }
        QCOMPARE(store.string("extensionLastSeen").value_or("none"), QString("2025-03-05T14:07:09.120Z"));

        // A second Defaults on the same file plays the restart. The first one is still alive, so
        // the date must have reached the file without waiting for its destruction.
        Defaults reread(conf());
        m_now = m_now.addSecs(30);
        ExtensionLink link(&reread, clock());
        QCOMPARE(link.lastSeen(), std::optional(m_now.addSecs(-30)));
        // The platform given before the restart is not restored; the date is.
        QCOMPARE(link.platform(), std::nullopt);
        // The last contact is 30 s old: inside a window of 120 s, outside one of 29 s.
        QVERIFY(link.contactWithin(120s));
        QVERIFY(!link.contactWithin(29s));
        // Within a minute of the stored date: the stored date stays.
        link.saw(std::nullopt, std::nullopt);
        QCOMPARE(Settings::extensionLastSeen(reread), std::optional(m_now.addSecs(-30)));
    }

    void somethingElseStoredIsNoDate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("words") << "yesterday";
        // This and the next row are valid ISO 8601 dates, but not in the stored form, which has
        // three digits of milliseconds and a Z.
        QTest::newRow("without milliseconds") << "2025-03-05T14:07:09Z";
        QTest::newRow("with an offset") << "2025-03-05T14:07:09.120+03:00";
        QTest::newRow("month 13") << "2025-13-05T14:07:09.120Z";
        QTest::newRow("empty") << "";
    }

    void somethingElseStoredIsNoDate()
    {
        QFETCH(QString, stored);
        Defaults store(conf());
        store.set("extensionLastSeen", stored);
        ExtensionLink link(&store, clock());
        QCOMPARE(link.lastSeen(), std::nullopt);
        QVERIFY(!link.contactWithin(120s));
        link.saw(std::nullopt, std::nullopt);
        // Text that is no date counts as no earlier contact, so the first saw() overwrites it at
        // once.
        QCOMPARE(Settings::extensionLastSeen(store), std::optional(m_now));
    }

    void platformAndVersionKeepTheirLastValue()
    {
        Defaults store(conf());
        ExtensionLink link(&store, clock());
        QSignalSpy platforms(&link, &ExtensionLink::platformChanged);
        QSignalSpy versions(&link, &ExtensionLink::versionChanged);
        link.saw(QStringLiteral("meet"), std::nullopt);
        link.saw(std::nullopt, QStringLiteral("2.0"));
        // An absent value leaves the known one alone, and the next call repeats both values. Four
        // calls therefore give one signal for the platform and one for the version.
        link.saw(std::nullopt, std::nullopt);
        link.saw(QStringLiteral("meet"), QStringLiteral("2.0"));
        QCOMPARE(link.platform(), std::optional<QString>("meet"));
        QCOMPARE(link.version(), std::optional<QString>("2.0"));
        QCOMPARE(platforms.count(), 1);
        QCOMPARE(versions.count(), 1);
    }

    void versionIsCutWhenReceived_data()
    {
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QString>("kept");
        const QString hundred(100, u'7');
        QTest::newRow("short") << "2.0.1" << "2.0.1";
        QTest::newRow("exactly the limit") << hundred << hundred;
        QTest::newRow("longer") << hundred + "and more" << hundred;
        // A character outside the basic plane across the limit is dropped whole.
        QTest::newRow("surrogate pair at the limit") << QString(99, u'1') + QString::fromUtf8("😀") << QString(99, u'1');
    }

    void versionIsCutWhenReceived()
    {
        QFETCH(QString, announced);
        QFETCH(QString, kept);
        Defaults store(conf());
        ExtensionLink link(&store, clock());
        link.saw(std::nullopt, announced);
        QCOMPARE(link.version(), std::optional<QString>(kept));
        QCOMPARE(link.version()->size(), kept.size());
    }

    void contactWindowAllowsASmallClockStepBack()
    {
        Defaults store(conf());
        ExtensionLink link(&store, clock());
        link.saw(std::nullopt, std::nullopt);
        // The clock now stands 5 s before the last contact, and that small negative age still
        // counts as recent. The next step makes it 205 s, which does not.
        m_now = m_now.addSecs(-5);
        QVERIFY(link.contactWithin(120s));
        m_now = m_now.addSecs(-200);
        QVERIFY(!link.contactWithin(120s));
    }

    void folderIsTheStagedOne()
    {
        QTemporaryDir resources;
        QCOMPARE(ExtensionLink::folder(resources.path()), std::nullopt);
        QVERIFY(QDir(resources.path()).mkpath("extension"));
        QCOMPARE(ExtensionLink::folder(resources.path()), std::optional(resources.filePath("extension")));
    }

    void consentNoteReplacesTheClipboard()
    {
        const QString expected = "Предупреждаю: я записываю этот созвон в Talvoren (talvoren.app), чтобы получить "
                                 "стенограмму и резюме. Все согласны? Если нет, скажите — остановлю запись.";
        QCOMPARE(ConsentNote::message(), expected);

        // The clipboard takes ownership in setMimeData(), so nothing here deletes it. The three
        // old formats would show up below if copy() only added its text to them.
        auto *before = new QMimeData;
        before->setHtml("<b>old</b>");
        before->setUrls({QUrl("file:///tmp/x")});
        before->setImageData(QImage(2, 2, QImage::Format_RGB32));
        QApplication::clipboard()->setMimeData(before);

        ConsentNote::copy();
        const QMimeData *now = QApplication::clipboard()->mimeData();
        QCOMPARE(now->text(), expected);
        QVERIFY(!now->hasHtml());
        QVERIFY(!now->hasUrls());
        QVERIFY(!now->hasImage());
    }
};

// The clipboard needs a GUI application object, which the guiless variant of this macro does not
// create.
QTEST_MAIN(TestExtensionLink)
#include "tst_extensionlink.moc"
