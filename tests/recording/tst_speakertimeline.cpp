// The speaker timeline: turns, muted spans and the user's name from the browser's snapshots,
// the rule that distrusts a call seen too little, and the strict speakers.json format.

#include "recording/bridge/speakertimeline.h"

#include "testmain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using Turn = SpeakerTimeline::Turn;
using Span = SpeakerTimeline::Span;
using Snapshots = QList<CallSnapshot>;

namespace {

// Snapshot times and the recording's two ends are all built from this instant, so an expected turn
// of 10 to 15 means seconds after it. UTC keeps the results independent of the machine's time
// zone.
const QDateTime start = QDateTime(QDate(2025, 3, 5), QTime(14, 0), Qt::UTC);

// A snapshot `atS` seconds into the recording: who is speaking, and the user (`self`, muted
// or not) when `muted` is given.
CallSnapshot at(double atS, const QStringList &speaking, std::optional<bool> muted = std::nullopt,
                std::optional<bool> blind = std::nullopt, const QString &self = QStringLiteral("Я"))
{
    CallSnapshot s;
    // Snapshots carry milliseconds since the epoch as a double, so `atS` = 10 adds 10000. A
    // negative `atS` gives a snapshot from before the recording began.
    s.t = double(start.toMSecsSinceEpoch()) + atS * 1000;
    for (const QString &name : speaking)
        s.participants.append({name, false, true, false});
    // Without `muted` the snapshot holds no self entry at all, which is how a row leaves the
    // expected `me` unset. The user is added as not speaking and so adds no turn.
    if (muted)
        s.participants.append({self, true, false, *muted});
    // An absent flag and an explicit false are different values here; the blind rows below use
    // both and expect both to count as seeing.
    s.blind = blind;
    return s;
}

// `mic` and `call` stay empty, since snapshots alone are expected to fill only the turns, the
// muted spans and the name.
SpeakerTimeline timeline(QList<Turn> speaking, QList<Span> muted = {}, std::optional<QString> me = std::nullopt)
{
    SpeakerTimeline t;
    t.speaking = std::move(speaking);
    t.selfMuted = std::move(muted);
    t.me = std::move(me);
    return t;
}

QByteArray describe(const SpeakerTimeline &t)
{
    return t.toJson();
}

} // namespace

// The test table stores its columns as QVariant, which needs the type to be known to the meta-type
// system.
Q_DECLARE_METATYPE(SpeakerTimeline)

