// An array read one element at a time must read as the whole document reads: the same bytes
// are JSON or not for both, and an array gives the same elements in the same order. Each row
// is checked against Qt's reader of the whole document.

#include "services/jsonelements.h"

#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using JsonElements::Outcome;

namespace {

// Gathers the elements handed over until one is refused. refuseAt is the index of the element to
// refuse: with 1 the first is kept and the second refused. The default -1 never equals a size, so
// everything is accepted. The elements are returned whatever the outcome, so a caller must look at
// outcome before relying on them.
QJsonArray taken(const QByteArray &json, Outcome *outcome, int refuseAt = -1)
{
    QJsonArray elements;
    *outcome = JsonElements::each(json, [&](const QJsonValue &element) {
        if (elements.size() == refuseAt)
            return false;
        elements.append(element);
        return true;
    });
    return elements;
}

} // namespace

class TestJsonElements : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows name no expected result: it comes from QJsonDocument in the test itself, so a new
    // row needs only its bytes.
    void readsAsTheWholeDocument_data()
    {
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("empty array") << QByteArray("[]");
        QTest::newRow("blanks everywhere") << QByteArray(" \r\n\t[ \n{ \"a\" : 1 } ,\t[2] , \"3\" ,4 , null, true ]\n ");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[1]");
        // Rows with unpaired quotes are plain literals: moc loses its way in such raw strings.
        QTest::newRow("brackets and quotes inside strings")
            << QByteArray("[{\"t\": \"a ] } , \\\" [ {\"}, \"\\\\\", \"\\\"]\"]");
        QTest::newRow("escapes and non-ASCII text") << QByteArray(R"([{"t": "\u0416\ud83d\ude00 ёж \n"}])");
        QTest::newRow("duplicate keys keep the last") << QByteArray(R"([{"a": 1, "a": 2}])");
        QTest::newRow("nested") << QByteArray(R"([[[[{"a": [{"b": {}}]}]]], {}])");
        QTest::newRow("numbers") << QByteArray("[0, -0.5, 1e3, 12345678901234567890, 1E-2]");
        QTest::newRow("a number at the very end") << QByteArray("[1");
        // Valid JSON that is not an array, so the expected outcome is Refused and not NotJson.
        QTest::newRow("an object at the top") << QByteArray(R"({"a": [1, 2]})");
        QTest::newRow("a number at the top") << QByteArray("5");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("blanks only") << QByteArray("  \n");
        QTest::newRow("trailing comma") << QByteArray("[1, 2,]");
        QTest::newRow("leading comma") << QByteArray("[, 1]");
        QTest::newRow("missing comma") << QByteArray(R"([{"a": 1} {"b": 2}])");
        QTest::newRow("unclosed array") << QByteArray(R"([{"a": 1})");
        QTest::newRow("unclosed string") << QByteArray("[{\"a\": \"1}]");
        QTest::newRow("mismatched brackets") << QByteArray(R"([{"a": [1}])");
        QTest::newRow("garbage after the array") << QByteArray("[1] x");
        QTest::newRow("a second array") << QByteArray("[1][2]");
        QTest::newRow("bad literal") << QByteArray("[nul]");
        QTest::newRow("leading zero") << QByteArray("[01]");
        QTest::newRow("number too large") << QByteArray("[1e999]");
        QTest::newRow("control byte between elements") << QByteArray("[1,\x01 2]");
        QTest::newRow("broken UTF-8 in a string") << QByteArray("[\"\xC3\x28\"]");
        QTest::newRow("unpaired escape") << QByteArray(R"(["\x"])");
        // These three rows straddle the nesting limit of Qt's parser, 1024 levels. The outer array
        // counts as a level: in the row with 1025 brackets its only element is 1024 deep, so a
        // reader that judged elements by themselves would accept what the whole document's reader
        // rejects.
        QTest::newRow("too deep inside an element") << QByteArray(1023, '[') + QByteArray(1023, ']');
        QTest::newRow("just deep enough") << QByteArray(1024, '[') + QByteArray(1024, ']');
        QTest::newRow("too deep") << QByteArray(1025, '[') + QByteArray(1025, ']');
    }

    void readsAsTheWholeDocument()
    {
        QFETCH(QByteArray, json);

        QJsonParseError error;
        const QJsonDocument whole = QJsonDocument::fromJson(json, &error);
        const bool isJson = error.error == QJsonParseError::NoError;

        Outcome outcome;
        const QJsonArray elements = taken(json, &outcome);
        // Syntax is judged first: broken bytes are NotJson whatever they begin with, and only
        // valid JSON is then split into arrays, which are Taken, and other documents, which are
        // Refused.
        if (!isJson)
            QCOMPARE(outcome, Outcome::NotJson);
        else if (whole.isArray())
            QCOMPARE(outcome, Outcome::Taken);
        else
            QCOMPARE(outcome, Outcome::Refused);
        // Elements ahead of a break may already have been handed over, so they are comparable only
        // when the whole array was taken.
        if (outcome == Outcome::Taken)
            QCOMPARE(elements, whole.array());
    }

    // Once an element is refused nothing more is handed over, but a break further on still
    // makes the bytes no JSON.
    void afterARefusalOnlyTheSyntaxCounts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Outcome>("outcome");

        QTest::newRow("JSON to the end") << QByteArray("[1, 2, 3, 4]") << Outcome::Refused;
        QTest::newRow("broken further on") << QByteArray("[1, 2, 3, {]") << Outcome::NotJson;
    }

    // In the broken row 1 is kept, 2 is refused, and the object opened by "{" then meets "]",
    // which turns the outcome from Refused into NotJson. The 1 has been handed over by then, so a
    // caller must not treat elements as final before it knows the outcome.
    void afterARefusalOnlyTheSyntaxCounts()
    {
        QFETCH(QByteArray, json);
        QFETCH(Outcome, outcome);

        Outcome read;
        const QJsonArray elements = taken(json, &read, 1);
        QCOMPARE(read, outcome);
        QCOMPARE(elements, QJsonArray{1});
    }

    // The stop is requested from within the callback for the second element, so it must be noticed
    // before the third is handed over. If it were ignored, seen would reach 3 and the outcome
    // would be Taken.
    void stopsWhenAsked()
    {
        std::stop_source stop;
        int seen = 0;
        const Outcome outcome = JsonElements::each("[1, 2, 3]", [&](const QJsonValue &) {
            if (++seen == 2)
                stop.request_stop();
            // Accepts the element even while asking to stop, so that the token alone ends the
            // reading and the outcome cannot be Refused.
            return true;
        }, stop.get_token());
        QCOMPARE(outcome, Outcome::Stopped);
        QCOMPARE(seen, 2);
    }
};

QTEST_GUILESS_MAIN(TestJsonElements)
#include "tst_jsonelements.moc"
