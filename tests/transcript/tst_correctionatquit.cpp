// A word corrected everywhere, to be remembered, and the quit asked for at once: the correction
// is still being worked out off the GUI thread. The quit finishes it within its allowance as
// the page would have: the page shows it, segments.json holds it, the glossary has learnt the
// word, and nothing is logged as lost. A quit cannot be taken back, so this test has a process
// of its own.

#include "library/formats.h"
#include "library/turns.h"
#include "services/finishatquit.h"
#include "services/quitting.h"

#include "loglines.h"
#include "testmain.h"
#include "transcriptrig.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestCorrectionAtQuit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCorrectionMadeAsTheQuitComesIsKept()
    {
        TranscriptRig rig({});
        LogLines log(rig.home->file(QStringLiteral("Talvoren.log")));
        const QString heard = QStringLiteral("Постгрес");
        const Turn turn = rig.meeting->turns().at(1);
        const QList<TextRange> words = Turns::words(turn.text);
        qsizetype index = 0;
        while (index < words.size() && turn.text.mid(words.at(index).position, words.at(index).length) != heard)
            ++index;
        QVERIFY(index < words.size());

        rig.view->apply({turn.id, index, heard}, QStringLiteral("Postgres"), true, true);
        QVERIFY(rig.view->correcting());
        Quitting::begin();
        QVERIFY(FinishAtQuit::settle());
        QVERIFY(Quitting::awaitWorkers(Quitting::deadline()));
        Quitting::logLost();

        QVERIFY(!rig.view->correcting());
        QVERIFY(rig.meeting->turns().at(1).text.contains(QStringLiteral("Postgres")));
        QFile file(QDir(rig.meeting->folder()).filePath(MeetingFile::segments));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        QVERIFY(written.contains(QStringLiteral("Postgres")));
        // The engine's words keep what it heard; the texts no longer say it.
        const std::optional<QList<Segment>> segments = Segment::read(file.fileName());
        QVERIFY(segments);
        for (const Segment &segment : *segments)
            QVERIFY2(!segment.text.contains(heard), qPrintable(segment.text));
        QCOMPARE(rig.glossary->text(), QStringLiteral("Postgres ← Постгрес\n"));
        const QStringList lines = log.take();
        QVERIFY2(lines.filter(QStringLiteral("не записана")).isEmpty(), qPrintable(lines.join(u'\n')));
    }
};

QTEST_MAIN(TestCorrectionAtQuit)
#include "tst_correctionatquit.moc"
