// The user's edits of a processed meeting: corrected text and merged speakers rewritten into the
// engine's segments.json without losing what the engine wrote there (shown at once, written on a
// worker, in the order made), speaker names, task marks, the seen mark and notes, and what is
// left behind when a write fails or would make a file the reader refuses.

#include "library/meeting.h"
#include "library/segmentswriter.h"
#include "services/log.h"
#include "services/regularfile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>

#include "filesizelimit.h"
#include "loglines.h"
#include "testmain.h"
#include "unreadablefile.h"

using Changes = QList<Meeting::TextChange>;
using Names = QMap<QString, QString>;

namespace {

// Six segments in three turns (SPEAKER_00: 0-1, SPEAKER_01: 2, SPEAKER_02: 3-5), with members
// this program never reads at every level, a stray SPEAKER_02 word in SPEAKER_01's segment, a
// SPEAKER_01 word in SPEAKER_02's, and a word without a speaker.
const QByteArray transcript = R"([
 {"id": 0, "start": 0, "end": 2.5, "text": " Добрый день.", "speaker": "SPEAKER_00", "avg_logprob": -0.21,
  "words": [{"word": "Добрый", "start": 0.1, "end": 0.6, "speaker": "SPEAKER_00", "score": 0.93},
            {"word": "день.", "start": 0.7, "end": 1.2, "speaker": "SPEAKER_00", "score": 0.88}]},
 {"id": 1, "start": 2.5, "end": 4, "text": " Начнём.", "speaker": "SPEAKER_00", "tokens": [50364, 1234],
  "words": [{"word": "Начнём.", "start": 2.6, "end": 3.5, "speaker": "SPEAKER_00"}]},
 {"id": 2, "start": 4, "end": 7, "text": " Да, давайте.", "speaker": "SPEAKER_01",
  "engine": {"model": "large-v3", "flags": [true, null, 1e-7], "note": "слэш / и \"кавычки\""},
  "words": [{"word": "Да,", "start": 4.1, "end": 4.3, "speaker": "SPEAKER_01"},
            {"word": "давайте.", "start": 4.4, "end": 5, "speaker": "SPEAKER_02", "probability": 0.4}]},
 {"id": 3, "start": 7, "end": 9, "text": " Бюджет", "speaker": "SPEAKER_02", "seek": 9007199254740993,
  "words": [{"word": "Бюджет", "start": 7.1, "end": 7.8, "speaker": "SPEAKER_02"},
            {"word": "эээ", "start": 7.9, "end": 8.2}]},
 {"id": 4, "start": 9, "end": 11, "text": " на квартал", "speaker": "SPEAKER_02", "extra": null,
  "words": [{"word": "на", "start": 9.1, "end": 9.3, "speaker": "SPEAKER_01"},
            {"word": "квартал", "start": 9.4, "end": 10, "speaker": "SPEAKER_02"}]},
 {"id": 5, "start": 11, "end": 12, "text": " утвердили.", "speaker": "SPEAKER_02",
  "words": [{"word": "утвердили.", "start": 11.1, "end": 11.9, "speaker": "SPEAKER_02", "score": 0.99}]}
])";

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonArray arrayOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

Meta metaFor()
{
    Meta meta;
    meta.source = QStringLiteral("/home/u/Записи/Созвон 12.03.2025 14-05-33.m4a");
    meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(11, 5, 40), Qt::UTC);
    return meta;
}

Meeting::TextChange change(qsizetype lower, qsizetype upper, const QString &text)
{
    Meeting::TextChange result;
    result.turn.segments = {lower, upper};
    result.text = text;
    return result;
}

// Waits until the edits and merges made so far have been written or have failed.
bool settled(Meeting &meeting, int milliseconds = 20000)
{
    const SegmentsWriter *writer = SegmentsWriter::of(meeting);
    return QTest::qWaitFor([writer] { return !writer->isWriting(); }, milliseconds);
}

// What the meeting page does when it opens a meeting.
void load(Meeting &meeting)
{
    const std::optional<QList<Segment>> segments =
        Segment::read(QDir(meeting.folder()).filePath(MeetingFile::segments));
    QVERIFY(segments);
    meeting.load(*segments);
}

QStringList texts(const QJsonArray &segments)
{
    QStringList result;
    for (const QJsonValue &segment : segments)
        result.append(segment[QLatin1String("text")].toString());
    return result;
}

QString speakerOf(const QJsonValue &object)
{
    const QJsonValue speaker = object[QLatin1String("speaker")];
    return speaker.isString() ? speaker.toString() : QStringLiteral("-");
}

// Each segment as "speaker: word speakers", "-" where there is none.
QStringList speakers(const QJsonArray &segments)
{
    QStringList result;
    for (const QJsonValue &segment : segments) {
        QStringList words;
        for (const QJsonValue &word : segment[QLatin1String("words")].toArray())
            words.append(speakerOf(word));
        result.append(speakerOf(segment) + QStringLiteral(": ") + words.join(u' '));
    }
    return result;
}

// `segments` with the named member taken out of every segment and every word, so that two
// files can be compared on everything else.
QJsonArray without(const QJsonArray &segments, QLatin1String key)
{
    QJsonArray result;
    for (const QJsonValue &value : segments) {
        QJsonObject segment = value.toObject();
        segment.remove(key);
        if (segment[QLatin1String("words")].isArray()) {
            QJsonArray words;
            for (const QJsonValue &word : segment[QLatin1String("words")].toArray()) {
                QJsonObject w = word.toObject();
                w.remove(key);
                words.append(w);
            }
            segment[QLatin1String("words")] = words;
        }
        result.append(segment);
    }
    return result;
}

} // namespace

class TestMeetingEdits : public QObject {
    Q_OBJECT

    QTemporaryDir m_logDir;

private Q_SLOTS:
    void initTestCase() { Log::setFile(m_logDir.filePath(QStringLiteral("Talvoren.log"))); }

    // ---- text ---------------------------------------------------------------------------

