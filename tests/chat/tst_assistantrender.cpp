// Chat answers as styled text: time codes and their moments, bullets, inline Markdown by
// CommonMark's rules with everything else left literal, links only to web and mail addresses,
// and time codes made links in the link colour and font.

#include "chat/assistant.h"
#include "chat/inlinemarkdown.h"

#include "testmain.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <random>

namespace {

// dump() doesn't show colours, so only timeCodesWearTheLinkColourAndFont looks at this value.
const QColor linkColor(0x12, 0x34, 0xd6);

// The size and weight are read back by that same test; a change here has to be made there too.
QFont linkFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The document as text with its styled runs marked: "{b:bold}", "{i,s:…}", "{c:code}",
// "{link=<address>:text}", "{tc=<seconds>:text}".
QString dump(const QTextDocument &document)
{
    // Code is known by its font family alone, so this has to be the same system font that the
    // renderer and reference() give to code.
    const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            out += QLatin1Char('\n');
        // A fragment is a run of one format, and neighbours of equal format come as one. Two
        // documents therefore dump alike however many insertions built them, which lets a grown
        // answer be compared with one rendered whole.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.anchorHref();
            // Comes before the other flags, so a time code is shown without its weight or slant:
            // its link font would otherwise add marks that depend on the font chosen.
            if (href.startsWith(QLatin1String("talvoren-time://"))) {
                out += QStringLiteral("{tc=%1:%2}").arg(href.mid(16), fragment.text());
                continue;
            }
            QStringList flags;
            // The flags are gathered in a fixed order, b, i, s, c, link, and the expected texts
            // must list them so: "{b,i:оба}", not "{i,b:оба}".
            if (format.fontWeight() >= QFont::Bold)
                flags << "b";
            if (format.fontItalic())
                flags << "i";
            if (format.fontStrikeOut())
                flags << "s";
            if (format.fontFamilies().toStringList().contains(mono))
                flags << "c";
            if (format.isAnchor())
                flags << "link=" + href;
            out += flags.isEmpty() ? fragment.text() : "{" + flags.join(',') + ":" + fragment.text() + "}";
        }
    }
    return out;
}

