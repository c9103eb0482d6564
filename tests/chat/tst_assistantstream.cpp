// Reading a streamed chat answer: the lines of a byte stream wherever its pieces break (and a
// line too long to hold dropped), the text piece of each event line, and the failure text of an
// answer that is not the stream.

#include "chat/assistant.h"

#include "testmain.h"

#include <QTest>

namespace {

// A response as a server sends it: Cyrillic pieces, CR LF line ends, a comment, the end marker.
const QByteArray response = ": keep-alive comment\r\n"
                            "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\r\n"
                            "\r\n"
                            "data: {\"choices\":[{\"delta\":{\"content\":\"Решили \"}}]}\r\n"
                            "\r\n"
                            "data: {\"choices\":[{\"delta\":{\"content\":\"перенести — [12:34]\"}}]}\r\n"
                            "data: {\"choices\":[{\"delta\":{\"content\":\"\\nёлка 🎄\"}}]}\r\n"
                            "data: [DONE]\r\n";

// Runs both stages as one stream reader would: the splitter turns byte pieces into lines, then
// chunk() picks the text out of each. Lines without a piece leave nothing in the result, so a test
// compares just the text pieces and their order.
QStringList piecesOf(const QList<QByteArray> &parts)
{
    // One splitter takes all the parts, because a half-read line, half a character or a CR at the
    // end of one part must be remembered until the next push().
    Assistant::LineSplitter splitter;
    QStringList lines;
    for (const QByteArray &part : parts)
        lines << splitter.push(part);
    // finish() comes after the last push() and hands over a line the stream left without an end;
    // without it that line would be lost.
    if (const auto last = splitter.finish())
        lines << *last;
    QStringList pieces;
    for (const QString &line : lines)
        if (const auto piece = Assistant::chunk(line))
            pieces << *piece;
    return pieces;
}

} // namespace