    void edit_data()
    {
        QTest::addColumn<Changes>("changes");
        QTest::addColumn<QStringList>("expected");  // every segment's text afterwards

        QTest::newRow("a turn over segments 3 to 5")
            << Changes{change(3, 6, "Бюджет на квартал утвердили единогласно.")}
            << QStringList{" Добрый день.", " Начнём.", " Да, давайте.",
                           "Бюджет на квартал утвердили единогласно.", "", ""};
        QTest::newRow("a one-segment turn")
            << Changes{change(2, 3, "Да, давайте начнём.")}
            << QStringList{" Добрый день.", " Начнём.", "Да, давайте начнём.", " Бюджет", " на квартал",
                           " утвердили."};
        QTest::newRow("a turn emptied")
            << Changes{change(0, 2, "")}
            << QStringList{"", "", " Да, давайте.", " Бюджет", " на квартал", " утвердили."};
        QTest::newRow("indices past the end are skipped")
            << Changes{change(5, 9, "Утвердили.")}
            << QStringList{" Добрый день.", " Начнём.", " Да, давайте.", " Бюджет", " на квартал",
                           "Утвердили."};
        QTest::newRow("a turn wholly past the end changes nothing")
            << Changes{change(6, 8, "x")}
            << QStringList{" Добрый день.", " Начнём.", " Да, давайте.", " Бюджет", " на квартал",
                           " утвердили."};
        QTest::newRow("several turns")
            << Changes{change(0, 2, "Здравствуйте, начнём."), change(3, 6, "Бюджет утвердили.")}
            << QStringList{"Здравствуйте, начнём.", "", " Да, давайте.", "Бюджет утвердили.", "", ""};
        QTest::newRow("a later change of the same segment wins")
            << Changes{change(3, 6, "первое"), change(4, 5, "второе")}
            << QStringList{" Добрый день.", " Начнём.", " Да, давайте.", "первое", "второе", ""};
        QTest::newRow("the later change wins when it empties the segment")
            << Changes{change(4, 5, "второе"), change(3, 6, "первое")}
            << QStringList{" Добрый день.", " Начнём.", " Да, давайте.", "первое", "", ""};
        QTest::newRow("no changes")
            << Changes{}
            << QStringList{" Добрый день.", " Начнём.", " Да, давайте.", " Бюджет", " на квартал",
                           " утвердили."};
    }

    void edit()
    {
        QFETCH(Changes, changes);
        QFETCH(QStringList, expected);

        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::segments);
        QVERIFY(put(file, transcript));
        Meeting meeting(dir.path(), metaFor(), QString());
        load(meeting);
        QSignalSpy turnsChanged(&meeting, &Meeting::turnsChanged);
        QSignalSpy metaChanged(&meeting, &Meeting::metaChanged);

        QSignalSpy failed(SegmentsWriter::of(meeting), &SegmentsWriter::failed);

        QString error;
        QVERIFY(meeting.edit(changes, &error));
        QVERIFY(error.isEmpty());
        // The turns show the new texts before anything is written.
        for (const Meeting::TextChange &change : changes)
            for (const Turn &turn : meeting.turns())
                if (turn.segments == change.turn.segments)
                    QCOMPARE(turn.text, change.text);
        QVERIFY(settled(meeting));
        QCOMPARE(failed.count(), 0);

        const QJsonArray written = arrayOf(bytesOf(file));
        QCOMPARE(texts(written), expected);
        // Start, end, speaker, words with their old texts and times, and every member the
        // engine added stay exactly as they were.
        QJsonArray original = arrayOf(transcript);
        for (qsizetype i = 0; i < original.size(); ++i) {
            QJsonObject segment = original[i].toObject();
            segment[QLatin1String("text")] = expected.at(i);
            original[i] = segment;
        }
        QCOMPARE(written, original);

