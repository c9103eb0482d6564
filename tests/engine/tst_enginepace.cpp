// The engine's progress lines, their pacing, and the bounded reading of its output.

#include "engine/outputbuffers.h"
#include "engine/stagepace.h"

#include "testmain.h"

#include <QTest>

using Steps = QList<QPair<QString, double>>;
using Seconds = QList<double>;

namespace {

// Instant is itself a duration, counted from the clock's zero. The cast cuts off whatever is finer
// than the clock's tick, so pace() compares with a small tolerance.
Engine::Clock::Instant at(double seconds)
{
    return std::chrono::duration_cast<Engine::Clock::Instant>(std::chrono::duration<double>(seconds));
}

double seconds(Engine::Clock::Instant instant)
{
    return std::chrono::duration<double>(instant).count();
}

} // namespace

// StagePace and the progress parser are tested on plain values, without a process or a real wait.
// The two output buffers are fed in pieces, as a pipe would deliver them, and one test lets the
// real clock run.
class TestEnginePace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pace_data()
    {
        // Each step: a line of a stage read at an instant; expected: when it is shown.
        QTest::addColumn<Steps>("steps");
        // One entry for each step, in the same order. In the first row "asr" arrives at 0.1 and
        // waits 0.35 until 0.45; "align" arrives at 0.45, but "asr" has only just appeared, so it
        // waits until 0.9.
        QTest::addColumn<Seconds>("shownAt");
        QTest::newRow("quick stages spread out at 0.45 s")
            << Steps{{"audio", 0}, {"asr", 0.1}, {"align", 0.45}} << Seconds{0, 0.45, 0.9};
        QTest::newRow("progress within a stage is never held")
            << Steps{{"asr", 0}, {"asr", 0.01}, {"asr", 0.02}} << Seconds{0, 0.01, 0.02};
        QTest::newRow("a stage shown long enough is replaced at once")
            << Steps{{"audio", 0}, {"asr", 1.0}} << Seconds{0, 1.0};
        // The second "audio" line does not restart the count. At 0.5 the stage has been up for 0.5
        // s and gives way at once; counted from 0.4 it would have held "asr" until 0.85.
        QTest::newRow("a stage counts from its first line, not its latest")
            << Steps{{"audio", 0}, {"audio", 0.4}, {"asr", 0.5}} << Seconds{0, 0.4, 0.5};
        // "asr" is read at 0.1 but shown at 0.45, and its 0.45 s run from there, so "align" read
        // at 0.5 waits 0.4 until 0.9.
        QTest::newRow("a held stage counts from when it was shown")
            << Steps{{"audio", 0}, {"asr", 0.1}, {"asr", 0.45}, {"align", 0.5}} << Seconds{0, 0.45, 0.45, 0.9};
        // "audio" has been shown before, yet it replaces "asr", which appeared at 0.5. It is
        // therefore held from 0.6 until 0.95.
        QTest::newRow("going back to a stage is a change")
            << Steps{{"audio", 0}, {"asr", 0.5}, {"audio", 0.6}} << Seconds{0, 0.5, 0.95};
        QTest::newRow("the first line never waits") << Steps{{"summary", 7}} << Seconds{7};
    }

    void pace()
    {
        QFETCH(Steps, steps);
        QFETCH(Seconds, shownAt);
        // One object takes all steps of a row, since each wait depends on the stage before it and
        // on when that stage was shown.
        Engine::StagePace pace;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const auto now = at(steps[i].second);
            // wait() returns how much longer to hold the line, not an instant, so it is added to
            // the reading time. The pace is not told when a line is really shown and has to count
            // on its own answer being followed.
            const double shown = seconds(now + pace.wait(steps[i].first, now));
            QVERIFY2(qAbs(shown - shownAt[i]) < 1e-6,
                     qPrintable(QString("step %1 shown at %2, expected %3").arg(i).arg(shown).arg(shownAt[i])));
        }
    }

    void progressLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<double>("progress");
        QTest::newRow("plain") << QByteArray(R"({"stage":"asr","progress":0.25})") << true << "asr" << 0.25;
        // Key order does not matter, and a JSON integer is accepted as progress.
        QTest::newRow("whole number") << QByteArray(R"({"progress":1,"stage":"align"})") << true << "align" << 1.0;
        QTest::newRow("other keys ignored")
            << QByteArray(R"({"stage":"audio","progress":0,"eta":12,"msg":"x"})") << true << "audio" << 0.0;
        // Values above 1 come through unchanged, so code that uses the progress cannot take a
        // range of 0 to 1 for granted.
        QTest::newRow("not clamped") << QByteArray(R"({"stage":"asr","progress":1.7})") << true << "asr" << 1.7;
        // A carriage return counts as whitespace in JSON, so a line ending in CRLF still parses
        // after it has been split at the newline.
        QTest::newRow("carriage return at the end")
            << QByteArray("{\"stage\":\"asr\",\"progress\":0.5}\r") << true << "asr" << 0.5;
        QTest::newRow("unknown stage passes") << QByteArray(R"({"stage":"warmup","progress":0})") << true << "warmup"
                                              << 0.0;
        // From here on a missing key or a wrong type rejects the whole line; no default is filled
        // in and the text "0.5" is not converted.
        QTest::newRow("no progress") << QByteArray(R"({"stage":"asr"})") << false << "" << 0.0;
        QTest::newRow("no stage") << QByteArray(R"({"progress":0.5})") << false << "" << 0.0;
        QTest::newRow("progress as text") << QByteArray(R"({"stage":"asr","progress":"0.5"})") << false << "" << 0.0;
        QTest::newRow("progress null") << QByteArray(R"({"stage":"asr","progress":null})") << false << "" << 0.0;
        QTest::newRow("stage as number") << QByteArray(R"({"stage":3,"progress":0.5})") << false << "" << 0.0;
        QTest::newRow("an array") << QByteArray(R"([{"stage":"asr","progress":0.5}])") << false << "" << 0.0;
        QTest::newRow("plain text") << QByteArray("Loading model…") << false << "" << 0.0;
        QTest::newRow("empty") << QByteArray() << false << "" << 0.0;
    }

    void progressLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(QString, stage);
        QFETCH(double, progress);
        const auto decoded = Engine::Progress::fromJson(line);
        // A failed QCOMPARE leaves the function, so `decoded` is dereferenced below only when it
        // holds a value.
        QCOMPARE(decoded.has_value(), valid);
        if (valid) {
            QCOMPARE(decoded->stage, stage);
            QCOMPARE(decoded->progress, progress);
        }
    }

    void errorTailLines_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty lines are dropped")
            << QByteArray("Traceback\n  File x\nValueError: boom\n\n\n") << 10
            << QStringList{"Traceback", "  File x", "ValueError: boom"};
        QTest::newRow("only the last ones") << QByteArray("1\n2\n3\n4\n") << 2 << QStringList{"3", "4"};
        QTest::newRow("carriage returns and spaces stay")
            << QByteArray("  indented\r\n") << 10 << QStringList{"  indented\r"};
        QTest::newRow("no newline at the end") << QByteArray("a\nb") << 10 << QStringList{"a", "b"};
        // The byte 0xff cannot occur in UTF-8 and becomes one U+FFFD, while the text around it
        // survives. The space after \xff also ends the escape, which would otherwise take in
        // further hex digits.
        QTest::newRow("invalid UTF-8 is replaced") << QByteArray("bad \xff byte\n") << 10
                                                   << QStringList{QString("bad \uFFFD byte")};
        QTest::newRow("nothing") << QByteArray() << 10 << QStringList{};
    }

    void errorTailLines()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, count);
        QFETCH(QStringList, lines);
        Engine::ErrorTail tail;
        tail.append(output);
        QCOMPARE(tail.lastLines(count), lines);
    }

    void errorTailHoldsLittleOfAHugeOutput_data()
    {
        QTest::addColumn<int>("chunk");
        // The output is a little longer than 1 << 20 bytes, so this row passes 1048576 bytes in
        // the first append and the short rest in a second.
        QTest::newRow("one write") << (1 << 20);
        QTest::newRow("pipe-sized reads") << 65536;
        QTest::newRow("small reads") << 1000;
        // 8191 shares no factor with the powers of two, so the cuts keep moving against round
        // block sizes and fall in the middle of lines.
        QTest::newRow("odd reads") << 8191;
    }

    void errorTailHoldsLittleOfAHugeOutput()
    {
        QFETCH(int, chunk);
        QByteArray output = "the very first line\n";
        for (int i = 0; output.size() < (1 << 20); ++i)
            output += "line " + QByteArray::number(i) + " of a long and noisy error output\n";
        output += "RuntimeError: the last word\n";

        Engine::ErrorTail tail;
        for (qsizetype from = 0; from < output.size(); from += chunk) {
            tail.append(output.mid(from, chunk));
            // The limit is checked after each append and not just at the end, so a buffer that
            // grows first and trims later would fail.
            QVERIFY(tail.heldBytes() <= Engine::ErrorTail::limit);
        }
        const QStringList last = tail.lastLines(10);
        // Trimming must still leave ten whole lines of this output, with the newest one last.
        QCOMPARE(last.size(), 10);
        QCOMPARE(last.last(), QString("RuntimeError: the last word"));
        QVERIFY(!tail.lastLines(1000).contains("the very first line"));
    }

    void theSteadyClockNeverWakesEarly()
    {
        const auto clock = Engine::clock();
        QObject context;
        const auto instant = clock->now() + std::chrono::milliseconds(20);
        std::optional<Engine::Clock::Instant> wokeAt;
        // The time is taken inside the wake itself. Reading it after the wait below would add the
        // polling delay and could hide a wake that came too early.
        clock->wakeAt(instant, &context, [&] { wokeAt = clock->now(); });
        // The wake must not run within wakeAt; it comes from the event loop, which QTRY_VERIFY
        // keeps turning.
        QVERIFY(!wokeAt);
        QTRY_VERIFY(wokeAt.has_value());
        QVERIFY(*wokeAt >= instant);
    }

    void lineBuffer()
    {
        // Lines may hold up to 16 bytes here. The same buffer is used to the end, so each check
        // starts from what the one before left over.
        Engine::LineBuffer lines(16);
        QCOMPARE(lines.append("one\ntw"), (QList<QByteArray>{"one"}));
        // The "o" completes the "tw" kept from the last call. The empty line is returned too,
        // whereas ErrorTail drops such lines.
        QCOMPARE(lines.append("o\n\nthree"), (QList<QByteArray>{"two", ""}));
        QCOMPARE(lines.append("\n"), (QList<QByteArray>{"three"}));
        // A line too long to be read is dropped whole, however it arrives.
        QCOMPARE(lines.append("aaaaaaaaaa"), QList<QByteArray>{});
        // Ten more bytes make 20, past the 16 allowed, and the newline has still not come.
        QCOMPARE(lines.append("aaaaaaaaaa"), QList<QByteArray>{});
        // The newline after the 24th "a" ends the dropped line without returning anything, not
        // even its tail. Reading resumes with "four", and "five" stays back for want of a newline.
        QCOMPARE(lines.append("aaaa\nfour\nfive"), (QList<QByteArray>{"four"}));
        // finish() hands out the unterminated rest once and empties the buffer, so the second call
        // has nothing to give.
        QCOMPARE(lines.finish(), std::optional<QByteArray>("five"));
        QCOMPARE(lines.finish(), std::nullopt);
        // The limit also holds when the long line and its newline arrive in one piece, and the
        // buffer goes on working after finish().
        QCOMPARE(lines.append(QByteArray(20, 'b') + "\nsix\n"), (QList<QByteArray>{"six"}));
    }
};

QTEST_GUILESS_MAIN(TestEnginePace)
#include "tst_enginepace.moc"
