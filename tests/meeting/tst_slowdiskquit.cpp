// A quit while the disk takes its time over the notes typed just before it and over the glossary
// entry that follows a word correction: the disk holds the sync of every new notes.md and
// glossary.txt until the test lets it go, far past the quit's allowance. The page's notes are
// saved first and take the time the quit lets work finish; the correction, which the disk takes
// at once, follows after it. The quit waits for neither write longer than it may and gives each
// up whole: notes.md and glossary.txt stay the old files, with nothing left beside them even once
// the disk answers, and the log names each. The correction itself reaches segments.json. A quit
// cannot be taken back, so this test has a process of its own.

#include "library/glossary.h"
#include "library/meeting.h"
#include "library/segmentsrewrite.h"
#include "library/segmentswriter.h"
#include "meeting/notespanel.h"
#include "services/finishatquit.h"
#include "services/newfile.h"
#include "services/quitting.h"
#include "services/workpools.h"

#include "loglines.h"
#include "manualclock.h"
#include "meetingfixture.h"
#include "testmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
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

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestSlowDiskQuit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void notesAndGlossaryOutlivingTheQuitAreGivenUpWhole()
    {
        QTemporaryDir dir;
        LogLines log(dir.filePath(QStringLiteral("Talvoren.log")));
        const QString root = dir.filePath(QStringLiteral("library"));
        const QString folder = QDir(root).filePath(QStringLiteral("m"));
        const QList<Segment> segments = MeetingFixture::conversation();
        QVERIFY(MeetingFixture::write(folder, segments));
        const QString notes = QDir(folder).filePath(MeetingFile::notes);
        const QByteArray notesBefore = QByteArrayLiteral("Старые заметки");
        QVERIFY(put(notes, notesBefore));
        const QString glossaryFile = QDir(root).filePath(Glossary::fileName);
        const QByteArray glossaryBefore = QByteArrayLiteral("Трекер ← трикер\n");
        QVERIFY(put(glossaryFile, glossaryBefore));
        Meta meta;
        meta.source = QDir(folder).filePath(QStringLiteral("Планёрка.m4a"));
        meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(14, 5, 33), Qt::UTC);
        Meeting meeting(folder, meta, root, Meeting::readContents(folder));
        meeting.load(segments);
        QCOMPARE(meeting.notes(), QString::fromUtf8(notesBefore));
        Glossary glossary(root);
        const QStringList folderBefore = entries(folder);
        const QStringList rootBefore = entries(root);

        QSemaphore answer;
        DiskSync::setFault([&](DiskSync::Step step, const QString &path) {
            const QString name = QFileInfo(path).fileName();
            if (step == DiskSync::Step::Sync && NewFile::isNewFileName(name)
                && (name.startsWith(MeetingFile::notes) || name.startsWith(Glossary::fileName))) {
                answer.acquire();
            }
            return 0;
        });
        const auto disk = qScopeGuard([&answer] {
            answer.release(16);
            DiskSync::setFault(nullptr);
        });

        {
            NotesPanel panel(nullptr, std::make_shared<ManualClock>());
            panel.setMeeting(&meeting);
            panel.show();
            panel.editor()->setFocus();
            panel.editor()->selectAll();
            // Typed just before the quit: the pause that saves them never comes.
            for (const QChar c : QStringLiteral("Новые заметки")) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(panel.editor(), &press);
            }
            QVERIFY(panel.isSavePending());

            // The correction is written, and the glossary learns it once the file holds it.
            const QList<Turn> turns = meeting.turns();
            const QList<SegmentsRewrite::Change> change{
                SegmentsRewrite::TextEdit{turns.at(0).segments, QStringLiteral("Постгрес поднят."), turns.at(0).text}};
            QList<Turn> shown = turns;
            QVERIFY(SegmentsRewrite::apply(shown, change));
            QList<bool> learnt;
            QVERIFY(meeting.edit(PreparedEdit{change, turns, shown}, nullptr, [&](bool held) {
                learnt << (held && glossary.add(QStringLiteral("Постгрес"), QStringLiteral("постгресс")));
            }));
            QVERIFY(SegmentsWriter::of(meeting)->isWriting());
            connect(qApp, &QCoreApplication::aboutToQuit, this, [] { FinishAtQuit::settle(); });

            Quitting::begin();
            QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
            QCOMPARE(learnt, QList<bool>{false});
            QVERIFY(!Quitting::awaitWorkers(Quitting::deadline()));
            Quitting::logLost();
        }
        const QString lost = QStringLiteral("Правка не записана, программа закрывается: ");
        QCOMPARE(log.take(), (QStringList{lost + QStringLiteral("заметки во встрече «Планёрка» — ") + notes,
                                          lost + QStringLiteral("запись «Постгрес ← постгресс» в словаре — ") + glossaryFile}));
        QVERIFY(contents(QDir(folder).filePath(MeetingFile::segments)).contains("Постгрес поднят."));

        // The disk answers after all: neither file given up takes the old one's place.
        answer.release(16);
        QVERIFY(WorkPools::brief()->waitForDone(60000));
        QCOMPARE(contents(notes), notesBefore);
        QCOMPARE(contents(glossaryFile), glossaryBefore);
        QCOMPARE(entries(folder), folderBefore);
        QCOMPARE(entries(root), rootBefore);
        QCOMPARE(log.take(), QStringList());
    }
};

QTEST_MAIN(TestSlowDiskQuit)
#include "tst_slowdiskquit.moc"
