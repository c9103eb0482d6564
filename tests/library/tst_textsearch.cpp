#include "library/textsearch.h"

#include "testmain.h"

#include <QTest>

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
        const QString text = u"Ещё раз"_s;
        const QList<TextRange> ranges = TextSearch::searchRanges(text, u"ЕЩЕ"_s, false);
        QCOMPARE(ranges.size(), 1);
        QCOMPARE(text.mid(ranges.first().position, ranges.first().length), u"Ещё"_s);
    }

    void foldYoKeepsLength()
    {
        const QString text = u"Ёж ёж e\u0308ж 😀"_s;
        const QString folded = TextSearch::foldYo(text);
        QCOMPARE(folded, u"Еж еж e\u0308ж 😀"_s);
        QCOMPARE(folded.size(), text.size());
    }
};

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
