// What a turn shows: the time code, the composed text with its links, tint, highlights and
// paragraphs (a long one cut at a blank), where each word stands in it, and how shown positions
// map back to words.

#include "library/glossary.h"
#include "player/timecode.h"
#include "transcript/turntext.h"

#include "testenv.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Mark = ComposedText::Mark;
using Words = std::optional<std::pair<qsizetype, qsizetype>>;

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
    QString s = QString(count - 1, u'а');
    s += u'.';
    return s;
}

QStringList texts(const ComposedText &composed, Mark mark)
{
    QStringList out;
    for (const ComposedText::Span &span : composed.marked(mark))
        out.append(composed.text.mid(span.range.position, span.range.length));
    return out;
}

TurnText shownOf(const QString &text)
{
    TurnText turn;
    turn.turn = turnOf(text);
    return turn;
}

} // namespace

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
        QTest::newRow("64.5 ties to even") << 64.5 << "01:04";
        QTest::newRow("59.5 ties to even") << 59.5 << "01:00";
        QTest::newRow("60.5") << 60.5 << "01:00";
        QTest::newRow("3599.4") << 3599.4 << "59:59";
        QTest::newRow("3599.5 stays below an hour") << 3599.5 << "60:00";
        QTest::newRow("3599.6") << 3599.6 << "60:00";
        QTest::newRow("3600") << 3600.0 << "1:00:00";
        QTest::newRow("3725") << 3725.0 << "1:02:05";
        QTest::newRow("36000") << 36000.0 << "10:00:00";
        QTest::newRow("negative") << -5.0 << "-00:05";
        QTest::newRow("not a number") << qQNaN() << "--:--";
        QTest::newRow("infinite") << qInf() << "--:--";
        QTest::newRow("huge") << 1e300 << "277777777:46:40";
    }

    void timeCode()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(clock(seconds), text);
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("linked");
        QTest::newRow("comma and full stop") << "Привет, мир." << QStringList{"Привет, ", "мир."};
        QTest::newRow("a leading dash has none") << "— Да, конечно" << QStringList{"Да, ", "конечно"};
        QTest::newRow("inner hyphens and apostrophes") << "кто-то O'Brien rock’n’roll"
                                                       << QStringList{"кто-то ", "O'Brien ", "rock’n’roll"};
        QTest::newRow("a decimal number is two words") << "3.14 раза" << QStringList{"3.", "14 ", "раза"};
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
        for (qsizetype i = 0; i < spans.size(); ++i)
            QCOMPARE(spans.at(i).link, QStringLiteral("talvoren-word://7/%1").arg(i));
    }

    void withoutLinksTheRestStays()
    {
        QTemporaryDir root;
        Glossary glossary(root.path());
        glossary.setText(QStringLiteral("Kubernetes ← кубер\n"));
        const QString text = sentenceOf(330) + QStringLiteral(" Мы ставим Kubernetes.");
        TurnText with = shownOf(text);
        with.color = DynamicColor::dynamic(0xFF0000, 0xFF0000);
        with.glossary = &glossary;
        with.found = {{0, 3}};
        with.links = true;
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
        QVERIFY(with == without ? false : true);
    }

    void glossaryTint()
    {
        QTemporaryDir root;
        Glossary glossary(root.path());
        glossary.setText(QStringLiteral("API\n# комментарий\nПостгрес <- постгресс\n"));
        TurnText turn = shownOf(QStringLiteral("Наш API и APIs, но не myAPI; постгресу плохо"));
        turn.glossary = &glossary;
        QCOMPARE(texts(turn.words(), Mark::Term), (QStringList{"API", "APIs", "постгресу"}));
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
        QTest::newRow("the current one only strong") << two << std::optional<TextRange>({10, 4}) << QStringList{"один"}
                                                     << QStringList{"один"};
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
        QTest::addColumn<QList<qsizetype>>("after");
        // Punctuation ending after characters 150 and 330 of a 700-character turn.
        const QString seven = sentenceOf(150) + u' ' + u'Б' + sentenceOf(179) + u' ' + u'В' + QString(368, u'в');
        QTest::newRow("the first break after 330") << seven << QList<qsizetype>{331};
        QTest::newRow("exactly 320 is enough") << sentenceOf(320) + QStringLiteral(" Дальше") << QList<qsizetype>{320};
        QTest::newRow("319 is not") << sentenceOf(319) + QStringLiteral(" Дальше") << QList<qsizetype>{};
        QTest::newRow("lower case is no sentence") << sentenceOf(400) + QStringLiteral(" дальше") << QList<qsizetype>{};
        QTest::newRow("a digit neither") << sentenceOf(400) + QStringLiteral(" 5 раз") << QList<qsizetype>{};
        QTest::newRow("nor a quotation mark") << sentenceOf(400) + QStringLiteral(" «Так»") << QList<qsizetype>{};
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
        for (const TextRange &cut : TurnText::paragraphBreaks(text, 320)) {
            QVERIFY(text.at(cut.position - 1) == u'.' || text.at(cut.position - 1) == u'?'
                    || text.at(cut.position - 1) == u'…');
            QVERIFY(text.at(cut.end()).isUpper());
            starts.append(cut.position);
        }
        QCOMPARE(starts, after);
    }

    // A paragraph that goes on without a sentence end is cut at a blank all the same, so that no
    // paragraph is long to lay out; a word longer than that stays whole.
    void longParagraphsAreCutAtABlank_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("paragraphs");
        QString words;
        while (words.size() < 9000)
            words += QStringLiteral("слово  ");
        QTest::newRow("words without a sentence end") << words << 5;
        QTest::newRow("one word of 5,000 letters") << QString(5000, u'ж') << 1;
        QTest::newRow("a long word, then words") << QString(3000, u'ж') + QStringLiteral(" конец") << 2;
        QTest::newRow("blanks only at the end") << QString(3000, u'ж') + QStringLiteral("   ") << 1;
        QTest::newRow("sentences as before") << sentenceOf(330) + QStringLiteral(" Второй.") << 2;
    }

    void longParagraphsAreCutAtABlank()
    {
        QFETCH(QString, text);
        QFETCH(int, paragraphs);
        const QList<TextRange> breaks = TurnText::paragraphBreaks(text, TurnText::paragraphLength);
        QCOMPARE(breaks.size() + 1, paragraphs);
        qsizetype start = 0;
        for (const TextRange &cut : breaks) {
            QVERIFY(cut.position > start);
            for (qsizetype i = cut.position; i < cut.end(); ++i)
                QVERIFY(text.at(i).isSpace());
            QVERIFY(!text.at(cut.position - 1).isSpace());
            QVERIFY(!text.at(cut.end()).isSpace());
            start = cut.end();
        }
        const ComposedText shown = shownOf(text).words();
        QCOMPARE(shown.paragraphs().size(), paragraphs);
        const bool longWord = !text.contains(u' ') || text.startsWith(QString(3000, u'ж'));
        for (const TextRange &paragraph : shown.paragraphs())
            QVERIFY(paragraph.length <= TurnText::paragraphLongest + 1 || longWord);
        // Every word stands where the shown text has it.
        const QList<SpokenGlow::Spot> spots = TurnText::spots(text);
        const QList<TextRange> words = Turns::words(text);
        QCOMPARE(spots.size(), words.size());
        for (qsizetype i = 0; i < spots.size(); ++i) {
            const TextRange &p = shown.paragraphs().at(spots.at(i).paragraph);
            QCOMPARE(shown.text.mid(p.position + spots.at(i).range.position, spots.at(i).range.length),
                     text.mid(words.at(i).position, words.at(i).length));
        }
    }

    void shownParagraphs()
    {
        const QString text = sentenceOf(330) + QStringLiteral("   Второй абзац.");
        TurnText turn = shownOf(text);
        turn.links = true;
        const ComposedText composed = turn.words();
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
        QCOMPARE(composed.text, QStringLiteral("первая вторая  третья"));
        QCOMPARE(composed.paragraphs().size(), 1);
    }

    void spots()
    {
        const QString text = sentenceOf(330) + QStringLiteral(" Второй абзац.");
        const QList<SpokenGlow::Spot> spots = TurnText::spots(text);
        QCOMPARE(spots.size(), 3);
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
        QCOMPARE(TurnText::words({abzac + 1, 2}, shown, text), Words({2, 3}));
    }

    void indexAtCharacter_data()
    {
        QTest::addColumn<int>("paragraph");
        QTest::addColumn<int>("offset");
        QTest::addColumn<std::optional<qsizetype>>("word");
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
        QVERIFY(!box.index(QPointF(1, 1), text));
    }

    void equality()
    {
        TurnText a = shownOf(QStringLiteral("да"));
        a.color = DynamicColor::dynamic(0xFF0000, 0xFF0000);
        TurnText b = a;
        QVERIFY(a == b);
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

QTEST_GUILESS_MAIN(TestTurnText)
#include "tst_turntext.moc"
