/*
 * Holds speaker statistics, label texts, name matching and colour slots to tables of expected
 * results. A slot ending in _data fills the rows, and QtTest runs the slot of the same name once
 * for each row, where QFETCH picks up the columns by name. Small builders make segments and call
 * log lines, and the two describe overloads turn results into short strings that a row can spell
 * out. The tests share no state, so their order does not matter; only the call log test writes to
 * disk, in a temporary folder of its own.
 */
#include "library/speakers.h"

#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Names = QMap<QString, QString>;
using Pairs = QList<std::pair<QString, QString>>;

namespace {

// Passing std::nullopt as the speaker makes an unlabelled segment, which is not the same as one
// with an empty label.
Segment segment(double start, double end, std::optional<QString> speaker,
                const QString &text = QString())
{
    Segment s;
    s.start = start;
    s.end = end;
    s.speaker = speaker;
    s.text = text;
    return s;
}

// "x 15 0.333 [40-45]": label, talk, share to three places and the sample's span.
QStringList describe(const QList<SpeakerStat> &stats)
{
    QStringList list;
    for (const SpeakerStat &s : stats) {
        // Each arg() fills the lowest-numbered marker still present, so a label that itself held
        // something like %2 would be filled by the next call; the labels used here hold none.
        list.append(QStringLiteral("%1 %2 %3 [%4-%5]")
                        .arg(s.label)
                        .arg(s.talk)
                        .arg(s.share, 0, 'f', 3)
                        .arg(s.sample.start)
                        .arg(s.sample.end));
    }
    return list;
}

// "A=7 B=4", by label.
QString describe(const QHash<QString, int> &slots)
{
    // QHash has no stable order, so the keys are sorted to make the string comparable. The name
    // slots compiles only while Qt's keyword macros are off, since the macro would erase it; the
    // class below therefore has to say Q_SLOTS.
    QStringList labels = slots.keys();
    labels.sort();
    QStringList list;
    for (const QString &label : labels)
        list.append(QStringLiteral("%1=%2").arg(label).arg(slots.value(label)));
    return list.join(u' ');
}

// Builds one line of the call log without its line break, so callers join lines with "\n"
// themselves. Names go into the JSON unescaped: a quote or backslash in one would make the line
// unreadable.
QByteArray snapshot(const QStringList &names)
{
    QStringList participants;
    for (const QString &name : names) {
        participants.append(
            QStringLiteral(R"({"name":"%1","self":false,"speaking":false,"muted":false})").arg(name));
    }
    return QStringLiteral(R"({"t":1700000000000,"participants":[%1]})")
        .arg(participants.join(u','))
        .toUtf8();
}

} // namespace

