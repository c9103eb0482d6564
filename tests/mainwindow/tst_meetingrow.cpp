// The sidebar's texts as tables: day headings, row stamps, the participants text and its
// tooltip, the row tooltip, lengths and shares, speaker names and the arrow-key rule.
#include "editablemeeting.h"
#include "testmain.h"
#include "library/speakers.h"
#include "mainwindow/meetingrow.h"
#include "mainwindow/sidebar.h"

#include <QTest>

// Checks the text functions of MeetingRow and Sidebar, with SpeakerStat::percent and
// Meeting::speakerName, mostly through tables. A slot ending in _data fills the rows, and QtTest
// then runs the slot of the same name without the suffix once per row. Functions that depend on
// the current day get a fixed now as an argument, so the results do not move with the calendar.
// Meetings are built in memory from a Meta with UTC dates, under a /library path that serves as a
// name. The declaration below lets Meeting::State be a column type.
Q_DECLARE_METATYPE(Meeting::State)

namespace {

// The percent and shares tests compare this character exactly, while durations() turns it into a
// plain space on both sides before comparing.
const QChar nbsp(0x00A0);

// Gives local time, so it depends on the zone set in initTestCase(). Tests that fill a Meta add
// toUTC(): 10:00 in Moscow is stored as 07:00 UTC.
QDateTime at(int y, int m, int d, int hour = 10, int minute = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hour, minute));
}

// Derives talk from the share on a total of 1000, so a share of 0.6 gives a talk of 600 and the
// two fields agree.
SpeakerStat stat(const QString &label, double share)
{
    SpeakerStat s;
    s.label = label;
    s.share = share;
    s.talk = share * 1000;
    return s;
}

} // namespace

