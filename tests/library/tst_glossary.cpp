/*
 * Checks a glossary stored as text lines of the form "term ← variant, variant # comment", first as
 * operations on strings and then as a file on disk. The string part runs tables of rows through
 * the static functions that parse, extend, replace, remove and mark, comparing each result with an
 * exact expected text. The file part builds a Glossary on a temporary folder and compares what the
 * file holds, what text() returns and how often textChanged fired. That folder is shared by the
 * whole class, so init() empties it before each row, and a test has to put its file in place
 * before constructing the Glossary that should read it.
 */
#include "library/glossary.h"
#include "services/log.h"
#include "services/regularfile.h"

#include "filesizelimit.h"
#include "loglines.h"
#include "testmain.h"
#include "unreadablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using Entry = Glossary::Entry;
using Entries = QList<Glossary::Entry>;

namespace {

// Readable on failure and exact: brackets keep a variant's own commas and arrows visible.
QStringList describe(const Entries &entries)
{
    QStringList result;
    for (const Entry &e : entries) {
        QString line = QString::number(e.line) + u'|' + e.term + u'|';
        for (const QString &v : e.wrong)
            line += u'[' + v + u']';
        result.append(line);
    }
    return result;
}

// A file that cannot be opened gives the same empty array as an empty file, so tests that need a
// file to be absent ask QFileInfo::exists() instead.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY here records the failure but returns only from this helper; the calling test
// carries on with its next line. The file is closed, and so flushed, when the QFile leaves scope,
// which is why callers can read it or change its date straight after.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// ReadWrite matters: WriteOnly alone would truncate the file, and this must change the date
// without touching the content. Call it after put(), since writing moves the date to the present
// again.
void setModified(const QString &path, const QDateTime &date)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(date, QFileDevice::FileModificationTime));
}

// A new QFileInfo for each call, because an existing one caches what it read and could report the
// date from before a write.
QDateTime modifiedOf(const QString &path)
{
    return QFileInfo(path).lastModified();
}

} // namespace

// Qt Test runs each private slot as a test, pairs a slot with its "_data" table by name, and calls
// init() before each row. The log has its own folder so that emptying m_root leaves it alone and
// it does not appear in the folder listings that tests compare.
class TestGlossary : public QObject {
    Q_OBJECT

    QTemporaryDir m_logDir;
    // The library folder handed to the Glossary constructor. It lives as long as the test object,
    // so whatever one row leaves in it is there for the next until init() clears it.
    QTemporaryDir m_root;

    QString file() const { return m_root.filePath(Glossary::fileName); }

private Q_SLOTS:
    // Runs once before the first test, so the log file is set by the time a Glossary reports an
    // unread file.
    void initTestCase()
    {
        Log::setFile(m_logDir.filePath("Talvoren.log"));
    }

