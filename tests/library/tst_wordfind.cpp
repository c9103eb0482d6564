// The quick word search of a correction finds exactly the words that the word rule
// (Turns::words) finds: the same words equal to the clicked one ignoring case, at the same
// places, and the same number of words, whatever joins, surrounds or splits them.

#include "library/turns.h"
#include "library/wordfind.h"

#include "testmain.h"

#include <QTest>

namespace {

// The word rule's words of `text` equal to `word` ignoring case.
QList<TextRange> byTheRule(const QString &text, const QString &word)
{
    // Turns::words supplies the ranges in its own order and this only filters them, so the result
    // keeps that order. The comparison folds case but does not normalise, so a composed and a
    // decomposed accent stay different.
    QList<TextRange> found;
    for (const TextRange &range : Turns::words(text))
        if (QStringView(text).sliced(range.position, range.length).compare(word, Qt::CaseInsensitive) == 0)
            found.append(range);
    return found;
}

} // namespace

class TestWordFind : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows carry no expected result: the rule computes it at run time, so a new row needs only
    // a text and a word.
    void sameAsTheWordRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::newRow("plain") << "кубер стоит, Кубер работает и КУБЕР молчит" << "кубер";
        QTest::newRow("inside longer words") << "кубернетес и кубер-шмубер, кубер’s и subкубер" << "кубер";
        QTest::newRow("a hyphenated word") << "кубер-шмубер и кубер шмубер, кубер-шмубер-" << "кубер-шмубер";
        QTest::newRow("joiners that join nothing") << "-кубер- 'кубер' кубер--шмубер ’кубер" << "кубер";
        QTest::newRow("digits join letters") << "ok2 2ok ok ok_ok ok.ok" << "ok";
        // A plain substring search would hit offsets 0, 2 and 4 inside "okokok", so this row
        // exercises the check of what stands on both sides of a hit.
        QTest::newRow("a word within a repeated run") << "okokok ok ok-ok" << "ok";
        QTest::newRow("ё and е are different here") << "ёлка елка Ёлка" << "елка";
        QTest::newRow("a combining accent is no letter") << QString::fromUtf8("cafe\u0301 cafe") << "cafe";
        // 𝐀 takes two UTF-16 units, and places are counted in units: the last "ok" starts at 10,
        // not at 8 as a count of characters would give.
        QTest::newRow("letters beyond the first plane") << QString::fromUtf8("𝐀ok ok𝐀 ok") << "ok";
        // The surrogate is appended as a QChar because UTF-8 has no valid encoding for half a
        // pair.
        QTest::newRow("a lone surrogate") << QStringLiteral("ok") + QChar(0xD800) + QStringLiteral("ok ok") << "ok";
        QTest::newRow("not one word") << "да нет да" << "да нет";
        QTest::newRow("with punctuation") << "да, нет." << "да,";
        QTest::newRow("empty") << "да" << "";
        QTest::newRow("Thai, whole syllables") << "น้ำหน้า น้ำ น้ำใจ น" << "น้ำ";
        QTest::newRow("Thai, a letter without its marks") << "น้ำหน้า น้ำ น" << "น";
        // The text mixes "e" plus U+0301 (five units for the word) with the single letter U+00E9
        // (four units).
        QTest::newRow("a word with its combining accent")
            << QString::fromUtf8("cafe\u0301 caf\u00e9 cafe\u0301s cafe\u0301") << QString::fromUtf8("cafe\u0301");
        QTest::newRow("a digit and its keycap") << QString::fromUtf8("1\uFE0F\u20E3 1 21\uFE0F\u20E3") << "1";
        QTest::newRow("a keycap's word") << QString::fromUtf8("1\uFE0F\u20E3 1 1\uFE0F\u20E3")
                                         << QString::fromUtf8("1\uFE0F\u20E3");
        QTest::newRow("Chinese with Latin and digits") << "我们用Python3写代码，Python3" << "Python3";
        QTest::newRow("emoji part words") << QString::fromUtf8("ok👍🏽ok 🇷🇺ok") << "ok";
    }

    void sameAsTheWordRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        // Comparing the lists checks their length and order too, so a missed, extra or repeated
        // place fails the row.
        QCOMPARE(WordFind::equalTo(text, word), byTheRule(text, word));
        QCOMPARE(WordFind::count(text), Turns::words(text).size());
        // The searched word is counted as a text of its own, which adds short inputs, the empty
        // string among them.
        QCOMPARE(WordFind::count(word), Turns::words(word).size());
    }
};

QTEST_APPLESS_MAIN(TestWordFind)
#include "tst_wordfind.moc"