        // Told when the turns change, and only then: a reading equal to what shows is not news.
        QCOMPARE(turnsChanged.count() >= 1, texts(arrayOf(transcript)) != expected);
        QCOMPARE(meeting.turns(), Turns::turns(*Segment::read(file)));
        QCOMPARE(meeting.transcriptText(), std::optional<TranscriptText>(Speakers::searchText(expected)));
        QCOMPARE(metaChanged.count(), 0);
        QVERIFY(!QFile::exists(dir.filePath(MeetingFile::meta)));
    }

    void editedTurnFollowsTheEngineWords()
    {
        QTemporaryDir dir;
        QVERIFY(put(dir.filePath(MeetingFile::segments), transcript));
        Meeting meeting(dir.path(), metaFor(), QString());
        load(meeting);
        const Turn before = meeting.turns().at(2);
        QCOMPARE(before.segments, (Turn::Range{3, 6}));

        QVERIFY(meeting.edit({{before, QStringLiteral("Бюджет на квартал утвердили.")}}));
        QVERIFY(settled(meeting));
        const Turn after = meeting.turns().at(2);
        QCOMPARE(after.text, QStringLiteral("Бюджет на квартал утвердили."));
        QCOMPARE(after.segments, before.segments);
        // The empty segments add no phrases, but the words keep the engine's times.
        QCOMPARE(after.times, (QList<double>{7.1, 9.1, 9.4, 11.1}));
    }

    void failedReloadKeepsTheTurns()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::segments);
        QVERIFY(put(file, transcript));
        Meeting meeting(dir.path(), metaFor(), QString());
        load(meeting);
        const QList<Turn> turns = meeting.turns();
        // Changed behind the meeting's back into a file whose second segment has no end.
        QVERIFY(put(file, R"([{"start": 0, "end": 1, "text": "a"}, {"start": 1, "text": "b"}])"));
        QSignalSpy turnsChanged(&meeting, &Meeting::turnsChanged);

        QVERIFY(meeting.edit({change(0, 1, "A")}));
        QVERIFY(settled(meeting));
        QCOMPARE(texts(arrayOf(bytesOf(file))), (QStringList{"A", "b"}));
        QCOMPARE(meeting.turns(), turns);
        QCOMPARE(turnsChanged.count(), 0);
    }

    // ---- speakers -----------------------------------------------------------------------

    void merge_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("into");
        QTest::addColumn<QStringList>("expected");  // speakers afterwards, see speakers()
        QTest::addColumn<Names>("names");           // Meta.names afterwards

        QTest::newRow("SPEAKER_02 into SPEAKER_00")
            << "SPEAKER_02" << "SPEAKER_00"
            << QStringList{"SPEAKER_00: SPEAKER_00 SPEAKER_00", "SPEAKER_00: SPEAKER_00",
                           "SPEAKER_01: SPEAKER_01 SPEAKER_02", "SPEAKER_00: SPEAKER_00 -",
                           "SPEAKER_00: SPEAKER_01 SPEAKER_00", "SPEAKER_00: SPEAKER_00"}
            << Names{{"SPEAKER_00", "Анна"}, {"SPEAKER_09", "Вера"}};
        QTest::newRow("SPEAKER_01 into SPEAKER_02")
            << "SPEAKER_01" << "SPEAKER_02"
            << QStringList{"SPEAKER_00: SPEAKER_00 SPEAKER_00", "SPEAKER_00: SPEAKER_00",
                           "SPEAKER_02: SPEAKER_02 SPEAKER_02", "SPEAKER_02: SPEAKER_02 -",
                           "SPEAKER_02: SPEAKER_01 SPEAKER_02", "SPEAKER_02: SPEAKER_02"}
            << Names{{"SPEAKER_00", "Анна"}, {"SPEAKER_02", "Борис"}, {"SPEAKER_09", "Вера"}};
        QTest::newRow("a named label without segments only loses its name")
            << "SPEAKER_09" << "SPEAKER_00"
            << QStringList{"SPEAKER_00: SPEAKER_00 SPEAKER_00", "SPEAKER_00: SPEAKER_00",
                           "SPEAKER_01: SPEAKER_01 SPEAKER_02", "SPEAKER_02: SPEAKER_02 -",
                           "SPEAKER_02: SPEAKER_01 SPEAKER_02", "SPEAKER_02: SPEAKER_02"}
            << Names{{"SPEAKER_00", "Анна"}, {"SPEAKER_02", "Борис"}};
        QTest::newRow("into a label the meeting did not have")
            << "SPEAKER_00" << "SPEAKER_07"
            << QStringList{"SPEAKER_07: SPEAKER_07 SPEAKER_07", "SPEAKER_07: SPEAKER_07",
                           "SPEAKER_01: SPEAKER_01 SPEAKER_02", "SPEAKER_02: SPEAKER_02 -",
                           "SPEAKER_02: SPEAKER_01 SPEAKER_02", "SPEAKER_02: SPEAKER_02"}
            << Names{{"SPEAKER_02", "Борис"}, {"SPEAKER_09", "Вера"}};
        QTest::newRow("labels are compared exactly")
            << "speaker_02" << "SPEAKER_00"
            << QStringList{"SPEAKER_00: SPEAKER_00 SPEAKER_00", "SPEAKER_00: SPEAKER_00",
                           "SPEAKER_01: SPEAKER_01 SPEAKER_02", "SPEAKER_02: SPEAKER_02 -",
                           "SPEAKER_02: SPEAKER_01 SPEAKER_02", "SPEAKER_02: SPEAKER_02"}
            << Names{{"SPEAKER_00", "Анна"}, {"SPEAKER_02", "Борис"}, {"SPEAKER_09", "Вера"}};
    }

    void merge()
    {
        QFETCH(QString, label);
        QFETCH(QString, into);
        QFETCH(QStringList, expected);
        QFETCH(Names, names);

        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::segments);
        QVERIFY(put(file, transcript));
        Meta meta = metaFor();
        meta.names = {{"SPEAKER_00", "Анна"}, {"SPEAKER_02", "Борис"}, {"SPEAKER_09", "Вера"}};
        Meeting meeting(dir.path(), meta, QString());
        load(meeting);
        QSignalSpy metaChanged(&meeting, &Meeting::metaChanged);
        QSignalSpy turnsChanged(&meeting, &Meeting::turnsChanged);

        QString error;
        QVERIFY(meeting.merge(label, into, &error));
        QVERIFY(error.isEmpty());
        // The turns show the merge at once.
        for (const Turn &turn : meeting.turns())
            QVERIFY(turn.speaker != label);
        QVERIFY(settled(meeting));

        const QJsonArray written = arrayOf(bytesOf(file));
        QCOMPARE(speakers(written), expected);
        QCOMPARE(without(written, QLatin1String("speaker")),
                 without(arrayOf(transcript), QLatin1String("speaker")));

        QCOMPARE(meeting.meta().names, names);
        QCOMPARE(Meta::read(dir.filePath(MeetingFile::meta))->names, names);
        QCOMPARE(metaChanged.count(), 1);

        QCOMPARE(turnsChanged.count() >= 1, speakers(arrayOf(transcript)) != expected);
        QCOMPARE(meeting.turns(), Turns::turns(*Segment::read(file)));
        QVERIFY(!meeting.labels().contains(label));
        QVERIFY(!meeting.colorSlots().contains(label));
        QCOMPARE(meeting.colorSlots().size(), meeting.labels().size());
    }

    void mergeLeavesWordsItCannotReadAlone_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("words null")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a", "speaker": "B", "words": null}])")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a", "speaker": "A", "words": null}])");
        QTest::newRow("no words")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a", "speaker": "B"}])")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a", "speaker": "A"}])");
        QTest::newRow("words not all objects")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a", "speaker": "B",
                             "words": [{"word": "a", "speaker": "B"}, "b"]}])")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a", "speaker": "A",
                             "words": [{"word": "a", "speaker": "B"}, "b"]}])");
        QTest::newRow("a word whose speaker is not a string")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a", "speaker": "B",
                             "words": [{"word": "a", "speaker": ["B"]}, {"word": "b", "speaker": null}]}])")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a", "speaker": "A",
                             "words": [{"word": "a", "speaker": ["B"]}, {"word": "b", "speaker": null}]}])");
        QTest::newRow("a segment without a speaker keeps its words")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a", "speaker": null,
                             "words": [{"word": "a", "speaker": "B"}]}])")
            << QByteArray(R"([{"start": 0, "end": 1, "text": "a", "speaker": null,
                             "words": [{"word": "a", "speaker": "B"}]}])");
        QTest::newRow("an empty transcript")
            << QByteArray("[]") << QByteArray("[]");
    }

    void mergeLeavesWordsItCannotReadAlone()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::segments);
        QVERIFY(put(file, json));
        Meeting meeting(dir.path(), metaFor(), QString());
        QVERIFY(meeting.merge(QStringLiteral("B"), QStringLiteral("A")));
        QVERIFY(settled(meeting));
        QCOMPARE(arrayOf(bytesOf(file)), arrayOf(expected));
    }

    void mergeIntoItselfKeepsTheName()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::segments);
        QVERIFY(put(file, transcript));
        Meta meta = metaFor();
        meta.names = {{"SPEAKER_00", "Анна"}};
        Meeting meeting(dir.path(), meta, QString());
        QVERIFY(meeting.merge(QStringLiteral("SPEAKER_00"), QStringLiteral("SPEAKER_00")));
        QCOMPARE(meeting.meta().names, (Names{{"SPEAKER_00", "Анна"}}));
        QCOMPARE(bytesOf(file), transcript);
    }

    // The merge is on disk, but the merged speaker's name could not be dropped from meta.json:
    // the failure is told, and the turns, labels and names are those of the files.
    void mergeToldWhenMetaCannotBeSaved()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::segments);
        QVERIFY(put(file, transcript));
        QVERIFY(QDir(dir.path()).mkdir(MeetingFile::meta));
        Meta meta = metaFor();
        meta.names = {{"SPEAKER_00", "Анна"}, {"SPEAKER_02", "Борис"}};
        Meeting meeting(dir.path(), meta, QString());
        load(meeting);
        QSignalSpy failed(SegmentsWriter::of(meeting), &SegmentsWriter::failed);

        QString error;
        QVERIFY(meeting.merge(QStringLiteral("SPEAKER_02"), QStringLiteral("SPEAKER_00"), &error));
        QVERIFY(settled(meeting));
        QCOMPARE(failed.count(), 1);
        QVERIFY2(failed.at(0).at(0).toString().contains(MeetingFile::meta), qPrintable(failed.at(0).at(0).toString()));
        QVERIFY(!speakers(arrayOf(bytesOf(file))).join(u' ').contains(QStringLiteral("SPEAKER_02: ")));
        // The names stay as the record holds them, as a restart would read them.
        QCOMPARE(meeting.meta().names, (Names{{"SPEAKER_00", "Анна"}, {"SPEAKER_02", "Борис"}}));
        QCOMPARE(meeting.turns(), Turns::turns(*Segment::read(file)));
        QVERIFY(!meeting.labels().contains(QStringLiteral("SPEAKER_02")));
    }

    // ---- what edits and merges leave alone ----------------------------------------------

    void notSegmentsChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("json");
        const QList<std::pair<const char *, QByteArray>> files = {
            {"an object", R"({"segments": [{"start": 0, "end": 1, "text": "a", "speaker": "B"}]})"},
            {"an array with a number", R"([{"start": 0, "end": 1, "text": "a", "speaker": "B"}, 5])"},
            {"an array of arrays", R"([[{"start": 0, "end": 1, "text": "a", "speaker": "B"}]])"},
        };
        for (const char *operation : {"edit", "merge"}) {
            for (const auto &[name, json] : files)
                QTest::addRow("%s, %s", operation, name) << QString::fromLatin1(operation) << json;
        }
    }

    void notSegmentsChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, json);
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::segments);
        QVERIFY(put(file, json));
        Meta meta = metaFor();
        meta.names = {{"B", "Борис"}};
        Meeting meeting(dir.path(), meta, QString());
        QSignalSpy metaChanged(&meeting, &Meeting::metaChanged);
        QSignalSpy turnsChanged(&meeting, &Meeting::turnsChanged);

        QString error;
        const bool done = operation == u"edit" ? meeting.edit({change(0, 1, "x")}, &error)
                                               : meeting.merge(QStringLiteral("B"), QStringLiteral("A"), &error);
        QVERIFY(done);
        QVERIFY(error.isEmpty());
        QVERIFY(settled(meeting));
        QCOMPARE(bytesOf(file), json);
        QCOMPARE(meeting.meta().names, meta.names);
        QVERIFY(!QFile::exists(dir.filePath(MeetingFile::meta)));
        QCOMPARE(metaChanged.count(), 0);
        QCOMPARE(turnsChanged.count(), 0);
    }

    void failureChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("kind");
        for (const char *operation : {"edit", "merge"}) {
            for (const char *kind : {"missing", "not JSON", "cut short", "a folder", "disk full"})
                QTest::addRow("%s, %s", operation, kind)
                    << QString::fromLatin1(operation) << QString::fromLatin1(kind);
        }
    }

    void failureChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::segments);
        QVERIFY(put(file, transcript));
        Meta meta = metaFor();
        meta.names = {{"SPEAKER_02", "Борис"}};
        Meeting meeting(dir.path(), meta, QString());
        load(meeting);
        const QList<Turn> turns = meeting.turns();

        QByteArray before = transcript;
        if (kind == u"missing") {
            QVERIFY(QFile::remove(file));
            before.clear();
        } else if (kind == u"not JSON") {
            before = "[{\"start\": 0, \"end\": 1, \"text\": \"a\",, }]";
        } else if (kind == u"cut short") {
            before = transcript.left(transcript.size() / 2);
        } else if (kind == u"a folder") {
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir(dir.path()).mkdir(MeetingFile::segments));
            before.clear();
        }
        if (!before.isEmpty())
            QVERIFY(put(file, before));
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QSignalSpy metaChanged(&meeting, &Meeting::metaChanged);
        QSignalSpy failed(SegmentsWriter::of(meeting), &SegmentsWriter::failed);

        QString error;
        {
            std::optional<FileSizeLimit> limit;
            if (kind == u"disk full") {
                // Room for a few bytes, far less than the rewritten transcript.
                limit.emplace(64);
                QVERIFY(limit->active());
            }
            // Taken at once, told later: the write runs on a worker.
            QVERIFY(operation == u"edit" ? meeting.edit({change(3, 6, "Бюджет утвердили.")}, &error)
                                         : meeting.merge(QStringLiteral("SPEAKER_02"), QStringLiteral("SPEAKER_00"), &error));
            QVERIFY(error.isEmpty());
            QVERIFY(meeting.turns() != turns);
            QVERIFY(settled(meeting));
        }
        QCOMPARE(failed.count(), 1);
        error = failed.at(0).at(0).toString();
        QVERIFY2(error.contains(file), qPrintable(error));
        if (!before.isEmpty())
            QCOMPARE(bytesOf(file), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
        QCOMPARE(meeting.meta().names, meta.names);
        // What showed the change at once shows the meeting as it was again.
        QCOMPARE(meeting.turns(), turns);
        QCOMPARE(metaChanged.count(), 0);
    }

    // A correction that would make segments.json larger than the reader takes is refused
    // before anything is written: the file stays as it was, nothing is left beside it, and the
    // turns no longer show the correction.
    void aRewriteOverTheLimitIsRefused()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::segments);
        QVERIFY(put(file, transcript));
        Meeting meeting(dir.path(), metaFor(), QString());
        load(meeting);
        const QList<Turn> turns = meeting.turns();

        // The same transcript, compact, a few bytes under the limit: a longer text is over it.
        QJsonArray segments = arrayOf(transcript);
        const qint64 compact = QJsonDocument(segments).toJson(QJsonDocument::Compact).size();
        QJsonObject first = segments.at(0).toObject();
        first.insert(QLatin1String("pad"), QString(RegularFile::segmentsLimit - compact - 16, u'x'));
        segments.replace(0, first);
        const QByteArray big = QJsonDocument(segments).toJson(QJsonDocument::Compact);
        QVERIFY(big.size() <= RegularFile::segmentsLimit && big.size() > RegularFile::segmentsLimit - 16);
        QVERIFY(put(file, big));
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QSignalSpy failed(SegmentsWriter::of(meeting), &SegmentsWriter::failed);

        QVERIFY(meeting.edit({{turns.at(2), QStringLiteral("Бюджет на квартал утвердили единогласно.")}}));
        QCOMPARE(meeting.turns().at(2).text, QStringLiteral("Бюджет на квартал утвердили единогласно."));
        // 64 MiB of JSON read and written out again takes its time on a loaded machine.
        QVERIFY(settled(meeting, 150000));
        QCOMPARE(failed.count(), 1);
        const QString sentence = failed.at(0).at(0).toString();
        QVERIFY2(sentence.startsWith(QStringLiteral("Не удалось сохранить ")) && sentence.contains(QStringLiteral("64 МБ")),
                 qPrintable(sentence));
        QVERIFY(bytesOf(file) == big);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
        QCOMPARE(meeting.turns(), turns);
    }

    // Corrections made while the one before is still being written are all kept, in the order
    // made: the later of two corrections of one turn wins, on screen and in the file.
    void quickCorrectionsAreAllKept()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::segments);
        QVERIFY(put(file, transcript));
        Meeting meeting(dir.path(), metaFor(), QString());
        load(meeting);
        const QList<Turn> turns = meeting.turns();
        QSignalSpy settledOnce(SegmentsWriter::of(meeting), &SegmentsWriter::settled);

        QVERIFY(meeting.edit({{turns.at(0), QStringLiteral("Здравствуйте, начнём.")}}));
        QVERIFY(SegmentsWriter::of(meeting)->isWriting());
        QVERIFY(meeting.edit({{turns.at(2), QStringLiteral("Бюджет утвердили.")}}));
        QVERIFY(meeting.edit({{turns.at(1), QStringLiteral("Да.")}}));
        QVERIFY(meeting.edit({{turns.at(2), QStringLiteral("Бюджет на квартал утвердили.")}}));
        const QStringList shown{QStringLiteral("Здравствуйте, начнём."), QStringLiteral("Да."),
                                QStringLiteral("Бюджет на квартал утвердили.")};
        const auto onScreen = [&meeting] {
            QStringList all;
            for (const Turn &turn : meeting.turns())
                all << turn.text;
            return all;
        };
        QCOMPARE(onScreen(), shown);
        QVERIFY(settled(meeting));
        QCOMPARE(settledOnce.count(), 1);
        QCOMPARE(texts(arrayOf(bytesOf(file))),
                 (QStringList{"Здравствуйте, начнём.", "", "Да.", "Бюджет на квартал утвердили.", "", ""}));
        QCOMPARE(onScreen(), shown);
        QCOMPARE(meeting.turns(), Turns::turns(*Segment::read(file)));
    }

    void aFailedCorrectionLeavesTheOneAfterIt_data()
    {
        QTest::addColumn<QString>("first");  // the turn as the correction that fails makes it
        QTest::addColumn<QString>("second"); // as the one made on it while it is written makes it
        QTest::addColumn<QString>("kept");   // what the turn then reads, on the page and in the file
        QTest::newRow("the later change after the failed one")
            << "Бюджетный план развития всей компании на квартал утвердили."
            << "Бюджетный план развития всей компании на квартал." << "Бюджет на квартал.";
        QTest::newRow("the later change before the failed one")
            << "Бюджет на квартал утвердили единогласно всем составом."
            << "Бюджет квартал утвердили единогласно всем составом." << "Бюджет квартал утвердили.";
        QTest::newRow("the later change inside the failed one")
            << "Бюджет на весь этот квартал утвердили." << "Бюджет на весь квартал утвердили."
            << "Бюджет на квартал утвердили.";
    }

    // A correction whose write fails while a second correction of the same turn, made on the
    // page that showed the first, waits: the notice says the first was taken back, and it does
    // not come back with the second. The second keeps its own change where the two stand apart
    // and goes with the first where it cannot be told from it.
    void aFailedCorrectionLeavesTheOneAfterIt()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, kept);
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::segments);
        QVERIFY(put(file, transcript));
        Meeting meeting(dir.path(), metaFor(), QString());
        load(meeting);
        const QString before = meeting.turns().at(2).text;
        QCOMPARE(before, QStringLiteral("Бюджет на квартал утвердили."));
        // The size of segments.json with the turn reading `text`: the file is rewritten whole.
        const auto sizeWith = [](const QString &text) {
            QJsonArray segments = arrayOf(transcript);
            for (int i = 3; i < 6; ++i) {
                QJsonObject segment = segments.at(i).toObject();
                segment.insert(QLatin1String("text"), i == 3 ? text : QString());
                segments.replace(i, segment);
            }
            return QJsonDocument(segments).toJson(QJsonDocument::Compact).size();
        };
        // The disk takes the second correction, with or without the first inside it, but not
        // the first.
        const qint64 room = std::max({sizeWith(second), sizeWith(kept), sizeWith(before)});
        QVERIFY(sizeWith(first) > room);
        QSignalSpy failed(SegmentsWriter::of(meeting), &SegmentsWriter::failed);
        {
            FileSizeLimit disk{rlim_t(room)};
            QVERIFY(disk.active());
            QVERIFY(meeting.edit({{meeting.turns().at(2), first}}));
            QVERIFY(SegmentsWriter::of(meeting)->isWriting());
            QVERIFY(meeting.edit({{meeting.turns().at(2), second}}));
            QCOMPARE(meeting.turns().at(2).text, second);
            QVERIFY(settled(meeting));
        }
        QCOMPARE(failed.count(), 1);
        QCOMPARE(meeting.turns().at(2).text, kept);
        QCOMPARE(Turns::turns(*Segment::read(file)).at(2).text, kept);
        QCOMPARE(meeting.turns(), Turns::turns(*Segment::read(file)));
    }

    // ---- names --------------------------------------------------------------------------

    void rename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> removed;
        QTest::newRow("a name") << "Анна Смирнова" << std::optional<QString>("Анна Смирнова");
        QTest::newRow("stored untrimmed") << "  Анна " << std::optional<QString>("  Анна ");
        QTest::newRow("a trailing line break is kept") << "Анна\n" << std::optional<QString>("Анна\n");
        QTest::newRow("spaces and tabs remove the name") << " \t  " << removed;
        QTest::newRow("empty removes the name") << "" << removed;
        QTest::newRow("a no-break space is a name")
            << QString(QChar(0x00A0)) << std::optional<QString>(QString(QChar(0x00A0)));
        QTest::newRow("a line break alone is a name") << "\n" << std::optional<QString>("\n");
    }

    void rename()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, expected);
        QTemporaryDir dir;
        Meta meta = metaFor();
        meta.names = {{"SPEAKER_00", "Старое имя"}, {"SPEAKER_01", "Борис"}};
        Meeting meeting(dir.path(), meta, QString());
        QSignalSpy metaChanged(&meeting, &Meeting::metaChanged);

        meeting.rename(QStringLiteral("SPEAKER_00"), name);

        Names names{{"SPEAKER_01", "Борис"}};
        if (expected)
            names.insert(QStringLiteral("SPEAKER_00"), *expected);
        QCOMPARE(meeting.meta().names, names);
        QCOMPARE(Meta::read(dir.filePath(MeetingFile::meta))->names, names);
        QCOMPARE(metaChanged.count(), 1);
    }

    void renameRecolours()
    {
        QTemporaryDir dir;
        QVERIFY(put(dir.filePath(MeetingFile::segments), transcript));
        Meeting meeting(dir.path(), metaFor(), QString());
        meeting.setMe({QStringLiteral("Иван Петров")});
        load(meeting);
        QVERIFY(meeting.colorSlots().value(QStringLiteral("SPEAKER_01")) >= 0);

        meeting.rename(QStringLiteral("SPEAKER_01"), QStringLiteral("Иван  Петров"));
        QCOMPARE(meeting.colorSlots().value(QStringLiteral("SPEAKER_01")), -1);
        meeting.rename(QStringLiteral("SPEAKER_01"), QStringLiteral(" "));
        QVERIFY(meeting.colorSlots().value(QStringLiteral("SPEAKER_01")) >= 0);
    }

    // ---- tasks and the seen mark --------------------------------------------------------

    void setTask_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("task");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("mark") << QStringList{"Отчёт"} << "Смета" << true << QStringList{"Отчёт", "Смета"};
        QTest::newRow("mark again") << QStringList{"Смета"} << "Смета" << true << QStringList{"Смета"};
        QTest::newRow("unmark") << QStringList{"Отчёт", "Смета"} << "Смета" << false << QStringList{"Отчёт"};
        QTest::newRow("unmark a task that was not marked")
            << QStringList{"Отчёт"} << "Смета" << false << QStringList{"Отчёт"};
        QTest::newRow("keys are exact") << QStringList{"смета"} << "Смета" << false << QStringList{"смета"};
    }

    void setTask()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, task);
        QFETCH(bool, done);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        Meta meta = metaFor();
        meta.doneTasks = QSet<QString>(before.begin(), before.end());
        Meeting meeting(dir.path(), meta, QString());
        QSignalSpy metaChanged(&meeting, &Meeting::metaChanged);

        meeting.setTask(task, done);

        const QSet<QString> expected(after.begin(), after.end());
        QCOMPARE(meeting.meta().doneTasks, expected);
        // Written even when the set stayed the same.
        const std::optional<Meta> saved = Meta::read(dir.filePath(MeetingFile::meta));
        QVERIFY(saved);
        QCOMPARE(saved->doneTasks, expected);
        QCOMPARE(metaChanged.count(), 1);
    }

    void markSeen_data()
    {
        QTest::addColumn<std::optional<bool>>("fresh");
        QTest::addColumn<bool>("written");
        QTest::newRow("fresh") << std::optional<bool>(true) << true;
        QTest::newRow("seen before") << std::optional<bool>(false) << false;
        QTest::newRow("no mark") << std::optional<bool>() << false;
    }

    void markSeen()
    {
        QFETCH(std::optional<bool>, fresh);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::meta);
        Meta meta = metaFor();
        meta.fresh = fresh;
        Meeting meeting(dir.path(), meta, QString());
        QSignalSpy metaChanged(&meeting, &Meeting::metaChanged);

        meeting.markSeen();
        QCOMPARE(QFile::exists(file), written);
        QCOMPARE(metaChanged.count(), written ? 1 : 0);
        QCOMPARE(meeting.meta().fresh, written ? std::nullopt : fresh);
        if (written) {
            const QJsonObject saved = QJsonDocument::fromJson(bytesOf(file)).object();
            QVERIFY(!saved.isEmpty());
            QVERIFY(!saved.contains(QLatin1String("fresh")));
            QVERIFY(QFile::remove(file));
        }

        // Once seen, a meeting stays seen and nothing is written again.
        meeting.markSeen();
        QVERIFY(!QFile::exists(file));
        QCOMPARE(metaChanged.count(), written ? 1 : 0);
    }

    // A name or a task's mark that cannot be saved is not taken: the meeting keeps what the
    // record holds, so nothing shows what a restart would take back. The mark of a meeting seen
    // is no edit of the user's and holds for the run.
    void unsavedMetaIsNotTaken_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("taken");
        QTest::newRow("rename") << "rename" << false;
        QTest::newRow("setTask") << "setTask" << false;
        QTest::newRow("markSeen") << "markSeen" << true;
    }

    void unsavedMetaIsNotTaken()
    {
        QFETCH(QString, operation);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(MeetingFile::meta));
        Meta meta = metaFor();
        meta.fresh = true;
        meta.names.insert(QStringLiteral("SPEAKER_00"), QStringLiteral("Анна"));
        Meeting meeting(dir.path(), meta, QString());
        QSignalSpy metaChanged(&meeting, &Meeting::metaChanged);
        QSignalSpy told(&meeting, &Meeting::notSaved);

        Meta changed = meta;
        if (operation == u"rename") {
            meeting.rename(QStringLiteral("SPEAKER_00"), QStringLiteral("Вера"));
            changed.names.insert(QStringLiteral("SPEAKER_00"), QStringLiteral("Вера"));
        } else if (operation == u"setTask") {
            meeting.setTask(QStringLiteral("Смета"), true);
            changed.doneTasks.insert(QStringLiteral("Смета"));
        } else {
            meeting.markSeen();
            changed.fresh.reset();
        }
        QCOMPARE(meeting.meta(), taken ? changed : meta);
        QCOMPARE(metaChanged.count(), taken ? 1 : 0);
        QCOMPARE(told.count(), taken ? 0 : 1);
        QVERIFY(QFileInfo(dir.filePath(MeetingFile::meta)).isDir());
    }

    // ---- notes --------------------------------------------------------------------------

    void saveNotes_data()
    {
        QTest::addColumn<QByteArray>("before");    // notes.md at creation; null: none
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");  // notes.md afterwards; null: none

        QTest::newRow("first notes") << QByteArray() << "Спросить про бюджет\n"
                                     << QByteArray("Спросить про бюджет\n");
        QTest::newRow("replaced") << QByteArray("старое\n") << "новое" << QByteArray("новое");
        QTest::newRow("written unchanged, blanks and all")
            << QByteArray() << "  - пункт\t\n\n" << QByteArray("  - пункт\t\n\n");
        QTest::newRow("blanks and line breaks remove the file")
            << QByteArray("старое\n") << " \n\t\n" << QByteArray();
        QTest::newRow("empty removes the file") << QByteArray("старое\n") << "" << QByteArray();
        QTest::newRow("no-break spaces are blank")
            << QByteArray("старое\n") << QString(2, QChar(0x00A0)) << QByteArray();
        QTest::newRow("blank notes without a file") << QByteArray() << "\n" << QByteArray();
    }

    void saveNotes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::notes);
        if (!before.isNull())
            QVERIFY(put(file, before));
        Meeting meeting(dir.path(), metaFor(), QString());
        QSignalSpy notesChanged(&meeting, &Meeting::notesChanged);

        meeting.saveNotes(text);
        QCOMPARE(meeting.notes(), text);
        QCOMPARE(notesChanged.count(), 1);
        QCOMPARE(QFile::exists(file), !expected.isNull());
        if (!expected.isNull())
            QCOMPARE(bytesOf(file), expected);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 expected.isNull() ? QStringList{} : QStringList{MeetingFile::notes});
        QVERIFY(!QFile::exists(dir.filePath(MeetingFile::meta)));
    }

    void sameNotesWriteNothing()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::notes);
        QVERIFY(put(file, "x"));
        Meeting meeting(dir.path(), metaFor(), QString());
        QVERIFY(QFile::remove(file));
        QSignalSpy notesChanged(&meeting, &Meeting::notesChanged);
        meeting.saveNotes(QStringLiteral("x"));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(notesChanged.count(), 0);
    }

    // Notes the file does not take wait beside what it holds: notes() stays the file's, and a
    // later save of the very same text, or the retry, writes them once space is back.
    void unsavedNotesWaitForTheNextSave_data()
    {
        QTest::addColumn<bool>("retry"); // saveUnsavedNotes(), else saveNotes() of the same text
        QTest::newRow("the same text saved again") << false;
        QTest::newRow("the retry") << true;
    }

    void unsavedNotesWaitForTheNextSave()
    {
        QFETCH(bool, retry);
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::notes);
        QVERIFY(put(file, "старое\n"));
        Meeting meeting(dir.path(), metaFor(), QString());
        QSignalSpy notesChanged(&meeting, &Meeting::notesChanged);
        QSignalSpy unsavedChanged(&meeting, &Meeting::unsavedNotesChanged);
        const QString text(4096, u'я');
        {
            FileSizeLimit limit(64);
            QVERIFY(limit.active());
            QVERIFY(!meeting.saveNotes(text));
            QVERIFY(!meeting.saveUnsavedNotes());
        }
        QCOMPARE(meeting.notes(), QStringLiteral("старое\n"));
        QCOMPARE(notesChanged.count(), 0);
        QVERIFY(meeting.unsavedNotes());
        QCOMPARE(meeting.unsavedNotes()->text, text);
        QVERIFY(!meeting.unsavedNotes()->reason.isEmpty());
        QCOMPARE(unsavedChanged.count(), 1);
        QCOMPARE(bytesOf(file), QByteArray("старое\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{MeetingFile::notes});

        QVERIFY(retry ? meeting.saveUnsavedNotes() : meeting.saveNotes(text));
        QCOMPARE(bytesOf(file), text.toUtf8());
        QCOMPARE(meeting.notes(), text);
        QVERIFY(!meeting.unsavedNotes());
        QCOMPARE(unsavedChanged.count(), 2);
    }

    // An edit of the user's that cannot reach its file says so, once, naming the file; the file
    // keeps what it held. The mark of a meeting seen is no edit of theirs: it only goes to the log.
    void anEditThatCannotBeSavedIsTold_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("file");
        QTest::newRow("a speaker's name") << "name" << MeetingFile::meta;
        QTest::newRow("a task's mark") << "task" << MeetingFile::meta;
        QTest::newRow("notes") << "notes" << MeetingFile::notes;
    }

    void anEditThatCannotBeSavedIsTold()
    {
        QFETCH(QString, edit);
        QFETCH(QString, file);
        QTemporaryDir dir;
        Meta meta = metaFor();
        meta.fresh = true;
        Meeting meeting(dir.path(), meta, QString());
        QVERIFY(meeting.saveMeta());
        QVERIFY(put(dir.filePath(MeetingFile::notes), "старое\n"));
        const QByteArray before = bytesOf(dir.filePath(file));
        QSignalSpy told(&meeting, &Meeting::notSaved);
        {
            FileSizeLimit limit(4);
            QVERIFY(limit.active());
            if (edit == u"name")
                meeting.rename(QStringLiteral("SPEAKER_00"), QStringLiteral("Анна"));
            else if (edit == u"task")
                meeting.setTask(QStringLiteral("Написать план"), true);
            else
                meeting.saveNotes(QStringLiteral("новое\n"));
            meeting.markSeen();
        }
        QCOMPARE(told.count(), 1);
        const QString sentence = told.first().first().toString();
        QVERIFY2(sentence.startsWith(QStringLiteral("Не удалось сохранить %1: ").arg(dir.filePath(file))), qPrintable(sentence));
        QCOMPARE(bytesOf(dir.filePath(file)), before);
    }

    // Notes are saved at every pause in the typing and tried again, and every name given writes
    // meta.json: a file that keeps refusing leaves one line in the log, in the system's words,
    // until the reason changes or the file takes a write. The person is told every time, in
    // their words. (A full disk would take the log's lines too: this process's limit on file
    // sizes holds for the log's file as well.)
    void aFileThatKeepsRefusingIsLoggedOnce_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("file");
        QTest::newRow("notes") << "notes" << MeetingFile::notes;
        QTest::newRow("a speaker's name") << "name" << MeetingFile::meta;
    }

    void aFileThatKeepsRefusingIsLoggedOnce()
    {
        QFETCH(QString, edit);
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("meeting"));
        const QString path = QDir(folder).filePath(file);
        Meeting meeting(folder, metaFor(), QString());
        QSignalSpy told(&meeting, &Meeting::notSaved);
        LogLines log(m_logDir.filePath(QStringLiteral("Talvoren.log")));
        log.take();
        int typed = 0;
        // Two changes (typing on, another name), then the retry of what waits.
        const auto attempts = [&] {
            for (int i = 0; i < 3; ++i) {
                const QString text = QStringLiteral("Вера %1").arg(++typed);
                if (edit == u"name")
                    meeting.rename(QStringLiteral("SPEAKER_00"), text);
                else if (i < 2)
                    meeting.saveNotes(text);
                else
                    meeting.saveUnsavedNotes();
            }
        };
        const auto line = [&path](const QString &reason) {
            return QStringLiteral("Не удалось сохранить %1: %2").arg(path, reason);
        };

        // The meeting's folder is gone.
        attempts();
        QCOMPARE(log.take(), QStringList{line(qt_error_string(ENOENT))});
        QCOMPARE(told.count(), 3);
        QCOMPARE(told.last().first().toString(), line(QStringLiteral("файл или папка не найдены")));
        if (edit == u"notes")
            QCOMPARE(meeting.unsavedNotes()->reason, QStringLiteral("файл или папка не найдены"));

        // It is back, with a folder where the file goes: another reason, one more line, in the
        // system's words for it.
        QVERIFY(QDir().mkpath(path));
        const QString folderInTheWay = qt_error_string(EISDIR);
        attempts();
        QCOMPARE(log.take(), QStringList{line(folderInTheWay)});
        QCOMPARE(told.count(), 6);

        // Without it the file takes the next change, and nothing is logged.
        QVERIFY(QDir().rmdir(path));
        attempts();
        QCOMPARE(log.take(), QStringList());
        QCOMPARE(told.count(), 6);
        QVERIFY(QFileInfo(path).isFile());

        // A refusal after that write is news again.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        attempts();
        QCOMPARE(log.take(), QStringList{line(folderInTheWay)});
        QCOMPARE(told.count(), 9);
    }

    // A notes.md that is there but cannot be read holds the user's notes all the same: the
    // meeting says why, the log says it once, and no save, of any text, writes or removes it.
    void unreadNotesAreNeverWritten_data() { UnreadableFile::addRows(); }

    void unreadNotesAreNeverWritten()
    {
        QFETCH(UnreadableFile::Kind, unreadable);
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::notes);
        QVERIFY(UnreadableFile::make(file, unreadable, RegularFile::notesLimit));
        const QByteArray before = UnreadableFile::snapshot(file);
        LogLines log(m_logDir.filePath(QStringLiteral("Talvoren.log")));
        log.take();

        Meeting meeting(dir.path(), metaFor(), QString());
        QCOMPARE(meeting.notes(), QString());
        QVERIFY(meeting.notesProblem());
        const QStringList told = log.take();
        QCOMPARE(told, QStringList{QStringLiteral("заметки не прочитаны: %1: %2").arg(file, *meeting.notesProblem())});

        QSignalSpy notesChanged(&meeting, &Meeting::notesChanged);
        for (const QString &text : {QStringLiteral("x"), QString(), QStringLiteral(" \n")})
            meeting.saveNotes(text);
        QCOMPARE(UnreadableFile::snapshot(file), before);
        QCOMPARE(notesChanged.count(), 0);
        QCOMPARE(log.take(), QStringList());
    }

    // Notes longer than notes.md may be read back are not written: the file keeps the last
    // notes that fit, and notes at the limit still go.
    void notesStopAtTheReadLimit()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(MeetingFile::notes);
        QVERIFY(put(file, "старое\n"));
        Meeting meeting(dir.path(), metaFor(), QString());
        const QString atLimit(RegularFile::notesLimit, u'a');
        QVERIFY(Meeting::notesFit(atLimit));
        QVERIFY(!Meeting::notesFit(atLimit + u'a'));
        // "я" is two bytes: half as many characters reach the limit.
        QVERIFY(!Meeting::notesFit(QString(RegularFile::notesLimit / 2 + 1, u'я')));

        meeting.saveNotes(atLimit + u'a');
        QCOMPARE(bytesOf(file), QByteArray("старое\n"));
        QCOMPARE(meeting.notes(), QStringLiteral("старое\n"));
        meeting.saveNotes(atLimit);
        QCOMPARE(bytesOf(file).size(), RegularFile::notesLimit);
        const Meeting again(dir.path(), metaFor(), QString());
        QCOMPARE(again.notes(), atLimit);
        QVERIFY(!again.notesProblem());
    }
};

QTEST_GUILESS_MAIN(TestMeetingEdits)
#include "tst_meetingedits.moc"
