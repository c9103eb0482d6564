// The search's candidate finder against its matcher: a signature never leaves out a text in which
// TextSearch::searchRanges finds the query (case, ё and е, other scripts, marks, characters
// outside the first plane, queries across words), on a table of cases, on every letter in any of
// its cases, and on random texts and queries; and it leaves out most texts that do not hold it.
#include "library/searchsignature.h"
#include "library/textsearch.h"

#include "testmain.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

bool found(const QString &text, const QString &query)
{
    return !TextSearch::searchRanges(text, query, true).isEmpty();
}

bool mayHold(const QString &text, const QString &query)
{
    return SearchSignature::mayHold(SearchSignature::of(text), SearchSignature::query(query));
}

QString ofCodePoints(const QList<char32_t> &points)
{
    return QString::fromUcs4(points.constData(), points.size());
}

} // namespace

class TestSearchSignature : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void neverMissesAMatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::newRow("a word") << u"Обсуждаем сроки релиза"_s << u"сроки"_s;
        QTest::newRow("any case") << u"КРИПТОВАЛЮТНЫЙ рынок"_s << u"криптовалют"_s;
        QTest::newRow("ё in the text, е in the query") << u"Всё решено, ёлку ставим"_s << u"ЕЛКУ"_s;
        QTest::newRow("е in the text, Ё in the query") << u"Елка стоит"_s << u"Ёлка"_s;
        QTest::newRow("across words and punctuation") << u"план, бюджет и сроки"_s << u"план, бюдж"_s;
        QTest::newRow("across a line break") << u"план\nна неделю"_s << u"план\nна нед"_s;
        QTest::newRow("final sigma") << u"ΟΔΥΣΣΕΥΣ вернулся"_s << u"οδυσσευς"_s;
        QTest::newRow("long s") << u"ſtraße"_s << u"STRA"_s;
        QTest::newRow("Kelvin sign") << u"200 \u212Aelvin"_s << u"kelvin"_s;
        QTest::newRow("decomposed accent") << u"ле\u0301с и поле"_s << u"ле\u0301с"_s;
        QTest::newRow("outside the first plane") << u"\U00010400\U00010401\U00010402 слово"_s << u"\U00010428\U00010429\U0001042A"_s;
        QTest::newRow("emoji") << u"Ура 👍🏽👍🏽 готово"_s << u"👍🏽"_s;
        QTest::newRow("digits") << u"Версия 2025.3 вышла"_s << u"2025"_s;
        QTest::newRow("two letters") << u"Да"_s << u"да"_s;
        QTest::newRow("the whole text") << u"итог"_s << u"ИТОГ"_s;
        QTest::newRow("a word cut at both ends") << u"перенести релиз"_s << u"нести рел"_s;
    }
    void neverMissesAMatch()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QVERIFY(found(text, query));
        QVERIFY(mayHold(text, query));
    }

    // Every letter and mark of every plane, in a word of three, searched for in each of its cases.
    void everyLetterInAnyCase()
    {
        int checked = 0;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (QChar::isSurrogate(c) || !(QChar::isLetterOrNumber(c) || QChar::isMark(c)))
                continue;
            const QString text = ofCodePoints({c, c, c});
            for (const char32_t variant : {QChar::toUpper(c), QChar::toLower(c), QChar::toTitleCase(c), QChar::toCaseFolded(c)}) {
                const QString query = ofCodePoints({variant, variant, variant});
                if (found(text, query)) {
                    QVERIFY2(mayHold(text, query), qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'))));
                    ++checked;
                }
            }
        }
        QVERIFY(checked > 100000);
    }

    // Random texts over a small alphabet full of traps, and queries cut from them with their
    // letters in another case or spelling.
    void neverMissesOnRandomTexts()
    {
        const QList<char32_t> alphabet{U'а', U'б', U'е', U'ё', U'Ё', U'Е', U'л', U'К', U'к', U' ', U',', U'-', U'\n',
                                       U'ς', U'σ', U'Σ', U'ſ', U's', U'S', U'\u0301', U'\u212A', U'k',
                                       U'\U00010400', U'\U00010428', U'1', U'ß'};
        QRandomGenerator random(20250312);
        int matches = 0;
        for (int round = 0; round < 3000; ++round) {
            QList<char32_t> text;
            const int length = 5 + int(random.bounded(60));
            for (int i = 0; i < length; ++i)
                text << alphabet.at(random.bounded(int(alphabet.size())));
            const int from = int(random.bounded(length));
            const int size = 1 + int(random.bounded(qMin(8, length - from)));
            QList<char32_t> query = text.mid(from, size);
            for (char32_t &c : query) {
                switch (random.bounded(4)) {
                case 0: c = QChar::toUpper(c); break;
                case 1: c = QChar::toLower(c); break;
                case 2: c = c == U'е' ? U'ё' : c == U'ё' ? U'е' : c; break;
                default: break;
                }
            }
            const QString t = ofCodePoints(text);
            const QString q = ofCodePoints(query);
            if (!found(t, q))
                continue;
            ++matches;
            QVERIFY2(mayHold(t, q), qPrintable(t + u" | "_s + q));
        }
        QVERIFY(matches > 1000);
    }

    void queriesWithoutThreeLettersInAWordTellNothing_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("tellsNothing");
        QTest::newRow("two letters") << u"ёж"_s << true;
        QTest::newRow("short words") << u"на и в"_s << true;
        QTest::newRow("punctuation") << u"?!, —"_s << true;
        QTest::newRow("a word of three") << u"кот"_s << false;
        QTest::newRow("a short word beside a long one") << u"в проде"_s << false;
    }
    void queriesWithoutThreeLettersInAWordTellNothing()
    {
        QFETCH(QString, query);
        QFETCH(bool, tellsNothing);
        QCOMPARE(SearchSignature::query(query).tellsNothing(), tellsNothing);
        // Such a query may be held by any text, even one without a word of three letters.
        if (tellsNothing)
            QVERIFY(SearchSignature::mayHold(SearchSignature::of(u"а б"_s), SearchSignature::query(query)));
    }

    // Most texts that do not hold a word are left out: a few in a hundred may pass.
    void leavesOutMostTextsWithoutTheQuery()
    {
        QRandomGenerator random(7);
        const QString letters = u"абвгдежзийклмнопрстуфхцчшщыэюя"_s;
        int passed = 0;
        for (int i = 0; i < 200; ++i) {
            QString text;
            for (int w = 0; w < 400; ++w) {
                for (int l = 0, n = 2 + int(random.bounded(8)); l < n; ++l)
                    text += letters.at(random.bounded(int(letters.size())));
                text += u' ';
            }
            if (found(text, u"криптовалют"_s))
                continue;
            passed += mayHold(text, u"криптовалют"_s) ? 1 : 0;
        }
        QVERIFY2(passed <= 4, qPrintable(QString::number(passed)));
        // A text without a word of three letters holds no query that has one.
        QVERIFY(!mayHold(u"да, но и я"_s, u"кот"_s));
    }
};

QTEST_MAIN(TestSearchSignature)
#include "tst_searchsignature.moc"
