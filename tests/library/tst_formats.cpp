// The records of a meeting folder: strict readers that take a file whole or not at all, the
// exact bytes of meta.json, and its replacement in one step.

#include "library/formats.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "filesizelimit.h"
#include "testmain.h"

namespace {

// Ends the whole run through qFatal when the file can't be opened, so a lost fixture is never
// compared as if it were empty bytes.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(TEST_SOURCE_DIR "/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// WriteOnly truncates whatever stood at the path, and a short write counts as failure as well as a
// failed open.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened reads as empty bytes, so callers compare with content known not to
// be empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The closing brace is left off on purpose, so that further members can be appended; whoever uses
// this must add the '}' before parsing.
const QByteArray minimalMeta = R"({"source": "/a/b.m4a", "addedAt": "2025-03-12T11:05:40Z")";

// A meta.json of the two required members plus `extra` (a member list starting with ",").
QByteArray metaWith(const QByteArray &extra)
{
    return minimalMeta + extra + '}';
}

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row. A failed QVERIFY
// or QCOMPARE returns from the slot at once, so later lines may rely on what earlier ones checked.
class TestFormats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void metaReadsOnlyWhatFollowsTheRules_data();
    void metaReadsOnlyWhatFollowsTheRules();
    void metaMinimalFile();
    void metaOptionalMembers();
    void metaDates_data();
    void metaDates();
    void metaRoundTripIsByteForByte_data();
    void metaRoundTripIsByteForByte();
    void metaWritesMinimalRecordExactly();
    void metaWriteDropsUnknownMembersAndFractions();
    void metaWriteFailureLeavesOldFileWhole();
    void metaWriteIntoMissingFolderFails();

    void segmentsReading_data();
    void segmentsReading();
    void segmentRewriteKeepsEngineMembers();

    void summaryReading_data();
    void summaryReading();
    void tileReading_data();
    void tileReading();
};

// ---- meta.json ------------------------------------------------------------------------------

void TestFormats::metaReadsOnlyWhatFollowsTheRules_data()
{
    // Column names must match the QFETCH names in the test, and each row streams its values in
    // column order with these types.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");

    QTest::newRow("required members only") << metaWith("") << true;
    QTest::newRow("unknown member") << metaWith(R"(, "colour": 3)") << true;
    // For an optional member null means the same as leaving it out, and the file stays readable.
    QTest::newRow("null optionals") << metaWith(R"(, "fresh": null, "title": null, "names": null, "doneTasks": null)") << true;
    QTest::newRow("empty title") << metaWith(R"(, "title": "")") << true;

    // Cut off after the colon, as a half-written file would be.
    QTest::newRow("not JSON") << QByteArray("{\"source\": ") << false;
    QTest::newRow("empty file") << QByteArray() << false;
    // The object inside is valid, but the top level must itself be an object.
    QTest::newRow("array") << QByteArray("[" + metaWith("") + "]") << false;
    QTest::newRow("source missing") << QByteArray(R"({"addedAt": "2025-03-12T11:05:40Z"})") << false;
    QTest::newRow("addedAt missing") << QByteArray(R"({"source": "/a/b.m4a"})") << false;
    // Null is accepted only for optional members; for a required one it makes the file unreadable.
    QTest::newRow("source null") << QByteArray(R"({"source": null, "addedAt": "2025-03-12T11:05:40Z"})") << false;
    QTest::newRow("source number") << QByteArray(R"({"source": 1, "addedAt": "2025-03-12T11:05:40Z"})") << false;
    QTest::newRow("addedAt number") << QByteArray(R"({"source": "/a", "addedAt": 763470340})") << false;
    // No type is converted into another: neither "yes" nor 1 passes for a boolean, and one wrong
    // optional member rejects the whole file instead of being skipped.
    QTest::newRow("fresh string") << metaWith(R"(, "fresh": "yes")") << false;
    QTest::newRow("fresh number") << metaWith(R"(, "fresh": 1)") << false;
    QTest::newRow("link number") << metaWith(R"(, "link": 5)") << false;
    QTest::newRow("app object") << metaWith(R"(, "app": {})") << false;
    QTest::newRow("title array") << metaWith(R"(, "title": ["x"])") << false;
    QTest::newRow("exported bool") << metaWith(R"(, "exported": false)") << false;
    QTest::newRow("names array") << metaWith(R"(, "names": ["Анна"])") << false;
    QTest::newRow("name number") << metaWith(R"(, "names": {"SPEAKER_00": 1})") << false;
    // Null may replace the whole names object, as an accepted row above shows, but not a single
    // name inside it.
    QTest::newRow("name null") << metaWith(R"(, "names": {"SPEAKER_00": null})") << false;
    QTest::newRow("doneTasks string") << metaWith(R"(, "doneTasks": "x")") << false;
    QTest::newRow("done task number") << metaWith(R"(, "doneTasks": ["x", 2])") << false;
    // The same rule holds for lists: doneTasks may be null, its elements may not.
    QTest::newRow("done task null") << metaWith(R"(, "doneTasks": [null])") << false;
}

