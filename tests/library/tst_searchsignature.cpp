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

    // A phrase whose words every text holds, but never side by side, is left out of most of them;
    // any blank but one alone between the words is no such phrase.
    void leavesOutMostTextsWithTheWordsApart()
    {
        const QStringList words{u"на"_s, u"неделе"_s, u"план"_s, u"срок"_s, u"итог"_s, u"в"_s};
        QRandomGenerator random(11);
        int passed = 0;
        for (int i = 0; i < 200; ++i) {
            QString text;
            QString last;
            for (int w = 0; w < 300; ++w) {
                QString next = words.at(random.bounded(int(words.size())));
                while (last == u"на"_s && next == u"неделе"_s)
                    next = words.at(random.bounded(int(words.size())));
                text += next + (w % 7 == 3 ? u",  "_s : u" "_s);
                last = w % 7 == 3 ? QString() : next;
            }
            text += u"на  неделе на\tнеделе"_s;
            QVERIFY(!found(text, u"на неделе"_s));
            QVERIFY(found(text, u"неделе"_s));
            passed += mayHold(text, u"на неделе"_s) ? 1 : 0;
        }
        QVERIFY2(passed <= 10, qPrintable(QString::number(passed)));
        QVERIFY(mayHold(u"план на неделе готов"_s, u"план на неделе"_s));
        QVERIFY(mayHold(u"ПЛАН НА НЕДЕЛЁ"_s, u"а неде"_s));
    }

    // Every letter and mark of every plane, in a word of three, searched for in each of its cases,
    // alone and three times over.
    void everyLetterInAnyCase()
    {
        int checked = 0;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (QChar::isSurrogate(c) || !(QChar::isLetterOrNumber(c) || QChar::isMark(c)))
                continue;
            const QString text = ofCodePoints({c, c, c});
            for (const char32_t variant : {QChar::toUpper(c), QChar::toLower(c), QChar::toTitleCase(c), QChar::toCaseFolded(c)}) {
                for (const QString &query : {ofCodePoints({variant, variant, variant}), ofCodePoints({variant})}) {
                    if (found(text, query)) {
                        QVERIFY2(mayHold(text, query), qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'))));
                        ++checked;
                    }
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

    void onlyQueriesWithoutALetterTellNothing_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("tellsNothing");
        QTest::newRow("punctuation") << u"?!, —"_s << true;
        QTest::newRow("blanks") << u"   "_s << true;
        QTest::newRow("one letter") << u"ю"_s << false;
        QTest::newRow("two letters") << u"ёж"_s << false;
        QTest::newRow("short words") << u"на и в"_s << false;
        QTest::newRow("a word of three") << u"кот"_s << false;
        QTest::newRow("a short word beside a long one") << u"в проде"_s << false;
    }
    void onlyQueriesWithoutALetterTellNothing()
    {
        QFETCH(QString, query);
        QFETCH(bool, tellsNothing);
        QCOMPARE(SearchSignature::query(query).tellsNothing(), tellsNothing);
        // Such a query may be held by any text, even one without a letter.
        if (tellsNothing)
            QVERIFY(SearchSignature::mayHold(SearchSignature::of(u"- ?"_s), SearchSignature::query(query)));
    }

    // Most texts that do not hold a word, a pair or a letter are left out: a few in a hundred
    // may pass for a word; for a letter or a pair, whose few probes may meet the bits of the
    // letters every text holds, up to a fifth.
    void leavesOutMostTextsWithoutTheQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("percent");
        QTest::newRow("a word") << u"криптовалют"_s << u"абвгдежзийклмнопрстуфхцчшщыэюя"_s << 400 << 2;
        // Texts of both letters, some of which hold them side by side.
        QTest::newRow("two letters") << u"ии"_s << u"абвгдежзийклмнопрстуфхцчшщыэюя"_s << 100 << 20;
        QTest::newRow("a letter") << u"q"_s << u"абвгдежзийклмнопрстуфхцчшщыэюяwerty"_s << 400 << 20;
    }
    void leavesOutMostTextsWithoutTheQuery()
    {
        QFETCH(QString, query);
        QFETCH(QString, letters);
        QFETCH(int, words);
        QFETCH(int, percent);
        QRandomGenerator random(7);
        int passed = 0;
        int without = 0;
        for (int i = 0; i < 200; ++i) {
            QString text;
            for (int w = 0; w < words; ++w) {
                for (int l = 0, n = 2 + int(random.bounded(8)); l < n; ++l)
                    text += letters.at(random.bounded(int(letters.size())));
                text += u' ';
            }
            if (found(text, query))
                continue;
            ++without;
            passed += mayHold(text, query) ? 1 : 0;
        }
        QVERIFY2(without >= 20, qPrintable(QString::number(without)));
        QVERIFY2(passed * 100 <= without * percent, qPrintable(QStringLiteral("%1 of %2").arg(passed).arg(without)));
        // A text without a letter holds no query that has one.
        QVERIFY(!mayHold(u"- ?"_s, query));
    }
};

QTEST_MAIN(TestSearchSignature)
#include "tst_searchsignature.moc"
