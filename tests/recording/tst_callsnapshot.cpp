// The browser extension's call snapshots and the call log: a snapshot decodes whole or not at
// all, and a log reader keeps only the lines that decode.

#include "library/callsnapshot.h"

#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// `extra` is pasted in just before the closing brace, so it has to bring its own leading comma.
// Passing "" gives a participant without `muted`, which is how the tests make one that must not
// decode.
QByteArray participant(const QByteArray &name, const QByteArray &extra = ", \"muted\": false")
{
    return "{\"name\": \"" + name + "\", \"self\": false, \"speaking\": true" + extra + "}";
}

} // namespace

// The first two tests give JSON text to fromJson(), the third goes through toJson() and back, and
// the last two go through readLog(), which takes a path instead of text.
class TestCallSnapshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decoding_data();
    void decoding();
    void fields();
    void encodedSnapshotDecodesToItself();
    void logKeepsDecodableLinesInFileOrder();
    void unreadableLogHoldsNothing();
};

// Each failing row with an object at the top level spoils a single thing, so a row that decodes by
// mistake points at the check that let it through.
void TestCallSnapshot::decoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decodes");

    const QByteArray anna = participant("Анна");
    QTest::newRow("complete")
        << "{\"platform\": \"meet\", \"url\": \"https://meet.google.com/abc\", \"t\": 1741777533123.5, \"participants\": [" + anna + "], \"blind\": false}"
        << true;
    QTest::newRow("required only") << QByteArray("{\"t\": 1, \"participants\": []}") << true;
    QTest::newRow("optionals null") << QByteArray("{\"t\": 1, \"participants\": [], \"platform\": null, \"url\": null, \"blind\": null}") << true;
    QTest::newRow("unknown keys") << QByteArray("{\"t\": 1, \"participants\": [], \"version\": \"1.2\"}") << true;

    QTest::newRow("t missing") << QByteArray("{\"participants\": []}") << false;
    // No conversion between JSON types: a number inside a string is refused, just as the 1 given
    // for `self` is further down.
    QTest::newRow("t string") << QByteArray("{\"t\": \"1\", \"participants\": []}") << false;
    QTest::newRow("participants missing") << QByteArray("{\"t\": 1}") << false;
    QTest::newRow("participants null") << QByteArray("{\"t\": 1, \"participants\": null}") << false;
    // The first participant is whole and only the second lacks `muted`. A decoder that dropped the
    // bad entry and kept the rest would return a snapshot and fail this row.
    QTest::newRow("participant lacks muted") << "{\"t\": 1, \"participants\": [" + anna + ", " + participant("Ivan", "") + "]}" << false;
    QTest::newRow("self as number") << QByteArray("{\"t\": 1, \"participants\": [{\"name\": \"x\", \"self\": 1, \"speaking\": true, \"muted\": false}]}") << false;
    QTest::newRow("name null") << QByteArray("{\"t\": 1, \"participants\": [{\"name\": null, \"self\": false, \"speaking\": true, \"muted\": false}]}") << false;
    // An optional key may be absent or null, but a value of the wrong type fails the whole
    // snapshot instead of leaving the field unset.
    QTest::newRow("blind string") << QByteArray("{\"t\": 1, \"participants\": [], \"blind\": \"yes\"}") << false;
    QTest::newRow("platform number") << QByteArray("{\"t\": 1, \"participants\": [], \"platform\": 3}") << false;
    QTest::newRow("array") << QByteArray("[{\"t\": 1, \"participants\": []}]") << false;
    QTest::newRow("not JSON") << QByteArray("hello") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestCallSnapshot::decoding()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, decodes);
    QCOMPARE(CallSnapshot::fromJson(body).has_value(), decodes);
}

void TestCallSnapshot::fields()
{
    // `url` is left out and `blind` is null, so both ways of leaving an optional field empty are
    // read in one snapshot.
    const std::optional<CallSnapshot> snapshot = CallSnapshot::fromJson(QByteArray(
        "{\"platform\": \"meet\", \"t\": 1741777533123.5, \"blind\": null, \"participants\": ["
        "{\"name\": \"Иван\", \"self\": true, \"speaking\": false, \"muted\": true}]}"));
    QVERIFY(snapshot);
    QCOMPARE(snapshot->platform.value_or(QString()), QStringLiteral("meet"));
    QVERIFY(!snapshot->url);
    QVERIFY(!snapshot->blind);
    QCOMPARE(snapshot->t, 1741777533123.5);
    QCOMPARE(snapshot->participants.size(), 1);
    const CallSnapshot::Participant &ivan = snapshot->participants.first();
    QCOMPARE(ivan.name, QStringLiteral("Иван"));
    QVERIFY(ivan.isSelf);
    QVERIFY(!ivan.speaking);
    QVERIFY(ivan.muted);
}

void TestCallSnapshot::encodedSnapshotDecodesToItself()
{
    CallSnapshot snapshot;
    snapshot.url = QStringLiteral("https://telemost.yandex.ru/j/123");
    snapshot.t = 1741777533123.25;
    snapshot.blind = true;
    // The two participants differ in every flag, so an encoder that wrote a fixed value for one of
    // them would break the comparison.
    snapshot.participants = {{QStringLiteral("Анна"), false, true, false}, {QStringLiteral("Я"), true, false, true}};
    const QByteArray line = snapshot.toJson();
    // The log holds one snapshot per line, so a line break inside the encoded text would split it
    // into pieces that do not decode.
    QVERIFY(!line.contains('\n'));
    QCOMPARE(CallSnapshot::fromJson(line), std::optional<CallSnapshot>(snapshot));
}

void TestCallSnapshot::logKeepsDecodableLinesInFileOrder()
{
    // The times run 20, 15, 10, 30, so sorting would show in the result. The line with 15 lacks
    // `muted` and must vanish, the one with 10 ends in a carriage return and must stay, and the
    // last has no line end at all.
    const QByteArray log = "{\"t\": 20, \"participants\": [" + participant("B") + "]}\n"
                           "\n"
                           "not json\n"
                           "{\"t\": 15, \"participants\": [" + participant("C", "") + "]}\n"
                           "{\"t\": 10, \"participants\": [" + participant("A") + "]}\r\n"
                           "{\"t\": 30, \"participants\": []}";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("call.jsonl"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(log);
    // Closing writes out what QFile still buffers; readLog() opens the path anew and could
    // otherwise miss the end of the log.
    file.close();

    const QList<CallSnapshot> snapshots = CallSnapshot::readLog(path);
    QList<double> times;
    for (const CallSnapshot &snapshot : snapshots)
        times.append(snapshot.t);
    QCOMPARE(times, (QList<double>{20, 10, 30}));
    QCOMPARE(snapshots.at(1).participants.first().name, QStringLiteral("A"));
}

void TestCallSnapshot::unreadableLogHoldsNothing()
{
    QTemporaryDir dir;
    // Nothing was written to the fresh directory, so this path does not exist; the next check
    // passes a path that exists but is a directory.
    QVERIFY(CallSnapshot::readLog(dir.filePath(QStringLiteral("call.jsonl"))).isEmpty());
    QVERIFY(CallSnapshot::readLog(dir.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestCallSnapshot)
#include "tst_callsnapshot.moc"
