// The meeting search's scan and the quit: a quit while the scan looks through many long
// transcripts ends within the quit's allowance. The scan's pool is among those the quit waits
// for, and the transcripts still to come are passed over. A quit cannot be taken back, so this
// test has a process of its own.

#include "library/meeting.h"
#include "mainwindow/meetingsearch.h"
#include "services/quitting.h"
#include "services/workpools.h"

#include "testmain.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

class TestSearchQuit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aQuitEndsALongScanInTime()
    {
        // Two thousand meetings of four million characters of talk each (one text, shared), none
        // of which holds the query: their scan takes many times the allowance.
        QString talk;
        const QString words = QStringLiteral("план релиз сроки клиент задача встреча отчёт да нет хорошо ");
        while (talk.size() < 4'000'000)
            talk += words;
        std::vector<std::unique_ptr<Meeting>> owned;
        QList<Meeting *> meetings;
        for (int i = 0; i < 2000; ++i) {
            owned.push_back(std::make_unique<Meeting>(QStringLiteral("/library/m%1").arg(i), Meta{},
                                                      QStringLiteral("/library")));
            owned.back()->index(Meeting::Index{talk, {}, {}});
            meetings.append(owned.back().get());
        }

        QObject context;
        std::atomic<int> scanned{0};
        bool done = false;
        MeetingSearch::hits(
            meetings, QStringLiteral("бюджет"), &context, [&done](const MeetingSearch::Hits &) { done = true; },
            [&scanned](const QString &) { ++scanned; });
        QVERIFY(QTest::qWaitFor([&] { return scanned.load() > 0; }, 20000));
        QVERIFY(!done);

        QElapsedTimer quitting;
        quitting.start();
        Quitting::begin();
        QVERIFY(Quitting::awaitWorkers(Quitting::deadline()));
        const qint64 took = quitting.elapsed();
        qInfo("the scan ended %lld ms into the quit, after %d of %lld transcripts", took, scanned.load(),
              qint64(meetings.size()));
        QVERIFY2(took < Quitting::allowance.count(), qPrintable(QString::number(took)));
        // Waited for, not left running behind the quit.
        QCOMPARE(WorkPools::search()->activeThreadCount(), 0);
        QVERIFY(scanned.load() < meetings.size());
    }
};

QTEST_GUILESS_MAIN(TestSearchQuit)
#include "tst_searchquit.moc"
