// A meeting's transcript read one segment at a time gives exactly the turns and index that the
// whole list of segments gives, and fails where that reading fails, with the same word for the
// log.

#include "library/meeting.h"

#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// True only when the file opened and write() accepted every byte, so the QVERIFY around each call
// ends the test before anything reads a missing or partial fixture.
bool put(const QString &path, const QByteArray &bytes)
{
    // The QFile is a local, so returning flushes and closes it before the caller opens the same
    // path for reading.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// "label talk share [start-end]" of each speaker, in order.
QStringList describe(const QList<SpeakerStat> &stats)
{
    QStringList list;
    for (const SpeakerStat &s : stats)
        list << QStringLiteral("%1 %2 %3 [%4-%5]").arg(s.label).arg(s.talk).arg(s.share).arg(s.sample.start).arg(s.sample.end);
    return list;
}

} // namespace

// Each slot makes a temporary folder of its own, so no slot sees the file of another and they may
// run in any order.
class TestMeetingTranscript : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsAsTheWholeList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("refusal");  // empty: the file reads

        // These segments mix the shapes that must read: a word with a start but no end, a word
        // without times, "words" that is null or absent, an empty text and a segment without a
        // speaker.
        QTest::newRow("speakers taking turns, words and blanks")
            << QByteArray(R"([
                {"start": 0, "end": 2, "text": " Hello, world ", "speaker": "SPEAKER_01",
                 "words": [{"word": "Hello,", "start": 0.1, "end": 0.6}, {"word": "world", "start": 0.8}]},
                {"start": 2, "end": 3, "text": "", "speaker": "SPEAKER_01"},
                {"start": 3, "end": 9, "text": "e-mail’s fine", "speaker": "SPEAKER_01",
                 "words": [{"word": "e-mail’s", "start": 3.2, "end": 3.9}, {"word": "fine"}]},
                {"start": 9, "end": 10, "text": "да", "speaker": "SPEAKER_00", "words": null},
                {"start": 10, "end": 12, "text": "шум"},
                {"start": 12, "end": 20, "text": "ещё раз", "speaker": "SPEAKER_00",
                 "words": [{"word": "ещё", "start": 12.5, "end": 13}, {"word": "раз", "start": 13.5, "end": 14}]}
            ])")
            << QString();
        QTest::newRow("no segments") << QByteArray("[]") << QString();
        // One bad element refuses the whole file, though the element before it is sound.
        QTest::newRow("an element lacking its end")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a"}, {"start": 1, "text": "b"}])")
            << QStringLiteral("не тот формат");
        QTest::newRow("words that are no list")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a", "words": "a"}])") << QStringLiteral("не тот формат");
        // The text breaks off inside the second object, so a reading segment by segment has
        // already taken "a" when the JSON fails and must still give nothing.
        QTest::newRow("broken after a good element")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a"}, {"start": )") << QStringLiteral("не JSON");
        // This is well-formed JSON with every field of a segment, so only the missing list around
        // it is refused, with the word for a wrong format and not the one for broken JSON.
        QTest::newRow("an object, not a list")
            << QByteArray(R"({"start": 0, "end": 1, "text": "a"})") << QStringLiteral("не тот формат");
    }

    void readsAsTheWholeList()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, refusal);

        QTemporaryDir folder;
        QVERIFY(put(QDir(folder.path()).filePath(MeetingFile::segments), json));
        QString said;
        const std::optional<Meeting::Transcript> transcript = Meeting::readTranscript(folder.path(), &said, {});
        const std::optional<QList<Segment>> whole = Segment::listFromJson(json);
        QCOMPARE(transcript.has_value(), whole.has_value());
        QCOMPARE(said, refusal);
        // The comparison above has shown that both optionals are empty here, so there is nothing
        // to dereference below.
        if (!whole)
            return;
        QCOMPARE(transcript->turns, Turns::turns(*whole, {}));
        const Meeting::Index index = Meeting::indexOf(*whole);
        QCOMPARE(transcript->index.transcriptText, index.transcriptText);
        QCOMPARE(describe(transcript->index.speakers), describe(index.speakers));
        QCOMPARE(transcript->index.labels, index.labels);
    }

    void missingFileIsNoTranscript()
    {
        QTemporaryDir folder;
        QString said;
        // The folder exists but is empty, so the refusal comes from the absent segments file
        // alone.
        QVERIFY(!Meeting::readTranscript(folder.path(), &said, {}));
    }

    // The program quitting drops the reading, whatever it had read.
    void stoppedReadingGivesNothing()
    {
        QTemporaryDir folder;
        QVERIFY(put(QDir(folder.path()).filePath(MeetingFile::segments), R"([{"start": 0, "end": 1, "text": "a"}])"));
        std::stop_source stop;
        // Stopping before the call makes the outcome certain; a stop from another thread could
        // come after so short a file was read.
        stop.request_stop();
        QString said;
        QVERIFY(!Meeting::readTranscript(folder.path(), &said, stop.get_token()));
        // A stopped reading is not a bad file: no word is left for the log, unlike in the refusals
        // of the table above.
        QVERIFY(said.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMeetingTranscript)
#include "tst_meetingtranscript.moc"
