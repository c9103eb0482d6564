// The meeting as text and the chat's system prompt, against golden files in fixtures/prompt/: the
// four summary lists, tasks with and without a due date, a label that begins another, an
// unlabelled turn, a missing or broken segments.json, and the budget of the all-meetings prompt
// counted in characters as the user sees them.

#include "chat/assistant.h"
#include "library/meeting.h"
#include "library/turns.h"

#include "testenv.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The trailing slash matters: golden() appends a bare file name to this path.
const QString fixtures = QStringLiteral(TEST_SOURCE_DIR "/fixtures/prompt/");
// Passed to each prompt as the current day, so that the expected texts, which say 7 March 2025,
// hold whenever the tests run.
const QDate today(2025, 3, 7);
// ICU writes a narrow no-break space between the year and "г.".
#define YEAR_GAP "\u202f"

// A segment of a fixed two seconds; without a speaker (std::nullopt) it is a turn nobody is named
// for.
Segment said(std::optional<QString> speaker, double start, const QString &text)
{
    Segment segment;
    segment.speaker = std::move(speaker);
    segment.start = start;
    segment.end = start + 2;
    segment.text = text;
    return segment;
}

// Makes the parent folders first, so a dossier's folder need not exist. Truncating matters to
// sized(), which writes the same segments.json twice, the second time over the first. A failed
// open or a short write gives false.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that can't be opened gives a text naming it, not an empty one, so the comparison fails
// with the missing file's name in the message.
QString golden(const QString &name)
{
    QFile file(fixtures + name);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(name);
    QString text = QString::fromUtf8(file.readAll());
    // The files end with a line feed, as text files do; the texts do not.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // One line feed at most has gone: a golden text that is to end with a blank line needs another
    // in its file.
    return text;
}

// Compares line by line first, so that a difference shows where it is.
bool sameText(const QString &actual, const QString &expected)
{
    // Empty parts are kept, so a blank line counts and the line numbers match those of the golden
    // file.
    const QStringList a = actual.split(QLatin1Char('\n'));
    const QStringList e = expected.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i)
        if (a.at(i) != e.at(i)) {
            qWarning().noquote() << "line" << i + 1 << "\n  got:      " << a.at(i) << "\n  expected: " << e.at(i);
            return false;
        }
    // Reached only when the shared lines agree: one text is then the beginning of the other, and
    // the counts tell which is longer.
    if (a.size() != e.size())
        qWarning() << "lines:" << a.size() << "expected" << e.size();
    return a.size() == e.size();
}

} // namespace