class TestSpeakerTimeline : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromSnapshots_data()
    {
        QTest::addColumn<Snapshots>("snapshots");
        QTest::addColumn<double>("duration");
        QTest::addColumn<SpeakerTimeline>("expected");

        // The snapshot at 12 repeats A and only continues the turn; the empty one at 15 closes it,
        // so one turn of 10 to 15 comes out rather than two.
        QTest::newRow("a turn ends at the first snapshot without its speaker")
            << Snapshots{at(10, {"A"}), at(12, {"A"}), at(15, {})} << 100.0 << timeline({{"A", 10, 15}});
        QTest::newRow("still speaking at the last snapshot: until the end")
            << Snapshots{at(10, {"A"})} << 60.0 << timeline({{"A", 10, 60}});
        // The turn would run from 3 to 3. A turn without length is dropped, not kept as an empty
        // one.
        QTest::newRow("starts and stops at the same time")
            << Snapshots{at(3, {"A"}), at(3, {})} << 60.0 << timeline({});
        // The snapshots are put in order by their own time, so the list may arrive backwards and
        // give the same single turn.
        QTest::newRow("given out of order") << Snapshots{at(15, {}), at(12, {"A"}), at(10, {"A"})} << 100.0
                                            << timeline({{"A", 10, 15}});
        QTest::newRow("two at once overlap") << Snapshots{at(5, {"A", "B"}), at(8, {"B"}), at(9, {})} << 60.0
                                             << timeline({{"A", 5, 8}, {"B", 5, 9}});
        QTest::newRow("a name twice counts once") << Snapshots{at(5, {"A", "A"}), at(6, {})} << 60.0
                                                  << timeline({{"A", 5, 6}});
        // An empty string is a name like another and gets its own turn; it does not mean that
        // nobody speaks.
        QTest::newRow("empty name") << Snapshots{at(5, {""}), at(7, {})} << 60.0 << timeline({{"", 5, 7}});
        QTest::newRow("ordered by start")
            << Snapshots{at(1, {"A"}), at(2, {"A", "B"}), at(3, {"B"}), at(4, {})} << 60.0
            << timeline({{"A", 1, 3}, {"B", 2, 4}});
        QTest::newRow("muted 20 to 50") << Snapshots{at(20, {}, true), at(50, {}, false)} << 100.0
                                        << timeline({}, {{20, 50}}, "Я");
        // A second muted snapshot neither splits nor restarts the span, and with no unmuting after
        // it the span closes at the recording's end, 100.
        QTest::newRow("muted until the end") << Snapshots{at(20, {}, true), at(30, {}, true)} << 100.0
                                             << timeline({}, {{20, 100}}, "Я");
        // The span would be 100 to 100 and is dropped, yet the name from that snapshot is still
        // kept.
        QTest::newRow("muted only at the very end") << Snapshots{at(100, {}, true)} << 100.0 << timeline({}, {}, "Я");
        QTest::newRow("unmuted at the same time it was muted")
            << Snapshots{at(20, {}, true), at(20, {}, false)} << 100.0 << timeline({}, {}, "Я");
        // Both ends are clamped: -5 becomes 0 and 200 becomes 100, for the turn and the muted span
        // alike.
        QTest::newRow("times outside the recording are its ends")
            << Snapshots{at(-5, {"A"}, true), at(200, {})} << 100.0 << timeline({{"A", 0, 100}}, {{0, 100}}, "Я");
        // Latest means by time, not by place in the list: Bob's snapshot at 30 comes first here
        // and still wins over Alice's at 10.
        QTest::newRow("the latest self name wins") << Snapshots{at(30, {}, false, {}, "Bob"), at(10, {}, false, {}, "Alice")}
                                                   << 60.0 << timeline({}, {}, "Bob");
        QTest::newRow("a self name may be empty") << Snapshots{at(10, {}, false, {}, "Alice"), at(30, {}, false, {}, "")}
                                                  << 60.0 << timeline({}, {}, "");
        // Blind from 0 to 11 is more than a tenth of 100 s, so the turns are dropped. The muted
        // span and the name survive, because the rule covers only who was speaking.
        QTest::newRow("blind 11 s of 100: no turns")
            << Snapshots{at(0, {"A"}, true, true), at(11, {"A"}, true), at(20, {}, false)} << 100.0
            << timeline({}, {{0, 20}}, "Я");
        // Exactly a tenth is still accepted. The turn runs through the blind stretch from 0 to 20
        // without a break.
        QTest::newRow("blind 10 s of 100: turns kept")
            << Snapshots{at(0, {"A"}, std::nullopt, true), at(10, {"A"}), at(20, {})} << 100.0
            << timeline({{"A", 0, 20}});
        // Only 10 to 15 is blind, 5 s. Were an explicit false taken for blind, the sum would be 20
        // s and the turn would be lost.
        QTest::newRow("blind false is seeing")
            << Snapshots{at(0, {"A"}, std::nullopt, false), at(10, {"A"}, std::nullopt, true), at(15, {}, std::nullopt, false), at(20, {})}
            << 100.0 << timeline({{"A", 0, 15}});
        // A blind stretch still open at the last snapshot lasts until the recording's end: 100 -
        // 89 = 11 s, over the tenth, so A's turn of 0 to 5 goes too.
        QTest::newRow("ends while blind: counted up to the end")
            << Snapshots{at(0, {"A"}), at(5, {}), at(89, {}, std::nullopt, true)} << 100.0 << timeline({});
        QTest::newRow("ends while blind, a tenth") << Snapshots{at(0, {"A"}), at(5, {}), at(90, {}, std::nullopt, true)}
                                                   << 100.0 << timeline({{"A", 0, 5}});
        QTest::newRow("nothing") << Snapshots{} << 100.0 << timeline({});
    }

    void fromSnapshots()
    {
        QFETCH(Snapshots, snapshots);
        QFETCH(double, duration);
        QFETCH(SpeakerTimeline, expected);
        const SpeakerTimeline actual =
            SpeakerTimeline::fromSnapshots(snapshots, start, start.addMSecs(qint64(duration * 1000)));
        // The JSON is compared first because a mismatch then prints both texts; the comparison of
        // the objects after it covers equality itself.
        QCOMPARE(describe(actual), describe(expected));
        QCOMPARE(actual, expected);
    }

    void callLogSkipsGarbledLines()
    {
        const Snapshots snapshots{at(10, {"A"}, false), at(15, {}, true), at(20, {"B"}, false)};
        QByteArray good, garbled;
        // The extra lines follow the first snapshot only. The participant X lacks the `muted` key;
        // were that line accepted, its early time would be clamped to the start and X would gain a
        // turn.
        for (const CallSnapshot &s : snapshots) {
            good += s.toJson() + '\n';
            garbled += s.toJson() + '\n';
            if (s.t == snapshots.first().t)
                garbled += "{\"t\":1,\"participants\":[{\"name\":\"X\",\"self\":false,\"speaking\":true}]}\n\nnot json\n";
        }
        QTemporaryDir dir;
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write("good.jsonl", good);
        write("garbled.jsonl", garbled);
        const QDateTime end = start.addSecs(60);
        const SpeakerTimeline expected = SpeakerTimeline::fromSnapshots(snapshots, start, end);
        QCOMPARE(SpeakerTimeline::fromCallLog(dir.filePath("good.jsonl"), start, end), expected);
        QCOMPARE(SpeakerTimeline::fromCallLog(dir.filePath("garbled.jsonl"), start, end), expected);
        // The two logs are compared with a computed timeline, so that timeline is pinned here by
        // hand: otherwise all three could be wrong in the same way.
        QCOMPARE(expected, timeline({{"A", 10, 15}, {"B", 20, 60}}, {{15, 20}}, "Я"));
        // A log that does not exist gives an empty timeline, not an error.
        QCOMPARE(SpeakerTimeline::fromCallLog(dir.filePath("missing.jsonl"), start, end), SpeakerTimeline());
    }

    void encoding()
    {
        SpeakerTimeline t = timeline({{"A", 1.5, 3}}, {{0.25, 2}});
        // The golden text fixes the format: compact, keys in alphabetical order, empty arrays
        // written out, and no `me` key while the name is unset.
        QCOMPARE(t.toJson(), QByteArray("{\"call\":[],\"mic\":[],\"selfMuted\":[{\"end\":2,\"start\":0.25}],"
                                        "\"speaking\":[{\"end\":3,\"speaker\":\"A\",\"start\":1.5}]}"));
        t.me = QStringLiteral("Анна");
        t.mic = {{0.1, 0.55}};
        t.call = {{2, 4.05}};
        const QByteArray json = t.toJson();
        QVERIFY(!json.endsWith('\n'));
        QVERIFY(json.contains("\"me\":\"Анна\""));
        // Values such as 0.55 and 4.05 have no exact binary form, so this also shows that the
        // written digits read back as the same doubles.
        QCOMPARE(SpeakerTimeline::fromJson(json), std::optional(t));
    }

    void decodingIsStrict_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        // The smallest text that decodes. The rows below add to it or take one array away, so each
        // refusal has a single cause.
        const QByteArray empty = "\"speaking\":[],\"selfMuted\":[],\"mic\":[],\"call\":[]";
        QTest::newRow("all four arrays") << "{" + empty + "}" << true;
        QTest::newRow("with a name and other keys") << "{" + empty + ",\"me\":\"A\",\"x\":1}" << true;
        QTest::newRow("me null") << "{" + empty + ",\"me\":null}" << true;
        QTest::newRow("no mic") << QByteArray("{\"speaking\":[],\"selfMuted\":[],\"call\":[]}") << false;
        QTest::newRow("no call") << QByteArray("{\"speaking\":[],\"selfMuted\":[],\"mic\":[]}") << false;
        QTest::newRow("no speaking") << QByteArray("{\"selfMuted\":[],\"mic\":[],\"call\":[]}") << false;
        QTest::newRow("no selfMuted") << QByteArray("{\"speaking\":[],\"mic\":[],\"call\":[]}") << false;
        QTest::newRow("mic not an array") << QByteArray("{\"speaking\":[],\"selfMuted\":[],\"mic\":{},\"call\":[]}") << false;
        QTest::newRow("me a number") << "{" + empty + ",\"me\":1}" << false;
        QTest::newRow("turn without speaker")
            << QByteArray("{\"speaking\":[{\"start\":1,\"end\":2}],\"selfMuted\":[],\"mic\":[],\"call\":[]}") << false;
        QTest::newRow("span start as text")
            << QByteArray("{\"speaking\":[],\"selfMuted\":[{\"start\":\"1\",\"end\":2}],\"mic\":[],\"call\":[]}") << false;
        QTest::newRow("span without end")
            << QByteArray("{\"speaking\":[],\"selfMuted\":[],\"mic\":[{\"start\":1}],\"call\":[]}") << false;
        QTest::newRow("an array") << QByteArray("[]") << false;
        QTest::newRow("not JSON") << QByteArray("speakers") << false;
    }

    void decodingIsStrict()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        // Only acceptance is checked here; that the decoded contents are right is left to the
        // round trip in encoding().
        QCOMPARE(SpeakerTimeline::fromJson(json).has_value(), decodes);
    }

    void sidecars() { QCOMPARE(SpeakerTimeline::sidecars(), (QStringList{"speakers.json", "call.jsonl"})); }
};

QTEST_GUILESS_MAIN(TestSpeakerTimeline)
#include "tst_speakertimeline.moc"