void TestFormats::metaReadsOnlyWhatFollowsTheRules()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    // Only acceptance is checked here; the values that come out are checked by the tests that
    // follow.
    QCOMPARE(Meta::fromJson(json).has_value(), readable);
}

void TestFormats::metaMinimalFile()
{
    // A null fresh is added so that the test covers both ways of having no value: null here,
    // absence for the other optionals.
    const std::optional<Meta> meta = Meta::fromJson(metaWith(R"(, "fresh": null)"));
    QVERIFY(meta);
    QCOMPARE(meta->source, QStringLiteral("/a/b.m4a"));
    QCOMPARE(meta->addedAt, QDateTime(QDate(2025, 3, 12), QTime(11, 5, 40), Qt::UTC));
    QVERIFY(meta->names.isEmpty());
    QVERIFY(meta->doneTasks.isEmpty());
    // fresh is an optional, so this asks whether it holds a value at all; a stored false would
    // fail the check.
    QVERIFY(!meta->link && !meta->app && !meta->title && !meta->exported && !meta->fresh);
}

void TestFormats::metaOptionalMembers()
{
    const std::optional<Meta> meta = Meta::fromJson(fixture(QStringLiteral("meta-full.json")));
    QVERIFY(meta);
    // value_or turns an unset member into an ordinary mismatch in the report, where dereferencing
    // an empty optional would be undefined.
    QCOMPARE(meta->app.value_or(QString()), QStringLiteral("Zoom"));
    QCOMPARE(meta->link.value_or(QString()), QStringLiteral("https://us05web.zoom.us/j/123?pwd=a/b"));
    QCOMPARE(meta->fresh.value_or(false), true);
    QCOMPARE(meta->title.value_or(QString()), QStringLiteral("Планёрка\tпо средам"));
    QCOMPARE(meta->names.value(QStringLiteral("SPEAKER_01")), QStringLiteral("Ivan \"Vanya\" Petrov"));
    // doneTasks is a set, so the order of the list in the file has no effect on the comparison.
    QCOMPARE(meta->doneTasks, (QSet<QString>{QStringLiteral("Send the deck"), QStringLiteral("Отправить протокол")}));

    // The same task listed twice is readable and collapses to one entry.
    const std::optional<Meta> twice = Meta::fromJson(metaWith(R"(, "doneTasks": ["Позвонить", "Позвонить"])"));
    QVERIFY(twice);
    QCOMPARE(twice->doneTasks, QSet<QString>{QStringLiteral("Позвонить")});
}

void TestFormats::metaDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");  // invalid: the file is unreadable

    // All three readable rows name this one instant: 14:05:40 less three hours and 06:05:40 plus
    // five hours both give 11:05:40 UTC.
    const QDateTime moment(QDate(2025, 3, 12), QTime(11, 5, 40), Qt::UTC);
    QTest::newRow("utc") << "2025-03-12T11:05:40Z" << moment;
    QTest::newRow("offset east") << "2025-03-12T14:05:40+03:00" << moment;
    QTest::newRow("offset west") << "2025-03-12T06:05:40-05:00" << moment;
    // Fractions of a second are refused on reading, even though the rest of the text is well
    // formed.
    QTest::newRow("fraction") << "2025-03-12T11:05:40.250Z" << QDateTime();
    QTest::newRow("no zone") << "2025-03-12T11:05:40" << QDateTime();
    QTest::newRow("space for T") << "2025-03-12 11:05:40Z" << QDateTime();
    QTest::newRow("date only") << "2025-03-12" << QDateTime();
    QTest::newRow("no such day") << "2025-02-30T11:05:40Z" << QDateTime();
    // Some date parsers take 24:00:00 as midnight of the next day; here it makes the file
    // unreadable.
    QTest::newRow("hour 24") << "2025-03-12T24:00:00Z" << QDateTime();
    // The year is written in Arabic-Indic digits, which Unicode classes as decimal digits, so a
    // reader that tests for digits in general would let them through.
    QTest::newRow("other digits") << QString::fromUtf8("٢٠٢٥-03-12T11:05:40Z") << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void TestFormats::metaDates()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    // The text goes between the quotes unescaped, which works because no row holds a quote, a
    // backslash or a control character.
    const QByteArray json = R"({"source": "/a", "addedAt": ")" + text.toUtf8() + "\"}";
    const std::optional<Meta> meta = Meta::fromJson(json);
    // An invalid expected date doubles as the sign that the whole file must be refused, not merely
    // that addedAt is left unset.
    QCOMPARE(meta.has_value(), expected.isValid());
    if (meta)
        QCOMPARE(meta->addedAt, expected);
}