// Each row runs between its own init() and cleanup(), so the dossiers are written to a fresh home
// every time. Qt Test calls a _data function before init(), when m_home is still null: rows can
// therefore hold only plain values, a meeting's name or lengths, and the test function builds the
// dossiers itself.
class TestAssistantPrompt : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

    // A planning meeting with every list, named speakers of which one label begins another, an
    // unlabelled turn, an unnamed label and a turn of blanks.
    Assistant::Dossier planning()
    {
        Assistant::Dossier dossier;
        dossier.title = QStringLiteral("Планёрка «Релиз»");
        dossier.date = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
        dossier.folder = m_home->file("planning");
        // Replacing SPEAKER_1 by plain search would turn SPEAKER_10 into "Анна0". SPEAKER_2 and
        // SPEAKER_3, used below, are left out so that labels without a name occur too.
        dossier.names = {{"SPEAKER_1", "Анна"}, {"SPEAKER_10", "Борис"}};
        Summary summary;
        summary.title = QStringLiteral("Релиз");
        summary.shortPoints = {"SPEAKER_1 предложила перенести релиз", "SPEAKER_10 против, SPEAKER_1 за"};
        summary.decisions = {"Релиз в четверг"};
        // One task has a due date and the other none, and the second names the unnamed SPEAKER_2
        // in the middle of its text.
        summary.tasks = {{"SPEAKER_10", "Подготовить демо", QStringLiteral("пятница")},
                         {"SPEAKER_1", "Написать письмо SPEAKER_2", std::nullopt}};
        summary.openQuestions = {"Кто заменит SPEAKER_10 в отпуске?"};
        dossier.summary = summary;
        // The first two segments share a speaker, one follows with no speaker, and one holds only
        // spaces. The starts cover each size of time code: 65.5 is past a minute, and 3723 is 1
        // hour, 2 minutes and 3 seconds.
        const QList<Segment> segments{
            said("SPEAKER_1", 0.4, "Всем привет."),
            said("SPEAKER_1", 3, "Начнём с релиза."),
            said("SPEAKER_10", 65.5, "Я против."),
            said(std::nullopt, 125, "Кто-то кашлянул."),
            said("SPEAKER_3", 126, "   "),
            said("SPEAKER_2", 3723, "До связи."),
        };
        // The dossier itself carries no transcript, only the folder: asText(true) finds the turns
        // in this file, so it has to be written before the text is asked for.
        write(dossier.folder + "/segments.json", Segment::listToJson(segments));
        return dossier;
    }

    // No summary and no segments.json.
    Assistant::Dossier bare()
    {
        Assistant::Dossier dossier;
        dossier.title = QStringLiteral("Созвон 04.03.2025 09-30-00");
        dossier.date = QDateTime(QDate(2025, 3, 4), QTime(9, 30));
        dossier.folder = m_home->file("bare");
        // The folder is there and empty, so that only segments.json is missing.
        QDir().mkpath(dossier.folder);
        return dossier;
    }

    // A summary whose lists are all empty and a segments.json that is no JSON.
    Assistant::Dossier broken()
    {
        Assistant::Dossier dossier;
        dossier.title = QStringLiteral("Разбор инцидента");
        dossier.date = QDateTime(QDate(2025, 2, 28), QTime(18, 45));
        dossier.folder = m_home->file("broken");
        // A summary that is present but empty, unlike bare(), where the optional holds nothing.
        // Both must come out as title and date alone.
        dossier.summary = Summary{};
        // Cut off inside a string, as a half-written file would be: the quote, the object and the
        // array are left open.
        write(dossier.folder + "/segments.json", "[{\"start\": 0, \"end\": 1, \"text\": \"обры");
        return dossier;
    }

    // A meeting whose dossier with transcript is exactly `length` characters long.
    Assistant::Dossier sized(const QString &name, qsizetype length, const QString &unit = QStringLiteral("ж"))
    {
        // The text round the transcript has a length this test doesn't know, so it is measured.
        // With one unit written, the count less one is what the rest takes; the remainder is
        // filled with units. Were that rest 60, a length of 100 would take 40 units. It works only
        // if `length` is no less than the rest and each `unit` counts as one character.
        Assistant::Dossier dossier;
        dossier.title = name;
        dossier.date = QDateTime(QDate(2025, 1, 10), QTime(10, 0));
        dossier.folder = m_home->file(name);
        const auto fill = [&](qsizetype units) {
            QString text;
            for (qsizetype i = 0; i < units; ++i)
                text += unit;
            write(dossier.folder + "/segments.json", Segment::listToJson({said("SPEAKER_00", 0, text)}));
        };
        fill(1);
        const qsizetype base = Turns::characterCount(dossier.asText(true)) - 1;
        // The title, date and speaker are the same as when measured, so only the number of units
        // moves the count.
        fill(length - base);
        return dossier;
    }