    // Brings the folder back to empty before each test row. A QVERIFY that fails here marks the
    // row as failed and its test function is not run.
    void init()
    {
        // One of the tests may leave a directory under the glossary's own name; QFile::remove()
        // does not delete directories, so that case is handled first.
        if (QFileInfo(file()).isDir())
            QVERIFY(QDir(file()).removeRecursively());
        // System is needed because plain Files skips entries such as FIFOs and sockets on Unix,
        // and Hidden because names starting with a dot are skipped too. Leftovers would spoil the
        // listing in writtenAtomicallyAndReadBackEqual().
        for (const QString &name : QDir(m_root.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QVERIFY(QFile::remove(m_root.filePath(name)));
    }

    // --- the format ---

    void parseLine_data()
    {
        // The input is one line, so the line number in each expected entry is 0. The column names
        // must match the QFETCH names in parseLine(), and the types must match exactly.
        QTest::addColumn<QString>("line");
        QTest::addColumn<Entries>("expected");
        // Splitting on commas gives "трикер", "трекир" and an empty piece after the last comma;
        // each is trimmed and the empty one dropped.
        QTest::newRow("ascii arrow, double blank, trailing comma")
            << "Трекер <- трикер,  трекир," << Entries{{0, "Трекер", {"трикер", "трекир"}}};
        QTest::newRow("comment line") << "# Трекер ← трикер" << Entries{};
        QTest::newRow("comment after the variants")
            << "Трекер ← трикер # note" << Entries{{0, "Трекер", {"трикер"}}};
        // The comment is cut before the list is split on commas. Splitting first would leave
        // "трекир" as a second variant.
        QTest::newRow("comment inside a variant list cuts the rest")
            << "Трекер ← трикер#x, трекир" << Entries{{0, "Трекер", {"трикер"}}};
        // The cut at the first hash comes before the search for the arrow: "C# ← си шарп" becomes
        // "C", a term with no variants. This is why terms holding a hash are refused when written.
        QTest::newRow("comment inside the term hides the arrow")
            << "C# ← си шарп" << Entries{{0, "C", {}}};
        // Nothing stands before the arrow, so there is no term and the line yields no entry,
        // whatever variants follow.
        QTest::newRow("line starts with the arrow") << "← трикер" << Entries{};
        QTest::newRow("line starts with the ascii arrow") << "  <- трикер" << Entries{};
        QTest::newRow("term alone") << "Трекер" << Entries{{0, "Трекер", {}}};
        QTest::newRow("arrow with nothing after") << "Трекер ←" << Entries{{0, "Трекер", {}}};
        QTest::newRow("only empty variants") << "Трекер ← , \t,," << Entries{{0, "Трекер", {}}};
        // The line is split at its first arrow only: the term is "a", and the rest, "b ← c", is
        // one variant because it holds no comma.
        QTest::newRow("later arrow belongs to the variant")
            << "a ← b ← c" << Entries{{0, "a", {"b ← c"}}};
        // Both ASCII arrows are turned into ←, not just the one that splits the line, so the
        // variant reads "b ← c" and not "b <- c".
        QTest::newRow("later ascii arrow is read as an arrow too")
            << "a <- b <- c" << Entries{{0, "a", {"b ← c"}}};
        QTest::newRow("tabs and spaces trimmed around term and variants")
            << " \tТрекер\t ←\t трикер \t, трекир\t" << Entries{{0, "Трекер", {"трикер", "трекир"}}};
        QTest::newRow("inner blanks stay") << "Visual  Studio ← вижуал студио"
                                           << Entries{{0, "Visual  Studio", {"вижуал студио"}}};
        // QString::trimmed() would strip U+00A0 as well, so trimming here has to be narrower than
        // Qt's: blanks and tabs go, a no-break space stays part of the term.
        QTest::newRow("no-break space is not trimmed")
            << QString(QChar(0x00A0)) + "API" << Entries{{0, QString(QChar(0x00A0)) + "API", {}}};
        QTest::newRow("case stays as written")
            << "ТРЕКЕР ← ТриКер" << Entries{{0, "ТРЕКЕР", {"ТриКер"}}};
        QTest::newRow("a dash is no arrow") << "a - b" << Entries{{0, "a - b", {}}};
        QTest::newRow("a split ascii arrow is no arrow") << "a < - b" << Entries{{0, "a < - b", {}}};
        QTest::newRow("empty") << "" << Entries{};
        QTest::newRow("blanks only") << " \t " << Entries{};
        // Lines are split at the line feed, so the carriage return of a CRLF file arrives as the
        // last character of the line. Left in, it would make "трикер\r" a different variant from
        // "трикер".
        QTest::newRow("CRLF ending is not part of the last variant")
            << "Трекер ← трикер\r" << Entries{{0, "Трекер", {"трикер"}}};
        QTest::newRow("CRLF ending is not part of a lone term")
            << "Трекер\r" << Entries{{0, "Трекер", {}}};
        QTest::newRow("CRLF blank line") << "\r" << Entries{};
    }

    // Both sides go through describe(), so a mismatch prints readable lines instead of a bare "not
    // the same".
    void parseLine()
    {
        QFETCH(QString, line);
        QFETCH(Entries, expected);
        QCOMPARE(describe(Glossary::entries(line)), describe(expected));
    }

    // Whole texts, with the expected line numbers counted from 0. terms() runs on this same table.
    void entries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Entries>("expected");
        QTest::newRow("empty text") << "" << Entries{};
        QTest::newRow("line numbers count blank and comment lines")
            << "# шапка\n\nТрекер ← трикер\n  # ещё\nAPI\n"
            << Entries{{2, "Трекер", {"трикер"}}, {4, "API", {}}};
        QTest::newRow("the same term on two lines is two entries")
            << "Трекер ← трикер\nДругое\nтрекер ← трекир"
            << Entries{{0, "Трекер", {"трикер"}}, {1, "Другое", {}}, {2, "трекер", {"трекир"}}};
        QTest::newRow("CRLF text")
            << "Трекер ← трикер\r\n# x\r\nAPI\r\n" << Entries{{0, "Трекер", {"трикер"}}, {2, "API", {}}};
        // Only the line feed ends a line. A carriage return in the middle is kept as content,
        // giving the single variant "b\rc".
        QTest::newRow("a lone carriage return does not end a line")
            << "a ← b\rc" << Entries{{0, "a", {"b\rc"}}};
    }

    void entries()
    {
        QFETCH(QString, text);
        QFETCH(Entries, expected);
        QCOMPARE(describe(Glossary::entries(text)), describe(expected));
    }

    // Shares the table with entries(), so the list of terms cannot drift from the parsed entries:
    // same order, duplicates kept, comment and blank lines skipped.
    void terms_data() { entries_data(); }

    void terms()
    {
        QFETCH(QString, text);
        QFETCH(Entries, expected);
        QStringList expectedTerms;
        for (const Entry &e : expected)
            expectedTerms.append(e.term);
        QCOMPARE(Glossary::terms(text), expectedTerms);
    }

    // The two lines are identical in term and variant and differ just by line number, yet they
    // must get different ids and compare unequal. Equality also looks at the variants, which the
    // id leaves out.
    void entryIdentityAndEquality()
    {
        const Entries list = Glossary::entries("Трекер ← а\nТрекер ← а\n");
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].id(), QStringLiteral("0|Трекер"));
        QCOMPARE(list[1].id(), QStringLiteral("1|Трекер"));
        QVERIFY(list[0] != list[1]);
        QVERIFY((Entry{0, "a", {"b"}}) != (Entry{0, "a", {"c"}}));
        QVERIFY((Entry{0, "a", {"b"}}) == (Entry{0, "a", {"b"}}));
    }

    // --- text operations ---

    void adding_data()
    {
        // An unset "wrong" means that the term is added without a misheard form. The "text" column
        // is the glossary before the call and "expected" the whole text after it.
        QTest::addColumn<QString>("term");
        QTest::addColumn<std::optional<QString>>("wrong");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Typed on purpose: a row value must have exactly the type of its column, and a bare
        // std::nullopt is not a std::optional<QString>.
        const std::optional<QString> none;
        // "трекер" finds "Трекер" because case is ignored, and the line is rebuilt from its parsed
        // parts: the term as the file spells it, the old variant, then the new one. Being rebuilt,
        // it gets the ← arrow and loses its comment.
        QTest::newRow("extends the line, drops its comment, keeps the written case")
            << "трекер" << std::optional<QString>("трикер")
            << "Трекер <- трекир # from call\nДругое\n"
            << "Трекер ← трекир, трикер\nДругое\n";
        // With nothing to add the line is not rebuilt, so the comment survives here although the
        // row above loses it.
        QTest::newRow("existing variant, other case: unchanged")
            << "Трекер" << std::optional<QString>("ТРИКЕР") << "Трекер ← трикер # c\n"
            << "Трекер ← трикер # c\n";
        QTest::newRow("misheard form equal to the term, line exists: unchanged")
            << "Трекер" << std::optional<QString>("трекер") << "Трекер ← трикер\n"
            << "Трекер ← трикер\n";
        // A misheard form that equals the term apart from case says nothing new, so it is dropped
        // and the call acts as if none were given: "Трекер" is appended alone.
        QTest::newRow("misheard form equal to the term, no line: the term alone")
            << "Трекер" << std::optional<QString>("ТРЕКЕР") << "Другое\n" << "Другое\nТрекер\n";
        QTest::newRow("no misheard form, line exists: unchanged")
            << "трекер" << none << "# c\nТрекер\n" << "# c\nТрекер\n";
        QTest::newRow("no misheard form, no line") << "Трекер" << none << "API\n" << "API\nТрекер\n";
        QTest::newRow("empty text") << "Трекер" << std::optional<QString>("трикер") << ""
                                    << "Трекер ← трикер\n";
        // The missing break after "API" is supplied before appending; otherwise the two would run
        // together as "APIТрекер ← трикер". An appended line also ends with a break of its own.
        QTest::newRow("text without a final line break")
            << "Трекер" << std::optional<QString>("трикер") << "API" << "API\nТрекер ← трикер\n";
        // Two lines may hold the same term in different case. The first match in file order is
        // extended and the second stays as it was.
        QTest::newRow("only the first of two lines with the term")
            << "трекер" << std::optional<QString>("в") << "Трекер ← а\nтрекер ← б\n"
            << "Трекер ← а, в\nтрекер ← б\n";
        QTest::newRow("term without arrow gets its first variant")
            << "Трекер" << std::optional<QString>("трикер") << "  Трекер  \n" << "Трекер ← трикер\n";
        QTest::newRow("a commented-out term is not found")
            << "Трекер" << std::optional<QString>("трикер") << "# Трекер ← трекир\n"
            << "# Трекер ← трекир\nТрекер ← трикер\n";
        // The comparison ignores case but not diacritics: Ё matches ё, while ё does not match е,
        // so "ёлка" gets a new line beside "елка".
        QTest::newRow("ё and е are different letters")
            << "ёлка" << std::optional<QString>("йолка") << "елка ← олка\n"
            << "елка ← олка\nёлка ← йолка\n";
        QTest::newRow("ё and е differ in a variant too")
            << "Ёлка" << std::optional<QString>("елка") << "Ёлка ← ёлка\n" << "Ёлка ← ёлка, елка\n";
        // "a <- b <- c" parses as term "a" with the variant "b ← c"; writing that back and adding
        // "d" gives "a ← b ← c, d".
        QTest::newRow("rewritten line uses the arrow everywhere")
            << "a" << std::optional<QString>("d") << "a <- b <- c\n" << "a ← b ← c, d\n";
        QTest::newRow("rewritten line keeps its CRLF ending")
            << "Трекер" << std::optional<QString>("трикер") << "Трекер ← трекир\r\nAPI\r\n"
            << "Трекер ← трекир, трикер\r\nAPI\r\n";
        QTest::newRow("the misheard form is added as given")
            << "API" << std::optional<QString>("Эй Пи Ай") << "API ← апи\n" << "API ← апи, Эй Пи Ай\n";
    }

    // A successful call must also leave the error string empty, including the rows where the text
    // comes back unchanged.
    void adding()
    {
        QFETCH(QString, term);
        QFETCH(std::optional<QString>, wrong);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QString error;
        QCOMPARE(Glossary::adding(term, wrong, text, &error), std::optional<QString>(expected));
        QVERIFY(error.isEmpty());
    }

    void replacing_data()
    {
        // The rows wrap their numbers in qsizetype(...) because a plain 1 is an int, which Qt Test
        // rejects for a qsizetype column.
        QTest::addColumn<qsizetype>("line");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("wrong");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trims, drops the empty variant, keeps the comment")
            << qsizetype(2) << " Трекер  " << QStringList{"трикер", ""}
            << "a\nb\nТрекер ← трикер # note\nc" << "a\nb\nТрекер ← трикер  # note\nc";
        QTest::newRow("no variants: the term alone")
            << qsizetype(0) << "API" << QStringList{" ", "\t"} << "апи ← эйпиай\n" << "API\n";
        QTest::newRow("variants trimmed and joined")
            << qsizetype(0) << "a" << QStringList{" b ", "\tc"} << "x" << "a ← b, c";
        QTest::newRow("comment from its first hash to the end")
            << qsizetype(0) << "a" << QStringList{} << "x # one # two" << "a  # one # two";
        // The comment begins at the first hash, here at the very start of the line, so there is no
        // old entry to replace and the new term goes in front of the comment.
        QTest::newRow("a comment line becomes an entry with the comment after it")
            << qsizetype(0) << "a" << QStringList{} << "# заметка\n" << "a  # заметка\n";
        QTest::newRow("the empty line after a final line break")
            << qsizetype(1) << "a" << QStringList{} << "x\n" << "x\na";
        // The carriage return has to remain the last character before the line feed. Placed before
        // the comment it would sit in the middle of the line, and the line would lose its CRLF
        // ending.
        QTest::newRow("CRLF ending kept, after the comment")
            << qsizetype(0) << "a" << QStringList{"b"} << "x # n\r\ny\r\n" << "a ← b  # n\r\ny\r\n";
        QTest::newRow("past the end: unchanged")
            << qsizetype(2) << "a" << QStringList{} << "x\ny" << "x\ny";
        QTest::newRow("negative: unchanged")
            << qsizetype(-1) << "a" << QStringList{} << "x\ny" << "x\ny";
    }

    void replacing()
    {
        QFETCH(qsizetype, line);
        QFETCH(QString, term);
        QFETCH(QStringList, wrong);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Glossary::replacing(line, term, wrong, text), std::optional<QString>(expected));
    }

    // A line is removed together with one line break. Lines are counted as in replacing(), with an
    // empty last line after a final break.
    void removing_data()
    {
        QTest::addColumn<qsizetype>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("middle") << qsizetype(1) << "a\nb\nc" << "a\nc";
        QTest::newRow("first") << qsizetype(0) << "a\nb\n" << "b\n";
        // "a\nb\n" is the lines "a", "b" and "". Taking out number 2 leaves "a" and "b" joined by
        // one break, so the visible effect is that the final break disappears.
        QTest::newRow("the empty line after a final line break") << qsizetype(2) << "a\nb\n" << "a\nb";
        QTest::newRow("the only line") << qsizetype(0) << "a" << "";
        QTest::newRow("a CRLF line goes with its ending") << qsizetype(0) << "a\r\nb\r\n" << "b\r\n";
        QTest::newRow("past the end: unchanged") << qsizetype(3) << "a\nb\n" << "a\nb\n";
        QTest::newRow("negative: unchanged") << qsizetype(-1) << "a\nb" << "a\nb";
    }

    void removing()
    {
        QFETCH(qsizetype, line);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Glossary::removing(line, text), expected);
    }

    void ranges_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");  // "position:marked text", in result order

        // "cafe" followed by a combining acute accent: five code units that show as four
        // characters. The rows below use it to check that matches respect whole characters while
        // positions still count code units.
        const QString decomposed = QStringLiteral("cafe\u0301");
        // A match is blocked by a letter right before it but not by a digit: "myAPI" is skipped,
        // while "5API" matches at 20, after the digit at 19. The range then runs on to the end of
        // the word, so "APIs" is marked whole, and stops at the hyphen of "API-key".
        QTest::newRow("whole word, after a digit, before a hyphen; not inside a word")
            << QStringList{"API"} << "APIs and myAPI and 5API and API-key"
            << QStringList{"0:APIs", "20:API", "28:API"};
        QTest::newRow("case ignored") << QStringList{"api"} << "Api, API" << QStringList{"0:Api", "5:API"};
        QTest::newRow("ё is not е") << QStringList{"ёлка"} << "елка и ЁЛКА" << QStringList{"7:ЁЛКА"};
        QTest::newRow("a letter of another script blocks it")
            << QStringList{"API"} << "яAPI" << QStringList{};
        QTest::newRow("punctuation and line breaks do not block it")
            << QStringList{"API"} << "(API)\nAPI." << QStringList{"1:API", "6:API"};
        // Positions: "трекеры" fills 0 to 6, "трекер2го" starts at 9 after the comma and blank,
        // and the last word starts at 21. The apostrophe is neither letter nor digit, so it ends
        // the run there.
        QTest::newRow("runs on over letters and digits of any script")
            << QStringList{"Трекер"} << "трекеры, трекер2го и трекер’а"
            << QStringList{"0:трекеры", "9:трекер2го", "21:трекер"};
        // The result is grouped by term and not sorted by position: "b" at 2 comes before "a" at
        // 0. Code that needs text order has to sort.
        QTest::newRow("each term's ranges after the previous term's")
            << QStringList{"b", "a"} << "a b a" << QStringList{"2:b", "0:a", "4:a"};
        QTest::newRow("the same term twice marks twice")
            << QStringList{"a", "a"} << "a" << QStringList{"0:a", "0:a"};
        // The first match is the "x" at 0, whose range runs on to all of "x5x". The search resumes
        // at 1, not 3, and finds the "x" at 2, which a digit does not block. Ranges of one term
        // can therefore overlap.
        QTest::newRow("the next search starts after the match, not after the run")
            << QStringList{"x"} << "x5x" << QStringList{"0:x5x", "2:x"};
        // The match covers 0 and 1 and the range runs on to 2. The search resumes at 2, where a
        // single "a" is left, too short for "aa".
        QTest::newRow("overlapping occurrences are found once")
            << QStringList{"aa"} << "aaa" << QStringList{"0:aaa"};
        QTest::newRow("a term of several words")
            << QStringList{"Visual Studio"} << "в Visual Studio Code" << QStringList{"2:Visual Studio"};
        QTest::newRow("an accent typed as a mark belongs to its letter")
            << QStringList{"caf"} << decomposed + " caf" << QStringList{"0:" + decomposed, "6:caf"};
        // At 0 the letters c, a, f, e do match, but the match would end between the "e" and its
        // accent. The plain word starts at 6, after five code units and a blank.
        QTest::newRow("a term does not match a letter without its accent")
            << QStringList{"cafe"} << decomposed + " cafe" << QStringList{"6:cafe"};
        QTest::newRow("no match inside a letter with its accent")
            << QStringList{"e"} << decomposed + " e" << QStringList{"6:e"};
        // Deep in long texts, where characters are found around each match alone.
        const QString thai = QStringLiteral("สวัสดีครับวันนี้เราจะประชุมเรื่องงบประมาณ");
        // Over 3000 code units of Thai, written without blanks and full of vowel signs and tone
        // marks.
        QString longThai;
        while (longThai.size() < 3000)
            longThai += thai;
        // One blank separates the long run from the term under test, so the match begins at size +
        // 1.
        const QString at = QString::number(longThai.size() + 1) + u':';
        // The long run holds the same syllable many times, but there a letter stands right before
        // it, which blocks it. The one after the blank is the single expected result.
        QTest::newRow("a term with its marks, deep in a long run of Thai")
            << QStringList{QStringLiteral("นี้")} << longThai + QStringLiteral(" นี้.")
            << QStringList{at + QStringLiteral("นี้")};
        // The term lacks the tone mark that follows in the text, so a match would end inside a
        // character. Same rule as for "cafe" above, now far into the text.
        QTest::newRow("no match ending inside a Thai character")
            << QStringList{QStringLiteral("นี")} << longThai + QStringLiteral(" นี้.") << QStringList{};
        // The range is the 7 letters of "Release" plus the 1500 code units of Thai after it; the
        // full stop ends it. Running on must not stop early at some internal window.
        QTest::newRow("runs on over a long run of Thai to its end")
            << QStringList{"Release"} << longThai + " Release" + longThai.left(1500) + "."
            << QStringList{at + "Release" + longThai.left(1500)};
        // 600 times "x " fills 0 to 1199, the accented word 1200 to 1204, and a blank 1205, which
        // puts the lone "e" at 1206.
        QTest::newRow("no match inside a letter with its accent, far into the text")
            << QStringList{"e"} << QString("x ").repeated(600) + decomposed + " e"
            << QStringList{"1206:e"};
        // The first "a" carries 600 marks, so it and they fill 0 to 600 as one character and it
        // must not match as a bare "a". After the blank at 601 the plain "a" stands at 602.
        QTest::newRow("a letter with more marks than any stretch looks at")
            << QStringList{"a"} << "a" + QString(QChar(0x0301)).repeated(600) + " a" << QStringList{"602:a"};
        QTest::newRow("an empty term marks nothing") << QStringList{""} << "abc" << QStringList{};
        QTest::newRow("no terms") << QStringList{} << "abc" << QStringList{};
        QTest::newRow("empty text") << QStringList{"API"} << "" << QStringList{};
    }

    // Each range is turned back into the text it covers, so a wrong length shows up as wrong text
    // and not as a bare number.
    void ranges()
    {
        QFETCH(QStringList, terms);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QStringList found;
        for (const TextRange &range : Glossary::ranges(terms, text))
            found.append(QString::number(range.position) + u':' + text.mid(range.position, range.length));
        QCOMPARE(found, expected);
    }

    // With "at" unset each word equal to "word" is replaced; with "at" set, the word of that
    // number, counted from 0, is replaced and "word" is not looked at. An empty "with" removes the
    // word.
    void replacingWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qsizetype>>("at");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("expected");
        const std::optional<qsizetype> every;

        QTest::newRow("every equal word, ignoring case")
            << "два" << "Два раза два" << every << "три" << "три раза три";
        QTest::newRow("whole words only")
            << "API" << "APIs, API и myAPI" << every << "REST" << "APIs, REST и myAPI";
        // "API-key" counts as one word here, so it is not equal to "API". ranges() differs: it
        // marks the "API" in front of the hyphen.
        QTest::newRow("a hyphenated word is one word")
            << "API" << "API-key и API" << every << "REST" << "API-key и REST";
        QTest::newRow("ё is not е") << "елка" << "ёлка и Елка" << every << "ель" << "ёлка и ель";
        // The outer blanks go even when nothing was replaced, so the result can differ from the
        // input without a match.
        QTest::newRow("no such word") << "три" << " раз два " << every << "x" << "раз два";
        // A removed word takes the blank before it along, otherwise "раз два три " would be left.
        // The first column is a word that does not occur, which shows that the number alone
        // decides.
        QTest::newRow("the last of four words removed with its space")
            << "что угодно" << "раз два три четыре" << std::optional<qsizetype>(3) << "" << "раз два три";
        // There is no blank before the first word to take along; the one after it ends up at the
        // start of the text and is trimmed.
        QTest::newRow("the first word removed, nothing before it")
            << "раз" << "раз два" << std::optional<qsizetype>(0) << "" << "два";
        QTest::newRow("by number whatever the word says")
            << "x" << "раз, два, три" << std::optional<qsizetype>(1) << "2" << "раз, 2, три";
        QTest::newRow("by number only that one")
            << "два" << "два два" << std::optional<qsizetype>(1) << "три" << "два три";
        QTest::newRow("a number past the last word")
            << "раз" << "раз два\t" << std::optional<qsizetype>(2) << "x" << "раз два";
        QTest::newRow("a negative number") << "раз" << "раз два" << std::optional<qsizetype>(-1) << "x"
                                           << "раз два";
        // The tab before the first "два" and the no-break space before the second both stay. The
        // no-break space ends the result, so the final trimming does not remove it either.
        QTest::newRow("only a plain space goes with a removed word")
            << "два" << "раз\tдва и\u00A0два" << every << "" << "раз\t и\u00A0";
        // The first "да" goes and leaves the comma, the second and third go with their blanks, and
        // what remains is ", и".
        QTest::newRow("every match removed, each with its space")
            << "да" << "да, да и да" << every << "" << ", и";
        QTest::newRow("punctuation stays") << "ну" << "Ну, ладно." << every << "Хорошо" << "Хорошо, ладно.";
        QTest::newRow("digits make words") << "5" << "5 раз" << every << "пять" << "пять раз";
        QTest::newRow("a word given with punctuation matches nothing")
            << "два," << "раз, два, три" << every << "x" << "раз, два, три";
        // The words are "don’t" 0, "stop-and-go" 1 and "now" 2. Counting the apostrophe or the
        // hyphens as breaks would shift the number and replace the wrong word.
        QTest::newRow("words counted as the transcript counts them")
            << "" << "don’t stop-and-go now" << std::optional<qsizetype>(2) << "then" << "don’t stop-and-go then";
        QTest::newRow("the replacement may be several words")
            << "апи" << "наш апи" << every << "REST API" << "наш REST API";
        // A word is whole characters: the marks of its letters go with it.
        QTest::newRow("a word with a combining accent, by number")
            << "" << QString::fromUtf8("un cafe\u0301 noir") << std::optional<qsizetype>(1) << "thé" << "un thé noir";
        // The accented word equals only the first of the three: "cafe" lacks the accent, and
        // "cafés" is a longer word.
        QTest::newRow("a word with a combining accent, everywhere")
            << QString::fromUtf8("cafe\u0301") << QString::fromUtf8("cafe\u0301, cafe et cafe\u0301s") << every << "thé"
            << QString::fromUtf8("thé, cafe et cafe\u0301s");
        // A Thai stretch without blanks counts as one word, so number 1 is the stretch between the
        // blank and the comma. It goes with its vowel and tone marks, and the comma stays.
        QTest::newRow("a Thai word keeps no mark behind")
            << "" << "ใช้ระบบ น้ำหน้า, ครับ" << std::optional<qsizetype>(1) << "ระบบ" << "ใช้ระบบ ระบบ, ครับ";
        // The digit followed by U+FE0F and U+20E3 is one character, so it does not equal a plain
        // "1" and is left whole; the second "1" is replaced.
        QTest::newRow("a keycap goes with its digit")
            << "1" << QString::fromUtf8("1\uFE0F\u20E3 и 1") << every << "один" << QString::fromUtf8("1\uFE0F\u20E3 и один");
    }

    void replacingWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, text);
        QFETCH(std::optional<qsizetype>, at);
        QFETCH(QString, with);
        QFETCH(QString, expected);
        QCOMPARE(Glossary::replacing(word, text, at, with), expected);
    }

    // Whatever a term or variant holds, what is written must read back as exactly that term
    // and variant, or be refused.
    void unsafeTextIsRefused_data()
    {
        // The refused rows hold a character the format uses itself (hash, arrow, comma) or some
        // kind of line break. The others look similar but parse back unchanged.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("hash") << "C#" << true;
        QTest::newRow("arrow") << "a ← b" << true;
        QTest::newRow("ascii arrow") << "a<-b" << true;
        QTest::newRow("comma") << "трикер, трекир" << true;
        QTest::newRow("line feed") << "a\nb" << true;
        QTest::newRow("carriage return") << "a\rb" << true;
        // Refused although the break is at the very end: it is not quietly trimmed off.
        QTest::newRow("trailing line feed") << "a\n" << true;
        QTest::newRow("line separator") << "a" + QString(QChar(0x2028)) + "b" << true;
        QTest::newRow("next line") << "a" + QString(QChar(0x0085)) + "b" << true;
        QTest::newRow("C++") << "C++" << false;
        QTest::newRow("less-than alone") << "a < b" << false;
        QTest::newRow("hyphen") << "API-key" << false;
        QTest::newRow("arrow-like dash") << "a — b" << false;
        QTest::newRow("other arrow") << "a → b" << false;
        QTest::newRow("semicolon") << "a; b" << false;
        QTest::newRow("tab inside") << "a\tb" << false;
    }

    // Sends the same text through four ways of writing it: as a new term, a new variant, a
    // replaced term and a replaced variant. They must agree with each other and with refusal().
    void unsafeTextIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        const QString before = "API ← апи # c\nДругое\n";

        QString error;
        const auto asTerm = Glossary::adding(text, std::nullopt, before, &error);
        // An empty optional means refused. The error must start with "Термин " exactly then, which
        // also requires it to stay without that word on success.
        QCOMPARE(!asTerm, refused);
        QCOMPARE(error.startsWith("Термин "), refused);
        if (!refused) // the point of refusing: anything let through survives the round trip
            QCOMPARE(Glossary::terms(*asTerm).last(), text);

        // Cleared before each further call, so the checks after it read the sentence of that call
        // and not one left from the call before.
        error.clear();
        const auto asVariant = Glossary::adding("API", text, before, &error);
        QCOMPARE(!asVariant, refused);
        QCOMPARE(error.startsWith("Вариант "), refused);
        if (!refused)
            QCOMPARE(Glossary::entries(*asVariant).first().wrong.last(), text);

        error.clear();
        const auto replacedTerm = Glossary::replacing(0, text, {"апи"}, before, &error);
        QCOMPARE(!replacedTerm, refused);
        QCOMPARE(error.startsWith("Термин "), refused);
        if (!refused)
            QCOMPARE(Glossary::entries(*replacedTerm).first(), (Entry{0, text, {"апи"}}));

        error.clear();
        const auto replacedVariant = Glossary::replacing(0, "API", {"апи", text}, before, &error);
        QCOMPARE(!replacedVariant, refused);
        QCOMPARE(error.startsWith("Вариант "), refused);
        if (!refused)
            QCOMPARE(Glossary::entries(*replacedVariant).first(), (Entry{0, "API", {"апи", text}}));

        // refusal() is the same rule asked without writing anything.
        QCOMPARE(Glossary::refusal(text).has_value(), refused);
    }

    // Runs the refusal through a real Glossary: the sentence quotes the text and gives the reason,
    // and the file, the text in memory and the signal count stay as they were.
    void refusalNamesTheReasonAndKeepsTheFile()
    {
        put(file(), "API ← апи\n");
        Glossary glossary(m_root.path());
        const QByteArray before = bytesOf(file());
        QSignalSpy changed(&glossary, &Glossary::textChanged);

        QString error;
        QVERIFY(!glossary.add("API", QStringLiteral("эй, пи"), &error));
        QCOMPARE(error, QStringLiteral("Вариант «эй, пи» нельзя записать в глоссарий: "
                                       "запятая разделяет в файле варианты."));
        QVERIFY(!glossary.add("C#", std::nullopt, &error));
        QVERIFY2(error.contains("«C#»") && error.contains("комментарий"), qPrintable(error));
        // The line break inside the term is shown as a blank, «a b», so the sentence stays on one
        // line.
        QVERIFY(!glossary.add("a\nb", std::nullopt, &error));
        QVERIFY2(error.contains("«a b»") && error.contains("перенос строки"), qPrintable(error));

        QCOMPARE(bytesOf(file()), before);
        QCOMPARE(glossary.text(), QStringLiteral("API ← апи\n"));
        QCOMPARE(changed.count(), 0);
    }

    // --- the file ---

    void missingFileIsEmptyAndStaysMissing()
    {
        // An absent file is a normal state, not a problem: empty text, no stamp, and neither
        // construction nor reload() creates the file.
        Glossary glossary(m_root.path());
        QCOMPARE(glossary.file(), file());
        QCOMPARE(glossary.text(), QString());
        QCOMPARE(glossary.stamp(), std::optional<QDateTime>());
        QVERIFY(!glossary.reloading());
        glossary.reload();
        QVERIFY(!QFileInfo::exists(file()));
    }

    // A file that is there but cannot be read is the user's all the same: the glossary reads as
    // empty and says why, the log says it once, and nothing (an assignment, add(), a reload)
    // writes over it. Once the file reads again, so does the glossary.
    void anUnreadFileIsNeverWritten_data() { UnreadableFile::addRows(); }

    void anUnreadFileIsNeverWritten()
    {
        QFETCH(UnreadableFile::Kind, unreadable);
        QVERIFY(UnreadableFile::make(file(), unreadable, RegularFile::glossaryLimit));
        // A snapshot and not bytesOf(), because bytesOf() returns an empty array for whatever it
        // cannot open and so would not notice a change there.
        const QByteArray before = UnreadableFile::snapshot(file());
        LogLines log(m_logDir.filePath("Talvoren.log"));
        // Discards what was logged up to now, so the exact comparisons below see the lines of this
        // Glossary alone.
        log.take();

        Glossary glossary(m_root.path());
        QCOMPARE(glossary.text(), QString());
        // Unlike a missing file, an unread one has a stamp. With the date remembered, a reload()
        // of the same file has nothing new to report.
        QVERIFY(glossary.stamp().has_value());
        const QString reason = unreadable == UnreadableFile::Kind::OtherEncoding ? "не UTF-8"
            : unreadable == UnreadableFile::Kind::OverLimit                    ? "больше 4 МБ"
                                                                               : "не обычный файл";
        QCOMPARE(glossary.problem().value_or(QString()),
                 "glossary.txt не прочитан (" + reason + ") — словарь не меняется, чтобы не затереть файл.");
        QCOMPARE(log.take(), QStringList{"глоссарий не прочитан: " + file() + ": " + reason});

        // Tries each way to write: add() and store() fail, with add() giving the same sentence as
        // problem(), and setText(), which returns no error, has to leave the file alone too. The
        // reload() must not log the reason again.
        QSignalSpy changed(&glossary, &Glossary::textChanged);
        QString error;
        QVERIFY(!glossary.add("Трекер", QStringLiteral("трикер"), &error));
        QCOMPARE(error, *glossary.problem());
        QVERIFY(!glossary.store("Трекер\n", &error));
        glossary.setText(QString());
        glossary.reload();
        QCOMPARE(UnreadableFile::snapshot(file()), before);
        QCOMPARE(glossary.text(), QString());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(log.take(), QStringList());

        // Mended in another editor: read, and written again.
        if (QFileInfo(file()).isDir())
            QVERIFY(QDir(file()).removeRecursively());
        else
            QVERIFY(QFile::remove(file()));
        put(file(), "API\n");
        // A date clearly different from the earlier one. Without it the new file could carry the
        // same date as the old, and reload() goes by the date.
        setModified(file(), QDateTime::currentDateTime().addSecs(-60));
        QSignalSpy mended(&glossary, &Glossary::problemChanged);
        glossary.reload();
        QCOMPARE(mended.count(), 1);
        QVERIFY(!glossary.problem());
        QVERIFY(glossary.add("Трекер", std::nullopt, &error));
        QCOMPARE(bytesOf(file()), QByteArray("API\nТрекер\n"));
    }

    // Nothing is written that the reader would refuse: a text over the limit changes neither the
    // file nor the glossary, also when add() would take it there; a text at the limit is written
    // and reads back.
    void theWriterStopsAtTheReadLimit()
    {
        // The limit counts bytes of UTF-8. "API\n" is 4 bytes and the last line feed 1, so limit -
        // 5 letters "a" make exactly the limit.
        put(file(), "API\n");
        Glossary glossary(m_root.path());
        const QString atLimit = "API\n" + QString(RegularFile::glossaryLimit - 5, u'a') + "\n";
        QCOMPARE(atLimit.toUtf8().size(), RegularFile::glossaryLimit);

        QString error;
        // One byte over the limit: the file and the text in memory both keep the old "API\n".
        QVERIFY(!glossary.store(atLimit + "b", &error));
        QCOMPARE(error, QStringLiteral("Словарь не может быть больше 4 МБ — удали лишнее."));
        QCOMPARE(bytesOf(file()), QByteArray("API\n"));
        QCOMPARE(glossary.text(), QStringLiteral("API\n"));

        QVERIFY(glossary.store(atLimit, &error));
        // A new Glossary has to read the file from disk, which shows that the reader accepts
        // exactly the size the writer accepts.
        QCOMPARE(Glossary(m_root.path()).text(), atLimit);
        // One more term would pass the limit.
        QVERIFY(!glossary.add("Трекер", std::nullopt, &error));
        QCOMPARE(error, QStringLiteral("Словарь не может быть больше 4 МБ — удали лишнее."));
        // "Трекер\n" would add 13 bytes, two for each Cyrillic letter and one for the break. The
        // unchanged size shows the refused text was not written.
        QCOMPARE(bytesOf(file()).size(), RegularFile::glossaryLimit);
    }

    // A file the system will not let this user read: the same, where the user is not root.
    void anUnreadableFileIsEmpty()
    {
        // Root passes the permission check, so the file would read normally and the expectations
        // below would fail.
        if (geteuid() == 0)
            QSKIP("root reads every file");
        put(file(), "API\n");
        // Leaves the owner write permission without read. init() can still delete the file later,
        // since on Unix that depends on the permissions of the folder.
        QVERIFY(QFile::setPermissions(file(), QFile::WriteOwner));
        Glossary glossary(m_root.path());
        QCOMPARE(glossary.text(), QString());
        QVERIFY(glossary.problem());
        QVERIFY(!glossary.add("Трекер"));
    }

    void byteOrderMarkIsNotPartOfTheFirstTerm()
    {
        // The three bytes are the UTF-8 byte order mark. Kept in the text, it would make the first
        // term U+FEFF followed by "API", which looks right but equals nothing.
        put(file(), QByteArray("\xef\xbb\xbf") + "API ← апи\n");
        Glossary glossary(m_root.path());
        QCOMPARE(Glossary::terms(glossary.text()), QStringList{"API"});
    }

    void readsTheFileAtStart()
    {
        // text() keeps the mixed line endings as they are in the file; only parsing looks past the
        // carriage return.
        put(file(), "Трекер ← трикер\r\nAPI\n");
        Glossary glossary(m_root.path());
        QCOMPARE(glossary.text(), QStringLiteral("Трекер ← трикер\r\nAPI\n"));
        QCOMPARE(glossary.stamp(), std::optional<QDateTime>(modifiedOf(file())));
    }

    void writtenAtomicallyAndReadBackEqual()
    {
        put(file(), "старое\n");
        // A hard link still names the old file after an atomic replace; an in-place write
        // would change it too.
        const QString link = m_root.filePath("link.txt");
        // Both names now refer to the same file on disk. The link has to exist before setText(),
        // because it is what still shows the old content afterwards.
        QCOMPARE(::link(QFile::encodeName(file()).constData(), QFile::encodeName(link).constData()), 0);

        Glossary glossary(m_root.path());
        QSignalSpy changed(&glossary, &Glossary::textChanged);
        const QString text = "# мой словарь\nТрекер ← трикер, трекир  # из звонка\nёлка\n";
        glossary.setText(text);

        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), text);
        QCOMPARE(bytesOf(file()), text.toUtf8());
        QCOMPARE(bytesOf(link), QByteArray("старое\n"));
        // Hidden files are listed too, so a temporary file left behind by the write would show up
        // as a third name.
        QCOMPARE(QDir(m_root.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{Glossary::fileName, "link.txt"}));
        // The stamp follows the glossary's own write. If it stayed at the old date, the next
        // reload() would take that write for a change made elsewhere.
        QCOMPARE(glossary.stamp(), std::optional<QDateTime>(modifiedOf(file())));

        Glossary again(m_root.path());
        QCOMPARE(again.text(), text);
        QCOMPARE(describe(Glossary::entries(again.text())), describe(Glossary::entries(text)));
    }

    // Saving and telling are separate: the removed file is written again even though the text is
    // equal, while textChanged fires only for a different text.
    void equalAssignmentWritesButDoesNotNotify()
    {
        Glossary glossary(m_root.path());
        glossary.setText("API\n");
        QVERIFY(QFile::remove(file()));
        QSignalSpy changed(&glossary, &Glossary::textChanged);
        glossary.setText("API\n");
        QCOMPARE(changed.count(), 0);
        QCOMPARE(bytesOf(file()), QByteArray("API\n"));
    }

    // A text that does not reach the file is not taken: the glossary keeps what the file holds
    // and the caller gets the sentence to show.
    void aFailedWriteChangesNothingAndSaysSo()
    {
        // The file holds exactly 4 bytes, the same as the limit set below, so both longer texts
        // cannot be written in full.
        put(file(), "API\n");
        Glossary glossary(m_root.path());
        QSignalSpy changed(&glossary, &Glossary::textChanged);
        QString stored;
        QString added;
        {
            // The disk fills up under the write.
            FileSizeLimit limit(4);
            QVERIFY(limit.active());
            QVERIFY(!glossary.store("API\nТрекер\n", &stored));
            QVERIFY(!glossary.add("Трекер", QStringLiteral("трикер"), &added));
        }
        // The sentence names the file and ends in a reason that depends on the system, so just its
        // beginning is compared.
        for (const QString &error : {stored, added})
            QVERIFY2(error.startsWith("Не удалось сохранить " + file() + ": "), qPrintable(error));
        QCOMPARE(glossary.text(), QStringLiteral("API\n"));
        QCOMPARE(changed.count(), 0);
        // The old content survives because the new text does not replace the file until it is
        // completely written.
        QCOMPARE(bytesOf(file()), QByteArray("API\n"));

        // A library folder that is gone: nothing is made, nothing taken.
        Glossary nowhere(m_root.filePath("нет такой папки"));
        QVERIFY(!nowhere.store("API\n"));
        QCOMPARE(nowhere.text(), QString());
        QCOMPARE(nowhere.stamp(), std::optional<QDateTime>());
        QVERIFY(!QFileInfo::exists(m_root.filePath("нет такой папки")));
    }

    void reloadTakesAChangeOnlyWhenTheDateMoves()
    {
        put(file(), "API\n");
        // The dates are set by hand, a minute back and 30 seconds apart, so the result does not
        // depend on how fast the test runs or how fine the file system's dates are.
        const QDateTime first = QDateTime::currentDateTime().addSecs(-60);
        setModified(file(), first);
        Glossary glossary(m_root.path());
        QCOMPARE(glossary.stamp(), std::optional<QDateTime>(first));
        QSignalSpy changed(&glossary, &Glossary::textChanged);
        // Notes what reloading() says at the moment of the signal. A listener can use it to tell
        // text that came from the file from text that was set in the program.
        QList<bool> reloadingWhenTold;
        connect(&glossary, &Glossary::textChanged, this,
                [&] { reloadingWhenTold.append(glossary.reloading()); });

        // Another editor changed the file but its date stayed: not taken.
        put(file(), "Трекер\n");
        // put() has moved the date to the present, so it is set back to the remembered one. The
        // content now differs under an equal date, and reload() must not notice.
        setModified(file(), first);
        glossary.reload();
        QCOMPARE(glossary.text(), QStringLiteral("API\n"));
        QCOMPARE(changed.count(), 0);

        // The date moved: taken, and nothing is written back.
        const QDateTime second = first.addSecs(30);
        setModified(file(), second);
        glossary.reload();
        QCOMPARE(glossary.text(), QStringLiteral("Трекер\n"));
        QCOMPARE(glossary.stamp(), std::optional<QDateTime>(second));
        // Had reload() written the text back, the file's date would have moved on from "second".
        QCOMPARE(modifiedOf(file()), second);
        // One element and it is true: the first reload() sent no signal, the second sent one with
        // reloading() set. Afterwards the flag must be down again.
        QCOMPARE(reloadingWhenTold, QList<bool>{true});
        QVERIFY(!glossary.reloading());

        // Deleted elsewhere: empty, and not written again.
        QVERIFY(QFile::remove(file()));
        // A file that has gone counts as a change: the text becomes empty and the stamp unset,
        // without a new file being made.
        glossary.reload();
        QCOMPARE(glossary.text(), QString());
        QCOMPARE(glossary.stamp(), std::optional<QDateTime>());
        QVERIFY(!QFileInfo::exists(file()));
    }

    // The file is changed after the Glossary has read it. add() has to read it again first; built
    // on the remembered "API\n", the write would wipe out the other editor's line. The two dates
    // differ, so the change can be noticed.
    void addBuildsOnTheLatestFile()
    {
        put(file(), "API\n");
        setModified(file(), QDateTime::currentDateTime().addSecs(-60));
        Glossary glossary(m_root.path());
        put(file(), "Трекер ← трекир\n");
        setModified(file(), QDateTime::currentDateTime().addSecs(-30));

        QString error;
        QVERIFY(glossary.add("трекер", QStringLiteral("трикер"), &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(glossary.text(), QStringLiteral("Трекер ← трекир, трикер\n"));
        QCOMPARE(bytesOf(file()), QByteArray("Трекер ← трекир, трикер\n"));
        QCOMPARE(glossary.stamp(), std::optional<QDateTime>(modifiedOf(file())));
    }

    // Called with just the term: the misheard form and the error pointer can be left out. The
    // first successful add() is what creates the file.
    void addToAMissingFileCreatesIt()
    {
        Glossary glossary(m_root.path());
        QVERIFY(glossary.add("Трекер"));
        QCOMPARE(bytesOf(file()), QByteArray("Трекер\n"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included after the class because Q_OBJECT is used in a .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestGlossary)
#include "tst_glossary.moc"