void TestFormats::metaRoundTripIsByteForByte_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("every member") << "meta-full.json";
    QTest::newRow("required members") << "meta-minimal.json";
}

// Reads a fixture, writes it out and compares raw bytes, so a change in member order, spacing,
// escaping or the final line ending fails here. The fixtures must therefore be kept exactly in the
// form the writer produces.
void TestFormats::metaRoundTripIsByteForByte()
{
    QFETCH(QString, file);
    const QByteArray bytes = fixture(file);
    const std::optional<Meta> meta = Meta::fromJson(bytes);
    QVERIFY(meta);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meta.json"));
    QVERIFY(meta->write(path));
    QCOMPARE(readFile(path), bytes);
    // Compares two optionals: a failed read would be empty and so differ from meta, which is known
    // to hold a value.
    QCOMPARE(Meta::read(path), meta);
}

// The record is filled in by hand, without the reader, so the writer alone is held to the
// fixture's bytes. Optionals left unset must add nothing to the output.
void TestFormats::metaWritesMinimalRecordExactly()
{
    Meta meta;
    meta.source = QStringLiteral("/home/u/Calls/interview.m4a");
    meta.addedAt = QDateTime(QDate(2025, 3, 12), QTime(11, 5, 40), Qt::UTC);
    QCOMPARE(*meta.toJson(), fixture(QStringLiteral("meta-minimal.json")));
}

