// What a turn shows: the time code, the composed text with its links, tint, highlights and
// paragraphs (a long one cut at a blank, or between two characters where it has none), where
// each word stands in it, how shown positions map back to words, and what a copy of it holds.

#include "library/glossary.h"
#include "player/timecode.h"
#include "transcript/turntext.h"

#include "testenv.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>

namespace {

using Mark = ComposedText::Mark;
using Words = std::optional<std::pair<qsizetype, qsizetype>>;

// The default id of 7 is what links() expects inside every link it compares, so changing it here
// means changing the expected address there.
Turn turnOf(const QString &text, qsizetype id = 7)
{
    Turn turn;
    turn.id = id;
    turn.text = text;
    return turn;
}

// `count` characters of filler ending with a sentence end, then the next sentence's capital.
QString sentenceOf(int count)
{
    // The full stop counts towards `count`: sentenceOf(330) is 329 letters with the stop at index
    // 329, so a paragraph cut after it starts at 330. The expected positions in the tests below
    // are built on this.
    QString s = QString(count - 1, u'а');
    s += u'.';
    return s;
}

// The shown text under each span of one mark, in the order marked() lists them, so that tests can
// compare readable strings instead of offsets.
QStringList texts(const ComposedText &composed, Mark mark)
{
    QStringList out;
    for (const ComposedText::Span &span : composed.marked(mark))
        out.append(composed.text.mid(span.range.position, span.range.length));
    return out;
}

// A turn with only its text set. Links, glossary, colour and matches keep their defaults, and a
// test switches on just what it is about.
TurnText shownOf(const QString &text)
{
    TurnText turn;
    turn.turn = turnOf(text);
    return turn;
}

// `piece` over and over, whole, up to `length` UTF-16 units.
QString repeated(const QString &piece, qsizetype length)
{
    // Stops before a copy that would not fit, so no piece is cut in its middle and the result may
    // fall short of `length`: 17 units into 9000 give 529 copies, 8993 units. The piece must not
    // be empty, or the loop would not end.
    QString out;
    while (out.size() + piece.size() <= length)
        out += piece;
    return out;
}

// Asks Qt's own Unicode rules, independent of the code under test, whether a UTF-16 offset lies
// between two characters or at a word boundary, depending on `type`.
bool atBoundary(QTextBoundaryFinder::BoundaryType type, const QString &text, qsizetype at)
{
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(at);
    return finder.isAtBoundary();
}

// Where word `spot` stands in `shown`.
TextRange placed(const ComposedText &shown, const SpokenGlow::Spot &spot)
{
    // A spot counts from the start of its paragraph, so that paragraph's start in the shown text
    // is added to get a range over the whole shown text.
    return {shown.paragraphs().at(spot.paragraph).position + spot.range.position, spot.range.length};
}

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the test of the
// same name. The tests compare strings and offsets only; nothing is painted or laid out.
class TestTurnText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timeCode_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "00:00";
        QTest::newRow("65.4") << 65.4 << "01:05";
        QTest::newRow("65.5") << 65.5 << "01:06";
        // Halves go to the even second: 64.5 gives 64 while 65.5 above gives 66. The next row
        // gives 60, which must also carry over into the minutes.
        QTest::newRow("64.5 ties to even") << 64.5 << "01:04";
        QTest::newRow("59.5 ties to even") << 59.5 << "01:00";
        QTest::newRow("60.5") << 60.5 << "01:00";
        QTest::newRow("3599.4") << 3599.4 << "59:59";
        // The choice of the form with hours is made on the value before rounding. 3599.5 rounds to
        // 3600 seconds but is still below an hour, so it shows 60 minutes, and only 3600 itself
        // switches to 1:00:00.
        QTest::newRow("3599.5 stays below an hour") << 3599.5 << "60:00";
        QTest::newRow("3599.6") << 3599.6 << "60:00";
        QTest::newRow("3600") << 3600.0 << "1:00:00";
        QTest::newRow("3725") << 3725.0 << "1:02:05";
        QTest::newRow("36000") << 36000.0 << "10:00:00";
        QTest::newRow("negative") << -5.0 << "-00:05";
        QTest::newRow("not a number") << qQNaN() << "--:--";
        QTest::newRow("infinite") << qInf() << "--:--";
        // A finite value too large for the count of seconds is held at a limit instead of
        // overflowing: 277777777 hours, 46 minutes and 40 seconds make exactly 1,000,000,000,000
        // seconds.
        QTest::newRow("huge") << 1e300 << "277777777:46:40";
    }

    void timeCode()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(clock(seconds), text);
    }

    // A link runs from the start of its word up to the start of the next one, so it takes the
    // punctuation and blanks that follow. Text before the first word has no link, which is why the
    // leading dash is missing from the second row.
    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("linked");
        QTest::newRow("comma and full stop") << "Привет, мир." << QStringList{"Привет, ", "мир."};
        QTest::newRow("a leading dash has none") << "— Да, конечно" << QStringList{"Да, ", "конечно"};
        QTest::newRow("inner hyphens and apostrophes") << "кто-то O'Brien rock’n’roll"
                                                       << QStringList{"кто-то ", "O'Brien ", "rock’n’roll"};
        QTest::newRow("a decimal number is two words") << "3.14 раза" << QStringList{"3.", "14 ", "раза"};
        // The dash starts no word, so it falls into the link of the word before it, together with
        // the blanks on both sides.
        QTest::newRow("a dash alone is no word") << "да - нет" << QStringList{"да - ", "нет"};
    }

    void links()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, linked);
        TurnText turn = shownOf(text);
        turn.links = true;
        const ComposedText composed = turn.words();
        QCOMPARE(texts(composed, Mark::Link), linked);
        const QList<ComposedText::Span> spans = composed.marked(Mark::Link);
        // A link names the turn by its id and the word by its index in the turn, counted from 0.
        // The spans must therefore come in word order without a gap.
        for (qsizetype i = 0; i < spans.size(); ++i)
            QCOMPARE(spans.at(i).link, QStringLiteral("talvoren-word://7/%1").arg(i));
    }

    void withoutLinksTheRestStays()
    {
        QTemporaryDir root;
        Glossary glossary(root.path());
        glossary.setText(QStringLiteral("Kubernetes ← кубер\n"));
        // The first sentence is long enough, and the next begins with a capital, so the text
        // breaks into two paragraphs. The term and its tint lie in the second, where shown offsets
        // differ from those of the turn's text.
        const QString text = sentenceOf(330) + QStringLiteral(" Мы ставим Kubernetes.");
        TurnText with = shownOf(text);
        with.color = DynamicColor::dynamic(0xFF0000, 0xFF0000);
        with.glossary = &glossary;
        with.found = {{0, 3}};
        with.links = true;
        // Copied after everything else is set, so the two turns differ in `links` alone. Any other
        // difference in the composed text would come from that switch.
        TurnText without = with;
        without.links = false;
        const ComposedText a = with.words();
        const ComposedText b = without.words();
        QVERIFY(b.marked(Mark::Link).isEmpty());
        QVERIFY(!a.marked(Mark::Link).isEmpty());
        QCOMPARE(a.text, b.text);
        QCOMPARE(a.marked(Mark::Term), b.marked(Mark::Term));
        QCOMPARE(a.marked(Mark::Found), b.marked(Mark::Found));
        QCOMPARE(texts(b, Mark::Term), QStringList{QStringLiteral("Kubernetes")});
        // Turning links off changes what is shown, so it has to count in the comparison even
        // though the text stays the same.
        QVERIFY(with == without ? false : true);
    }

    void glossaryTint()
    {
        QTemporaryDir root;
        Glossary glossary(root.path());
        // Covers a bare term, a comment line and a term with a variant. The expected tints show
        // that case is ignored and that an ending may follow, as in "APIs" and "постгресу", while
        // "myAPI" stays plain because the term does not start the word.
        glossary.setText(QStringLiteral("API\n# комментарий\nПостгрес <- постгресс\n"));
        TurnText turn = shownOf(QStringLiteral("Наш API и APIs, но не myAPI; постгресу плохо"));
        turn.glossary = &glossary;
        QCOMPARE(texts(turn.words(), Mark::Term), (QStringList{"API", "APIs", "постгресу"}));
        // The turn only points to the glossary, so the next words() call must go by the glossary's
        // new content and not by a tint kept from the call before.
        glossary.setText(QString());
        QVERIFY(turn.words().marked(Mark::Term).isEmpty());
    }

    void highlights_data()
    {
        QTest::addColumn<QList<TextRange>>("found");
        QTest::addColumn<std::optional<TextRange>>("current");
        QTest::addColumn<QStringList>("foundTexts");
        QTest::addColumn<QStringList>("currentTexts");
        const QList<TextRange> two = {{0, 4}, {10, 4}};
        QTest::newRow("matches") << two << std::optional<TextRange>() << QStringList{"один", "один"} << QStringList{};
        // The current match is also in the list of matches, at {10, 4}. It must carry the strong
        // mark alone, so the list of ordinary marks shrinks from two to one.
        QTest::newRow("the current one only strong") << two << std::optional<TextRange>({10, 4}) << QStringList{"один"}
                                                     << QStringList{"один"};
        // The text has 14 characters. A range starting past its end, or before its start as {-1,
        // 2} does, is dropped whole and not clipped to the part that would fit.
        QTest::newRow("outside the text skipped") << QList<TextRange>{{0, 4}, {40, 3}, {-1, 2}}
                                                  << std::optional<TextRange>({50, 2}) << QStringList{"один"}
                                                  << QStringList{};
    }

    void highlights()
    {
        QFETCH(QList<TextRange>, found);
        QFETCH(std::optional<TextRange>, current);
        QFETCH(QStringList, foundTexts);
        QFETCH(QStringList, currentTexts);
        TurnText turn = shownOf(QStringLiteral("один, два один"));
        turn.found = found;
        turn.currentMatch = current;
        const ComposedText composed = turn.words();
        QCOMPARE(texts(composed, Mark::Found), foundTexts);
        QCOMPARE(texts(composed, Mark::Current), currentTexts);
    }

    void paragraphBreaks_data()
    {
        QTest::addColumn<QString>("text");
        // Where each cut starts: the index just after the sentence's closing mark, which is also
        // the index of the first blank the cut takes in.
        QTest::addColumn<QList<qsizetype>>("after");
        // Punctuation ending after characters 150 and 330 of a 700-character turn.
        const QString seven = sentenceOf(150) + u' ' + u'Б' + sentenceOf(179) + u' ' + u'В' + QString(368, u'в');
        // The sentence end at 150 comes too early for a paragraph of 320. The next sentence adds a
        // blank, a capital and 179 characters, 150 + 2 + 179 = 331, and the cut falls there.
        QTest::newRow("the first break after 330") << seven << QList<qsizetype>{331};
        QTest::newRow("exactly 320 is enough") << sentenceOf(320) + QStringLiteral(" Дальше") << QList<qsizetype>{320};
        QTest::newRow("319 is not") << sentenceOf(319) + QStringLiteral(" Дальше") << QList<qsizetype>{};
        QTest::newRow("lower case is no sentence") << sentenceOf(400) + QStringLiteral(" дальше") << QList<qsizetype>{};
        QTest::newRow("a digit neither") << sentenceOf(400) + QStringLiteral(" 5 раз") << QList<qsizetype>{};
        QTest::newRow("nor a quotation mark") << sentenceOf(400) + QStringLiteral(" «Так»") << QList<qsizetype>{};
        // The first cut comes after the question mark at index 330. The second paragraph starts at
        // 332, its ellipsis stands at 662, and the cut at 663 takes in both blanks before the
        // capital. The length is counted afresh from the start of each paragraph.
        QTest::newRow("question and ellipsis") << QString(330, u'а') + QStringLiteral("? ") + QString(330, u'Б')
                                                      + QStringLiteral("…  Г")
                                               << QList<qsizetype>{331, 663};
        QTest::newRow("short text") << QStringLiteral("Да. Нет.") << QList<qsizetype>{};
        // Characters, not UTF-16 units: 200 emoji are 400 units but 200 characters.
        QTest::newRow("user-perceived characters") << QString::fromUtf8(QByteArray("\xF0\x9F\x98\x80").repeated(200))
                                                          + QStringLiteral(". Да")
                                                   << QList<qsizetype>{};
    }

    void paragraphBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, after);
        QList<qsizetype> starts;
        // A cut is the range of blanks between two paragraphs: its position follows the closing
        // mark and its end is the first character of the next sentence. The minimum is passed as
        // 320 so that the rows do not depend on the constant the view uses.
        for (const TextRange &cut : TurnText::paragraphBreaks(text, 320)) {
            QVERIFY(text.at(cut.position - 1) == u'.' || text.at(cut.position - 1) == u'?'
                    || text.at(cut.position - 1) == u'…');
            // A capital is what makes a closing mark count as a sentence end here; the rows with
            // lower case, a digit or a quotation mark expect no cut at all.
            QVERIFY(text.at(cut.end()).isUpper());
            starts.append(cut.position);
        }
        QCOMPARE(starts, after);
    }

    // A paragraph that goes on without a sentence end is cut at a blank all the same, so that no
    // paragraph is long to lay out; a blank a little past its longest length still takes the
    // cut, and a word longer than that is cut between two of its letters.
    void longParagraphsAreCutAtABlank_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("paragraphs");
        QTest::addColumn<int>("longest"); // of a shown paragraph, its em space included
        QString words;
        while (words.size() < 9000)
            words += QStringLiteral("слово  ");
        // Every paragraph after the first begins with an em space that is not in the turn's text,
        // hence the one character on top of the limit.
        const int longest = TurnText::paragraphLongest + 1;
        QTest::newRow("words without a sentence end") << words << 5 << longest;
        QTest::newRow("one word of 5,000 letters") << QString(5000, u'ж') << 3 << longest;
        // The blank after 3000 letters lies past the limit but near enough to take the cut, so the
        // word stays whole. The first paragraph has no em space, and its length is exactly 3000.
        QTest::newRow("a long word, then words") << QString(3000, u'ж') + QStringLiteral(" конец") << 2 << 3000;
        // No word follows these blanks, so a cut there would leave an empty last paragraph. The
        // run of letters is cut instead, and the blanks stay with the second part.
        QTest::newRow("blanks only at the end") << QString(3000, u'ж') + QStringLiteral("   ") << 2 << longest;
        QTest::newRow("sentences as before") << sentenceOf(330) + QStringLiteral(" Второй.") << 2 << longest;
    }

    void longParagraphsAreCutAtABlank()
    {
        QFETCH(QString, text);
        QFETCH(int, paragraphs);
        QFETCH(int, longest);
        const QList<TextRange> breaks = TurnText::paragraphBreaks(text, TurnText::paragraphLength);
        QCOMPARE(breaks.size() + 1, paragraphs);
        qsizetype start = 0;
        for (const TextRange &cut : breaks) {
            // A cut at the start of a paragraph would make an empty one, and a cut that does not
            // move forward would repeat.
            QVERIFY(cut.position > start);
            // A cut inside a word has length 0, so this loop does nothing for it, and the two
            // checks after it then look at the letters on either side of the cut.
            for (qsizetype i = cut.position; i < cut.end(); ++i)
                QVERIFY(text.at(i).isSpace());
            QVERIFY(!text.at(cut.position - 1).isSpace());
            QVERIFY(!text.at(cut.end()).isSpace());
            start = cut.end();
        }
        const ComposedText shown = shownOf(text).words();
        QCOMPARE(shown.paragraphs().size(), paragraphs);
        for (const TextRange &paragraph : shown.paragraphs())
            QVERIFY2(paragraph.length <= longest, qPrintable(QString::number(paragraph.length)));
        // Every word stands where the shown text has it.
        const QList<SpokenGlow::Spot> spots = TurnText::spots(text);
        const QList<TextRange> words = Turns::words(text);
        QCOMPARE(spots.size(), words.size());
        // Goes through copied() and not a plain mid(), because a word split by a cut has a line
        // feed and an em space in its shown range that are not part of the word.
        for (qsizetype i = 0; i < spots.size(); ++i)
            QCOMPARE(shown.copied(placed(shown, spots.at(i))), text.mid(words.at(i).position, words.at(i).length));
    }

    // Text without a blank (a language written without spaces, one long run of letters) is cut
    // between two characters where its paragraphs grow too long, never inside one: between two
    // words where the second half of the paragraph has a place between words, else at a word
    // boundary inside a word of the word rule (between two ideographs), else between two
    // letters. The shown text puts its line feed and em space there, which a copy leaves out,
    // and every word stands where the shown text has it.
    void textWithoutBlanksIsCutBetweenCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("betweenWords");
        QTest::addColumn<bool>("wordBoundaries");
        QTest::addColumn<int>("longest"); // of a shown paragraph, its em space included
        const int longest = TurnText::paragraphLongest + 1;
        const qsizetype size = 9000;
        QTest::newRow("Chinese with its commas and stops")
            << repeated(QStringLiteral("我们今天讨论项目的进度，下一步计划需要确认预算。"), size) << true << true << longest;
        QTest::newRow("Chinese without a mark")
            << repeated(QStringLiteral("我们今天讨论项目的进度和下一步计划需要确认预算时间表"), size) << false << true << longest;
        QTest::newRow("Thai") << repeated(QStringLiteral("สวัสดีครับวันนี้เราจะประชุมเรื่องงบประมาณและแผนงาน"), size)
                              << false << true << longest;
        QTest::newRow("Latin words joined by commas") << repeated(QStringLiteral("alpha,beta,gamma,"), size) << true
                                                      << true << longest;
        // The program's word rule takes the whole hyphenated run as one word, so no cut can fall
        // between words. Unicode still sees boundaries at the hyphens, and the cuts must use
        // those.
        QTest::newRow("Latin words joined by hyphens, one word") << repeated(QStringLiteral("alpha-beta-gamma-"), size)
                                                                 << false << true << longest;
        QTest::newRow("one run of Latin letters") << repeated(QStringLiteral("abcdefghijklmnopqrstuvwxyz"), size)
                                                  << false << false << longest;
        // The clusters after a letter or two of their own: a cut at a fixed length would fall inside
        // one.
        QTest::newRow("flags after two letters")
            << QStringLiteral("ab") + repeated(QString::fromUtf8("\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA"), size) << false
            << false << longest;
        // Each letter and its accent take two units and start at an odd offset after the leading
        // "a", so any even offset lies between a letter and its accent.
        QTest::newRow("letters with combining accents")
            << QStringLiteral("a") + repeated(QStringLiteral("e\u0301"), size) << false << false << longest;
        // Three emoji of two units each and two joiners of one: eight units that make up a single
        // character, with several places inside where a cut would break it apart.
        const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                                 "\xF0\x9F\x91\xA7");
        QTest::newRow("families of emoji joined by ZWJ")
            << QStringLiteral("a") + repeated(family, size) << false << false << longest;
        // One character longer than half a paragraph is not split: the cut comes after it.
        QTest::newRow("a letter with 2,500 accents")
            << QStringLiteral("a") + QString(2500, QChar(0x0301)) + QString(3000, u'b') << false << false << 2501;
    }

    void textWithoutBlanksIsCutBetweenCharacters()
    {
        QFETCH(QString, text);
        QFETCH(bool, betweenWords);
        QFETCH(bool, wordBoundaries);
        QFETCH(int, longest);
        const QList<TextRange> breaks = TurnText::paragraphBreaks(text, TurnText::paragraphLength);
        // More than one cut makes the checks below also cover positions that an earlier cut has
        // shifted. The letter with 2,500 accents gets there too, by its own cut at 2501 and
        // another within the 3000 letters after it.
        QVERIFY(breaks.size() >= 2);
        const QList<TextRange> words = Turns::words(text);
        qsizetype start = 0;
        for (const TextRange &cut : breaks) {
            // There is no blank to take in, so the cut is a bare position and the text on both
            // sides of it stays complete.
            QCOMPARE(cut.length, 0);
            QVERIFY(cut.position > start && cut.position < text.size());
            QVERIFY2(atBoundary(QTextBoundaryFinder::Grapheme, text, cut.position),
                     qPrintable(QString::number(cut.position)));
            // False in a row means that such a boundary is not promised, not that the cut must
            // avoid one; only the character boundary above holds for every row.
            if (wordBoundaries)
                QVERIFY(atBoundary(QTextBoundaryFinder::Word, text, cut.position));
            if (betweenWords)
                QVERIFY(std::none_of(words.cbegin(), words.cend(), [&](const TextRange &word) {
                    // Both comparisons are strict: a cut exactly at the start or the end of a word
                    // splits nothing and passes.
                    return word.position < cut.position && cut.position < word.end();
                }));
            start = cut.position;
        }
        TurnText turn = shownOf(text);
        turn.links = true;
        const ComposedText shown = turn.words();
        QString expected = text;
        // Inserted from the last cut to the first, since each insertion pushes what follows by two
        // characters. Going forwards, the second position would already be off by two.
        for (auto cut = breaks.crbegin(); cut != breaks.crend(); ++cut)
            expected.insert(cut->position, QStringLiteral("\n\u2003"));
        QCOMPARE(shown.text, expected);
        // Cuts without a blank are recorded as joins, each holding the index of its line feed in
        // the shown text. A copy relies on them to tell these line feeds from real paragraph
        // breaks.
        QCOMPARE(shown.joins.size(), breaks.size());
        for (const qsizetype join : shown.joins)
            QCOMPARE(shown.text.at(join), u'\n');
        QCOMPARE(shown.copied({0, shown.text.size()}), text);
        for (const TextRange &paragraph : shown.paragraphs())
            QVERIFY2(paragraph.length <= longest, qPrintable(QString::number(paragraph.length)));
        const QList<SpokenGlow::Spot> spots = TurnText::spots(text);
        QCOMPARE(spots.size(), words.size());
        for (qsizetype i = 0; i < spots.size(); ++i) {
            const TextRange at = placed(shown, spots.at(i));
            QCOMPARE(shown.copied(at), text.mid(words.at(i).position, words.at(i).length));
            // A word that begins right at a cut must have its spot after the em space, or its pill
            // would also cover the indent.
            QVERIFY(shown.text.at(at.position) != u'\n' && shown.text.at(at.position) != QChar(0x2003));
        }
        // A word's link covers it and what follows it up to the next word, across the cuts.
        const QList<ComposedText::Span> links = shown.marked(Mark::Link);
        QString linked;
        for (const ComposedText::Span &span : links)
            linked += shown.text.mid(span.range.position, span.range.length);
        // A link that crosses a cut comes as several spans with the line feed and em space left
        // out, so that joined together they give the turn's text again, from the first word to the
        // end.
        QCOMPARE(linked, words.isEmpty() ? QString() : text.mid(words.first().position));
    }

    // A cut without a blank leaves no trace in what is copied; a paragraph break at a blank
    // copies as an empty line, as it always has.
    void aCopyAcrossACut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from"); // around the first cut, in the shown text
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("copied");
        const QString run = repeated(QStringLiteral("abcdefghij"), 3000);
        const QString spaced = sentenceOf(330) + QStringLiteral("  Второй абзац.");
        // From three before the line feed to five after it are "hij", the line feed, the em space
        // and "abc". The expected letters hold only while the first cut falls after a whole
        // "abcdefghij".
        QTest::newRow("across a cut without a blank") << run << -3 << 5 << QStringLiteral("hijabc");
        QTest::newRow("from its em space") << run << 1 << 4 << QStringLiteral("ab");
        QTest::newRow("up to its line feed") << run << -2 << 1 << QStringLiteral("ij");
        QTest::newRow("the cut alone") << run << 0 << 2 << QString();
        // The break at a blank is not a join: its line feed is copied as two and its em space is
        // dropped, and the two blanks of the turn's text do not come back.
        QTest::newRow("across a break at a blank") << spaced << -2 << 5 << QStringLiteral("а.\n\nВто");
    }

    void aCopyAcrossACut()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, copied);
        const ComposedText shown = shownOf(text).words();
        const qsizetype cut = shown.text.indexOf(u'\n');
        // Also fails when there is no line feed at all and indexOf() gives -1; the offsets of the
        // rows would mean nothing then.
        QVERIFY(cut > 0);
        QCOMPARE(shown.copied({cut + from, to - from}), copied);
    }

    // A word that a cut without a blank splits is one word: one spot from its start over the
    // cuts, found at any of its characters after an indent, in a selection of any part of it,
    // and highlighted on both sides of a cut.
    void aWordSplitByACut()
    {
        // Cut twice between its letters, then at the blank after it.
        const QString run(6000, u'ж');
        const QString text = QStringLiteral("начало ") + run + QStringLiteral(" конец");
        const QList<SpokenGlow::Spot> spots = TurnText::spots(text);
        QCOMPARE(spots.size(), 3);
        QCOMPARE(spots.at(1).paragraph, 0);
        // The word starts after "начало " at 7. Its 6000 letters are shown with a line feed and an
        // em space at each of the two cuts, 6004 characters, all counted from the paragraph in
        // which the word starts.
        QCOMPARE(spots.at(1).range, (TextRange{7, 6000 + 2 * 2}));
        QCOMPARE(spots.at(2).paragraph, 3);
        TurnText turn = shownOf(text);
        // Reaches from 10 to 4010 in the turn's text, far enough to cross both cuts inside the
        // word, which is why the highlight comes out in three pieces at the end.
        turn.found = {{10, 4000}};
        const ComposedText shown = turn.words();
        QCOMPARE(shown.paragraphs().size(), 4);
        // Four paragraphs but only two joins: the third cut is at the blank before the last word
        // and is an ordinary paragraph break.
        QCOMPARE(shown.joins.size(), 2);
        const TextRange second = shown.paragraphs().at(1);
        LayoutBox box;
        QCOMPARE(box.index(second.position + 1, shown.text, text), std::optional<qsizetype>(1));
        QCOMPARE(box.index(second.position + 900, shown.text, text), std::optional<qsizetype>(1));
        QCOMPARE(box.index(second.position, shown.text, text), std::nullopt);
        QCOMPARE(TurnText::words({second.position + 5, 10}, shown.text, text), Words({1, 2}));
        // Starts two characters before the end of the second paragraph and goes on over the line
        // feed and the em space into the third. Both sides belong to word 1, so the result is that
        // word once, as the half-open pair {1, 2}.
        QCOMPARE(TurnText::words({second.end() - 2, 6}, shown.text, text), Words({1, 2}));
        QString found;
        for (const QString &piece : texts(shown, Mark::Found))
            found += piece;
        QCOMPARE(found, text.mid(10, 4000));
        QCOMPARE(texts(shown, Mark::Found).size(), 3);
    }

    void shownParagraphs()
    {
        const QString text = sentenceOf(330) + QStringLiteral("   Второй абзац.");
        TurnText turn = shownOf(text);
        turn.links = true;
        const ComposedText composed = turn.words();
        // The three blanks are replaced as a whole by one line feed and one em space, at 330 and
        // 331, so the second paragraph's words begin at 332.
        QCOMPARE(composed.text, sentenceOf(330) + QStringLiteral("\n\u2003Второй абзац."));
        QCOMPARE(composed.paragraphs().size(), 2);
        // The line feed and the em space carry no mark.
        for (const ComposedText::Span &span : composed.spans)
            QVERIFY(span.range.end() <= 330 || span.range.position >= 332);
        QCOMPARE(texts(composed, Mark::Link).first(), sentenceOf(330));
        QCOMPARE(texts(composed, Mark::Link).at(1), QStringLiteral("Второй "));
    }

    void lineFeedsOfTheTurnShowAsSpaces()
    {
        TurnText turn = shownOf(QStringLiteral("первая\nвторая\r\nтретья"));
        const ComposedText composed = turn.words();
        // Each control character becomes one space, "\r\n" therefore two, which keeps the offsets
        // of words and matches. A line feed of the turn must not reach the shown text, where it
        // would count as a paragraph break.
        QCOMPARE(composed.text, QStringLiteral("первая вторая  третья"));
        QCOMPARE(composed.paragraphs().size(), 1);
    }

    void spots()
    {
        const QString text = sentenceOf(330) + QStringLiteral(" Второй абзац.");
        const QList<SpokenGlow::Spot> spots = TurnText::spots(text);
        QCOMPARE(spots.size(), 3);
        // The word rule leaves the full stop out, so the spot is 329 long and not 330. In the
        // second paragraph the offsets start at 1, after the em space: "Второй" takes 1 to 7, a
        // blank follows, and "абзац" starts at 8.
        QCOMPARE(spots.at(0), (SpokenGlow::Spot{0, {0, 329}}));
        QCOMPARE(spots.at(1), (SpokenGlow::Spot{1, {1, 6}}));
        QCOMPARE(spots.at(2), (SpokenGlow::Spot{1, {8, 5}}));
        // Spots agree with the shown text.
        const ComposedText shown = shownOf(text).words();
        const QList<TextRange> paragraphs = shown.paragraphs();
        const QList<TextRange> words = Turns::words(text);
        for (qsizetype i = 0; i < spots.size(); ++i) {
            const TextRange &p = paragraphs.at(spots.at(i).paragraph);
            QCOMPARE(shown.text.mid(p.position + spots.at(i).range.position, spots.at(i).range.length),
                     text.mid(words.at(i).position, words.at(i).length));
        }
    }

    void selections_data()
    {
        QTest::addColumn<TextRange>("selection");
        QTest::addColumn<Words>("words");
        // "ноль один два три четыре пять": word 3 "три" at 14..17, word 4 "четыре" at 18..24.
        QTest::newRow("only the space between") << TextRange{17, 1} << Words();
        // Characters 16 to 19 are the last letter of word 3, the blank and the first letter of
        // word 4. Touching one letter selects the whole word, and the end is exclusive, hence {3,
        // 5}.
        QTest::newRow("last letter of 3, first of 4") << TextRange{16, 3} << Words({3, 5});
        QTest::newRow("empty") << TextRange{5, 0} << Words();
        QTest::newRow("everything") << TextRange{0, 29} << Words({0, 6});
    }

    void selections()
    {
        QFETCH(TextRange, selection);
        QFETCH(Words, words);
        const QString text = QStringLiteral("ноль один два три четыре пять");
        QCOMPARE(TurnText::words(selection, shownOf(text).words().text, text), words);
    }

    void selectionInALaterParagraph()
    {
        const QString text = sentenceOf(330) + QStringLiteral(" Второй абзац.");
        const QString shown = shownOf(text).words().text;
        const qsizetype abzac = shown.indexOf(QStringLiteral("абзац"));
        // Takes both texts because the selection is given in the shown one, where the line feed
        // and em space stand for a single blank, while the answer counts words of the turn's text.
        QCOMPARE(TurnText::words({abzac + 1, 2}, shown, text), Words({2, 3}));
    }

    void indexAtCharacter_data()
    {
        QTest::addColumn<int>("paragraph");
        QTest::addColumn<int>("offset");
        QTest::addColumn<std::optional<qsizetype>>("word");
        // Paragraphs count from 0 in these rows, so 2 is the third one. Its offset 0 is the
        // indent, which belongs to no word, and its first letter is at offset 1.
        QTest::newRow("on the em space of paragraph 2") << 2 << 0 << std::optional<qsizetype>();
        QTest::newRow("its second character") << 2 << 1 << std::optional<qsizetype>(2);
        QTest::newRow("inside the word") << 2 << 4 << std::optional<qsizetype>(2);
        QTest::newRow("start of the text") << 0 << 0 << std::optional<qsizetype>(0);
        QTest::newRow("paragraph 1") << 1 << 3 << std::optional<qsizetype>(1);
    }

    void indexAtCharacter()
    {
        QFETCH(int, paragraph);
        QFETCH(int, offset);
        QFETCH(std::optional<qsizetype>, word);
        const QString text = sentenceOf(330) + u' ' + u'Б' + sentenceOf(330) + QStringLiteral(" Третий.");
        const ComposedText shown = shownOf(text).words();
        QCOMPARE(shown.paragraphs().size(), 3);
        LayoutBox box;
        const qsizetype at = shown.paragraphs().at(paragraph).position + offset;
        QCOMPARE(box.index(at, shown.text, text), word);
        // The box has been given no layout. Looking up a character index works without one, but a
        // point then finds no word.
        QVERIFY(!box.index(QPointF(1, 1), text));
    }

    void equality()
    {
        TurnText a = shownOf(QStringLiteral("да"));
        a.color = DynamicColor::dynamic(0xFF0000, 0xFF0000);
        TurnText b = a;
        QVERIFY(a == b);
        // Only the second of the two colour values changes, so a comparison that looked at the
        // first alone would miss it.
        b.color = DynamicColor::dynamic(0xFF0000, 0x0000FF);
        QVERIFY(!(a == b));
        b = a;
        b.currentMatch = TextRange{0, 2};
        QVERIFY(!(a == b));
        b = a;
        b.turn.start = 99; // not part of what is shown
        QVERIFY(a == b);
    }
};

// Runs under QCoreApplication without a window system, which is enough because the tests work on
// text alone; one that needed a widget would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestTurnText)
#include "tst_turntext.moc"
