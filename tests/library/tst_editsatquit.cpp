// Edits of a meeting still on their way to segments.json when the program quits: one is being
// written, the others wait for it. Each edit that did not reach the file leaves its own line in
// the log, so that no edit goes without a trace. A quit cannot be taken back, so this test has a
// process of its own.

#include "library/meeting.h"
#include "library/segmentswriter.h"
#include "services/quitting.h"

#include "loglines.h"
#include "meetingfixture.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestEditsAtQuit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyEditLeftUnwrittenIsLogged()
    {
        QTemporaryDir dir;
        LogLines log(dir.filePath(QStringLiteral("Talvoren.log")));
        const QString folder = dir.filePath(QStringLiteral("m"));
        const QList<Segment> segments = MeetingFixture::conversation();
        QVERIFY(MeetingFixture::write(folder, segments));
        const QString file = QDir(folder).filePath(MeetingFile::segments);
        Meeting meeting(folder, Meta{}, dir.path());
        meeting.load(segments);
        const QList<Turn> turns = meeting.turns();
        QVERIFY(turns.size() >= 3);

        // The first is written on a worker; the merge and the last correction wait for it.
        QVERIFY(meeting.edit({{turns.at(0), QStringLiteral("Первая правка.")}}));
        QVERIFY(SegmentsWriter::of(meeting)->isWriting());
        QVERIFY(meeting.merge(QStringLiteral("SPEAKER_01"), QStringLiteral("SPEAKER_00")));
        QVERIFY(meeting.edit({{meeting.turns().at(2), QStringLiteral("Третья правка.")}}));

        Quitting::begin();
        QVERIFY(Quitting::awaitWorkers(Quitting::deadline()));

        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // The waiting ones were never written; the first may have been before the quit stopped it.
        QVERIFY(!bytes.contains("Третья правка"));
        QVERIFY(bytes.contains("SPEAKER_01"));
        const bool first = bytes.contains("Первая правка");
        const QString line = QStringLiteral("Правка не записана, программа закрывается: ") + file;
        QCOMPARE(log.take().count(line), first ? 2 : 3);
    }
};

QTEST_MAIN(TestEditsAtQuit)
#include "tst_editsatquit.moc"