void TestFormats::metaWriteDropsUnknownMembersAndFractions()
{
    // A local time with milliseconds is stored as UTC to the second.
    const QDateTime local = QDateTime(QDate(2025, 3, 12), QTime(11, 5, 40, 999), Qt::UTC).toLocalTime();
    // "colour" is readable but has no place in Meta, so writing the record again loses it.
    Meta meta = *Meta::fromJson(metaWith(R"(, "colour": 3, "fresh": false, "link": "https://x.test/a/b")"));
    // 11:05:40.999 must come out as 11:05:40Z: the milliseconds are cut off, not rounded up to
    // :41, and the local time is turned back into UTC.
    meta.addedAt = local;
    const QByteArray bytes = *meta.toJson();
    QVERIFY(!bytes.contains("colour"));
    // A false fresh is written out, unlike an unset one, and the slashes in the link are not
    // escaped as \/.
    for (const char *member : {R"("addedAt": "2025-03-12T11:05:40Z")", R"("fresh": false)",
                               R"("link": "https://x.test/a/b")"})
        QVERIFY2(bytes.contains(member), member);

    // An invalid date can't be put into words, so toJson gives nothing, and write must then report
    // an error without creating the file.
    meta.addedAt = QDateTime();
    QVERIFY(!meta.toJson());
    QTemporaryDir dir;
    QString error;
    QVERIFY(!meta.write(dir.filePath(QStringLiteral("meta.json")), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("meta.json"))));
}

// Makes a write fail partway through by limiting file size, then checks that the old content is
// intact, that nothing else is left in the folder, and that the same write succeeds once the limit
// is gone.
void TestFormats::metaWriteFailureLeavesOldFileWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meta.json"));
    const QByteArray old = fixture(QStringLiteral("meta-minimal.json"));
    QVERIFY(writeFile(path, old));

    Meta meta = *Meta::fromJson(old);
    // The letter takes two bytes in UTF-8, so the title alone adds at least 8192 bytes, far beyond
    // the 16 spare bytes allowed below.
    meta.title = QString(4096, u'я');
    QString error;
    // Starts as true so that the check after the block can pass only on a result that write really
    // returned.
    bool written = true;
    {
        // Room for the old file's size but not the new one's: a write in place would have cut
        // the old file short.
        FileSizeLimit limit(old.size() + 16);
        // Checked first, so that a limit that did not take hold is reported as such and not as a
        // fault of write.
        QVERIFY(limit.active());
        written = meta.write(path, &error);
    }
    // Checked outside the block, because the limit lasts only as long as its object and should not
    // touch the reads and writes that follow.
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(path), old);
    // Hidden files are listed too, since a leftover temporary file could have a name starting with
    // a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("meta.json")});

    // The same record to the same path now succeeds, which shows that the limit caused the failure
    // and that the failed attempt doesn't block a later one.
    QVERIFY(meta.write(path));
    QCOMPARE(Meta::read(path)->title, meta.title);
}

void TestFormats::metaWriteIntoMissingFolderFails()
{
    QTemporaryDir dir;
    const Meta meta = *Meta::fromJson(minimalMeta + '}');
    QString error;
    // write does not create the parent folder; it fails, and the message names the path it was
    // given.
    QVERIFY(!meta.write(dir.filePath(QStringLiteral("gone/meta.json")), &error));
    QVERIFY(error.contains(QStringLiteral("gone/meta.json")));
}

// ---- segments.json --------------------------------------------------------------------------

void TestFormats::segmentsReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("segments");  // -1: the full reading fails
    QTest::addColumn<int>("phrases");   // -1: the light reading fails

    // The three samples cover different shapes: a has a speaker and a fully timed word, b has
    // empty text and a null speaker, c has no speaker member and a word without an end.
    const QByteArray a = R"({"start": 0, "end": 1.5, "text": " Привет", "speaker": "SPEAKER_00",
        "words": [{"word": "Привет", "start": 0.1, "end": 0.9}]})";
    const QByteArray b = R"({"start": 1.5, "end": 3, "text": "", "speaker": null})";
    const QByteArray c = R"({"start": 3, "end": 4, "text": "ok", "words": [{"word": "ok", "start": 3.2}]})";

    QTest::newRow("valid") << "[" + a + "," + b + "," + c + "]" << 3 << 3;
    // An empty list is a successful reading of 0 segments, distinct from the -1 of a failed one.
    QTest::newRow("empty array") << QByteArray("[]") << 0 << 0;
    QTest::newRow("words null") << QByteArray(R"([{"start": 0, "end": 1, "text": "x", "words": null}])") << 1 << 1;
    QTest::newRow("word without times") << QByteArray(R"([{"start": 0, "end": 1, "text": "x", "words": [{"word": "x"}]}])") << 1 << 1;
    // Two good elements don't save the file: the result is -1, not 2, for both readers.
    QTest::newRow("third lacks end")
        << "[" + a + "," + b + R"(, {"start": 3, "text": "ok"}])" << -1 << -1;
    // Empty text is fine, as sample b shows, but null text is not.
    QTest::newRow("text null") << QByteArray(R"([{"start": 0, "end": 1, "text": null}])") << -1 << -1;
    QTest::newRow("start string") << QByteArray(R"([{"start": "0", "end": 1, "text": "x"}])") << -1 << -1;
    QTest::newRow("speaker number") << QByteArray(R"([{"start": 0, "end": 1, "text": "x", "speaker": 0}])") << -1 << -1;
    QTest::newRow("element not object") << "[" + a + ", 5]" << -1 << -1;
    QTest::newRow("object, not array") << a << -1 << -1;
    QTest::newRow("not JSON") << QByteArray("[{") << -1 << -1;
    // The light reading does not look at words.
    QTest::newRow("words not array") << QByteArray(R"([{"start": 0, "end": 1, "text": "x", "words": "x"}])") << -1 << 1;
    // Errors inside words split the two readers: the full one refuses the file, the light one
    // still returns its single phrase.
    QTest::newRow("word lacks word") << QByteArray(R"([{"start": 0, "end": 1, "text": "x", "words": [{"start": 0}]}])") << -1 << 1;
    QTest::newRow("word start string") << QByteArray(R"([{"start": 0, "end": 1, "text": "x", "words": [{"word": "x", "start": "0"}]}])") << -1 << 1;
}

