/*
 * Checks how transcript segments become turns and how the words of a turn get their times. Rows
 * for joining and timing go in as segments built by the small helpers, pass through Turns::turns
 * and come out as one line of text per turn or as a list of word times. The word rule, the
 * counting of characters and the pairing of equal words are also called directly, and random input
 * for them is checked against plain reckonings: grapheme boundaries of the whole text and a
 * complete table of common lengths. The generators have fixed seeds, so a failure repeats.
 */
#include "library/turns.h"

#include "testmain.h"

#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QTest>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// An engine word may lack its start or its end, so both default to absent and not to zero, which
// would be a time.
Segment::Word word(const QString &text, std::optional<double> start = {},
                   std::optional<double> end = {})
{
    Segment::Word w;
    w.word = text;
    w.start = start;
    w.end = end;
    return w;
}

// The speaker is "x" unless a row says otherwise, so segments made without one join into a single
// turn; an empty optional stands for a segment with no speaker.
Segment segment(double start, double end, const QString &text,
                std::optional<QString> speaker = u"x"_s, QList<Segment::Word> words = {})
{
    Segment s;
    s.start = start;
    s.end = end;
    s.text = text;
    s.speaker = speaker;
    s.words = words;
    return s;
}

// "0 x 0-2 [0,2) |a b| 0@0 2@1": id, speaker ("-" for none), time span, segment range,
// text and phrase starts.
QString describe(const Turn &t)
{
    QStringList phrases;
    for (const Turn::PhraseStart &p : t.phrases)
        phrases.append(QStringLiteral("%1@%2").arg(p.at).arg(p.start));
    // Text and phrases go in through one call of arg, so a percent sign and digit inside the text
    // are not taken for the next placeholder. A turn without phrases leaves a blank at the end, as
    // in "1 y 1-2 [1,2) || ".
    return QStringLiteral("%1 %2 %3-%4 [%5,%6) |%7| %8")
        .arg(t.id)
        .arg(t.speaker.value_or(u"-"_s))
        .arg(t.start)
        .arg(t.end)
        .arg(t.segments.lower)
        .arg(t.segments.upper)
        .arg(t.text, phrases.join(u' '));
}

QStringList describe(const QList<Turn> &turns)
{
    QStringList list;
    for (const Turn &t : turns)
        list.append(describe(t));
    return list;
}

QStringList wordTexts(const QString &text)
{
    QStringList list;
    for (const TextRange &r : Turns::words(text))
        list.append(text.mid(r.position, r.length));
    return list;
}

QString describe(const QList<std::pair<qsizetype, qsizetype>> &pairs)
{
    QStringList list;
    for (const auto &[i, j] : pairs)
        list.append(QStringLiteral("%1:%2").arg(i).arg(j));
    return list.join(u' ');
}

// Length of a longest common subsequence by the full table: t[x][y] answers for what is left of a
// from x and of b from y. Slow but plain, it is the measure for Turns::commonPairs.
qsizetype longestCommonLength(const QStringList &a, const QStringList &b)
{
    // One row and one column more than the lists, left at zero: past the end of either list
    // nothing is shared, and x + 1 and y + 1 stay in range.
    std::vector<std::vector<qsizetype>> t(std::size_t(a.size()) + 1,
                                          std::vector<qsizetype>(std::size_t(b.size()) + 1));
    // Filled from the back, because a cell needs the ones after it. For "a b" and "b a" the cells
    // where b meets b and a meets a are both 1, and t[0][0], where a meets b, takes the larger of
    // its two neighbours, 1.
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        for (qsizetype j = b.size() - 1; j >= 0; --j) {
            const auto x = std::size_t(i), y = std::size_t(j);
            t[x][y] = a.at(i) == b.at(j) ? t[x + 1][y + 1] + 1 : std::max(t[x + 1][y], t[x][y + 1]);
        }
    }
    return t[0][0];
}

} // namespace