class TestSpeakers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statistics_data()
    {
        QTest::addColumn<QList<Segment>>("segments");
        QTest::addColumn<QStringList>("stats");

        const std::optional<QString> none;
        // The labelled talk is 15 for x and 30 for y, 45 in all, so y gets 30/45 = 0.667; the 15
        // unlabelled seconds would have made it 0.5. The bigger talker comes first although x
        // speaks first, and the sample of x is its longest segment, 0-10, not its last.
        QTest::newRow("shares count labelled talk only")
            << QList<Segment>{segment(0, 10, u"x"_s), segment(10, 40, u"y"_s),
                              segment(40, 45, u"x"_s), segment(45, 60, none)}
            << QStringList{u"y 30 0.667 [10-40]"_s, u"x 15 0.333 [0-10]"_s};
        QTest::newRow("the earlier of equally long segments is the sample")
            << QList<Segment>{segment(0, 12, u"x"_s), segment(20, 32, u"x"_s)}
            << QStringList{u"x 24 1.000 [0-12]"_s};
        QTest::newRow("a longer later segment becomes the sample")
            << QList<Segment>{segment(0, 2, u"x"_s), segment(5, 8, u"x"_s)}
            << QStringList{u"x 5 1.000 [5-8]"_s};
        QTest::newRow("only unlabelled segments") << QList<Segment>{segment(0, 5, none)}
                                                  << QStringList();
        QTest::newRow("no segments") << QList<Segment>() << QStringList();
        // The total talk is 0 here, and dividing by it would give NaN; both speakers must still be
        // listed, with a share of 0.
        QTest::newRow("no talk at all has no shares")
            << QList<Segment>{segment(3, 3, u"x"_s), segment(4, 4, u"y"_s)}
            << QStringList{u"x 0 0.000 [3-3]"_s, u"y 0 0.000 [4-4]"_s};
    }

    void statistics()
    {
        QFETCH(QList<Segment>, segments);
        QFETCH(QStringList, stats);
        QCOMPARE(describe(Speakers::speakers(segments)), stats);
    }

    void labelsInPlainStringOrder()
    {
        const QList<Segment> segments{segment(0, 1, u"SPEAKER_2"_s), segment(1, 5, u"SPEAKER_10"_s),
                                      segment(5, 6, u"Zoe"_s), segment(6, 7, u"anna"_s)};
        // Characters are compared, not numbers or letters regardless of case: "1" sorts before
        // "2", so SPEAKER_10 precedes SPEAKER_2, and capital Z precedes small a. The parentheses
        // around the list keep the preprocessor from splitting the macro's arguments at its
        // commas.
        QCOMPARE(Speakers::labels(Speakers::speakers(segments)),
                 (QStringList{u"SPEAKER_10"_s, u"SPEAKER_2"_s, u"Zoe"_s, u"anna"_s}));
    }

    void scalarOrderIsNotCodeUnitOrder()
    {
        // U+FF21 is one UTF-16 unit above every surrogate, but far below the scalar U+1D400.
        QVERIFY(Speakers::scalarLess(u"\uFF21"_s, u"𝐀"_s));
        // In UTF-16 this letter begins with the unit D835, which is below FF21, so a comparison by
        // code units would reverse both results.
        QVERIFY(!Speakers::scalarLess(u"𝐀"_s, u"\uFF21"_s));
        QVERIFY(Speakers::scalarLess(u"ab"_s, u"abc"_s));
        // Equal strings must not count as less than each other, or the function could not serve as
        // an ordering for std::sort.
        QVERIFY(!Speakers::scalarLess(u"ab"_s, u"ab"_s));
    }

    void searchText_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("search");

        QTest::newRow("nothing") << QStringList() << QString();
        // Texts that are blank once trimmed add nothing, not even a separator, so four texts come
        // out as the one that has words.
        QTest::newRow("blank texts leave no stray blanks")
            << QStringList{u"  "_s, u"\t Hello, World! \t"_s, QString(), u" "_s}
            << u"Hello, World!"_s;
        // The blanks at the ends of both texts give way to a single joining space, while the line
        // break inside the first one is kept.
        QTest::newRow("inner line breaks and case stay")
            << QStringList{u"One\nTwo "_s, u" three"_s} << u"One\nTwo three"_s;
        QTest::newRow("all blank") << QStringList{u" "_s, u"\t"_s} << QString();
    }

    void searchText()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, search);
        QCOMPARE(Speakers::searchText(texts), search);
    }

    void lightSegmentsIndexAlike()
    {
        Segment full = segment(0, 4, u"x"_s, u" hi there "_s);
        Segment::Word w;
        w.word = u"hi"_s;
        w.start = 0.5;
        full.words = {w};
        Phrase light;
        light.start = 0;
        light.end = 4;
        light.speaker = u"x"_s;
        light.text = u" hi there "_s;
        // The phrase has the same span, speaker and text as the full segment but no words, so
        // equal results show that neither the statistics nor the search text depend on word
        // timings.
        const QList<Segment> fromLight{Segment::fromPhrase(light)};
        QCOMPARE(describe(Speakers::speakers(fromLight)), describe(Speakers::speakers({full})));
        QCOMPARE(Speakers::searchText(fromLight), Speakers::searchText(QList<Segment>{full}));
    }

    void readableLabels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readable");

        QTest::newRow("the first speaker is 1") << u"SPEAKER_00"_s << u"Спикер 1"_s;
        // The number is read and raised by one, not edited as text: 09 is read as 9 and becomes
        // 10, without its leading zero.
        QTest::newRow("every label in a text")
            << u"SPEAKER_09 и SPEAKER_10: да"_s << u"Спикер 10 и Спикер 11: да"_s;
        QTest::newRow("inside a word") << u"xSPEAKER_1y"_s << u"xСпикер 2y"_s;
        QTest::newRow("no digits, no label") << u"SPEAKER_ speaker_01"_s
                                             << u"SPEAKER_ speaker_01"_s;
        QTest::newRow("a huge number") << u"SPEAKER_999999999999"_s << u"Спикер 1000000000000"_s;
        // This is the largest signed 64-bit number, so adding one in that type would overflow; the
        // successor has to be computed in a wider or unsigned type.
        QTest::newRow("the largest number has a successor")
            << u"SPEAKER_9223372036854775807"_s << u"Спикер 9223372036854775808"_s;
        // Twenty nines fit no 64-bit integer, signed or unsigned, so the number counts as 0 and
        // the label becomes speaker 1.
        QTest::newRow("too large to read counts as 0")
            << u"SPEAKER_99999999999999999999"_s << u"Спикер 1"_s;
        // The Arabic-Indic three is accepted as a digit of the label, but its value is not read,
        // so the result is 1 and not 4.
        QTest::newRow("other digits count as 0") << u"SPEAKER_٣"_s << u"Спикер 1"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void readableLabels()
    {
        QFETCH(QString, text);
        QFETCH(QString, readable);
        QCOMPARE(Speakers::readableLabels(text), readable);
    }

    void folded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folded");

        // Cyrillic becomes Latin and the space goes, so a name gives the same key in either
        // script; the full name and twin tables below expect such matches.
        QTest::newRow("Cyrillic") << u"Иван Петров"_s << u"ivanpetrov"_s;
        QTest::newRow("punctuation and case") << u"IVAN-petrov"_s << u"ivanpetrov"_s;
        QTest::newRow("Latin diacritics") << u"Jürgen Ångström"_s << u"jurgenangstrom"_s;
        QTest::newRow("decomposed diacritics") << u"Jos\u0065\u0301"_s << u"jose"_s;
        QTest::newRow("digits stay") << u"Спикер 12"_s << u"spiker12"_s;
        QTest::newRow("punctuation only") << u" -- ... !"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("a lone surrogate") << u"a"_s + QChar(0xD800) + u"b"_s << u"ab"_s;
    }

    void folded()
    {
        QFETCH(QString, name);
        QFETCH(QString, folded);
        QCOMPARE(Speakers::folded(name), folded);
    }

    void distance_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("distance");

        QTest::newRow("empty") << QString() << QString() << 0;
        QTest::newRow("against empty") << u"abc"_s << QString() << 3;
        // Three edits: k to s, e to i, and g added at the end.
        QTest::newRow("kitten") << u"kitten"_s << u"sitting"_s << 3;
        QTest::newRow("one substitution") << u"jonathon"_s << u"jonathan"_s << 1;
        // The thumb and its skin tone are two code points in four code units but one visible
        // character, so removing them costs 1, not 2 or 4.
        QTest::newRow("a character of several code units is one")
            << u"👍🏽a"_s << u"a"_s << 1;
    }

    void distance()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, distance);
        QCOMPARE(Speakers::distance(a, b), distance);
        // The distance must be the same both ways, whichever string is the longer.
        QCOMPARE(Speakers::distance(b, a), distance);
    }

    void colorSlots_data()
    {
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<QSet<QString>>("me");
        QTest::addColumn<int>("colors");
        QTest::addColumn<QString>("slots");

        // The exact numbers pin the hash itself: with another hash function speakers would change
        // colour, and this row would fail.
        QTest::newRow("unnamed labels hash their own text")
            << Pairs{{u"SPEAKER_00"_s, u"SPEAKER_00"_s}, {u"SPEAKER_01"_s, u"SPEAKER_01"_s},
                     {u"SPEAKER_02"_s, u"SPEAKER_02"_s}, {u"SPEAKER_03"_s, u"SPEAKER_03"_s}}
            << QSet<QString>() << 8 << u"SPEAKER_00=7 SPEAKER_01=4 SPEAKER_02=5 SPEAKER_03=2"_s;
        // SPEAKER_00 is listed second but still gets its slot 7 from the row above, because keys
        // are served in sorted order, not input order. SPEAKER_08 then finds 7 taken and wraps
        // round to 0.
        QTest::newRow("a taken slot moves on and wraps")
            << Pairs{{u"SPEAKER_08"_s, u"SPEAKER_08"_s}, {u"SPEAKER_00"_s, u"SPEAKER_00"_s}}
            << QSet<QString>() << 8 << u"SPEAKER_00=7 SPEAKER_08=0"_s;
        QTest::newRow("names equal after normalising share a slot")
            << Pairs{{u"A"_s, u"Анна"_s}, {u"B"_s, u" анна "_s}} << QSet<QString>() << 8
            << u"A=5 B=5"_s;
        // The doubled space and the small letter do not keep the name from matching the user's. It
        // gets -1 in place of a palette slot, while the other two keep 4 and 5 as in the first
        // row.
        QTest::newRow("the user's own name takes no palette slot")
            << Pairs{{u"SPEAKER_00"_s, u"Иван Петров"_s}, {u"SPEAKER_01"_s, u"SPEAKER_01"_s},
                     {u"SPEAKER_02"_s, u"SPEAKER_02"_s}}
            << QSet<QString>{u"иван  Петров"_s} << 8
            << u"SPEAKER_00=-1 SPEAKER_01=4 SPEAKER_02=5"_s;
        // In sorted order the names from anna to vera fill all eight slots: 3, 4, 5, 6, 1, 2, 0,
        // 7. The ninth, zhenya, finds none free and shares 6 with egor, so a full palette must end
        // the search for a free slot.
        QTest::newRow("past the palette a name takes its hash slot")
            << Pairs{{u"1"_s, u"anna"_s},  {u"2"_s, u"boris"_s}, {u"3"_s, u"vera"_s},
                     {u"4"_s, u"gleb"_s},  {u"5"_s, u"dasha"_s}, {u"6"_s, u"egor"_s},
                     {u"7"_s, u"zhenya"_s}, {u"8"_s, u"ivan"_s}, {u"9"_s, u"kira"_s}}
            << QSet<QString>() << 8 << u"1=3 2=4 3=7 4=1 5=5 6=6 7=6 8=2 9=0"_s;
        // With a palette of 0 there is nothing to take a remainder by, so "other" is left out of
        // the result altogether, while the user's own name still gets -1.
        QTest::newRow("without colours only the user's own names have a slot")
            << Pairs{{u"A"_s, u"me"_s}, {u"B"_s, u"other"_s}} << QSet<QString>{u"Me"_s} << 0
            << u"A=-1"_s;
    }

    void colorSlots()
    {
        // The alias is needed because QFETCH is a macro: the comma inside the full pair type would
        // split its arguments.
        QFETCH(Pairs, pairs);
        QFETCH(QSet<QString>, me);
        QFETCH(int, colors);
        QFETCH(QString, slots);
        QCOMPARE(describe(Speakers::colorSlots(pairs, me, colors)), slots);
        // The same pairs in reverse must give the same slots, so a speaker's colour cannot depend
        // on the order of the input.
        std::reverse(pairs.begin(), pairs.end());
        QCOMPARE(describe(Speakers::colorSlots(pairs, me, colors)), slots);
    }

    void renamingMovesOnlyLaterKeys()
    {
        const QStringList labels{u"SPEAKER_00"_s, u"SPEAKER_01"_s, u"SPEAKER_02"_s,
                                 u"SPEAKER_03"_s, u"SPEAKER_04"_s};
        // "zed" sorts after the remaining labels and is served last, so those keep 7, 4, 5 and 2,
        // the slots they have when nobody is renamed.
        QCOMPARE(describe(Speakers::colorSlots(labels, Names{{u"SPEAKER_04"_s, u"zed"_s}}, {})),
                 u"SPEAKER_00=7 SPEAKER_01=4 SPEAKER_02=5 SPEAKER_03=2 SPEAKER_04=6"_s);
        // "aaa" sorts before every other key and takes slot 2 first, so SPEAKER_03 moves on.
        QCOMPARE(describe(Speakers::colorSlots(labels, Names{{u"SPEAKER_04"_s, u"aaa"_s}}, {})),
                 u"SPEAKER_00=7 SPEAKER_01=4 SPEAKER_02=5 SPEAKER_03=3 SPEAKER_04=2"_s);
    }

    void paletteHasEightColours()
    {
        // The table of colour slots passes 8 by hand; this ties that number to the real palette.
        QCOMPARE(Speakers::paletteSize(), 8);
    }

    void labelForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");  // empty: none

        QTest::newRow("a label comes back") << u"SPEAKER_01"_s << u"SPEAKER_01"_s;
        QTest::newRow("a given name finds its label") << u"Анна"_s << u"SPEAKER_00"_s;
        // The lookup is exact, unlike the twin search below, which finds "Анна" for "anna".
        QTest::newRow("case counts") << u"анна"_s << QString();
        QTest::newRow("a name no label carries") << u"Борис"_s << QString();
    }

    void labelForName()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        const std::optional<QString> found =
            Speakers::label(name, {u"SPEAKER_00"_s, u"SPEAKER_01"_s},
                            Names{{u"SPEAKER_00"_s, u"Анна"_s}});
        // An absent label turns into an empty string here, which is how the table writes "none".
        QCOMPARE(found.value_or(QString()), label);
    }

    void guess()
    {
        Summary summary;
        summary.speakers = {{u"SPEAKER_00"_s, std::nullopt, u"no name said"_s},
                            {u"SPEAKER_00"_s, u"Анна"_s, u"greeted as Анна"_s},
                            {u"SPEAKER_01"_s, u"Борис"_s, u"introduced himself"_s}};
        // The first entry for this label has no name and is passed over for the next one that has.
        // If no guess came back, value() would throw.
        QCOMPARE(Speakers::guess(u"SPEAKER_00"_s, {}, summary).value().name, u"Анна"_s);
        // A speaker who already has a name gets no guess, even when the summary suggests a
        // different one.
        QVERIFY(!Speakers::guess(u"SPEAKER_01"_s, Names{{u"SPEAKER_01"_s, u"Боря"_s}}, summary));
        QVERIFY(!Speakers::guess(u"SPEAKER_00"_s, {}, std::nullopt));
        QVERIFY(!Speakers::guess(u"SPEAKER_02"_s, {}, summary));
    }

    void fullNameAmong_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("among");
        QTest::addColumn<QString>("full");

        // "Иван" folds to the same letters as the first word of the candidate. The answer is the
        // candidate as it is written in the list, and its repetition does not make it ambiguous.
        QTest::newRow("one full name, repeated") << u"Иван"_s
                                                 << QStringList{u"Ivan Petrov"_s, u"Ivan Petrov"_s}
                                                 << u"Ivan Petrov"_s;
        // Two people fit, so the name comes back unchanged rather than as either of them.
        QTest::newRow("two different full names") << u"Иван"_s
                                                  << QStringList{u"Ivan Petrov"_s,
                                                                 u"Ivan Sidorov"_s}
                                                  << u"Иван"_s;
        // Both candidates fold to "ivanpetrov" and count as one person; the spelling met first is
        // returned, with its two spaces.
        QTest::newRow("spellings that fold alike are one name")
            << u"Иван"_s << QStringList{u"Ivan  Petrov"_s, u"Иван Петров"_s} << u"Ivan  Petrov"_s;
        QTest::newRow("a one-word candidate never matches") << u"Иван"_s << QStringList{u"Ivan"_s}
                                                            << u"Иван"_s;
        QTest::newRow("a whole word must match") << u"Ив"_s << QStringList{u"Ivan Petrov"_s}
                                                 << u"Ив"_s;
        // U+00A0 is a no-break space, which does not split words here, so the candidate counts as
        // one word and cannot match.
        QTest::newRow("only spaces split words") << u"Ivan"_s
                                                 << QStringList{u"Ivan\u00A0Petrov"_s}
                                                 << u"Ivan"_s;
        QTest::newRow("no candidates") << u"Иван"_s << QStringList() << u"Иван"_s;
    }

    void fullNameAmong()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, among);
        QFETCH(QString, full);
        QCOMPARE(Speakers::fullName(name, among), full);
    }

    void fullNameFromTheCallLog_data()
    {
        QTest::addColumn<QByteArray>("log");  // empty: no file
        QTest::addColumn<Names>("names");
        QTest::addColumn<QString>("full");

        const QByteArray petrov = snapshot({u"Ivan Petrov"_s, u"Анна Смирнова"_s});
        QTest::newRow("the participants of every snapshot")
            << petrov + "\n" + petrov + "\n" << Names() << u"Ivan Petrov"_s;
        // Candidates are gathered over the whole log, not line by line: each snapshot has just one
        // Ivan, but together they name two, so the name stays short.
        QTest::newRow("two Ivans in the call")
            << petrov + "\n" + snapshot({u"Ivan Sidorov"_s}) << Names() << u"Иван"_s;
        // An object without participants, an empty line and plain text are each passed over, and
        // the good line after them still counts.
        QTest::newRow("lines that are no snapshot are skipped")
            << "{\"t\":1}\n\nnot json\n" + petrov << Names() << u"Ivan Petrov"_s;
        QTest::newRow("without a log, another speaker's name")
            << QByteArray() << Names{{u"SPEAKER_01"_s, u"Ivan Petrov"_s}} << u"Ivan Petrov"_s;
        QTest::newRow("the speaker's own name is no candidate")
            << QByteArray() << Names{{u"SPEAKER_00"_s, u"Ivan Petrov"_s}} << u"Иван"_s;
        // One invalid sequence discards the entire log, even the readable snapshot before it,
        // whereas a line that is merely no snapshot costs only itself.
        QTest::newRow("a log that is not UTF-8 holds no names")
            << petrov + "\n\xff\xfe\n" << Names() << u"Иван"_s;
    }

    void fullNameFromTheCallLog()
    {
        QFETCH(QByteArray, log);
        QFETCH(Names, names);
        QFETCH(QString, full);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        if (!log.isEmpty()) {
            // An empty log creates no file at all, so those rows test a missing file, not an empty
            // one. The QFile lives in this block so that it is closed, and its bytes written out,
            // before fullName() reads the folder.
            QFile file(QDir(folder.path()).filePath(u"call.jsonl"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(log);
        }
        const QStringList labels{u"SPEAKER_00"_s, u"SPEAKER_01"_s};
        QCOMPARE(Speakers::fullName(u"Иван"_s, u"SPEAKER_00"_s, labels, names, folder.path()),
                 full);
    }

    void twin_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Names>("names");
        QTest::addColumn<QString>("twin");  // empty: none

        // The speaker being named is always SPEAKER_00, among SPEAKER_00 to SPEAKER_02.
        QTest::newRow("one typo in eight letters")
            << u"Jonathon"_s << Names{{u"SPEAKER_01"_s, u"Jonathan"_s}} << u"SPEAKER_01"_s;
        // "Ann" and "Anna" are a single edit apart, the same distance that is accepted between the
        // eight-letter names above.
        QTest::newRow("short names must match exactly")
            << u"Ann"_s << Names{{u"SPEAKER_01"_s, u"Anna"_s}} << QString();
        QTest::newRow("names match across scripts")
            << u"anna"_s << Names{{u"SPEAKER_01"_s, u"Анна"_s}} << u"SPEAKER_01"_s;
        // SPEAKER_01 has no name, so it is compared as "Спикер 2", the text that readableLabels()
        // gives for it.
        QTest::newRow("an unnamed speaker goes by its readable label")
            << u"Спикер 2"_s << Names() << u"SPEAKER_01"_s;
        // The unnamed speakers read as 2 and 3, each one edit away from 5; a differing digit rules
        // out a twin however close the rest is.
        QTest::newRow("different digits never twin") << u"Спикер 5"_s << Names() << QString();
        // Dropping the C and turning h into K makes two edits, and the shorter of the names has
        // exactly ten letters. The next row also needs two, K to C and e to a, but has only nine
        // letters.
        QTest::newRow("two edits need ten letters")
            << u"Christopher"_s << Names{{u"SPEAKER_02"_s, u"Kristopher"_s}} << u"SPEAKER_02"_s;
        QTest::newRow("two edits in nine letters are too many")
            << u"Katherine"_s << Names{{u"SPEAKER_02"_s, u"Catherina"_s}} << QString();
        // Folding removes the difference of case, so SPEAKER_02 is at distance 0 and beats
        // SPEAKER_01 at distance 1, although that label comes first.
        QTest::newRow("the closest wins")
            << u"Jonathan"_s
            << Names{{u"SPEAKER_01"_s, u"Jonathon"_s}, {u"SPEAKER_02"_s, u"jonathan"_s}}
            << u"SPEAKER_02"_s;
        QTest::newRow("the first of equally close ones wins")
            << u"Jonathan"_s
            << Names{{u"SPEAKER_01"_s, u"Jonathon"_s}, {u"SPEAKER_02"_s, u"Jonathen"_s}}
            << u"SPEAKER_01"_s;
        QTest::newRow("the speaker itself is no twin")
            << u"Анна"_s << Names{{u"SPEAKER_00"_s, u"Анна"_s}} << QString();
        // Both names fold to nothing, and two empty strings are at distance 0, so an empty key has
        // to be refused before distances are compared.
        QTest::newRow("punctuation and spaces have no twin")
            << u" .,- "_s << Names{{u"SPEAKER_01"_s, u"..."_s}} << QString();
    }

    void twin()
    {
        QFETCH(QString, typed);
        QFETCH(Names, names);
        QFETCH(QString, twin);
        const QStringList labels{u"SPEAKER_00"_s, u"SPEAKER_01"_s, u"SPEAKER_02"_s};
        QCOMPARE(Speakers::twin(u"SPEAKER_00"_s, typed, labels, names).value_or(QString()), twin);
    }
};

QTEST_GUILESS_MAIN(TestSpeakers)
#include "tst_speakers.moc"