private Q_SLOTS:
    void init() { m_home = std::make_unique<TempHome>(); }
    void cleanup() { m_home.reset(); }

    void dossier_data()
    {
        QTest::addColumn<QString>("meeting");
        QTest::addColumn<bool>("transcript");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every list and the transcript") << "planning" << true << golden("dossier-full.txt");
        QTest::newRow("the summary only") << "planning" << false << golden("dossier-summary.txt");
        // With neither summary nor transcript, the title and the date are the whole text: no empty
        // headings are left behind, and no line feed at the end.
        QTest::newRow("no summary, no segments.json")
            << "bare" << true << QStringLiteral("# Созвон 04.03.2025 09-30-00\n4 марта 2025" YEAR_GAP "г. в 09:30");
        QTest::newRow("empty lists, broken segments.json")
            << "broken" << true << QStringLiteral("# Разбор инцидента\n28 февраля 2025" YEAR_GAP "г. в 18:45");
    }

    void dossier()
    {
        QFETCH(QString, meeting);
        QFETCH(bool, transcript);
        QFETCH(QString, expected);
        // Any name but the first two means broken(), so a new kind of meeting needs its own branch
        // here.
        const Assistant::Dossier dossier = meeting == "planning" ? planning() : meeting == "bare" ? bare() : broken();
        QVERIFY(sameText(dossier.asText(transcript), expected));
    }

    void prompt_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("me");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one meeting, one name") << false << QStringList{"Анна"} << golden("prompt-one.txt");
        QTest::newRow("all meetings, several names") << true << QStringList{"Борис", "Анна", "Ёжик"}
                                                     << golden("prompt-all.txt");
    }

    void prompt()
    {
        QFETCH(bool, all);
        QFETCH(QStringList, me);
        QFETCH(QString, expected);
        // From newest to oldest, 5 March, 4 March and 28 February, the order the prompt's own
        // words promise when all meetings are given.
        const QList<Assistant::Dossier> meetings = all ? QList<Assistant::Dossier>{planning(), bare(), broken()}
                                                       : QList<Assistant::Dossier>{planning()};
        // The set has no order of its own, so the golden file matches only because the prompt
        // sorts the names.
        const QString prompt = Assistant::prompt(meetings, all, QSet<QString>(me.begin(), me.end()), 300'000, today);
        QVERIFY(sameText(prompt, expected));
    }

    void promptWithoutMeetingsOrNames()
    {
        // With no names the sentence on who "я" is must be absent, and with no meetings the text
        // stops after the blank line that would come before the first one.
        const QString prompt = Assistant::prompt({}, true, {}, 300'000, today);
        QCOMPARE(prompt,
                 QStringLiteral("Ты отвечаешь на вопросы о созвонах пользователя. Сегодня 7 марта 2025" YEAR_GAP "г. Ниже — все "
                                "его записанные встречи, от новых к старым: резюме и стенограммы с таймкодами (у "
                                "старых, если не влезли, — только резюме).\nОтвечай на языке вопроса пользователя, "
                                "коротко и по делу, только по этим записям; чего в них нет — так и скажи, не "
                                "додумывай. Ссылаясь на сказанное, называй, кто сказал и когда — [мм:сс] и на какой "
                                "встрече. Без таблиц и заголовков: ответ читают в узкой панели.\n\n"));
    }

    // A locale whose dates end with an abbreviation's full stop gets no second one (the whole
    // prompt in Russian is the golden files' and promptWithoutMeetingsOrNames' to check).
    void theDateEndsTheSentenceWithOneFullStop_data()
    {
        // The date comes in as finished text, so the rows can try endings that the Russian format
        // doesn't have.
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("sentence");
        const QString start = QStringLiteral("Ты отвечаешь на вопросы о созвонах пользователя. Сегодня ");
        QTest::newRow("ends with a full stop") << "7 марта 2025" YEAR_GAP "г." << start + "7 марта 2025" YEAR_GAP "г.";
        QTest::newRow("ends with a word") << "March 7, 2025" << start + "March 7, 2025.";
        QTest::newRow("ends with a digit") << "07.03.2025" << start + "07.03.2025.";
    }

    void theDateEndsTheSentenceWithOneFullStop()
    {
        QFETCH(QString, today);
        QFETCH(QString, sentence);
        QCOMPARE(Assistant::opening(today), sentence);
    }

    // The second letter of the pair is stored as a surrogate pair starting with D835, which is
    // less than FB00: comparing UTF-16 units would put it first. By code point the order is Z, А,
    // Б, ﬀ, 𝔸.
    void namesSortByCodePoints()
    {
        // U+FB00 comes before U+1D538 by code point, though not by UTF-16 unit.
        const QString prompt = Assistant::prompt({}, false, {"𝔸lex", "ﬀ", "Борис", "Zoe", "Анна"}, 300'000, today);
        QVERIFY2(prompt.contains("в записях это «Zoe» или «Анна» или «Борис» или «ﬀ» или «𝔸lex». «Я», «мне»"),
                 qPrintable(prompt));
    }

    // One letter per meeting: T with its transcript, S with the summary part only. Transcripts
    // stop at the first that doesn't fit, and later ones stay out even if small: after 200,000 of
    // 300,000, the 150,000 is refused and so is the 10,000. Lengths that sum to exactly 300,000
    // fit, so the separators between dossiers cost nothing.
    void budget_data()
    {
        QTest::addColumn<QList<qsizetype>>("lengths");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("transcripts");
        QTest::newRow("200,000, 150,000, 10,000") << QList<qsizetype>{200'000, 150'000, 10'000} << true << "TSS";
        QTest::newRow("an exact fit ends transcripts") << QList<qsizetype>{100'000, 200'000, 100} << true << "TTS";
        QTest::newRow("the last fits exactly") << QList<qsizetype>{100'000, 199'900, 100} << true << "TTT";
        QTest::newRow("the first over budget") << QList<qsizetype>{300'001, 100} << true << "SS";
        QTest::newRow("one meeting ignores the budget") << QList<qsizetype>{400'000} << false << "T";
    }

    void budget()
    {
        QFETCH(QList<qsizetype>, lengths);
        QFETCH(bool, all);
        QFETCH(QString, transcripts);
        QList<Assistant::Dossier> meetings;
        for (qsizetype i = 0; i < lengths.size(); ++i) {
            meetings.append(sized(QStringLiteral("m%1").arg(i), lengths.at(i)));
            // Checks the fixture before the budget: a length off by one would make the exact fits
            // below meaningless.
            QCOMPARE(Turns::characterCount(meetings.last().asText(true)), lengths.at(i));
        }
        const QString prompt = Assistant::prompt(meetings, all, {}, 300'000, today);
        // Skips the instructions up to the first dossier's title. The two added characters are the
        // line feeds, so the rest starts at "# ".
        const QString dossiers = prompt.mid(prompt.indexOf(QStringLiteral("\n\n# ")) + 2);
        QString got;
        // The heading of the transcript is what tells the two forms apart, since these dossiers
        // have no summary.
        for (const QString &dossier : dossiers.split(QStringLiteral("\n\n---\n\n")))
            got += dossier.contains(QStringLiteral("Стенограмма:")) ? QLatin1Char('T') : QLatin1Char('S');
        QCOMPARE(got, transcripts);
    }

    // The emoji is three people of two units each and two joiners of one, 3 × 2 + 2 = 8. The first
    // meeting uses up the whole 3,000, so nothing is left for the second, whose transcript is
    // dropped.
    void budgetCountsCharactersAsSeen()
    {
        // Each family emoji is one character of eight UTF-16 units: 3,000 of them fit exactly.
        const QList<Assistant::Dossier> meetings{sized("wide", 3'000, QStringLiteral("👨‍👩‍👧")), sized("after", 100)};
        // Counted in UTF-16 units the first would be over budget, so the transcript below can only
        // be there if characters are counted.
        QVERIFY(meetings.first().asText(true).size() > 3'000);
        const QString prompt = Assistant::prompt(meetings, true, {}, 3'000, today);
        QCOMPARE(prompt.count(QStringLiteral("Стенограмма:")), 1);
        QVERIFY(prompt.endsWith(QStringLiteral("# after\n10 января 2025" YEAR_GAP "г. в 10:00")));
    }

    void dossierOfAMeeting()
    {
        const QString folder = m_home->file("meeting");
        QDir().mkpath(folder);
        Meta meta;
        meta.title = QStringLiteral("Своё название");
        meta.addedAt = QDateTime(QDate(2025, 3, 5), QTime(11, 0), Qt::UTC);
        meta.names = {{"SPEAKER_00", "Анна"}};
        Meeting meeting(folder, meta, m_home->path());
        Summary summary;
        summary.decisions = {"Решили"};
        meeting.setSummary(summary);
        const Assistant::Dossier dossier = Assistant::Dossier::of(meeting);
        QCOMPARE(dossier.title, QStringLiteral("Своё название"));
        // Compared with what the meeting itself reports, not with addedAt, which is in UTC: how a
        // meeting gets its date is not settled here.
        QCOMPARE(dossier.date, meeting.date());
        QCOMPARE(dossier.names, meta.names);
        QCOMPARE(dossier.folder, folder);
        // The optional is tested first, so a lost summary fails the check instead of being
        // dereferenced.
        QVERIFY(dossier.summary && dossier.summary->decisions == QStringList{"Решили"});
    }
};

// No GUI application is made: these tests need only text and files.
QTEST_GUILESS_MAIN(TestAssistantPrompt)
#include "tst_assistantprompt.moc"