// The text parsed in one piece, never split at lines: what keeping lines must not change.
QString reference(const QString &text)
{
    // CR LF is replaced before the lone CR; the other way round each CR LF would become two line
    // breaks.
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Bullets are made before the Markdown is parsed, so the parser sees "•" where a line began
    // with a hyphen or an asterisk.
    const QString listed = Assistant::bullets(normalized);
    // Without a value the parser has given up. The marker returned then matches no rendered text,
    // so the comparison fails in plain sight.
    const auto spans = InlineMarkdown::parse(listed);
    if (!spans)
        return QStringLiteral("<gave up>");
    QTextDocument document;
    QTextCursor cursor(&document);
    // The text without its markers, gathered as it goes into the document. Time codes are looked
    // for here, not in the source, so that their positions fit the document.
    QString shown;
    for (const InlineMarkdown::Span &span : *spans) {
        QTextCharFormat format;
        if (span.strong)
            format.setFontWeight(QFont::Bold);
        if (span.emphasis)
            format.setFontItalic(true);
        if (span.strike)
            format.setFontStrikeOut(true);
        if (span.code)
            format.setFontFamilies(QStringList{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        if (!span.href.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(span.href);
        }
        // A line feed in the text starts a new block, which also takes one position, so an index
        // in `shown` stays a position in the document.
        cursor.insertText(span.text, format);
        shown += span.text;
    }
    for (const Assistant::TimeCode &code : Assistant::timecodes(shown)) {
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(QStringLiteral("talvoren-time://%1").arg(qint64(code.seconds)));
        QTextCursor range(&document);
        range.setPosition(int(code.position));
        range.setPosition(int(code.position + code.length), QTextCursor::KeepAnchor);
        // Merging adds the anchor and leaves the other properties as they were. Colour and font
        // are not set, as dump() doesn't report them for a time code.
        range.mergeCharFormat(format);
    }
    return dump(document);
}

} // namespace

// There is no state between tests. Three ways to the same document are set against each other
// through dump(): Assistant::rendered makes it in one go, AnswerDocument keeps one document and
// updates it at each show(), and reference() builds it by hand from the parser's spans.
class TestAssistantRender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each find is written "position+length=seconds", with the brackets in the length. In "в
    // [1:05] сказал" the code starts at 2, is 6 long and means 60 + 5 = 65.
    void timecodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        QTest::newRow("minutes and seconds") << "в [1:05] сказал" << "2+6=65";
        QTest::newRow("hours") << "[01:02:03]" << "0+10=3723";
        QTest::newRow("the largest minutes") << "[99:59]" << "0+7=5999";
        // A range is one time code over its whole length, but its moment is the start: 12 × 60 +
        // 34 = 754, whatever the end says.
        QTest::newRow("a range with an en dash") << "[12:34–13:10]" << "0+13=754";
        QTest::newRow("a range with spaced hyphen") << "[12:34 - 13:10]" << "0+15=754";
        QTest::newRow("a range with an em dash and hours") << "[1:02:03—1:05:00]" << "0+17=3723";
        // Seconds stop at 59, with or without hours; the text is then no time code at all, rather
        // than one carried over to the next minute.
        QTest::newRow("sixty seconds") << "[5:60]" << "";
        QTest::newRow("seventy-five seconds after hours") << "[1:02:75]" << "";
        QTest::newRow("parentheses") << "(12:34)" << "";
        QTest::newRow("a space after the bracket") << "[ 12:34]" << "";
        QTest::newRow("three digits") << "[123:45]" << "";
        // Only ASCII digits count, though Unicode calls these digits as well.
        QTest::newRow("digits of another script") << "[١٢:٣٤]" << "";
        QTest::newRow("fullwidth digits") << "[１２:３４]" << "";
        // The first code is 7 long and " и " is 3, so the second starts at 10; its two hours are
        // 7200 seconds.
        QTest::newRow("two in one text") << "[00:05] и [2:00:00]" << "0+7=5 10+9=7200";
    }

    void timecodes()
    {
        QFETCH(QString, text);
        QFETCH(QString, found);
        QStringList got;
        for (const Assistant::TimeCode &code : Assistant::timecodes(text))
            got << QStringLiteral("%1+%2=%3").arg(code.position).arg(code.length).arg(code.seconds);
        QCOMPARE(got.join(' '), found);
    }

    // A hyphen or an asterisk becomes a bullet only as the first thing on its line after any
    // indent and with a space behind it. One character replaces one, so the indent and the rest of
    // the line stay in place.
    void bullets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hyphen") << "- пункт" << "• пункт";
        QTest::newRow("indented asterisk") << "  * пункт" << "  • пункт";
        QTest::newRow("every line, tabs kept") << "Итог:\n- один\n\t- два\n* три" << "Итог:\n• один\n\t• два\n• три";
        QTest::newRow("hyphen without a space") << "-пункт" << "-пункт";
        // The first asterisk is followed by another, not by a space, so bold at the start of a
        // line is left for the Markdown parser.
        QTest::newRow("bold at the start") << "**жирный** текст" << "**жирный** текст";
        QTest::newRow("en dash") << "– пункт" << "– пункт";
        QTest::newRow("inside a line") << "раз - два" << "раз - два";
    }

    void bullets()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(Assistant::bullets(text), shown);
    }

    // Syntax that isn't accepted comes back exactly as written, markers included, so nothing of an
    // answer is lost. The second column turns time codes on; where it is false, a bracketed time
    // must stay plain text.
    void rendered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("timecodes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Просто текст." << false << "Просто текст.";
        QTest::newRow("strong and emphasis") << "**жирный** и *курсив*" << false << "{b:жирный} и {i:курсив}";
        QTest::newRow("underscores") << "__жирный__ и _курсив_" << false << "{b:жирный} и {i:курсив}";
        QTest::newRow("both") << "***оба***" << false << "{b,i:оба}";
        // The strong part inside keeps the emphasis round it, so one pair of asterisks gives three
        // runs.
        QTest::newRow("nested") << "*курсив **и жирный** внутри*" << false
                                << "{i:курсив }{b,i:и жирный}{i: внутри}";
        QTest::newRow("code") << "вызови `make  test`" << false << "вызови {c:make  test}";
        QTest::newRow("code keeps its markers") << "`**не жирный**`" << false << "{c:**не жирный**}";
        QTest::newRow("strikethrough") << "~~было~~ стало ~тоже~" << false << "{s:было} стало {s:тоже}";
        QTest::newRow("web link") << "[сайт](https://example.com/a?b=1)" << false
                                  << "{link=https://example.com/a?b=1:сайт}";
        // The title is dropped: only the address and the link's text reach the document.
        QTest::newRow("link with a title") << "[сайт](https://example.com \"заголовок\")" << false
                                           << "{link=https://example.com:сайт}";
        QTest::newRow("styled link text") << "[**сайт**](https://example.com)" << false
                                          << "{b,link=https://example.com:сайт}";
        QTest::newRow("autolink") << "см. <https://example.com/x>" << false
                                  << "см. {link=https://example.com/x:https://example.com/x}";
        // The address gets "mailto:" in front, while the text shown stays as typed.
        QTest::newRow("mail autolink") << "<anna@example.com>" << false
                                       << "{link=mailto:anna@example.com:anna@example.com}";
        QTest::newRow("mailto link") << "[Анне](mailto:anna@example.com)" << false
                                     << "{link=mailto:anna@example.com:Анне}";
        QTest::newRow("escapes") << "\\*не курсив\\* и \\[не ссылка\\]" << false << "*не курсив* и [не ссылка]";
        QTest::newRow("unmatched markers") << "**не закрыто и _тоже" << false << "**не закрыто и _тоже";
        // A marker with spaces on both sides neither opens nor closes, so a multiplication is not
        // slanted.
        QTest::newRow("spaced asterisks") << "2 * 3 * 4" << false << "2 * 3 * 4";
        QTest::newRow("underscores inside words") << "snake_case_name" << false << "snake_case_name";
        QTest::newRow("block syntax stays") << "# Заголовок\n> цитата\n| a | b |\n1. один" << false
                                            << "# Заголовок\n> цитата\n| a | b |\n1. один";
        QTest::newRow("emphasis stops at a blank line") << "*начало\n\nконец*" << false << "*начало\n\nконец*";
        // A line of only spaces and tabs ends the paragraph as an empty one does, so the markers
        // on its two sides don't pair, and its blanks are kept.
        QTest::newRow("a blank line of spaces") << "**раз\n \t\nдва**" << false << "**раз\n \t\nдва**";
        QTest::newRow("paragraphs each styled") << "*раз*\n\n`два`" << false << "{i:раз}\n\n{c:два}";
        QTest::newRow("spaces and line breaks kept") << "два  пробела\n\n  и отступ " << false
                                                     << "два  пробела\n\n  и отступ ";
        QTest::newRow("CR LF line ends") << "раз\r\nдва\rтри" << false << "раз\nдва\nтри";
        QTest::newRow("bullets with Markdown") << "- пункт **важно**\n* ещё" << false << "• пункт {b:важно}\n• ещё";
        QTest::newRow("raw HTML") << "<b>жирный</b> <img src=x onerror=alert(1)>" << false
                                  << "<b>жирный</b> <img src=x onerror=alert(1)>";
        // The whole form stays literal: the part in brackets must not be taken for a link after a
        // stray exclamation mark.
        QTest::newRow("an image") << "![кот](https://example.com/cat.png)" << false
                                  << "![кот](https://example.com/cat.png)";
        // In this row and the ones after it the target is neither a web nor a mail address. The
        // link isn't made and the address stays in sight; that goes for the program's own
        // talvoren-word scheme and for a relative path too.
        QTest::newRow("a file link") << "[пароли](file:///etc/passwd)" << false << "[пароли](file:///etc/passwd)";
        QTest::newRow("a script link") << "[нажми](javascript:alert(1))" << false << "[нажми](javascript:alert(1))";
        QTest::newRow("a data link") << "[x](data:text/html,hi)" << false << "[x](data:text/html,hi)";
        QTest::newRow("a word link") << "[слово](talvoren-word://1/2)" << false << "[слово](talvoren-word://1/2)";
        QTest::newRow("a file autolink") << "<file:///etc/passwd>" << false << "<file:///etc/passwd>";
        QTest::newRow("a relative link") << "[тут](docs/a.md)" << false << "[тут](docs/a.md)";
        QTest::newRow("a bracket without a target") << "[12:34] и [сноска]" << false << "[12:34] и [сноска]";
        QTest::newRow("time codes") << "Анна [12:34] и Борис [1:02:03–1:03:00]." << true
                                    << "Анна {tc=754:[12:34]} и Борис {tc=3723:[1:02:03–1:03:00]}.";
        // The bold gives way to the time code, which is why no "b" is expected; the text after it
        // was outside the markers and is plain.
        QTest::newRow("a bold time code") << "**[12:34]** решили" << true << "{tc=754:[12:34]} решили";
        // The brackets are used up as link syntax, so the text left is "12:34", which without
        // brackets is no time code, and the web address stays.
        QTest::newRow("a link whose text is a time code") << "[12:34](https://example.com)" << true
                                                          << "{link=https://example.com:12:34}";
        QTest::newRow("time codes off") << "Анна [12:34]" << false << "Анна [12:34]";
        QTest::newRow("from the first seconds") << "[00:59] и [0:00:01]" << true
                                               << "{tc=59:[00:59]} и {tc=1:[0:00:01]}";
        // The hyphen is replaced one for one and the line break counts as one, so the code is
        // found in its right place on the second line.
        QTest::newRow("on a second line after a bullet") << "Итог\n- [00:10] старт" << true
                                                         << "Итог\n• {tc=10:[00:10]} старт";
    }

    void rendered()
    {
        QFETCH(QString, text);
        QFETCH(bool, timecodes);
        QFETCH(QString, shown);
        const auto document = Assistant::rendered(text, timecodes, linkColor, linkFont());
        QCOMPARE(dump(*document), shown);
    }

    // One code stands inside emphasis and one outside, so both the replaced and the plain
    // surroundings are tried.
    void timeCodesWearTheLinkColourAndFont()
    {
        const auto document = Assistant::rendered(QStringLiteral("*курсив [12:34]* и [03:00]"), true, linkColor,
                                                  linkFont());
        int seen = 0;
        // Only the first block is walked, which is the whole document as long as the text has no
        // line break.
        for (auto it = document->begin().begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.anchorHref().startsWith(QLatin1String("talvoren-time://")))
                continue;
            ++seen;
            QCOMPARE(format.foreground().color(), linkColor);
            QCOMPARE(format.font().pixelSize(), 13);
            QCOMPARE(format.fontWeight(), int(QFont::DemiBold));
            // The link font replaces the emphasis around it.
            QVERIFY(!format.fontItalic());
        }
        // Without this count the test would pass with no time code in the document, as the checks
        // in the loop would not run.
        QCOMPARE(seen, 2);
    }

    void aTextTheParserGivesUpOnIsShownPlain()
    {
        // Emphasis nested deeper than any answer has.
        QString open;
        QString close;
        // The closing half grows at its front, so the innermost pair, number 79, meets in the
        // middle and pair 0 is outermost: "*a0 *a1 … a1* a0*".
        for (int i = 0; i < 80; ++i) {
            open += QStringLiteral("*a%1 ").arg(i);
            close = QStringLiteral(" a%1*").arg(i) + close;
        }
        const QString text = QStringLiteral("- ") + open + QStringLiteral("[12:34]") + close;
        const auto document = Assistant::rendered(text, true, linkColor, linkFont());
        // Giving up affects only the Markdown: its asterisks stay as typed, while the bullet and
        // the time code, which don't come from the parser, are still made.
        QCOMPARE(dump(*document), QStringLiteral("• ") + open + QStringLiteral("{tc=754:[12:34]}") + close);
    }

    void aGrowingAnswerEndsAsTheWholeOneRenders_data()
    {
        QTest::addColumn<QString>("text");
        // With CR LF ends, one of the showings stops between the two characters. The lone CR is a
        // line break by then, and the LF that follows must not add a second.
        QTest::newRow("bullets, styles, links, time codes")
            << "Итог:\r\n- **база** [00:12] первой;\n- *сервисы* `kubectl apply` [1:02–1:20]\n"
               "- см. [план](https://example.com/plan) и <https://example.com>\n\nГотово [12:34].";
        // The closers come on a later line than their openers, so a line already shown as plain
        // has to be styled after the fact.
        QTest::newRow("emphasis and code across lines") << "Раз *два\nтри* четыре `код\nещё` конец\nи всё";
        QTest::newRow("an opener that never closes") << "**не закрыто\n- пункт [00:05]\n- ещё *курсив*\nконец";
        // Until the closing parenthesis arrives the link is literal text over two lines; then it
        // becomes one link. The image split the same way must stay literal to the end.
        QTest::newRow("a link split over lines") << "[ссылка](\nhttps://example.com)\n[12:34]\n![кот](\nx.png)";
        // Blank lines lie between the two markers, so the late asterisk must not reach back and
        // slant what is already shown.
        QTest::newRow("a late closer") << "*начало\n\nсередина\n\nконец*";
    }

    void aGrowingAnswerEndsAsTheWholeOneRenders()
    {
        QFETCH(QString, text);
        // One object through all the showings, as its kept lines are what is under test; a new one
        // each time would hide a stale line.
        Assistant::AnswerDocument answer(true, linkColor, linkFont());
        // Shown as it streams in, a character at a time: at every step the document is the one
        // that rendering the text so far makes.
        for (qsizetype end = 0; end <= text.size(); ++end) {
            // Starts with the empty text and ends with the whole one, so half a marker, half an
            // address and half a time code are each shown on the way.
            answer.show(text.left(end));
            const auto whole = Assistant::rendered(text.left(end), true, linkColor, linkFont());
            QCOMPARE(dump(*answer.document()), dump(*whole));
        }
        // A caret added after the text goes with the next showing.
        QTextCursor caret(answer.document());
        // The caret is put into the document behind the answer's back. Showing the same text again
        // must remove it, even though nothing in the text has changed.
        caret.setPosition(answer.end());
        caret.insertText(QStringLiteral(" ▍"));
        answer.show(text);
        QCOMPARE(dump(*answer.document()), dump(*Assistant::rendered(text, true, linkColor, linkFont())));
        // rendered() may share its code with the growing answer, so the result is also held
        // against the parse in one piece.
        QCOMPARE(dump(*answer.document()), reference(text));
        // Another text altogether replaces it.
        answer.show(QStringLiteral("Другое"));
        // The new text doesn't continue the old one, so no kept line may survive.
        QCOMPARE(dump(*answer.document()), QStringLiteral("Другое"));
    }

    void aGrowingAnswerRendersOnlyItsLastParagraphAgain_data()
    {
        QTest::addColumn<QString>("opening");
        // The blank line ends the reach of these markers. If they were carried on as still open,
        // each later paragraph would have to be looked at again.
        QTest::newRow("openers that never close") << QStringLiteral("*открыто **тоже `и это [и скобка\n\n");
        QTest::newRow("plain paragraphs") << QString();
    }

    void aGrowingAnswerRendersOnlyItsLastParagraphAgain()
    {
        // A long answer, the last of its paragraphs growing: each showing changes no more of the
        // document than that paragraph, however much was left open before it.
        QFETCH(QString, opening);
        // Some 2,000 finished paragraphs come first, each with emphasis and a time code. The
        // remainder by 60, padded to two digits, keeps the seconds valid, from [00:00] to [00:59].
        // The last paragraph ends with an open asterisk.
        QString text = opening;
        for (int i = 0; i < 2000; ++i)
            text += QStringLiteral("Абзац %1 с *курсивом* и [00:%2].\n\n").arg(i).arg(i % 60, 2, 10, QLatin1Char('0'));
        text += QStringLiteral("Последний *открыт");
        Assistant::AnswerDocument answer(true, linkColor, linkFont());
        answer.show(text);
        // Laid out, as a view lays it out: only then are its changes told.
        answer.document()->documentLayout();
        int touched = 0;
        // Connected after the first show(), so filling the document isn't counted. The largest
        // single change is kept, characters removed plus characters added.
        connect(answer.document(), &QTextDocument::contentsChange, this,
                [&](int, int removed, int added) { touched = std::max(touched, removed + added); });
        // The last piece closes an asterisk opened before the first, with a line break between
        // them, so the whole paragraph changes its style at once.
        for (const QString piece : {QStringLiteral(" и растёт"), QStringLiteral("\nи дальше"), QStringLiteral(" до конца*")}) {
            text += piece;
            answer.show(text);
        }
        // Replacing the last paragraph whole takes out about 35 characters and puts in 43, some 78
        // together, while a single paragraph more on each showing would soon add up. More than
        // zero proves that the signal came at all.
        QVERIFY2(touched > 0 && touched < 120, qPrintable(QString::number(touched)));
        QCOMPARE(dump(*answer.document()), dump(*Assistant::rendered(text, true, linkColor, linkFont())));
        // The emphasis runs over the line break, and dump() shows it once for each block.
        QVERIFY(dump(*answer.document()).endsWith(QStringLiteral("Последний {i:открыт и растёт}\n{i:и дальше до конца}")));
    }

    void keptLinesNeverChangeHowATextReads()
    {
        // Texts made of Markdown's markers, line breaks and time codes, shown as they grow by a
        // few characters at a time: each ends as the same text parsed in one piece.
        const QString alphabet = QStringLiteral("**__~~``[]()<>!\\ a b\n\n:12:34[]https://x.ru mailto:a@b.c \r-");
        // A fixed seed, so a failing round comes again on the next run with the same library.
        std::mt19937 random(29);
        std::uniform_int_distribution<int> length(0, 90);
        // Both ends of the distribution count, hence the size less one. A marker that is in the
        // alphabet more than once is drawn more often, which makes pairs likely.
        std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
        std::uniform_int_distribution<int> step(1, 7);
        for (int round = 0; round < 400; ++round) {
            QString text;
            for (int i = length(random); i > 0; --i)
                text += alphabet.at(pick(random));
            Assistant::AnswerDocument answer(true, linkColor, linkFont());
            // The step is at least 1, so the loop ends, and it is drawn anew each time. The loop
            // may stop short of the end, so the full text is shown once more after it. A length of
            // 0 leaves only that showing.
            for (qsizetype end = 0; end < text.size(); end += step(random))
                answer.show(text.left(end));
            answer.show(text);
            // Here only the final document is compared, not each step: whatever lines were kept on
            // the way, the end must be that of a single parse.
            QCOMPARE(dump(*answer.document()), reference(text));
        }
    }

    void longAnswersStayQuick()
    {
        // Thousands of unmatched markers would make a careless search quadratic; the answer still
        // comes back styled.
        QString text;
        for (int i = 0; i < 5000; ++i)
            text += QStringLiteral("*a _b [c ");
        // The one pair that does match comes after 15,000 openers that don't, in 45,000
        // characters.
        text += QStringLiteral("**конец**");
        const auto document = Assistant::rendered(text, true, linkColor, linkFont());
        // Bold proves that the parser didn't give up, as the asterisks would then still be there;
        // and with no "i" beside it, none of the earlier asterisks was paired with the closing
        // ones.
        QVERIFY(dump(*document).endsWith(QStringLiteral("{b:конец}")));
    }
};

// Unlike the prompt's tests, these need a GUI application, since they ask the font database for
// the system's fixed font and lay out a text document.
QTEST_MAIN(TestAssistantRender)
#include "tst_assistantrender.moc"
