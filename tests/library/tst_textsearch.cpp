/*
 * Checks the search over a text and the snippet cut around a match, by hand-worked rows and
 * against a second, plainer reckoning. The helpers fold and segment the entire text in one go; the
 * tests then ask TextSearch for the same ranges, snippet and end position and compare. Ranges
 * found on the folded text are applied to the text itself, which holds only while foldYo keeps the
 * length, and the last test pins that down. Random texts come from a generator with a fixed seed,
 * so a failing round comes back on the next run.
 */
#include "library/textsearch.h"

#include "testmain.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace {

// "0+2 2+2": position and length of each range, so a failure shows every range at once.
QString describe(const QList<TextRange> &ranges)
{
    QStringList parts;
    for (const TextRange &r : ranges)
        parts.append(QStringLiteral("%1+%2").arg(r.position).arg(r.length));
    return parts.join(u' ');
}

// The rule worked out on the whole text at once, the way a search did before it segmented only a
// stretch around each match: what the search must still find.
QList<TextRange> wholeTextRanges(const QString &text, const QString &query)
{
    const QString haystack = TextSearch::foldYo(text);
    const QString needle = TextSearch::foldYo(query);
    QList<TextRange> out;
    // indexOf finds an empty needle at any position, and advancing by its size of zero would keep
    // the loop below running without end.
    if (needle.isEmpty())
        return out;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, haystack);
    const auto atBoundary = [&](qsizetype position) {
        graphemes.setPosition(position);
        return graphemes.isAtBoundary();
    };
    for (qsizetype from = 0; (from = haystack.indexOf(needle, from, Qt::CaseInsensitive)) >= 0;) {
        if (atBoundary(from) && atBoundary(from + needle.size())) {
            out.append({from, needle.size()});
            from += needle.size();
        } else {
            // A refused hit uses up one code unit, not its whole length, so a good match that
            // overlaps it is still found.
            ++from;
        }
    }
    return out;
}

// The snippet as whole-text segmentation makes it, and where its characters after the match end.
std::pair<TextSearch::Snippet, qsizetype> wholeTextSnippet(const QString &text, TextRange match, int before, int after)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = match.position;
    graphemes.setPosition(start);
    // A step is a whole grapheme, however many code units it takes.
    for (int i = 0; i < before && start > 0; ++i)
        start = std::max<qsizetype>(0, graphemes.toPreviousBoundary());
    qsizetype end = match.end();
    graphemes.setPosition(end);
    for (int i = 0; i < after && end < text.size(); ++i) {
        const qsizetype next = graphemes.toNextBoundary();
        end = next < 0 ? text.size() : next;
    }
    // The end is kept before it is pulled back to a blank, because this is the one snippetAround
    // reports through its last argument.
    const qsizetype reached = end;
    // A start inside the text moves past the first blank after it, so the snippet does not open
    // with half a word. With no blank before the match it stays where counting left it. In "aa bb
    // cc" with the match at 6 and four characters before, start goes from 2 to 3.
    for (qsizetype i = start; start > 0 && i < match.position; ++i)
        if (text.at(i).isSpace()) {
            start = i + 1;
            break;
        }
    // The same from the other side: the cut moves back to the last blank after the match. An end
    // that reached the end of the text is left alone.
    for (qsizetype i = end - 1; end < text.size() && i >= match.end(); --i)
        if (text.at(i).isSpace()) {
            end = i;
            break;
        }
    const QString cutStart = start > 0 ? u"…"_s : QString();
    const QString cutEnd = end < text.size() ? u"…"_s : QString();
    // The match's position is counted in the snippet, ellipsis included: in the example above 1 +
    // 6 - 3 = 4 in "…bb cc".
    return {{cutStart + text.mid(start, end - start) + cutEnd,
             {cutStart.size() + match.position - start, match.length}},
            reached};
}

