// Edits of a meeting whose rewrite of segments.json outlives the quit's allowance: the disk
// takes the new file but does not finish syncing it until after the program would have ended.
// The quit waits for the rewrite only as long as it may, then gives it up together with the
// edits waiting behind it. Each has its line in the log, naming the meeting and the kind of
// edit, and segments.json stays the old file, whole, with nothing left beside it, even once the
// sync comes back. A quit cannot be taken back, so this test has a process of its own.

#include "library/meeting.h"
#include "library/segmentswriter.h"
#include "services/finishatquit.h"
#include "services/newfile.h"
#include "services/quitting.h"
#include "services/workpools.h"

#include "loglines.h"
#include "meetingfixture.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestEditsOutliveQuit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void editsGivenUpAreLoggedAndTheFileStaysWhole()
    {
        QTemporaryDir dir;
        LogLines log(dir.filePath(QStringLiteral("Talvoren.log")));
        const QString folder = dir.filePath(QStringLiteral("m"));
        const QList<Segment> segments = MeetingFixture::conversation();
        QVERIFY(MeetingFixture::write(folder, segments));
        const QString file = QDir(folder).filePath(MeetingFile::segments);
        const QByteArray before = contents(file);
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        Meta meta;
        meta.source = QDir(folder).filePath(QStringLiteral("Планёрка.m4a"));
        meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(14, 5, 33), Qt::UTC);
        Meeting meeting(folder, meta, dir.path());
        meeting.load(segments);
        const QList<Turn> turns = meeting.turns();
        QVERIFY(turns.size() >= 3);

        // The disk holds the sync of every new file in the meeting's folder until the test lets
        // it go.
        QSemaphore syncing;
        QSemaphore answer;
        const QString place = folder + u'/';
        DiskSync::setFault([&](DiskSync::Step step, const QString &path) {
            if (step == DiskSync::Step::Sync && path.startsWith(place)) {
                syncing.release();
                answer.acquire();
            }
            return 0;
        });
        const auto disk = qScopeGuard([&answer] {
            answer.release(16);
            DiskSync::setFault(nullptr);
        });

        QVERIFY(meeting.edit({{turns.at(0), QStringLiteral("Первая правка.")}}));
        QVERIFY(meeting.merge(QStringLiteral("SPEAKER_01"), QStringLiteral("SPEAKER_00")));
        QVERIFY(meeting.edit({{meeting.turns().at(2), QStringLiteral("Третья правка.")}}));
        // The first rewrite has written its file and waits for the disk.
        QVERIFY(syncing.tryAcquire(1, 60000));

        Quitting::begin();
        QVERIFY(!FinishAtQuit::settle());
        QVERIFY(!Quitting::awaitWorkers(Quitting::deadline()));
        Quitting::logLost();
        const QString meetingLine = QStringLiteral(" во встрече «Планёрка» — ") + file;
        const QString lost = QStringLiteral("Правка не записана, программа закрывается: ");
        QStringList expected{lost + QStringLiteral("исправление текста") + meetingLine,
                             lost + QStringLiteral("объединение SPEAKER_01 с SPEAKER_00") + meetingLine,
                             lost + QStringLiteral("исправление текста") + meetingLine};
        QCOMPARE(log.take(), expected);

        // The disk answers after all: the file given up does not take the old one's place.
        answer.release();
        QVERIFY(WorkPools::longWork()->waitForDone(60000));
        QCOMPARE(contents(file), before);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
        QCOMPARE(log.take(), QStringList());
    }
};

QTEST_MAIN(TestEditsOutliveQuit)
#include "tst_editsoutlivequit.moc"