void TestFormats::segmentsReading()
{
    QFETCH(QByteArray, json);
    QFETCH(int, segments);
    QFETCH(int, phrases);

    const std::optional<QList<Segment>> full = Segment::listFromJson(json);
    // Maps a failed reading to -1, so that one integer column can hold both the outcome and the
    // count.
    QCOMPARE(full ? int(full->size()) : -1, segments);
    const std::optional<QList<Phrase>> light = Phrase::listFromJson(json);
    QCOMPARE(light ? int(light->size()) : -1, phrases);

    // Values are checked for this row alone, chosen by its tag; renaming the row without changing
    // this line would silently skip the block. The indexes are in range because the counts of 3
    // were compared above.
    if (QByteArray(QTest::currentDataTag()) == "valid") {
        // The leading space is kept; the reader does not trim text.
        QCOMPARE(full->at(0).text, QStringLiteral(" Привет"));
        QCOMPARE(full->at(0).speaker, QStringLiteral("SPEAKER_00"));
        QCOMPARE(full->at(0).words.at(0).end, 0.9);
        QVERIFY(!full->at(1).speaker);
        QVERIFY(full->at(1).words.isEmpty());
        QCOMPARE(full->at(2).words.at(0).start, 3.2);
        // A time absent from the file stays unset and does not become 0.
        QVERIFY(!full->at(2).words.at(0).end);
        QCOMPARE(light->at(2).end, 4.0);
        QCOMPARE(light->at(0).speaker, QStringLiteral("SPEAKER_00"));
    }
}

// Members without a field of their own, here avg_logprob and score, travel in raw. Edits go to the
// typed fields, and writing must lay these over raw without losing the rest.
void TestFormats::segmentRewriteKeepsEngineMembers()
{
    const QByteArray json = R"([{"start": 0, "end": 2, "text": "helo", "speaker": "SPEAKER_01", "avg_logprob": -0.2,
        "words": [{"word": "helo", "start": 0.1, "end": 0.5, "score": 0.71}]},
        {"start": 2, "end": 3, "text": "x", "speaker": null}])";
    QList<Segment> segments = *Segment::listFromJson(json);
    segments[0].text = QStringLiteral("hello");
    segments[0].words[0].word = QStringLiteral("hello");
    segments[0].speaker = QStringLiteral("SPEAKER_00");

    // Goes through the list writer and the reader again, so the checks on raw below look at what
    // was really written.
    const std::optional<QList<Segment>> again = Segment::listFromJson(Segment::listToJson(segments));
    QVERIFY(again);
    const QJsonObject first = again->at(0).raw;
    QCOMPARE(first.value(QLatin1String("text")).toString(), QStringLiteral("hello"));
    QCOMPARE(first.value(QLatin1String("speaker")).toString(), QStringLiteral("SPEAKER_00"));
    QCOMPARE(first.value(QLatin1String("avg_logprob")).toDouble(), -0.2);
    const QJsonObject word = first.value(QLatin1String("words")).toArray().at(0).toObject();
    QCOMPARE(word.value(QLatin1String("word")).toString(), QStringLiteral("hello"));
    QCOMPARE(word.value(QLatin1String("score")).toDouble(), 0.71);
    // A null the engine wrote stays; a speaker taken away goes.
    QVERIFY(again->at(1).raw.value(QLatin1String("speaker")).isNull());
    // The second segment had no words, and an empty list must not add the member.
    QVERIFY(!again->at(1).raw.contains(QLatin1String("words")));
    // This speaker was text in the file, so clearing it must remove the key; leaving raw as it was
    // would bring the old label back.
    segments[0].speaker.reset();
    QVERIFY(!segments[0].toJson().contains(QLatin1String("speaker")));
}

// ---- summary.json and speakers.json ---------------------------------------------------------