class TestTurns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wordRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");

        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("punctuation only") << u" — , ... !"_s << QStringList();
        QTest::newRow("hyphen and apostrophes keep one word")
            << u"Hello, world e-mail’s fine"_s
            << QStringList{u"Hello"_s, u"world"_s, u"e-mail’s"_s, u"fine"_s};
        QTest::newRow("a lone dash is no word") << u"well — yes"_s
                                                << QStringList{u"well"_s, u"yes"_s};
        // Two hyphens in a row part a and b, since neither has a letter on each side; the hyphens
        // around abc and the apostrophe after x fall away for the same reason.
        QTest::newRow("a joiner needs letters on both sides")
            << u"-abc- a--b x' rock'n'roll"_s
            << QStringList{u"abc"_s, u"a"_s, u"b"_s, u"x"_s, u"rock'n'roll"_s};
        QTest::newRow("any script, digits included")
            << u"Привет, мир 2025 中文 ٣٤"_s
            << QStringList{u"Привет"_s, u"мир"_s, u"2025"_s, u"中文"_s, u"٣٤"_s};
        QTest::newRow("a lone surrogate separates words")
            << u"ab"_s + QChar(0xDC00) + u"cd"_s << QStringList{u"ab"_s, u"cd"_s};
        // Words are made of user-perceived characters: a character counts as what its base is,
        // marks and all, and a word never begins or ends inside one.
        QTest::newRow("Thai keeps its vowel signs and tone marks, a run without a blank is one word")
            << u"น้ำหน้าออกแบบ ระบบเคชั่น, ไม่ใช่"_s
            << QStringList{u"น้ำหน้าออกแบบ"_s, u"ระบบเคชั่น"_s, u"ไม่ใช่"_s};
        QTest::newRow("Chinese with Latin and digits is one word between its punctuation")
            << u"我们用Python3写代码，明天2025年开会。OK"_s
            << QStringList{u"我们用Python3写代码"_s, u"明天2025年开会"_s, u"OK"_s};
        QTest::newRow("a combining accent belongs to its letter")
            << u"cafe\u0301 na\u0308ive e\u0301-mail\u2019s"_s
            << QStringList{u"cafe\u0301"_s, u"na\u0308ive"_s, u"e\u0301-mail\u2019s"_s};
        // A mark forms one character with the blank or bracket before it, and the base of that
        // character is no letter, so the word starts after the mark.
        QTest::newRow("a mark after a blank or a sign is no word")
            << u"\u0301a \u0301b (\u0301c"_s << QStringList{u"a"_s, u"b"_s, u"c"_s};
        QTest::newRow("a digit's keycap is the digit's, a sign's is no word")
            << u"1\uFE0F\u20E3 2\uFE0F\u20E34 #\uFE0F\u20E3"_s
            << QStringList{u"1\uFE0F\u20E3"_s, u"2\uFE0F\u20E34"_s};
        QTest::newRow("emoji sequences are no words and part them")
            << u"a👨\u200D👩\u200D👧b 🇷🇺x 👍🏽y 🏴\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007Fz"_s
            << QStringList{u"a"_s, u"b"_s, u"x"_s, u"y"_s, u"z"_s};
        QTest::newRow("a skin tone or a joiner after a letter belongs to it")
            << u"x🏽y a\u200Db"_s << QStringList{u"x🏽y"_s, u"a\u200Db"_s};
        // U+0600 forms one character with the digit after it, so the word has to begin at the
        // sign, or it would begin inside a character.
        QTest::newRow("a sign written before a number belongs to it")
            << u"\u0600١٢ و"_s << QStringList{u"\u0600١٢"_s, u"و"_s};
    }

    void wordRule()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(wordTexts(text), words);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        for (const TextRange &word : Turns::words(text)) {
            characters.setPosition(word.position);
            QVERIFY2(characters.isAtBoundary(), qPrintable(QString::number(word.position)));
            characters.setPosition(word.end());
            QVERIFY2(characters.isAtBoundary(), qPrintable(QString::number(word.end())));
        }
    }

    // Texts drawn from letters, marks, joiners, emoji parts, format and control characters: no
    // word begins or ends inside a character as the system segments them, so every character is
    // wholly inside a word or wholly outside.
    void wordsKeepCharactersWhole()
    {
        const QList<char32_t> pool = {u'a', u'1', u' ', u'-', u'\'', 0x2019, u',', 0x0301, 0x0E19, 0x0E49, 0x0E33,
                                      0x0E40, 0x4E2D, 0xFE0F, 0x20E3, u'#', 0x1F468, 0x200D, 0x1F1F7, 0x1F3FD,
                                      0x0600, 0x0661, 0x0915, 0x094D, 0x1100, 0x1161, 0xAC00, u'\n', 0x00AD, 0x200B,
                                      0x200C, 0x1F3F4, 0xE0067, 0xE007F, 0xDC00, 0xFF76, 0xFF9E, 0x102C};
        QRandomGenerator random(92);
        for (int n = 0; n < 3000; ++n) {
            QString text;
            for (int i = 1 + random.bounded(10); i > 0; --i) {
                const char32_t point = pool.at(random.bounded(pool.size()));
                // Code points of the first plane go in as one unit, the lone surrogate 0xDC00
                // among them; the others need a pair.
                text += QChar::requiresSurrogates(point) ? QString::fromUcs4(&point, 1) : QString(QChar(char16_t(point)));
            }
            // One flag per code unit, set for the units inside a word. A character is whole when
            // its units all carry the same flag, so a word that takes in a letter but not its
            // accent fails.
            std::vector<bool> inWord(std::size_t(text.size()), false);
            for (const TextRange &word : Turns::words(text))
                std::fill(inWord.begin() + word.position, inWord.begin() + word.end(), true);
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
            // toNextBoundary gives -1 once no boundary is left, which ends the loop.
            for (qsizetype start = 0, end = characters.toNextBoundary(); end > 0;
                 start = end, end = characters.toNextBoundary()) {
                const bool whole = std::all_of(inWord.begin() + start, inWord.begin() + end,
                                               [&](bool in) { return in == inWord[std::size_t(start)]; });
                QVERIFY2(whole, qPrintable(QStringLiteral("%1 at %2").arg(QString::number(n), QString::number(start))));
            }
        }
    }

    void joining_data()
    {
        QTest::addColumn<QList<Segment>>("segments");
        QTest::addColumn<QStringList>("turns");

        const std::optional<QString> none;
        QTest::newRow("no segments") << QList<Segment>() << QStringList();
        // Neighbouring segments without a speaker count as the same speaker and join: c and d make
        // the turn [2,4).
        QTest::newRow("a speaker change always starts a turn")
            << QList<Segment>{segment(0, 1, u"a"_s), segment(1, 2, u"b"_s),
                              segment(2, 3, u"c"_s, none), segment(3, 4, u"d"_s, none),
                              segment(4, 5, u"e"_s)}
            << QStringList{u"0 x 0-2 [0,2) |a b| 0@0 2@1"_s, u"1 - 2-4 [2,4) |c d| 0@2 2@3"_s,
                           u"2 x 4-5 [4,5) |e| 0@4"_s};
        QTest::newRow("a long pause does not split a turn")
            << QList<Segment>{segment(0, 5, u"a"_s), segment(605, 610, u"b"_s)}
            << QStringList{u"0 x 0-610 [0,2) |a b| 0@0 2@605"_s};
        // The empty segment keeps a turn of its own with no text and no phrase, so the two turns
        // of x are not joined across it.
        QTest::newRow("another speaker's empty segment still splits")
            << QList<Segment>{segment(0, 1, u"a"_s), segment(1, 2, QString(), u"y"_s),
                              segment(2, 3, u"b"_s)}
            << QStringList{u"0 x 0-1 [0,1) |a| 0@0"_s, u"1 y 1-2 [1,2) || "_s,
                           u"2 x 2-3 [2,3) |b| 0@2"_s};
        QTest::newRow("a blank joined segment adds neither text nor phrase")
            << QList<Segment>{segment(0, 1, u"a"_s), segment(1, 2, u" \t "_s),
                              segment(2, 3, u"c"_s)}
            << QStringList{u"0 x 0-3 [0,3) |a c| 0@0 2@2"_s};
        // The first text is trimmed to nothing, yet the joining blank is still set before b, so
        // its phrase starts at 1.
        QTest::newRow("a blank first segment leaves a leading blank")
            << QList<Segment>{segment(0, 1, u"  "_s), segment(1, 2, u"b"_s)}
            << QStringList{u"0 x 0-2 [0,2) | b| 1@1"_s};
        // Tab, space and no-break space go, the line break stays. "Hello, world" is 12 characters
        // and the joining blank one more, so the second phrase starts at 13.
        QTest::newRow("texts are trimmed of blanks, not of line breaks")
            << QList<Segment>{segment(0, 1, u" Hello, world\u00A0"_s),
                              segment(1, 2, u"\te-mail’s fine\n "_s)}
            << QStringList{u"0 x 0-2 [0,2) |Hello, world e-mail’s fine\n| 0@0 13@1"_s};
        // The thumb with its skin tone is one character in four code units: the first text's 4
        // characters and the blank put "fine" at 5, where code units would give 8.
        QTest::newRow("offsets count characters, not code units")
            << QList<Segment>{segment(0, 1, u"👍🏽 ok"_s), segment(1, 2, u"fine"_s)}
            << QStringList{u"0 x 0-2 [0,2) |👍🏽 ok fine| 0@0 5@1"_s};
        // The mark joins the blank before it, so the joined text reads as a, blank with mark, b,
        // blank, c, and c is at 4; adding up the segments counted apart would give 5.
        QTest::newRow("a joined text that starts with a combining mark")
            << QList<Segment>{segment(0, 1, u"a"_s), segment(1, 2, u"\u0301b"_s),
                              segment(2, 3, u"c"_s)}
            << QStringList{u"0 x 0-3 [0,3) |a \u0301b c| 0@0 2@1 4@2"_s};
    }

    void joining()
    {
        QFETCH(QList<Segment>, segments);
        QFETCH(QStringList, turns);
        QCOMPARE(describe(Turns::turns(segments)), turns);
    }

    void wordTimes_data()
    {
        QTest::addColumn<QList<Segment>>("segments");
        QTest::addColumn<QList<double>>("times");

        QTest::newRow("words heard alike take the engine's start, whatever case and punctuation")
            << QList<Segment>{segment(0, 2, u"hello world"_s, u"x"_s,
                                      {word(u"Hello,"_s, 0.3, 0.6), word(u" world"_s, 1.1, 1.5)})}
            << QList<double>{0.3, 1.1};
        // "New" takes the engine word's start, 1.0, and "York" comes at its end, 2.0, not at 1.0
        // again.
        QTest::newRow("one engine word lends its times to each word in it")
            << QList<Segment>{segment(0, 3, u"New York"_s, u"x"_s,
                                      {word(u"New York"_s, 1.0, 2.0)})}
            << QList<double>{1.0, 2.0};
        // The joined text is "one two three" with phrases at 0 and 8. "two" is at character 4,
        // halfway between the starts 0 and 10, which gives 5.
        QTest::newRow("without engine words, by character offset between segment starts")
            << QList<Segment>{segment(0, 1, u"one two"_s), segment(10, 12, u"three"_s)}
            << QList<double>{0, 5, 10};
        // "cat" lies between the end of "the", character 3 at 0.2, and the start of "sat",
        // character 8 at 2.0: 0.2 + 1.8 * (4 - 3) / (8 - 3) = 0.56.
        QTest::newRow("a word heard differently is interpolated between its neighbours")
            << QList<Segment>{segment(0, 3, u"the cat sat"_s, u"x"_s,
                                      {word(u"the"_s, 0.0, 0.2), word(u"dog"_s, 1.0, 1.2),
                                       word(u"sat"_s, 2.0, 2.4)})}
            << QList<double>{0, 0.56, 2.0};
        QTest::newRow("an engine word without a word in it lends nothing")
            << QList<Segment>{segment(0, 3, u"well — yes"_s, u"x"_s,
                                      {word(u"well"_s, 0.5, 0.9), word(u"—"_s, 1.0, 1.1),
                                       word(u"yes"_s, 2.0, 2.5)})}
            << QList<double>{0.5, 2.0};
        // The engine's start for "beta", 4.0, lies before "alpha" has ended, so it is raised to
        // that end, 5.5.
        QTest::newRow("an engine time earlier than the one before is lifted")
            << QList<Segment>{segment(5, 6, u"alpha beta"_s, u"x"_s,
                                      {word(u"alpha"_s, 5.0, 5.5), word(u"beta"_s, 4.0, 4.5)})}
            << QList<double>{5.0, 5.5};
        // A start and an end count each on its own. "a" gives 1.0 at character 0 and "c" gives 3.5
        // at its end, character 5, so "b" at character 2 gets 1.0 + 2.5 * 2 / 5 = 2.0 and "c" at
        // character 4 gets 3.0.
        QTest::newRow("missing engine times are no anchors")
            << QList<Segment>{segment(0, 4, u"a b c"_s, u"x"_s,
                                      {word(u"a"_s, 1.0, {}), word(u"b"_s),
                                       word(u"c"_s, {}, 3.5)})}
            << QList<double>{1.0, 2.0, 3.0};
        QTest::newRow("the words of all joined segments align as one list")
            << QList<Segment>{segment(0, 1, u"one two"_s, u"x"_s,
                                      {word(u"one"_s, 0.1, 0.3), word(u"two"_s, 0.5, 0.8)}),
                              segment(5, 6, u"three"_s, u"x"_s, {word(u"three"_s, 5.2, 5.6)})}
            << QList<double>{0.1, 0.5, 5.2};
        // The engine's one "no" goes to the first. The second lies between that word's end,
        // character 2 at 1.2, and "yes", character 6 at 3.0: 1.2 + 1.8 * (3 - 2) / (6 - 2) = 1.65.
        QTest::newRow("a word the engine did not hear twice pairs once")
            << QList<Segment>{segment(0, 4, u"no no yes"_s, u"x"_s,
                                      {word(u"no"_s, 1.0, 1.2), word(u"yes"_s, 3.0, 3.3)})}
            << QList<double>{1.0, 1.65, 3.0};
        QTest::newRow("letters other than Latin compare by lower case")
            << QList<Segment>{segment(0, 2, u"Привет МИР"_s, u"x"_s,
                                      {word(u"привет!"_s, 0.5, 0.9), word(u"Мир"_s, 1.2, 1.6)})}
            << QList<double>{0.5, 1.2};
        QTest::newRow("no words, no times") << QList<Segment>{segment(0, 4, u" … "_s)}
                                            << QList<double>();
    }

    void wordTimes()
    {
        QFETCH(QList<Segment>, segments);
        QFETCH(QList<double>, times);
        const QList<Turn> turns = Turns::turns(segments);
        QCOMPARE(turns.size(), 1);
        const QList<double> actual = turns.first().times;
        QCOMPARE(actual.size(), times.size());
        for (qsizetype i = 0; i < times.size(); ++i) {
            // An absolute bound, because interpolated times carry rounding and a relative
            // comparison would leave no tolerance at an expected 0.
            if (std::abs(actual.at(i) - times.at(i)) > 1e-9)
                QFAIL(qPrintable(QStringLiteral("word %1: %2 instead of %3")
                                     .arg(i)
                                     .arg(actual.at(i))
                                     .arg(times.at(i))));
        }
    }

    void wordAt_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<double>("at");
        QTest::addColumn<int>("word");  // -1: none

        const QList<double> times{1.0, 2.0, 3.0};
        // The rows fence in how early a word is given: 0.04 before its start it already is, while
        // 0.94, which is 0.06 before the first word, still gives none.
        QTest::newRow("shortly before a word already gives it") << times << 1.96 << 1;
        QTest::newRow("on a word's start") << times << 2.0 << 1;
        QTest::newRow("between words") << times << 2.5 << 1;
        QTest::newRow("after the last word") << times << 100.0 << 2;
        QTest::newRow("before the first word") << times << 0.94 << -1;
        QTest::newRow("no words") << QList<double>() << 5.0 << -1;
        QTest::newRow("words starting together give the last of them")
            << QList<double>{1.0, 1.0, 2.0} << 1.0 << 1;
    }

    void wordAt()
    {
        QFETCH(QList<double>, times);
        QFETCH(double, at);
        QFETCH(int, word);
        Turn turn;
        turn.times = times;
        const std::optional<qsizetype> found = turn.word(at);
        QCOMPARE(found.has_value() ? int(*found) : -1, word);
    }

    // A long text without a blank, counted a piece at a time, has the characters it has counted
    // whole: at every position, in Thai with its marks, in Chinese, and in Latin and Cyrillic
    // letters with accents, emoji and keycaps between them.
    void longTextsCountAsAWhole_data()
    {
        QTest::addColumn<QStringList>("pieces");
        // Marks are pieces of their own, so one may land behind any other piece and join its last
        // character, which changes the count there.
        QTest::newRow("Thai") << QStringList{u"สวัสดีครับ"_s, u"น้ำ"_s, u"เรื่อง"_s, u"ก"_s, u"\u0e33"_s, u"\u0e49"_s, u"\u0301"_s};
        QTest::newRow("Chinese") << QStringList{u"我们今天"_s, u"，"_s, u"。"_s, u"进度"_s, u"\u0301"_s};
        QTest::newRow("mixed") << QStringList{u"cafe\u0301"_s, u"ж\u0308"_s, u"1\ufe0f\u20e3"_s, u"👩\u200d👩\u200d👧"_s,
                                              u"🇷🇺"_s, u"क्ष"_s, u"ab"_s, u"我"_s, u"ก\u0e31"_s, u"\u0301"_s};
    }

    void longTextsCountAsAWhole()
    {
        QFETCH(QStringList, pieces);
        QRandomGenerator random(92);
        QString text;
        while (text.size() < 6000)
            text += pieces.at(random.bounded(qsizetype(pieces.size())));
        QList<qsizetype> positions;
        QList<qsizetype> expected;
        QTextBoundaryFinder whole(QTextBoundaryFinder::Grapheme, text);
        qsizetype characters = 0;
        // A position gets the number of characters that end at or before it, so one inside a
        // character does not count that character yet. For a letter with one mark and then x,
        // positions 0 to 3 get 0, 0, 1, 2.
        for (qsizetype at = 0; at <= text.size(); ++at) {
            positions.append(at);
            expected.append(characters);
            whole.setPosition(at + 1);
            // The bound matters in the last round, where at + 1 lies past the end and no further
            // character may be counted.
            if (at + 1 <= text.size() && whole.isAtBoundary())
                ++characters;
        }
        QCOMPARE(Turns::characterOffsets(text, positions), expected);
        QCOMPARE(Turns::characterCount(text), expected.last());
    }

    void commonPairs_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("pairs");

        QTest::newRow("nothing") << QString() << u"a b"_s << QString();
        QTest::newRow("all alike") << u"a b c"_s << u"a b c"_s << u"0:0 1:1 2:2"_s;
        QTest::newRow("an insertion and a removal") << u"a x b"_s << u"a b y"_s << u"0:0 2:1"_s;
        // Either word could be kept, but not both: 1:0 is the pair of b, where 0:1 would be the
        // pair of a.
        QTest::newRow("of two equal choices the search keeps the later element")
            << u"a b"_s << u"b a"_s << u"1:0"_s;
    }

    void commonPairs()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, pairs);
        // Skipping empty parts turns an empty string into an empty list, not into a list of one
        // empty word.
        const QStringList a = from.split(u' ', Qt::SkipEmptyParts);
        const QStringList b = to.split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(describe(Turns::commonPairs(a, b)), pairs);
    }

    // Both searches, the remembering one and the linear-space one it falls back to, must find
    // a longest common subsequence, whatever the inputs.
    void commonPairsAreLongest()
    {
        QRandomGenerator random(20250312);
        for (int round = 0; round < 300; ++round) {
            QStringList a, b;
            // Two to six different letters in lists of 0 to 24: so few letters repeat often and
            // leave many equally long choices.
            const int alphabet = 2 + random.bounded(5);
            for (int i = random.bounded(25); i > 0; --i)
                a.append(QString(QChar(u'a' + random.bounded(alphabet))));
            for (int i = random.bounded(25); i > 0; --i)
                b.append(QString(QChar(u'a' + random.bounded(alphabet))));
            const qsizetype longest = longestCommonLength(a, b);
            // A limit of 0 leaves the remembering search no room, so the linear-space one does the
            // work; the large limit is far beyond what lists this short need.
            for (const qsizetype limit : {qsizetype(4'000'000), qsizetype(0)}) {
                const auto pairs = Turns::commonPairs(a, b, limit);
                const QString context = QStringLiteral("%1 / %2, limit %3")
                                            .arg(a.join(u""), b.join(u""))
                                            .arg(limit);
                // The right length alone could hide wrong pairs, so the loop below also asks for
                // equal words and for both indices to rise. Together these make the answer a
                // longest common subsequence, whichever of several it is.
                QVERIFY2(pairs.size() == longest, qPrintable(context));
                for (qsizetype k = 0; k < pairs.size(); ++k) {
                    const auto [i, j] = pairs.at(k);
                    QVERIFY2(a.at(i) == b.at(j), qPrintable(context));
                    if (k > 0) {
                        QVERIFY2(i > pairs.at(k - 1).first && j > pairs.at(k - 1).second,
                                 qPrintable(context));
                    }
                }
            }
        }
    }

    // The alignment's work is bounded by the turn's length, and it stops when asked: a turn past
    // either gets the times of a turn without engine words, spread between its phrase starts.
    void alignmentPastItsAllowanceSpreadsTheWordsEvenly_data()
    {
        QTest::addColumn<int>("segments");
        QTest::addColumn<int>("textWords");    // per segment
        QTest::addColumn<int>("engineWords");  // per segment
        QTest::addColumn<QString>("heard");    // how the engine's words relate to the text
        QTest::addColumn<bool>("stopped");
        // Whether the times must equal those of the same turn without engine words.
        QTest::addColumn<bool>("even");

        // Two thousand segments of a thousand words each under the text "t".
        QTest::newRow("words unlike the text") << 2000 << 1 << 1000 << u"unlike"_s << false << true;
        // Both sides drawn from twenty words, the engine's a hundred times as many: a shortest
        // script runs through far more frontier than the turn's allowance.
        QTest::newRow("twenty words in any order") << 200 << 10 << 1000 << u"shuffled"_s << false << true;
        // This row and the next hold the same words, as the generator is seeded anew for each, so
        // the stop alone makes the difference.
        QTest::newRow("heard alike") << 200 << 10 << 10 << u"alike"_s << false << false;
        QTest::newRow("heard alike, asked to stop") << 200 << 10 << 10 << u"alike"_s << true << true;
    }

    void alignmentPastItsAllowanceSpreadsTheWordsEvenly()
    {
        QFETCH(int, segments);
        QFETCH(int, textWords);
        QFETCH(int, engineWords);
        QFETCH(QString, heard);
        QFETCH(bool, stopped);
        QFETCH(bool, even);

        QRandomGenerator random(20250312);
        const auto pick = [&] { return QStringLiteral("w%1").arg(random.bounded(20)); };
        QList<Segment> list;
        for (int s = 0; s < segments; ++s) {
            QStringList text;
            QList<Segment::Word> engine;
            engine.reserve(engineWords);
            for (int w = 0; w < textWords; ++w)
                text.append(heard == u"unlike"_s ? u"t"_s : pick());
            for (int w = 0; w < engineWords; ++w) {
                // An "alike" row takes the text's word at the same index, so it must not have more
                // engine words than text words.
                const QString said = heard == u"alike"_s      ? text.at(w)
                                     : heard == u"unlike"_s ? QStringLiteral("w%1").arg(w)
                                                            : pick();
                // The engine's words are crowded into the first second of a ten-second segment, so
                // times taken from them differ plainly from times spread over its length.
                engine.append(word(said, s * 10 + w * 0.001, s * 10 + w * 0.001 + 0.0005));
            }
            list.append(segment(s * 10, s * 10 + 10, text.join(u' '), u"x"_s, engine));
        }
        std::stop_source stop;
        // Asked for before the call, so the outcome does not hang on timing between threads.
        if (stopped)
            stop.request_stop();

        const QList<Turn> turns = Turns::turns(list, stop.get_token());
        QCOMPARE(turns.size(), 1);
        const Turn &turn = turns.first();
        // Giving up on the alignment must not lose a word: the count is the same whether or not
        // the engine's times were used.
        QCOMPARE(turn.times.size(), qsizetype(segments) * textWords);
        const QList<double> spread = Turns::wordTimes(turn, {}, {});
        QCOMPARE(turn.times == spread, even);
        // The engine's start for the second word; spread by character over the ten seconds it
        // would come at around one second.
        if (!even)
            QCOMPARE(turn.times.at(1), 0.001);
    }

    // The two lists share no word at all, 20000 against 20000, so there is nothing to pair and
    // each time has to come from the segment's span.
    void longTurnsHeardWhollyDifferentlyStillGetTimes()
    {
        QList<Segment::Word> engine;
        QStringList text;
        for (int i = 0; i < 20000; ++i) {
            engine.append(word(QStringLiteral("e%1").arg(i), i * 0.5, i * 0.5 + 0.4));
            text.append(QStringLiteral("t%1").arg(i));
        }
        const QList<Turn> turns =
            Turns::turns({segment(0, 10000, text.join(u' '), u"x"_s, engine)});
        QCOMPARE(turns.first().times.size(), 20000);
        QCOMPARE(turns.first().times.first(), 0.0);
        // The last word begins before the text ends, so its time has to lie before the segment's
        // end.
        QVERIFY(turns.first().times.last() < 10000.0);
    }
};

QTEST_GUILESS_MAIN(TestTurns)
#include "tst_turns.moc"
