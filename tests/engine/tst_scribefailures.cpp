// The engine's own failure lines, as the application explains them. The lines come from the
// table that the engine's tests hold the engine to, so a reworded engine line that the
// application would no longer recognise fails here.

#include "engine/meetingstatus.h"

#include "testmain.h"

#include <QFile>
#include <QTest>

class TestScribeFailures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void explained_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");

        QFile table(QStringLiteral(TEST_SOURCE_DIR "/fixtures/scribe-failures.tsv"));
        QVERIFY2(table.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(table.fileName()));
        int rows = 0;
        const QStringList lines = QString::fromUtf8(table.readAll()).split(QLatin1Char('\n'));
        for (const QString &text : lines) {
            if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
                continue;
            const QStringList columns = text.split(QLatin1Char('\t'));
            QCOMPARE(columns.size(), 3);
            QTest::newRow(qPrintable(columns[0])) << columns[1] << columns[2];
            ++rows;
        }
        // Every kind the engine words for the application's table is there.
        QVERIFY(rows >= 18);
    }

    void explained()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(MeetingStatus::explain(line), shown);
    }
};

QTEST_GUILESS_MAIN(TestScribeFailures)
#include "tst_scribefailures.moc"