class TestAssistantStream : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QList<QByteArray>>("parts");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("LF") << QList<QByteArray>{"a\nb\n"} << QStringList{"a", "b"};
        QTest::newRow("CR LF") << QList<QByteArray>{"a\r\nb\r\n"} << QStringList{"a", "b"};
        QTest::newRow("CR") << QList<QByteArray>{"a\rb\r"} << QStringList{"a", "b"};
        QTest::newRow("mixed, with empty lines") << QList<QByteArray>{"a\r\n\nb\r\rc\n"}
                                                 << QStringList{"a", "", "b", "", "c"};
        // The CR already ends "a", so the LF opening the next piece belongs to the same line end.
        // Counted by itself it would add an empty line before "b".
        QTest::newRow("CR and LF in two pieces") << QList<QByteArray>{"a\r", "\nb\n"} << QStringList{"a", "b"};
        // An empty piece must not make the splitter forget the CR before it.
        QTest::newRow("CR, then an empty piece, then LF") << QList<QByteArray>{"a\r", "", "\nb"}
                                                          << QStringList{"a", "b"};
        // A second CR, unlike an LF, is a line end of its own, hence the empty line. "b" has no
        // end and comes from finish().
        QTest::newRow("CR ending a piece, CR starting the next") << QList<QByteArray>{"a\r", "\rb"}
                                                                 << QStringList{"a", "", "b"};
        QTest::newRow("a last line without an end counts") << QList<QByteArray>{"a\nlast"} << QStringList{"a", "last"};
        // The two bytes of "ж" arrive apart. Decoding each piece separately would spoil the
        // letter, so bytes have to be joined before they become text.
        QTest::newRow("a character split between pieces") << QList<QByteArray>{"\xd0", "\xb6\xd0\xb8\n"}
                                                           << QStringList{"жи"};
        // With no push() at all, finish() has to give no line rather than an empty one.
        QTest::newRow("nothing") << QList<QByteArray>{} << QStringList{};
        const qsizetype longest = Assistant::LineSplitter::longestLine;
        // The limit is inclusive: a line of exactly longestLine bytes is kept, and the row after
        // next shows one byte more being dropped while its neighbours survive.
        QTest::newRow("the longest line") << QList<QByteArray>{QByteArray(longest, 'x') + "\nb"}
                                          << QStringList{QString(longest, u'x'), "b"};
        QTest::newRow("a longer line is dropped") << QList<QByteArray>{"a\n" + QByteArray(longest + 1, 'x') + "\nb\n"}
                                                  << QStringList{"a", "b"};
        // The length counts across pieces: two halves and "x" reach the limit at least, and "yz"
        // passes it. The dropped line's CR still pairs with the LF of the next piece, so no empty
        // line stands before "b".
        QTest::newRow("a longer line over many pieces")
            << QList<QByteArray>{QByteArray(longest / 2, 'x'), QByteArray(longest / 2, 'x'), "x", "yz\r", "\nb"}
            << QStringList{"b"};
        // The limit holds for finish() too: the long rest is dropped whole, not cut short.
        QTest::newRow("a longer last line without an end") << QList<QByteArray>{"a\n", QByteArray(longest + 1, 'x')}
                                                           << QStringList{"a"};
    }

    void lines()
    {
        QFETCH(QList<QByteArray>, parts);
        QFETCH(QStringList, lines);
        Assistant::LineSplitter splitter;
        QStringList got;
        for (const QByteArray &part : parts)
            got << splitter.push(part);
        if (const auto last = splitter.finish())
            got << *last;
        QCOMPARE(got, lines);
    }

    void everySplitGivesTheSamePieces()
    {
        const QStringList whole = piecesOf({response});
        // Three pieces from eight lines: the comment, the role-only delta, the empty lines and the
        // end marker give none. The JSON escape in the last content becomes a real line break.
        QCOMPARE(whole, (QStringList{"Решили ", "перенести — [12:34]", "\nёлка 🎄"}));
        // Runs from 0 up to and including the size, so the first and last rounds have an empty
        // part; the others cut through CR LF pairs, multi-byte characters and the JSON itself.
        for (qsizetype at = 0; at <= response.size(); ++at)
            QCOMPARE(piecesOf({response.left(at), response.mid(at)}), whole);
        QList<QByteArray> bytes;
        // The extreme case: one byte for each push(), so every character of several bytes and
        // every CR LF is split.
        for (const char c : response)
            bytes << QByteArray(1, c);
        QCOMPARE(piecesOf(bytes), whole);
        // Without an end to its last line the stream still gives its last piece.
        QByteArray unterminated = response;
        // The end marker goes together with its CR LF, which leaves the "!" event as an
        // unterminated last line that can come only from finish().
        unterminated.replace("data: [DONE]\r\n", "data: {\"choices\":[{\"delta\":{\"content\":\"!\"}}]}");
        QCOMPARE(piecesOf({unterminated}), whole + QStringList{"!"});
    }

    void chunk_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("piece");
        // Stands in the table for an empty optional, so that "no piece" differs from a piece that
        // is an empty string, as in the last row.
        const QString none = QStringLiteral("<none>");
        QTest::newRow("content") << R"(data: {"choices":[{"delta":{"content":"текст"}}]})" << "текст";
        QTest::newRow("other keys are ignored")
            << R"(data: {"id":"x","choices":[{"index":0,"delta":{"content":"a","role":"assistant"},"finish_reason":null}]})"
            << "a";
        // The prefix is matched with its space; without the space the line gives no piece.
        QTest::newRow("no space after the colon") << R"(data:{"choices":[{"delta":{"content":"a"}}]})" << none;
        QTest::newRow("the end marker") << "data: [DONE]" << none;
        QTest::newRow("broken JSON") << R"(data: {"choices":[{"delta":{"content":"a")" << none;
        QTest::newRow("empty choices") << R"(data: {"choices":[]})" << none;
        QTest::newRow("no choices") << R"(data: {"usage":{"total_tokens":5}})" << none;
        QTest::newRow("null content") << R"(data: {"choices":[{"delta":{"content":null}}]})" << none;
        QTest::newRow("no content") << R"(data: {"choices":[{"delta":{}}]})" << none;
        QTest::newRow("a choice without delta") << R"(data: {"choices":[{"text":"a"}]})" << none;
        QTest::newRow("content that is no text") << R"(data: {"choices":[{"delta":{"content":5}}]})" << none;
        QTest::newRow("only the first choice")
            << R"(data: {"choices":[{"delta":{"content":"first"}},{"delta":{"content":"second"}}]})" << "first";
        QTest::newRow("a comment") << ": ping" << none;
        QTest::newRow("another field") << "event: message" << none;
        QTest::newRow("an empty line") << "" << none;
        // Empty content is still a piece: chunk() returns a value here, not nothing.
        QTest::newRow("empty content") << R"(data: {"choices":[{"delta":{"content":""}}]})" << "";
    }

    void chunk()
    {
        QFETCH(QString, line);
        QFETCH(QString, piece);
        QCOMPARE(Assistant::chunk(line).value_or(QStringLiteral("<none>")), piece);
    }

    void failure_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("error object") << 401 << QByteArray(R"({"error":{"message":"Incorrect API key","code":"x"}})")
                                      << "Incorrect API key";
        // The body is parsed as one JSON document, so line breaks inside it do no harm.
        QTest::newRow("pretty-printed over CR LF lines")
            << 429 << QByteArray("{\r\n  \"error\": {\r\n    \"message\": \"Rate limit reached\"\r\n  }\r\n}\r\n")
            << "Rate limit reached";
        // The server's words are used only if error is an object with a text message; this row and
        // the following ones fall back to the status code.
        QTest::newRow("a string error") << 500 << QByteArray(R"({"error": "overloaded"})") << "Сервер ответил 500";
        QTest::newRow("a message that is no text") << 400 << QByteArray(R"({"error":{"message":42}})")
                                                   << "Сервер ответил 400";
        QTest::newRow("HTML") << 502 << QByteArray("<html><body>Bad gateway</body></html>") << "Сервер ответил 502";
        QTest::newRow("nothing") << 404 << QByteArray() << "Сервер ответил 404";
    }

    void failure()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QCOMPARE(Assistant::failureOf(code, body).errorDescription, text);
    }
};

// Needs no windows, so it runs on a plain core application. The moc file is included below because
// the Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(TestAssistantStream)
#include "tst_assistantstream.moc"