// Has no fields: each run builds its own meetings, so the slots depend on nothing but the zone set
// at the start.
class TestMeetingRow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this once, before the first table is filled, so dates made by at() are already
    // in this zone. Moscow has no clock change in the years used here, so no row falls into a
    // skipped or repeated hour.
    void initTestCase()
    {
        // The headings and stamps count local calendar days; a fixed zone keeps the table true.
        qputenv("TZ", "Europe/Moscow");
    }

    // The heading depends on the number of calendar days back from now: none or a future day is
    // "Сегодня", one is "Вчера", two to six give the weekday, seven or more the month, with the
    // year added when it is not the year of now.
    void headings_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("heading");
        const QDateTime now = at(2025, 3, 12);  // a Wednesday
        // Eight days ahead still counts as today; there is no heading for days to come.
        QTest::newRow("future") << at(2025, 3, 20, 9) << now << "Сегодня";
        QTest::newRow("today at midnight") << at(2025, 3, 12, 0) << now << "Сегодня";
        QTest::newRow("today, later hour") << at(2025, 3, 12, 23, 59) << now << "Сегодня";
        // Only 10 hours and 1 minute before now, yet yesterday: dates are compared, not spans of
        // 24 hours.
        QTest::newRow("yesterday, late") << at(2025, 3, 11, 23, 59) << now << "Вчера";
        QTest::newRow("2 days") << at(2025, 3, 10) << now << "Понедельник";
        QTest::newRow("6 days") << at(2025, 3, 6) << now << "Четверг";
        // 5 March is a Wednesday like now itself, so a weekday heading would be ambiguous here;
        // the month takes over from the seventh day.
        QTest::newRow("exactly 7 days") << at(2025, 3, 5) << now << "Март";
        QTest::newRow("40 days, this year") << at(2025, 1, 31) << now << "Январь";
        // Ten days back crosses the new year, so the month carries its year. Compare the row
        // above, where 40 days back stay within 2025.
        QTest::newRow("10 days, last year") << at(2024, 12, 26) << at(2025, 1, 5) << "Декабрь 2024";
    }

    void headings()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, now);
        QFETCH(QString, heading);
        QCOMPARE(Sidebar::section(date, now), heading);
    }

    // A meeting joins the last section if its heading is equal, otherwise it opens a new one. The
    // input order is kept, so the four meetings a, b, c, d give the sections {a, b}, {c}, {d}.
    void sectionsJoinOnlyTheLastHeading()
    {
        const QString root = QStringLiteral("/library");
        EditableMeeting today1(root + "/a", Meta{root + "/a.m4a", at(2025, 3, 12, 9).toUTC()}, root);
        EditableMeeting today2(root + "/b", Meta{root + "/b.m4a", at(2025, 3, 12, 8).toUTC()}, root);
        EditableMeeting march(root + "/c", Meta{root + "/c.m4a", at(2025, 3, 1).toUTC()}, root);
        EditableMeeting todayAgain(root + "/d", Meta{root + "/d.m4a", at(2025, 3, 12, 7).toUTC()}, root);
        const QList<Sidebar::DaySection> sections =
            Sidebar::sections({&today1, &today2, &march, &todayAgain}, at(2025, 3, 12, 12));
        QCOMPARE(sections.size(), 3);
        QCOMPARE(sections.at(0).title, QString("Сегодня"));
        // Sections hold pointers to the meetings passed in, compared here by address, so the
        // meetings must outlive them.
        QCOMPARE(sections.at(0).meetings, (QList<Meeting *>{&today1, &today2}));
        QCOMPARE(sections.at(1).title, QString("Март"));
        // Equal headings that are not neighbours make two sections.
        QCOMPARE(sections.at(2).title, QString("Сегодня"));
        QVERIFY(Sidebar::sections({}, at(2025, 3, 12)).isEmpty());
    }

    // Up to six days back, and for future days, the stamp is the time; from seven days on it is
    // the day and short month. Exactly 00:00 within the time range gives an empty stamp, while
    // 00:01 is shown.
    void stamps_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("today 00:00") << at(2025, 3, 12, 0, 0) << "";
        QTest::newRow("today 00:01") << at(2025, 3, 12, 0, 1) << "00:01";
        QTest::newRow("today") << at(2025, 3, 12, 14, 5) << "14:05";
        QTest::newRow("6 days") << at(2025, 3, 6, 9, 30) << "09:30";
        QTest::newRow("6 days, midnight") << at(2025, 3, 6, 0, 0) << "";
        QTest::newRow("7 days") << at(2025, 3, 5, 9, 30) << "5 мар.";
        // The stamp leaves out the year even when it differs from that of now, unlike the month
        // headings, which add it.
        QTest::newRow("last year, no year") << at(2024, 11, 20, 9, 30) << "20 нояб.";
        QTest::newRow("future") << at(2025, 4, 1, 18, 45) << "18:45";
    }

    void stamps()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, stamp);
        QCOMPARE(MeetingRow::stamp(date, at(2025, 3, 12, 10)), stamp);
    }

    // A row is read as it is drawn: the title, the day under which it stands while its stamp is
    // a time, the stamp, then who spoke and for how long, or where its processing stands.
    void spokenRows_data()
    {
        // The day column is the section heading handed to spoken(); it is not worked out from the
        // date there, so a row must give the heading that fits its date.
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("day");
        QTest::addColumn<Meeting::State>("state");
        QTest::addColumn<QString>("spoken");
        const Meeting::State done = Meeting::State::done();
        QTest::newRow("processed today")
            << at(2025, 3, 12, 9, 5) << "Сегодня" << done << "Планёрка, Сегодня, 09:05, Анна, Спикер 2, 42 мин";
        // The stamp is empty at midnight, so its part is skipped with its comma, while the day is
        // still read.
        QTest::newRow("yesterday at midnight")
            << at(2025, 3, 11, 0, 0) << "Вчера" << done << "Планёрка, Вчера, Анна, Спикер 2, 42 мин";
        // Seven days back the stamp is a date, so the heading "Март" is passed in but not read.
        QTest::newRow("a week ago: the date alone")
            << at(2025, 3, 5, 9, 30) << "Март" << done << "Планёрка, 5 мар., Анна, Спикер 2, 42 мин";
        // The meeting has speakers and a duration in this row too, but an unfinished state
        // replaces both with its own text.
        QTest::newRow("queued") << at(2025, 3, 12, 9, 5) << "Сегодня" << Meeting::State::queued()
                                << "Планёрка, Сегодня, 09:05, В очереди на расшифровку";
        // The raw error text is not read out: a ConnectionError becomes a sentence about the
        // internet connection.
        QTest::newRow("failed, explained")
            << at(2025, 3, 10, 18, 0) << "Понедельник" << Meeting::State::failed("ConnectionError: timed out")
            << "Планёрка, Понедельник, 18:00, Нет связи с интернетом — повтори, когда появится";
    }

    void spokenRows()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, day);
        QFETCH(Meeting::State, state);
        QFETCH(QString, spoken);
        const QString root = QStringLiteral("/library");
        Meta meta{root + "/a.m4a", date.toUTC()};
        meta.title = QStringLiteral("Планёрка");
        meta.names = {{"SPEAKER_00", "Анна"}};
        EditableMeeting meeting(root + "/a", meta, root);
        // SPEAKER_00 has a name in the meta and SPEAKER_01 has none, which gives "Анна, Спикер 2"
        // in the finished rows. The duration of 42 * 60 = 2520 seconds reads as 42 minutes.
        meeting.setSpeakers({stat("SPEAKER_00", 0.6), stat("SPEAKER_01", 0.4)});
        meeting.setDuration(42 * 60);
        meeting.setState(state);
        // One now serves both texts() and spoken(), so the stamp and the decision to read the day
        // refer to the same date.
        const QDateTime now = at(2025, 3, 12, 10);
        QCOMPARE(MeetingRow::spoken(meeting, MeetingRow::texts(meeting, {}, now), day, now), spoken);
    }

    // The flag of a participant is true for a real name, which may be shortened, and false for a
    // numbered speaker. The user's own names and repeats go first; a single remaining name stays
    // whole, several become first names, and an initial is added where first names clash.
    void people_data()
    {
        using P = MeetingRow::Participant;
        QTest::addColumn<QList<MeetingRow::Participant>>("entries");
        QTest::addColumn<QStringList>("me");
        QTest::addColumn<QString>("text");
        const P anna{"Anna Petrova", true};
        const P boris{"Boris Orlov", true};
        const P annaS{"Anna Smirnova", true};
        QTest::newRow("nobody") << QList<P>{} << QStringList{} << "";
        QTest::newRow("one, whole name") << QList<P>{anna} << QStringList{} << "Anna Petrova";
        QTest::newRow("first names") << QList<P>{anna, boris} << QStringList{} << "Anna, Boris";
        QTest::newRow("shared first name") << QList<P>{anna, annaS} << QStringList{} << "Anna P., Anna S.";
        // Five people against the limit of 3 passed by people(): three are shown and 5 - 3 = 2 are
        // counted.
        QTest::newRow("five: three and +2")
            << QList<P>{anna, boris, {"Cyril Ivanov", true}, {"Dina Lee", true}, {"Egor Popov", true}} << QStringList{}
            << "Anna, Boris, Cyril +2";
        QTest::newRow("own name left out") << QList<P>{{"Мария Иванова", true}, anna, boris}
                                           << QStringList{"Мария Иванова"} << "Anna, Boris";
        // The user is removed before the count, so one of two is left and keeps the surname.
        QTest::newRow("own name leaves one, whole") << QList<P>{{"Мария Иванова", true}, anna}
                                                    << QStringList{"Мария Иванова"} << "Anna Petrova";
        QTest::newRow("only the user") << QList<P>{{"Мария Иванова", true}} << QStringList{"Мария Иванова"} << "";
        // Repeats must go before first names are compared, or Anna would clash with herself and
        // get an initial.
        QTest::newRow("two labels, one name") << QList<P>{anna, boris, anna} << QStringList{} << "Anna, Boris";
        // Cut to the first word, both would read "Спикер" and could not be told apart.
        QTest::newRow("numbered speakers never shortened")
            << QList<P>{{"Спикер 1", false}, {"Спикер 2", false}} << QStringList{} << "Спикер 1, Спикер 2";
        QTest::newRow("numbered beside a name") << QList<P>{{"Спикер 1", false}, anna} << QStringList{}
                                                << "Спикер 1, Anna";
        QTest::newRow("one-word names") << QList<P>{{"Guest", true}, {"Host", true}} << QStringList{} << "Guest, Host";
        // Only the two who share a first name get an initial; Борис stays as he is.
        QTest::newRow("initial of a Cyrillic surname")
            << QList<P>{{"Анна Петрова", true}, {"Анна Смирнова", true}, {"Борис", true}} << QStringList{}
            << "Анна П., Анна С., Борис";
    }

    void people()
    {
        QFETCH(QList<MeetingRow::Participant>, entries);
        QFETCH(QStringList, me);
        QFETCH(QString, text);
        QCOMPARE(MeetingRow::people(entries, QSet<QString>(me.cbegin(), me.cend()), 3), text);
    }

    void participantsCountTwoPercentAndNames()
    {
        const QString root = QStringLiteral("/library");
        Meta meta{root + "/m.m4a", at(2025, 3, 12).toUTC()};
        meta.names = {{"SPEAKER_01", "Мария Иванова"}};
        EditableMeeting meeting(root + "/m", meta, root);
        // The limit of 2 % is inclusive: 0.02 stays and 0.019 is dropped. A number follows the
        // label and not the place in the list, so SPEAKER_02 is "Спикер 3" although a named person
        // stands before it.
        meeting.setSpeakers({stat("SPEAKER_00", 0.6), stat("SPEAKER_01", 0.36), stat("SPEAKER_02", 0.02),
                             stat("Guest", 0.02), stat("SPEAKER_03", 0.019)});
        const QList<MeetingRow::Participant> entries = MeetingRow::participants(meeting);
        QCOMPARE(entries, (QList<MeetingRow::Participant>{{"Спикер 1", false},
                                                          {"Мария Иванова", true},
                                                          {"Спикер 3", false},
                                                          {"Guest", true}}));
        // Without the user exactly three are left, which fits the limit, so no "+" count is added.
        QCOMPARE(MeetingRow::people(entries, {"Мария Иванова"}, 3), QString("Спикер 1, Спикер 3, Guest"));
        // The tooltip lists the user too, and leaves out whoever said less than 2 %.
        const QString shares = QStringList{"Спикер 1 — 60" + QString(nbsp) + "%",
                                           "Мария Иванова — 36" + QString(nbsp) + "%",
                                           "Спикер 3 — 2" + QString(nbsp) + "%",
                                           "Guest — 2" + QString(nbsp) + "%"}
                                   .join('\n');
        QCOMPARE(MeetingRow::shares(meeting), shares);
    }

    // The tooltip is the first short point of the summary, or the meeting's title when there is no
    // such point.
    void rowTooltip_data()
    {
        QTest::addColumn<bool>("summary");
        QTest::addColumn<QStringList>("points");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("no summary") << false << QStringList{} << "Планёрка";
        QTest::newRow("no short points") << true << QStringList{} << "Планёрка";
        // A label with a name in the meta is replaced, one without stays as the raw label and does
        // not become "Спикер 2". The tags come back unchanged, as part of the text.
        QTest::newRow("first point, named")
            << true << QStringList{"SPEAKER_00 и SPEAKER_01 решили <b>перенести</b>", "второе"}
            << "Анна и SPEAKER_01 решили <b>перенести</b>";
    }

    void rowTooltip()
    {
        QFETCH(bool, summary);
        QFETCH(QStringList, points);
        QFETCH(QString, tooltip);
        const QString root = QStringLiteral("/library");
        Meta meta{root + "/m.m4a", at(2025, 3, 12).toUTC()};
        meta.title = QStringLiteral("Планёрка");
        meta.names = {{"SPEAKER_00", "Анна"}};
        EditableMeeting meeting(root + "/m", meta, root);
        // The first row leaves the meeting with no summary at all; the second sets one with an
        // empty list. The summary's own title "Итоги" is in no expected text, which shows that the
        // fallback is the meeting's title.
        if (summary) {
            Summary s;
            s.title = QStringLiteral("Итоги");
            s.shortPoints = points;
            meeting.setSummary(s);
        }
        QCOMPARE(MeetingRow::tooltip(meeting), tooltip);
    }

    // Below a minute the text is in seconds, from there on in whole minutes rounded to the
    // nearest: 89 / 60 = 1.48 gives 1 and 90 / 60 = 1.5 gives 2.
    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        const QString s = QString(nbsp);
        // Numbers are written as doubles because QtTest checks a value's type against its column;
        // a plain 0 would be an int and be refused.
        QTest::newRow("0") << 0.0 << "0" + s + "с";
        QTest::newRow("45 s") << 45.0 << "45" + s + "с";
        QTest::newRow("59.4 s") << 59.4 << "59" + s + "с";
        QTest::newRow("1 min") << 60.0 << "1" + s + "мин";
        QTest::newRow("89 s rounds down") << 89.0 << "1" + s + "мин";
        QTest::newRow("90 s rounds up") << 90.0 << "2" + s + "мин";
        QTest::newRow("10 min") << 600.0 << "10" + s + "мин";
        // A zero minutes part is left out. Hours are not turned into days: 93660 s are 1561 min,
        // or 26 h 1 min.
        QTest::newRow("1 h, no minutes") << 3600.0 << "1" + s + "ч";
        QTest::newRow("1 h 30 min") << 5400.0 << "1" + s + "ч 30" + s + "мин";
        QTest::newRow("26 h 1 min") << 93660.0 << "26" + s + "ч 1" + s + "мин";
    }

    void durations()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        // Whether ICU joins number and unit, and unit and unit, by a no-break space or a plain
        // one, the text reads the same.
        QCOMPARE(MeetingRow::duration(seconds).replace(nbsp, QChar(' ')), QString(text).replace(nbsp, QChar(' ')));
    }

    // Zero reads as 0, but a share above zero that would round to 0 reads as "<1", so someone who
    // spoke briefly is not shown as silent. 0.0049 is 0.49 %, while 0.336 is 33.6 % and rounds to
    // 34.
    void percents_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<QString>("text");
        const QString p = QString(nbsp) + "%";
        QTest::newRow("0") << 0.0 << "0" + p;
        QTest::newRow("0.001") << 0.001 << "<1" + p;
        QTest::newRow("0.004") << 0.004 << "<1" + p;
        QTest::newRow("0.0049") << 0.0049 << "<1" + p;
        QTest::newRow("0.02") << 0.02 << "2" + p;
        QTest::newRow("0.5") << 0.5 << "50" + p;
        QTest::newRow("0.336") << 0.336 << "34" + p;
        QTest::newRow("1") << 1.0 << "100" + p;
    }

    void percents()
    {
        QFETCH(double, share);
        QFETCH(QString, text);
        QCOMPARE(SpeakerStat::percent(share), text);
    }

    // A name from the meta comes first, so SPEAKER_02 is "Борис" and not "Спикер 3". Otherwise the
    // number in the label plus one is shown, and a label of another form is returned as it is.
    void speakerNames_data()
    {
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<QString>("name");
        // The optional is spelled out because the value must have exactly the column's type. An
        // empty one stands for speech without a label.
        QTest::newRow("no label") << std::optional<QString>() << "Неизвестный";
        QTest::newRow("SPEAKER_00") << std::optional<QString>("SPEAKER_00") << "Спикер 1";
        QTest::newRow("SPEAKER_11") << std::optional<QString>("SPEAKER_11") << "Спикер 12";
        QTest::newRow("other form") << std::optional<QString>("Guest") << "Guest";
        QTest::newRow("named") << std::optional<QString>("SPEAKER_02") << "Борис";
    }

    void speakerNames()
    {
        QFETCH(std::optional<QString>, label);
        QFETCH(QString, name);
        const QString root = QStringLiteral("/library");
        Meta meta{root + "/m.m4a", at(2025, 3, 12).toUTC()};
        meta.names = {{"SPEAKER_02", "Борис"}};
        const Meeting meeting(root + "/m", meta, root);
        QCOMPARE(meeting.speakerName(label), name);
    }

    // An empty next means there is nowhere to go. A selection that is missing from the visible
    // list counts as none, and then either direction gives the first entry.
    void arrowKeys_data()
    {
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<std::optional<QString>>("selection");
        QTest::addColumn<int>("delta");
        QTest::addColumn<std::optional<QString>>("next");
        const QStringList abc{"a", "b", "c"};
        const std::optional<QString> none;
        QTest::newRow("nothing selected, ↑ takes the first") << abc << none << -1 << std::optional<QString>("a");
        QTest::newRow("nothing selected, ↓ takes the first") << abc << none << 1 << std::optional<QString>("a");
        QTest::newRow("filtered out, ↑ takes the first") << abc << std::optional<QString>("x") << -1
                                                        << std::optional<QString>("a");
        QTest::newRow("↑") << abc << std::optional<QString>("b") << -1 << std::optional<QString>("a");
        QTest::newRow("↓") << abc << std::optional<QString>("b") << 1 << std::optional<QString>("c");
        QTest::newRow("↑ on the first: no wrap") << abc << std::optional<QString>("a") << -1 << none;
        QTest::newRow("↓ on the last: no wrap") << abc << std::optional<QString>("c") << 1 << none;
        // The rule of taking the first entry needs a first entry; with no rows the answer is
        // empty.
        QTest::newRow("empty list") << QStringList{} << none << 1 << none;
    }

    void arrowKeys()
    {
        QFETCH(QStringList, visible);
        QFETCH(std::optional<QString>, selection);
        QFETCH(int, delta);
        QFETCH(std::optional<QString>, next);
        QCOMPARE(Sidebar::step(visible, selection, delta), next);
    }

    // The list measures rows by counting a fragment's lines; the row draws them laid out. Both
    // must agree, or rows overlap or leave gaps.
    void aFragmentRowIsAsTallAsItsLayout_data()
    {
        // The texts differ in how they can break: at spaces, inside a word with no spaces, between
        // emoji made of two UTF-16 units, between letters with a separate accent, and at line
        // feeds.
        QTest::addColumn<QString>("fragment");
        QTest::newRow("short") << "про бюджет";
        QTest::newRow("long") << QString("Анна Петрова предложила перенести релиз на четверг, потому что ").repeated(3);
        QTest::newRow("one long word") << QString("ж").repeated(300);
        QTest::newRow("emoji") << QString("🎉 ").repeated(40);
        QTest::newRow("combining marks") << QString("е\u0301").repeated(60);
        QTest::newRow("line feeds") << "первая\nвторая\nтретья";
        // Gives 21 lengths, from 20 to 60, around the points where another line begins. The
        // repeated piece has 11 characters, so 6 * 11 = 66 is enough for the longest.
        for (int n = 20; n <= 60; n += 2)
            QTest::newRow(qPrintable(QStringLiteral("%1 letters").arg(n))) << QString("абвгд еёжзи").repeated(6).left(n);
    }

    void aFragmentRowIsAsTallAsItsLayout()
    {
        QFETCH(QString, fragment);
        // The hit has no title match, only a fragment with its first UTF-16 unit marked.
        const Sidebar::SearchHit hit{std::nullopt, Sidebar::StyledText{fragment, {{0, 1}}}};
        MeetingRow::Texts texts;
        texts.title = "Встреча";
        // Matches the true passed to height(): both calls must describe the same row for their
        // heights to be comparable.
        texts.participantsLine = true;
        // Steps of 7 give 32 widths, from 200 to 417, so the line breaks of each fragment fall in
        // different places.
        for (qreal width = 200; width <= 420; width += 7)
            QCOMPARE(MeetingRow::height(Meeting::State::done(), true, &hit, width),
                     MeetingRow::layout(Meeting::State::done(), texts, &hit, width).height);
    }

    // Line feeds stay, so QString::trimmed() could not stand in here, as it strips every kind of
    // whitespace. A query of blanks alone becomes empty.
    void queryTrimsSpacesAndTabsOnly()
    {
        QCOMPARE(Sidebar::trimmedQuery(" \t план \t"), QString("план"));
        QCOMPARE(Sidebar::trimmedQuery(" \t "), QString());
        QCOMPARE(Sidebar::trimmedQuery("\nплан"), QString("\nплан"));
    }
};

// The moc output is included after this because the class with Q_OBJECT is declared in a source
// file and not in a header.
QTEST_MAIN(TestMeetingRow)
#include "tst_meetingrow.moc"
