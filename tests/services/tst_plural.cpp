// Texts that carry a count in the form the count takes: one, few and many in Russian, by the
// last two digits (11 to 14 are many, 21 is one again).
#include "services/locale.h"

#include "testmain.h"

#include <QTest>

class TestPlural : public QObject {
    Q_OBJECT

    static Locale::PluralForms turns()
    {
        return {QStringLiteral("%1 реплика"), QStringLiteral("%1 реплики"), QStringLiteral("%1 реплик")};
    }

private Q_SLOTS:
    void formByCount_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 реплик";
        QTest::newRow("1") << qint64(1) << "1 реплика";
        QTest::newRow("2") << qint64(2) << "2 реплики";
        QTest::newRow("5") << qint64(5) << "5 реплик";
        QTest::newRow("11") << qint64(11) << "11 реплик";
        QTest::newRow("12") << qint64(12) << "12 реплик";
        QTest::newRow("21") << qint64(21) << "21 реплика";
        QTest::newRow("22") << qint64(22) << "22 реплики";
        QTest::newRow("25") << qint64(25) << "25 реплик";
        QTest::newRow("101") << qint64(101) << "101 реплика";
        QTest::newRow("111") << qint64(111) << "111 реплик";
        QTest::newRow("1004, no digit grouping") << qint64(1004) << "1004 реплики";
    }

    void formByCount()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(Locale::plural(count, turns()), text);
    }

    // The count fills "%1"; a second value goes in after, and a "%" inside it stays as it is.
    void laterPlaceholdersStayForTheCaller()
    {
        const QString taken = Locale::plural(
            3, {QStringLiteral("%1 слово из %2"), QStringLiteral("%1 слова из %2"), QStringLiteral("%1 слов из %2")});
        QCOMPARE(taken, QStringLiteral("3 слова из %2"));
        QCOMPARE(taken.arg(QStringLiteral("10 %1")), QStringLiteral("3 слова из 10 %1"));
    }
};

QTEST_GUILESS_MAIN(TestPlural)
#include "tst_plural.moc"
