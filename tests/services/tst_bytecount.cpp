// Sizes as the settings show them: decimal units, Russian plurals for bytes, the decimal comma.
#include "services/locale.h"

#include "testmain.h"

#include <QTest>

class TestByteCount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void byteCount_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        const QString nb = QStringLiteral("\u00A0");
        QTest::newRow("nothing") << qint64(0) << "Ноль КБ";
        QTest::newRow("one byte") << qint64(1) << "1" + nb + "байт";
        QTest::newRow("two bytes") << qint64(2) << "2" + nb + "байта";
        QTest::newRow("five bytes") << qint64(5) << "5" + nb + "байт";
        QTest::newRow("eleven bytes") << qint64(11) << "11" + nb + "байт";
        QTest::newRow("twenty-one bytes") << qint64(21) << "21" + nb + "байт";
        QTest::newRow("twenty-two bytes") << qint64(22) << "22" + nb + "байта";
        QTest::newRow("999 bytes") << qint64(999) << "999" + nb + "байт";
        QTest::newRow("a kilobyte is a thousand") << qint64(1000) << "1" + nb + "КБ";
        QTest::newRow("kilobytes are whole") << qint64(1499) << "1" + nb + "КБ";
        QTest::newRow("half up") << qint64(1500) << "2" + nb + "КБ";
        QTest::newRow("almost a megabyte") << qint64(999'700) << "1" + nb + "МБ";
        QTest::newRow("megabytes carry one decimal") << qint64(1'540'000) << "1,5" + nb + "МБ";
        QTest::newRow("a whole megabyte drops its zero") << qint64(2'000'000) << "2" + nb + "МБ";
        QTest::newRow("many megabytes") << qint64(734'120'000) << "734,1" + nb + "МБ";
        QTest::newRow("gigabytes carry two") << qint64(1'234'567'890) << "1,23" + nb + "ГБ";
        QTest::newRow("trailing zero dropped") << qint64(1'500'000'000) << "1,5" + nb + "ГБ";
        QTest::newRow("terabytes") << qint64(2'345'678'901'234) << "2,35" + nb + "ТБ";
    }

    void byteCount()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(Locale::byteCount(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestByteCount)
#include "tst_bytecount.moc"