// Pieces that make grapheme segmentation hard: flag letters whose pairs run across many, emoji
// sequences, marks that join whatever stands before them (a blank too), marks of a script of
// their own, a prepended sign, Hangul jamo, CR LF, characters of no script, long runs without a
// blank.
QString trapText(QRandomGenerator &random)
{
    static const QStringList pieces{
        u" "_s, u" "_s, u"\t"_s, u"\n"_s, u"\r\n"_s, u"а"_s, u"б"_s, u"е"_s, u"ё"_s, u"a"_s, u"e\u0301"_s,
        u"\u0301"_s, u"\u200d"_s, u"👍"_s, u"🏽"_s, u"👨\u200d👩\u200d👧"_s, u"🇷"_s, u"🇺"_s, u"\u0600"_s,
        u"\u1100"_s, u"\u1161"_s, u"\u11a8"_s, u"가"_s, u"क्ष"_s, u"\u0941"_s, u"😀"_s, u"1"_s, u"«"_s,
        u"ก\u0e31"_s, u"\u0628"_s, u"\u0d4e"_s, u"Ω"_s, u"ก"_s, u"น"_s, u"\u0e49"_s, u"\u0e33"_s, u"เ"_s,
        u"我"_s, u"z"_s};
    QString text;
    // 5 to 59 pieces, so the text is never empty and a caller may draw a position from it.
    const int count = random.bounded(5, 60);
    for (int i = 0; i < count; ++i) {
        const QString &piece = pieces.at(random.bounded(qsizetype(pieces.size())));
        // Now and then a run longer than a stretch reaches for a blank.
        text += random.bounded(25) == 0 ? piece.repeated(random.bounded(100, 400)) : piece;
    }
    return text;
}

} // namespace

class TestTextSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searchRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("first");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty query") << u"аааа"_s << QString() << false << QString();
        QTest::newRow("empty text") << QString() << u"а"_s << false << QString();
        QTest::newRow("blanks are searched as blanks") << u"a  b c"_s << u"  "_s << false
                                                       << u"1+2"_s;
        QTest::newRow("case does not count") << u"Hello HELLO hello"_s << u"hELLo"_s << false
                                             << u"0+5 6+5 12+5"_s;
        QTest::newRow("ё in the query finds е in any case")
            << u"Елка, ЕЛКА и Ёлка"_s << u"ёлка"_s << false << u"0+4 6+4 13+4"_s;
        QTest::newRow("е in the query finds ё") << u"под ёлкой"_s << u"елк"_s << false
                                                << u"4+3"_s;
        QTest::newRow("matches do not overlap") << u"аааа"_s << u"аа"_s << false
                                                << u"0+2 2+2"_s;
        QTest::newRow("first gives one range") << u"аааа"_s << u"а"_s << true << u"0+1"_s;
        QTest::newRow("first without a match") << u"аааа"_s << u"б"_s << true << QString();
        QTest::newRow("other diacritics stay distinct") << u"café"_s << u"cafe"_s << false
                                                        << QString();
        QTest::newRow("no match inside a decomposed letter")
            << u"cafe\u0301 cafe"_s << u"cafe"_s << false << u"6+4"_s;
        // Each emoji takes two code units, so the match after two of them starts at 4.
        QTest::newRow("offsets count UTF-16 units after astral characters")
            << u"😀😀ёж"_s << u"ЕЖ"_s << false << u"4+2"_s;
        QTest::newRow("a lone surrogate is only a character")
            << u"a"_s + QChar(0xD800) + u"b a"_s << u"a"_s << false << u"0+1 4+1"_s;
    }

    void searchRanges()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, first);
        QFETCH(QString, expected);
        QCOMPARE(describe(TextSearch::searchRanges(text, query, first)), expected);
    }

    void rangesCoverTheTextItself()
    {
        // The text has ё where the query has е, so the range must give back the text's own
        // spelling, not the folded one.
        const QString text = u"Ещё раз"_s;
        const QList<TextRange> ranges = TextSearch::searchRanges(text, u"ЕЩЕ"_s, false);
        QCOMPARE(ranges.size(), 1);
        QCOMPARE(text.mid(ranges.first().position, ranges.first().length), u"Ещё"_s);
    }

    void segmentingAStretchFindsWhatTheWholeTextFinds()
    {
        QRandomGenerator random(80);
        for (int round = 0; round < 600; ++round) {
            const QString text = trapText(random);
            QStringList queries{u"а"_s, u"е"_s, u" "_s, u"🇺"_s, u"🇷🇺"_s, u"\u0301"_s, u"👍"_s, u"\u1161"_s};
            for (int i = 0; i < 4; ++i) {
                // Cut at any code unit and one to four long, so a query may be half a surrogate
                // pair or part of a grapheme; both reckonings have to agree on these too.
                const qsizetype at = random.bounded(text.size());
                queries << text.mid(at, random.bounded(1, 5));
            }
            for (const QString &query : queries) {
                const QList<TextRange> expected = wholeTextRanges(text, query);
                QCOMPARE(describe(TextSearch::searchRanges(text, query, false)), describe(expected));
                if (expected.isEmpty())
                    continue;
                for (const auto &[before, after] : {std::pair{0, 0}, std::pair{3, 2}, std::pair{40, 60}}) {
                    qsizetype end = 0;
                    const TextSearch::Snippet piece = TextSearch::snippetAround(text, expected.first(), before, after, &end);
                    const auto [wanted, wantedEnd] = wholeTextSnippet(text, expected.first(), before, after);
                    QCOMPARE(piece, wanted);
                    QCOMPARE(end, wantedEnd);
                }
            }
        }
    }

    void snippetsCountLongCharactersAsOne_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");

        // One character of eight code units: three emoji of two units each and two joiners.
        const QString family = u"👨\u200d👩\u200d👧"_s;
        // Going back 150 characters takes 100 families, the blank and 49 of the families before
        // it; the start then moves forward past that blank, which leaves the nearer hundred.
        QTest::newRow("families before the match, a blank among them")
            << u"x "_s + family.repeated(100) + u" "_s + family.repeated(100) + u"а"_s << 150 << 0;
        QTest::newRow("families after the match, a blank among them")
            << u"а"_s + family.repeated(100) + u" "_s + family.repeated(100) + u" x"_s << 0 << 150;
        // A flag is two letters of the same kind, so segmenting from the wrong one would pair them
        // across flags. With no blank near, the start stays at 1200 - 200 * 4 = 400.
        QTest::newRow("flags without a blank on both sides")
            << u"🇷🇺"_s.repeated(300) + u"а"_s + u"🇷🇺"_s.repeated(300) << 200 << 200;
        // A run with its blank is 501 characters in 1001 code units, so 1200 characters reach into
        // the third run on either side.
        QTest::newRow("accented letters, blanks far apart")
            << (u"e\u0301"_s.repeated(500) + u" "_s).repeated(3) + u"а "_s + (u"e\u0301"_s.repeated(500) + u" "_s).repeated(3)
            << 1200 << 1200;
    }

    void snippetsCountLongCharactersAsOne()
    {
        QFETCH(QString, text);
        QFETCH(int, before);
        QFETCH(int, after);
        const TextRange match{text.indexOf(u"а"_s), 1};
        qsizetype end = 0;
        const TextSearch::Snippet piece = TextSearch::snippetAround(text, match, before, after, &end);
        const auto [wanted, wantedEnd] = wholeTextSnippet(text, match, before, after);
        QCOMPARE(piece, wanted);
        QCOMPARE(end, wantedEnd);
    }

    void foldYoKeepsLength()
    {
        const QString text = u"Ёж ёж e\u0308ж 😀"_s;
        const QString folded = TextSearch::foldYo(text);
        // The single letter ё is replaced one unit for one, while the letter followed by U+0308
        // stays two units; folding that pair into one would shift the offsets after it.
        QCOMPARE(folded, u"Еж еж e\u0308ж 😀"_s);
        QCOMPARE(folded.size(), text.size());
    }
};

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