void TestFormats::summaryReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");

    // Fills in a fixed title, short list and decisions around the parts that vary; `more` is
    // either empty or a member list starting with a comma.
    const auto summary = [](const QByteArray &speakers, const QByteArray &tasks, const QByteArray &more) {
        return R"({"title": "Планёрка", "speakers": )" + speakers + R"(, "short": ["a"], "decisions": [],
            "tasks": )" + tasks + more + "}";
    };
    const QByteArray guess = R"([{"label": "SPEAKER_00", "name": "Анна", "evidence": "called by name"}])";
    const QByteArray task = R"([{"who": "SPEAKER_00", "what": "Send the deck", "due": "Friday"}])";
    const QByteArray questions = R"(, "open_questions": ["Budget?"])";

    QTest::newRow("complete") << summary(guess, task, questions) << true;
    QTest::newRow("guess without name") << summary(R"([{"label": "S", "evidence": "e"}])", task, questions) << true;
    QTest::newRow("guess name null") << summary(R"([{"label": "S", "name": null, "evidence": "e"}])", task, questions) << true;
    QTest::newRow("task without due") << summary(guess, R"([{"who": "w", "what": "x"}])", questions) << true;
    QTest::newRow("extra member") << summary(guess, task, questions + R"(, "language": "ru")") << true;

    QTest::newRow("no open_questions") << summary(guess, task, "") << false;
    // The key may be in snake case or camel case, but the break between the words has to show:
    // openQuestions and OPEN_QUESTIONS match, while openquestions in the next row does not.
    QTest::newRow("camel-case key") << summary(guess, task, R"(, "openQuestions": [])") << true;
    QTest::newRow("upper snake case") << summary(guess, task, R"(, "OPEN_QUESTIONS": [])") << true;
    QTest::newRow("lower case, no underscore") << summary(guess, task, R"(, "openquestions": [])") << false;
    // Capitals are not ignored in general: LABEL has no underscore and is not taken for label.
    QTest::newRow("guess key in capitals") << summary(R"([{"LABEL": "S", "evidence": "e"}])", task, questions) << false;
    QTest::newRow("task lacks what") << summary(guess, R"([{"who": "w"}])", questions) << false;
    QTest::newRow("guess lacks evidence") << summary(R"([{"label": "S", "name": "n"}])", task, questions) << false;
    // speakers may be an empty list but not null.
    QTest::newRow("speakers null") << summary("null", task, questions) << false;
    // Written out in full because the helper above fixes the short list and the title, the parts
    // these two rows change.
    QTest::newRow("short point number") << QByteArray(R"({"title": "t", "speakers": [], "short": [1], "decisions": [], "tasks": [], "open_questions": []})") << false;
    QTest::newRow("title missing") << QByteArray(R"({"speakers": [], "short": [], "decisions": [], "tasks": [], "open_questions": []})") << false;
    QTest::newRow("not JSON") << QByteArray("{\"title\"") << false;
}

void TestFormats::summaryReading()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    const std::optional<Summary> summary = Summary::fromJson(json);
    QCOMPARE(summary.has_value(), readable);

    if (QByteArray(QTest::currentDataTag()) == "complete") {
        QCOMPARE(summary->title, QStringLiteral("Планёрка"));
        QCOMPARE(summary->speakers.at(0).name, QStringLiteral("Анна"));
        QCOMPARE(summary->shortPoints, QStringList{QStringLiteral("a")});
        QCOMPARE(summary->tasks.at(0).due, QStringLiteral("Friday"));
        QCOMPARE(summary->openQuestions, QStringList{QStringLiteral("Budget?")});
        // Only the tasks are compared after the round trip; if the written text were unreadable,
        // there would be no value to dereference here.
        QCOMPARE(Summary::fromJson(summary->toJson())->tasks, summary->tasks);
    }
}

void TestFormats::tileReading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("me");  // null: no own name

    // Other members, such as segments here, don't affect the reading.
    QTest::newRow("me") << QByteArray(R"({"me": "Иван Петров", "segments": [1, 2]})") << true << QStringLiteral("Иван Петров");
    // An empty literal is a non-null QString, which keeps this row apart from those with
    // QString(), where no name is expected.
    QTest::newRow("empty me") << QByteArray(R"({"me": ""})") << true << QStringLiteral("");
    QTest::newRow("no me") << QByteArray(R"({"timeline": []})") << true << QString();
    QTest::newRow("me null") << QByteArray(R"({"me": null})") << true << QString();
    QTest::newRow("me number") << QByteArray(R"({"me": 1})") << false << QString();
    QTest::newRow("array") << QByteArray(R"([{"me": "x"}])") << false << QString();
    QTest::newRow("not JSON") << QByteArray("me") << false << QString();
}

void TestFormats::tileReading()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QFETCH(QString, me);
    const std::optional<Tile> tile = Tile::fromJson(json);
    QCOMPARE(tile.has_value(), readable);
    if (tile) {
        // Uses isNull and not isEmpty: for the "empty me" row the optional must hold an empty
        // string.
        QCOMPARE(tile->me.has_value(), !me.isNull());
        if (tile->me)
            QCOMPARE(*tile->me, me);
    }
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc include below is required
// because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
