// Edits of a meeting still on their way to segments.json when the program quits: one is being
// written, the others wait for it. The quit lets every one of them reach the file within its
// allowance, with what follows each (the merged speaker's name leaves meta.json, the edit's
// owner hears that the file holds it), and logs none as lost. A quit cannot be taken back, so
// this test has a process of its own.

#include "library/meeting.h"
#include "library/segmentsrewrite.h"
#include "library/segmentswriter.h"
#include "services/finishatquit.h"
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
    void everyEditShownReachesTheFile()
    {
        QTemporaryDir dir;
        LogLines log(dir.filePath(QStringLiteral("Talvoren.log")));
        const QString folder = dir.filePath(QStringLiteral("m"));
        const QList<Segment> segments = MeetingFixture::conversation();
        QVERIFY(MeetingFixture::write(folder, segments));
        const QString file = QDir(folder).filePath(MeetingFile::segments);
        const QString record = QDir(folder).filePath(MeetingFile::meta);
        Meta meta;
        meta.source = QDir(folder).filePath(QStringLiteral("Планёрка.m4a"));
        meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(14, 5, 33), Qt::UTC);
        meta.names = {{QStringLiteral("SPEAKER_00"), QStringLiteral("Анна")}, {QStringLiteral("SPEAKER_01"), QStringLiteral("Борис")}};
        QVERIFY(meta.write(record));
        Meeting meeting(folder, meta, dir.path());
        meeting.load(segments);
        const QList<Turn> turns = meeting.turns();
        QVERIFY(turns.size() >= 3);

        // The first is written on a worker; the merge and the last correction wait for it.
        const QList<SegmentsRewrite::Change> first{
            SegmentsRewrite::TextEdit{turns.at(0).segments, QStringLiteral("Первая правка."), turns.at(0).text}};
        QList<Turn> shown = turns;
        QVERIFY(SegmentsRewrite::apply(shown, first));
        QList<bool> heard;
        QVERIFY(meeting.edit(PreparedEdit{first, turns, shown}, nullptr, [&heard](bool held) { heard << held; }));
        QVERIFY(SegmentsWriter::of(meeting)->isWriting());
        QVERIFY(meeting.merge(QStringLiteral("SPEAKER_01"), QStringLiteral("SPEAKER_00")));
        QVERIFY(meeting.edit({{meeting.turns().at(2), QStringLiteral("Третья правка.")}}));

        Quitting::begin();
        QVERIFY(FinishAtQuit::settle());
        QVERIFY(Quitting::awaitWorkers(Quitting::deadline()));
        Quitting::logLost();

        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        QVERIFY(bytes.contains("Первая правка."));
        QVERIFY(bytes.contains("Третья правка."));
        QVERIFY(!bytes.contains("SPEAKER_01"));
        const std::optional<Meta> stored = Meta::read(record);
        QVERIFY(stored);
        QCOMPARE(stored->names, (QMap<QString, QString>{{QStringLiteral("SPEAKER_00"), QStringLiteral("Анна")}}));
        QCOMPARE(heard, QList<bool>{true});
        QVERIFY(!SegmentsWriter::of(meeting)->isWriting());
        const QStringList lines = log.take();
        QVERIFY2(lines.filter(QStringLiteral("не записана")).isEmpty(), qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(TestEditsAtQuit)
#include "tst_editsatquit.moc"
