// The meeting header: the byline's texts, the call address that opens only as a web address,
// the title editor over a real library (the checkbox's start, the room's count, what Return,
// Escape and an empty title do, the name given to every call of a link) and the participants'
// chips.

#include "library/library.h"
#include "library/meeting.h"
#include "meeting/headerparts.h"
#include "meeting/meetingheader.h"
#include "meeting/summarysection.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "services/regularfile.h"
#include "services/settings.h"
#include "ui/theme.h"

#include "libraryfixture.h"
#include "loglines.h"
#include "testenv.h"
#include "testmain.h"
#include "typedtext.h"
#include "unreadablefile.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

// Exercises a meeting header from its static text functions up to the files that a rename leaves
// on disk. Tests that need a library write meeting folders below m_root first, then call open(),
// so that the scan finds them, and build a MeetingHeader on the Meeting that named() looks up.
// Edits go in through mouse clicks, keys or submit(), and their outcome is read back three ways:
// from the widgets, from the Meeting objects and from meta.json or rooms.json. Each test and each
// data row gets a home folder of its own from init(), and cleanup() closes the library before that
// folder goes.
class TestMeetingHeader : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // A path inside m_home, set anew by init(), so it must not be kept from one test to the next.
    QString m_root;
    // Empty until a test calls open(). Headers hold a raw pointer to it, so they have to be gone
    // before cleanup() resets it; as locals, or children of local widgets, they are.
    std::unique_ptr<Library> m_library;

    // Call it after the fixtures are written: the tests that look at the scan's results, such as
    // the log line about rooms.json, rely on the files being there already.
    void open()
    {
        m_library = LibraryFixture::open(LibraryFixture::options(m_root));
        QVERIFY(m_library);
    }

    // Takes the bare folder name used in MeetingSpec::folder and looks the meeting up by its path
    // below m_root.
    Meeting *named(const QString &folder) const
    {
        return m_library->meeting(QDir(m_root).filePath(folder));
    }

    // A meeting with a summary and two speakers, where only the parts under test vary. Without a
    // link it belongs to no room, and without a title it falls back on the summary's.
    static MeetingSpec spec(const QString &folder, const std::optional<QString> &link,
                            const std::optional<QString> &title = std::nullopt)
    {
        MeetingSpec spec;
        spec.folder = folder;
        spec.date = QDateTime(QDate(2025, 3, 12), QTime(14, 5));
        spec.link = link;
        spec.title = title;
        // The folder's name is part of the summary title, so a fallback shows which meeting it
        // came from: folder "b" gives "Резюме: b".
        spec.summaryTitle = QStringLiteral("Резюме: ") + folder;
        spec.shortPoints = {QStringLiteral("Договорились о сроках")};
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 300}, {QStringLiteral("SPEAKER_01"), 100}};
        return spec;
    }

    // Reads meta.json from disk instead of asking the Meeting, whose title() may come from the
    // summary or the room. This is how a test tells a saved title of its own from a borrowed one.
    // A file that can't be read and a file without a title both give nullopt.
    static std::optional<QString> storedTitle(const Meeting &meeting)
    {
        const std::optional<Meta> meta = Meta::read(QDir(meeting.folder()).filePath(QStringLiteral("meta.json")));
        return meta ? meta->title : std::nullopt;
    }

private Q_SLOTS:
    // Runs once before all tests and pins the light theme and reduced motion, so the results don't
    // hang on the settings of the machine.
    void initTestCase()
    {
        Theme::apply(Appearance::Light);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    // Qt Test calls this before every test function and every data row. The home has to exist
    // before m_root is taken, as the library's path lies inside it.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_root = m_home->file(QStringLiteral("library"));
    }

    // Runs after each test, a failed one included. The library goes first because its files lie in
    // the home that is dropped next.
    void cleanup()
    {
        m_library.reset();
        m_home.reset();
    }

    // Exactly 00:00 is read as a date whose time is unknown, which the empty text stands for here;
    // one minute later is a real time again.
    void startTime_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("midnight: a date without a time") << QTime(0, 0) << QString();
        QTest::newRow("a minute past") << QTime(0, 1) << QStringLiteral("00:01");
        // The seconds are cut off, not rounded or shown: 01:00:30 reads 01:00.
        QTest::newRow("an hour past, seconds aside") << QTime(1, 0, 30) << QStringLiteral("01:00");
        QTest::newRow("afternoon") << QTime(14, 5) << QStringLiteral("14:05");
    }

    // An absent time is folded into an empty string, so the table needs no column for "none".
    void startTime()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(MeetingHeader::time(QDateTime(QDate(2025, 3, 12), time)).value_or(QString()), text);
    }

    // The day carries no leading zero, and a narrow no-break space (U+202F) keeps the year and
    // "г." on one line. The second date is at midnight: the missing time takes nothing away from
    // the date.
    void dateLine()
    {
        QCOMPARE(MeetingHeader::dateText(QDateTime(QDate(2025, 3, 12), QTime(14, 5))),
                 QStringLiteral("12 марта 2025\u202Fг."));
        QCOMPARE(MeetingHeader::dateText(QDateTime(QDate(2026, 1, 1), QTime(0, 0))), QStringLiteral("1 января 2026\u202Fг."));
    }

    // The fact joins up to two parts with " · " and drops the one that isn't known. 3660 seconds
    // are 1 hour and 1 minute; below a minute the length is told in seconds.
    void clockFact_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("text");
        // A negative duration stands for none known.
        QTest::newRow("time and length") << QTime(14, 5) << 3660.0 << QStringLiteral("14:05 · 1 ч 1 мин");
        // With no time to show, the separator goes too, so the text is the bare length.
        QTest::newRow("midnight: only the length, in seconds") << QTime(0, 0) << 45.0 << QStringLiteral("45 с");
        QTest::newRow("time only") << QTime(9, 30) << -1.0 << QStringLiteral("09:30");
        QTest::newRow("neither") << QTime(0, 0) << -1.0 << QString();
    }

    void clockFact()
    {
        QFETCH(QTime, time);
        QFETCH(double, duration);
        QFETCH(QString, text);
        // The table's column is a plain double, so the sign is turned back into an optional here,
        // the form clockText() takes.
        const std::optional<double> known = duration >= 0 ? std::optional<double>(duration) : std::nullopt;
        const std::optional<QString> fact = MeetingHeader::clockText(QDateTime(QDate(2025, 3, 12), time), known);
        // Checked apart from the text, since value_or() below would let a fact that is present but
        // empty pass for none.
        QCOMPARE(fact.has_value(), !text.isEmpty());
        // The real text has no-break spaces (U+00A0) between numbers and units. They are swapped
        // for plain ones so that the table can be written with ordinary spaces.
        QCOMPARE(fact.value_or(QString()).replace(QChar(0x00A0), QLatin1Char(' ')), text);
    }

    // Host and tooltip are what a person sees, while "opens" tells whether a click may lead
    // anywhere. In rows that aren't shown, the last three columns are never compared, because
    // link() returns before it reaches them.
    void link_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("tooltip");
        // The tooltip leaves out the scheme and the query: "?authuser=0" is in the address but not
        // in the text.
        QTest::newRow("https") << "https://meet.google.com/abc-defg-hij?authuser=0" << true << "meet.google.com" << true
                               << "Открыть созвон — meet.google.com/abc-defg-hij. По этой ссылке узнаются повторы встречи";
        QTest::newRow("http") << "http://example.org/room/" << true << "example.org" << true
                              << "Открыть созвон — example.org/room. По этой ссылке узнаются повторы встречи";
        // The host is still worth showing, but the tooltip loses its "Открыть созвон — "
        // beginning, as there is nothing to open.
        QTest::newRow("file: shown, never opened") << "file://server/share/call" << true << "server" << false
                                                   << "server/share/call. По этой ссылке узнаются повторы встречи";
        QTest::newRow("javascript: no host, no fact") << "javascript:alert(document.cookie)" << false << "" << false << "";
        // Without a scheme the whole text parses as a path, so there is no host to show.
        QTest::newRow("no host") << "meet.google.com/abc" << false << "" << false << "";
        QTest::newRow("no path: the host alone") << "https://zoom.us" << true << "zoom.us" << true
                                                 << "Открыть созвон — zoom.us. По этой ссылке узнаются повторы встречи";
    }

    // Checks the same address twice: first what the static MeetingHeader::link() makes of it, then
    // how the byline of a real meeting with that address behaves.
    void link()
    {
        QFETCH(QString, address);
        QFETCH(bool, shown);
        QFETCH(QString, host);
        QFETCH(bool, opens);
        QFETCH(QString, tooltip);
        const std::optional<MeetingHeader::Link> fact = MeetingHeader::link(address);
        QCOMPARE(fact.has_value(), shown);
        // Rows without a fact end here; the hidden byline is covered by outsideTextStaysPlain().
        if (!fact)
            return;
        QCOMPARE(fact->host, host);
        // "opens" is an empty URL when the address must not be opened, and this emptiness is what
        // the byline's link() follows further down.
        QCOMPARE(!fact->opens.isEmpty(), opens);
        if (opens)
            QVERIFY(fact->opens.scheme() == QLatin1String("https") || fact->opens.scheme() == QLatin1String("http"));
        QCOMPARE(fact->tooltip, tooltip);

        // The byline of a meeting with that address: the fact, a link only when it opens.
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("a"), address)));
        open();
        MeetingHeader header(named(QStringLiteral("a")), m_library.get());
        // isHidden() tells whether the label itself was hidden. isVisible() would be of no use,
        // being false for every child of a header that was never shown.
        QVERIFY(!header.linkFact()->isHidden());
        QCOMPARE(header.linkFact()->text(), host);
        QCOMPARE(header.linkFact()->link().isEmpty(), !opens);
        // A fact that doesn't open stays out of the Tab order, so the keyboard never stops at
        // something that does nothing.
        QCOMPARE(header.linkFact()->focusPolicy(), opens ? Qt::StrongFocus : Qt::NoFocus);
        // A screen reader meets a link it can open only where one opens, and text elsewhere (the
        // date too), never a button.
        QAccessibleInterface *said = QAccessible::queryAccessibleInterface(header.linkFact());
        QCOMPARE(said->role(), opens ? QAccessible::Link : QAccessible::StaticText);
        QCOMPARE(said->text(QAccessible::Name), host);
        // The role alone isn't enough: assistive tools act through the press action, so it must be
        // offered exactly where the address opens.
        QCOMPARE(said->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()), opens);
        QCOMPARE(QAccessible::queryAccessibleInterface(header.facts().first())->role(), QAccessible::StaticText);
        // The editor offers the room's name only for an address with a path.
        header.startEditing();
        // The expectation comes from Meeting::room() itself, so the checkbox and the key under
        // which a room's name is kept can't drift apart.
        QCOMPARE(!header.everywhereBox()->isHidden(), Meeting::room(address).has_value());
    }

    // Title, link and speaker names come from outside and may hold HTML. Labels have to show the
    // tags as typed, not render them.
    void outsideTextStaysPlain()
    {
        MeetingSpec one = spec(QStringLiteral("a"), QStringLiteral("https://evil.example/<b>room</b>"),
                               QStringLiteral("<img src=x> Планёрка"));
        one.names.insert(QStringLiteral("SPEAKER_00"), QStringLiteral("<i>Анна</i>"));
        QVERIFY(LibraryFixture::write(m_root, one));
        open();
        MeetingHeader header(named(QStringLiteral("a")), m_library.get());
        QCOMPARE(header.titleButton()->text(), QStringLiteral("<img src=x> Планёрка"));
        // An address with markup in it is no address at all.
        QVERIFY(header.linkFact()->isHidden());
        QCOMPARE(header.chips().first()->name(), QStringLiteral("<i>Анна</i>"));
        // Qt renders a tooltip as rich text when it looks like HTML, so here the name has to be
        // escaped, unlike the chip's own label above.
        QVERIFY(header.chips().first()->toolTip().contains(QStringLiteral("&lt;i&gt;Анна&lt;/i&gt;")));
    }

    // A title of its own marks a meeting the person named apart from the others, so the editor
    // doesn't offer to spread it by default.
    void editorStart_data()
    {
        QTest::addColumn<QString>("ownTitle");
        QTest::addColumn<bool>("checked");
        QTest::newRow("a title from the summary: the whole room") << QString() << true;
        QTest::newRow("a title of its own: this meeting alone") << QStringLiteral("Своё название") << false;
    }

    // Opens the editor by a click on the title, the way a person does, where most other tests call
    // startEditing().
    void editorStart()
    {
        QFETCH(QString, ownTitle);
        QFETCH(bool, checked);
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("a"), QStringLiteral("https://meet.google.com/abc-defg"),
                                                   ownTitle.isEmpty() ? std::nullopt : std::optional<QString>(ownTitle))));
        open();
        Meeting *meeting = named(QStringLiteral("a"));
        MeetingHeader header(meeting, m_library.get());
        header.resize(600, 400);
        header.show();
        QTest::mouseClick(header.titleButton(), Qt::LeftButton);
        QVERIFY(header.isEditing());
        QCOMPARE(header.titleField()->text(), meeting->title());
        // Some platforms give a test no active window, and then no widget can have focus. The
        // check counts only where a window is active.
        QVERIFY(header.titleField()->hasFocus() || !QApplication::activeWindow());
        QCOMPARE(header.everywhereBox()->isChecked(), checked);
        // The meeting is the only one in its room, so the text speaks of the calls to come and
        // gives no count.
        QCOMPARE(header.everywhereBox()->text(), QStringLiteral("Так называть и следующие созвоны по этой ссылке"));
        QCOMPARE(header.titleField()->placeholderText(), QStringLiteral("Название — пусто, чтобы вернуть из резюме"));
    }

    void roomCount()
    {
        // The same room reached with the host in capitals, a trailing "/" and other parameters;
        // another room and a meeting without a link never count.
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("a"), QStringLiteral("https://meet.google.com/abc-defg"))));
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("b"), QStringLiteral("https://MEET.Google.com/abc-defg/"))));
        QVERIFY(LibraryFixture::write(m_root,
                                      spec(QStringLiteral("c"), QStringLiteral("http://meet.google.com/abc-defg?authuser=1"))));
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("d"), QStringLiteral("https://meet.google.com/xyz-uvw"))));
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("e"), std::nullopt)));
        open();
        // Meetings a, b and c share the key "meet.google.com/abc-defg". The scheme doesn't matter
        // either: c is reached over http.
        QCOMPARE(MeetingHeader::roomCount(m_library->meetings(), QStringLiteral("meet.google.com/abc-defg")), 3);
        MeetingHeader header(named(QStringLiteral("a")), m_library.get());
        header.startEditing();
        QCOMPARE(header.everywhereBox()->text(), QStringLiteral("Так называть все созвоны по этой ссылке — уже 3"));
        // The count would be 1 here, this very meeting, so the checkbox falls back on the wording
        // without a number.
        MeetingHeader alone(named(QStringLiteral("d")), m_library.get());
        alone.startEditing();
        QCOMPARE(alone.everywhereBox()->text(), QStringLiteral("Так называть и следующие созвоны по этой ссылке"));
    }

    // In the "typed" column a null string and an empty one differ: QString() leaves the field as
    // it is, "" clears it.
    void returnAndEscape_data()
    {
        QTest::addColumn<QString>("ownTitle");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QString>("stored"); // the own title in meta.json afterwards; empty: none
        QTest::addColumn<QString>("shown");
        QTest::newRow("Return, unchanged: nothing renamed") << QString() << QString() << false << QString()
                                                            << QStringLiteral("Резюме: a");
        // Must stay "" and not become QString(), or the field would not be cleared and this would
        // be a second "unchanged" row.
        QTest::newRow("Return, empty: the own title goes") << QStringLiteral("Старое") << "" << false << QString()
                                                            << QStringLiteral("Резюме: a");
        // The spaces around the name are trimmed before it is stored.
        QTest::newRow("Return, a new name") << QStringLiteral("Старое") << QStringLiteral("  Новое  ") << false
                                            << QStringLiteral("Новое") << QStringLiteral("Новое");
        QTest::newRow("Escape keeps what was") << QStringLiteral("Старое") << QStringLiteral("Другое") << true
                                               << QStringLiteral("Старое") << QStringLiteral("Старое");
    }

    void returnAndEscape()
    {
        QFETCH(QString, ownTitle);
        QFETCH(QString, typed);
        QFETCH(bool, escape);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("a"), std::nullopt,
                                                   ownTitle.isEmpty() ? std::nullopt : std::optional<QString>(ownTitle))));
        open();
        Meeting *meeting = named(QStringLiteral("a"));
        const QString metaFile = QDir(meeting->folder()).filePath(QStringLiteral("meta.json"));
        // Taken before the header exists, so that a write at any later step would show.
        const QDateTime written = QFileInfo(metaFile).lastModified();
        QSignalSpy renamed(meeting, &Meeting::metaChanged);
        MeetingHeader header(meeting, m_library.get());
        header.resize(600, 400);
        header.show();
        header.startEditing();
        // isNull(), not isEmpty(): the row that clears the title has an empty text that must still
        // be set.
        if (!typed.isNull())
            header.titleField()->setText(typed);
        QTest::keyClick(header.titleField(), escape ? Qt::Key_Escape : Qt::Key_Return);
        QVERIFY(!header.isEditing());
        QVERIFY(header.titleButton()->isVisible());
        QCOMPARE(storedTitle(*meeting).value_or(QString()), stored);
        QCOMPARE(meeting->title(), shown);
        QCOMPARE(header.titleButton()->text(), shown);
        // Where nothing changed there must be neither a signal nor a write. A rewrite with the
        // same contents might send no signal, hence the look at the file's time as well.
        if (typed.isNull() || escape) {
            QCOMPARE(renamed.count(), 0);
            QCOMPARE(QFileInfo(metaFile).lastModified(), written);
        }
    }

    // Only Return, Escape or submit() end an edit in these tests; going to another field must not,
    // or a half-typed title would be saved or lost without being asked for.
    void losingFocusKeepsTheEditor()
    {
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("a"), std::nullopt)));
        open();
        QWidget window;
        // Owned by the window, which is destroyed at the end of the test, before cleanup() closes
        // the library the header points to.
        auto *header = new MeetingHeader(named(QStringLiteral("a")), m_library.get(), &window);
        auto *elsewhere = new QLineEdit(&window);
        // Below the header, which ends at 280, so the two don't overlap.
        elsewhere->move(0, 300);
        window.resize(600, 400);
        header->resize(600, 280);
        window.show();
        header->startEditing();
        elsewhere->setFocus();
        // Lets any events queued by the change of focus arrive before the editor is checked.
        QCoreApplication::processEvents();
        QVERIFY(header->isEditing());
    }

    // A title of any length: only its start is laid out, yet the editor starts from all of it,
    // so Return on it renames nothing and loses no character.
    void aHugeTitleIsShownCutAndEditedWhole()
    {
        const QString huge(300000, u'Т');
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("a"), std::nullopt, huge)));
        open();
        Meeting *meeting = named(QStringLiteral("a"));
        MeetingHeader header(meeting, m_library.get());
        header.resize(700, header.heightForWidth(700));
        header.show();
        // The ellipsis counts towards the limit: the cut text and its "…" together are no longer
        // than shownLength.
        QVERIFY(header.titleButton()->text().size() <= TitleButton::shownLength);
        QVERIFY(header.titleButton()->text().endsWith(u'…'));
        header.startEditing();
        QCOMPARE(header.titleField()->text().size(), huge.size());
        // Set up after the editor opened, so it counts only what submit() does.
        QSignalSpy renamed(meeting, &Meeting::titleChanged);
        header.submit();
        QCOMPARE(renamed.count(), 0);
        // Compares the whole stored title on disk, not just its length.
        QCOMPARE(storedTitle(*meeting), std::optional<QString>(huge));
    }

    // A title with line breaks shows on one line in the editor. Return on it untouched renames
    // nothing: not the meeting, and with the box ticked no other call of its link either. A
    // change the person typed still renames, keeping what they did not touch.
    void anUntouchedTitleIsNeverRenamed_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("everywhere");
        QTest::addColumn<QString>("changed"); // after " итоги" is typed at its end
        // Each line break becomes one space in the editor, so the text in the field differs from
        // the stored title even before anyone types. A plain comparison of the two would take that
        // for a rename.
        const QString broken = QStringLiteral("Первая строка\nвторая");
        QTest::newRow("a line break, this meeting alone") << broken << false << "Первая строка вторая итоги";
        QTest::newRow("a line break, every call of the link") << broken << true << "Первая строка вторая итоги";
        // Two breaks in a row give a single space, not two.
        QTest::newRow("a blank line between") << QStringLiteral("Первая\n\nвторая") << true << "Первая вторая итоги";
        // "\r\n" counts as one break, while the no-break space isn't a line break and survives the
        // edit unchanged.
        QTest::newRow("Windows line ends and a no-break space")
            << QStringLiteral("Первая\r\nвторая\u00A0строка") << true << "Первая вторая\u00A0строка итоги";
    }

    // Two rounds on the same header: Return on the untouched title, where no byte may change, then
    // Return after typing at its end, where the rename has to go through. Meeting b shares the
    // link and shows whether a name spread to the room.
    void anUntouchedTitleIsNeverRenamed()
    {
        QFETCH(QString, title);
        QFETCH(bool, everywhere);
        QFETCH(QString, changed);
        const QString link = QStringLiteral("https://meet.google.com/abc-defg");
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("a"), link, title)));
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("b"), link)));
        open();
        Meeting *a = named(QStringLiteral("a"));
        Meeting *b = named(QStringLiteral("b"));
        // A file that can't be opened reads as "none", so a rooms.json that isn't there yet
        // compares equal only if it isn't created either.
        const auto bytes = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("none");
        };
        const QString rooms = QDir(m_root).filePath(QStringLiteral("rooms.json"));
        const QByteArray metaA = bytes(QDir(a->folder()).filePath(QStringLiteral("meta.json")));
        const QByteArray metaB = bytes(QDir(b->folder()).filePath(QStringLiteral("meta.json")));
        const QByteArray roomsBefore = bytes(rooms);
        QSignalSpy renamedA(a, &Meeting::titleChanged);
        QSignalSpy renamedB(b, &Meeting::titleChanged);

        MeetingHeader header(a, m_library.get());
        header.resize(700, 500);
        header.show();
        // The keys below go to QApplication::focusWidget(), which is null while no window is
        // active.
        QApplication::setActiveWindow(&header);
        // Opens the editor and brings the box to the state the row asks for. Both rounds start
        // with the box off, as the title is still the meeting's own.
        const auto edit = [&] {
            QTest::mouseClick(header.titleButton(), Qt::LeftButton);
            QVERIFY(header.isEditing());
            QCOMPARE(header.everywhereBox()->isChecked(), false);
            if (everywhere)
                QTest::mouseClick(header.everywhereBox(), Qt::LeftButton, {}, QPoint(8, header.everywhereBox()->height() / 2));
            // Confirms that the click reached the box; it is aimed near the left edge, since a
            // click on the empty part of a wide checkbox may not toggle it.
            QCOMPARE(header.everywhereBox()->isChecked(), everywhere);
            // Back to the end of the text, where the keys go.
            QTest::mouseClick(header.titleField()->viewport(), Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        };
        edit();
        // The field shows the flattened line, and the checks after Return prove that this form
        // never reaches the meeting.
        QCOMPARE(header.titleField()->text(), TitleField::lineOf(title));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!header.isEditing());
        QCOMPARE(a->title(), title);
        QCOMPARE(b->title(), QStringLiteral("Резюме: b"));
        QCOMPARE(renamedA.count(), 0);
        QCOMPARE(renamedB.count(), 0);
        QCOMPARE(bytes(QDir(a->folder()).filePath(QStringLiteral("meta.json"))), metaA);
        QCOMPARE(bytes(QDir(b->folder()).filePath(QStringLiteral("meta.json"))), metaB);
        // With the box ticked this is the check that matters most: an untouched title must not
        // become the room's name.
        QCOMPARE(bytes(rooms), roomsBefore);

        edit();
        typeText(QApplication::focusWidget(), QStringLiteral(" итоги"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(a->title(), changed);
        // Meeting b has no title of its own, so it takes the room's name when the box was ticked
        // and keeps its summary title when it wasn't.
        QCOMPARE(b->title(), everywhere ? changed : QStringLiteral("Резюме: b"));
    }

    // With the box on, the name goes to the room and reaches b, whose link differs only by a
    // trailing "/", but not c, which has another path.
    void everywhereNamesTheRoom()
    {
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("a"), QStringLiteral("https://meet.google.com/abc-defg"))));
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("b"), QStringLiteral("https://meet.google.com/abc-defg/"))));
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("c"), QStringLiteral("https://meet.google.com/other"))));
        open();
        MeetingHeader header(named(QStringLiteral("a")), m_library.get());
        header.startEditing();
        QVERIFY(header.everywhereBox()->isChecked());
        header.titleField()->setText(QStringLiteral("Планёрка"));
        header.submit();
        QCOMPARE(named(QStringLiteral("a"))->title(), QStringLiteral("Планёрка"));
        QCOMPARE(named(QStringLiteral("b"))->title(), QStringLiteral("Планёрка"));
        QCOMPARE(named(QStringLiteral("c"))->title(), QStringLiteral("Резюме: c"));
        // The room has the name, not the meeting.
        QVERIFY(!storedTitle(*named(QStringLiteral("a"))));
        // The key has neither scheme nor trailing "/", the same form roomCount() is given.
        QCOMPARE(m_library->rooms().value(QStringLiteral("meet.google.com/abc-defg")), QStringLiteral("Планёрка"));

        // The checkbox off: this meeting alone.
        header.startEditing();
        // The name now becomes the meeting's own title and wins over the room's for a; b still
        // follows the room.
        header.everywhereBox()->setChecked(false);
        header.titleField()->setText(QStringLiteral("Только эта"));
        header.submit();
        QCOMPARE(named(QStringLiteral("a"))->title(), QStringLiteral("Только эта"));
        QCOMPARE(named(QStringLiteral("b"))->title(), QStringLiteral("Планёрка"));
    }

    // A rooms.json that is there but cannot be read still holds the names the user gave by
    // hand. The scan says so once in the log; a rename with the box ticked names this meeting
    // alone and says so, and no byte of the file changes, whatever the name.
    void anUnreadRoomsFileIsNeverWritten_data() { UnreadableFile::addJsonMapRows(); }

    // Runs once for each way in which rooms.json can be unreadable. Three renames follow one
    // another, so each starts from the state the last one left.
    void anUnreadRoomsFileIsNeverWritten()
    {
        QFETCH(UnreadableFile::Kind, unreadable);
        const QString link = QStringLiteral("https://meet.google.com/abc-defg");
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("a"), link)));
        // Written differently but the same room as a, so b would change if the name were spread
        // after all.
        QVERIFY(LibraryFixture::write(m_root, spec(QStringLiteral("b"), link + QStringLiteral("/?authuser=1"))));
        const QString rooms = QDir(m_root).filePath(QStringLiteral("rooms.json"));
        // Made before open(), so the scan meets the file in this state.
        QVERIFY(UnreadableFile::make(rooms, unreadable, RegularFile::roomsLimit));
        const QByteArray before = UnreadableFile::snapshot(rooms);
        // Starts before open() too, as the line under test is written during the scan.
        LogLines log(m_home->file(QStringLiteral("Talvoren.log")));
        open();
        using Kind = UnreadableFile::Kind;
        // The reason follows the kind of damage; kinds not named here are regular UTF-8 files
        // within the limit that don't parse, and end at "не JSON".
        const QString reason = unreadable == Kind::NotText               ? QStringLiteral("не тот формат")
            : unreadable == Kind::NameInOtherEncoding                    ? QStringLiteral("не UTF-8")
            : unreadable == Kind::OverLimit                              ? QStringLiteral("больше 1 МБ")
            : unreadable == Kind::Fifo || unreadable == Kind::Folder     ? QStringLiteral("не обычный файл")
                                                                         : QStringLiteral("не JSON");
        // The whole list is compared, so a second line about the same file would fail as well.
        QCOMPARE(log.take(), QStringList{QStringLiteral("названия комнат не прочитаны: %1: %2").arg(rooms, reason)});
        Meeting *a = named(QStringLiteral("a"));
        Meeting *b = named(QStringLiteral("b"));
        QVERIFY(a && b);

        MeetingHeader header(a, m_library.get());
        header.resize(700, 500);
        header.show();
        QApplication::setActiveWindow(&header);
        // Renames through the widgets. "tick" says whether the box has to be clicked to be on: no
        // when it starts ticked, yes when it starts off. Either way it must be on before the name
        // is typed, or the test would not touch the room at all.
        const auto rename = [&](const QString &name, bool tick) {
            QTest::mouseClick(header.titleButton(), Qt::LeftButton);
            QVERIFY(header.isEditing());
            QVERIFY(!header.everywhereBox()->isHidden());
            if (tick)
                QTest::mouseClick(header.everywhereBox(), Qt::LeftButton, {}, QPoint(8, header.everywhereBox()->height() / 2));
            QVERIFY(header.everywhereBox()->isChecked());
            // The click on the box may have taken the focus, so it goes back to the field before
            // any key is sent.
            QTest::mouseClick(header.titleField()->viewport(), Qt::LeftButton);
            // Selects the old title, so that typing replaces it; for an empty name Backspace
            // removes it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            if (name.isEmpty())
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
            else
                typeText(QApplication::focusWidget(), name);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(!header.isEditing());
        };
        const QString told = QStringLiteral("rooms.json не прочитан — имя дано только этой встрече");

        // The title came from the summary, so the box starts ticked.
        rename(QStringLiteral("Планёрка"), false);
        QCOMPARE(a->title(), QStringLiteral("Планёрка"));
        // The name lands in the meeting's own meta.json, since the room can't take it. That is
        // also why the next edit starts with the box off.
        QCOMPARE(storedTitle(*a), std::optional<QString>(QStringLiteral("Планёрка")));
        QCOMPARE(b->title(), QStringLiteral("Резюме: b"));
        QCOMPARE(m_library->notice(), std::optional<QString>(told));
        QCOMPARE(UnreadableFile::snapshot(rooms), before);

        // A title of its own starts with the box off; ticked again, a new name and then none.
        rename(QStringLiteral("Ретро"), true);
        QCOMPARE(a->title(), QStringLiteral("Ретро"));
        QCOMPARE(b->title(), QStringLiteral("Резюме: b"));
        // Clearing the name removes the own title and brings back the summary's. The person is
        // told again, because the room was asked for here too.
        rename(QString(), true);
        QCOMPARE(a->title(), QStringLiteral("Резюме: a"));
        QCOMPARE(storedTitle(*a), std::optional<QString>());
        QCOMPARE(m_library->notice(), std::optional<QString>(told));
        QCOMPARE(UnreadableFile::snapshot(rooms), before);
        // The renames add no lines to the log: they speak through notice() alone.
        QCOMPARE(log.take(), QStringList());
    }

    // On the transcript (a scroll area's viewport, whose ground is the Base role) every label of
    // the header, the summary's included, still draws in the colour it was given.
    void labelsKeepTheirColourOnAScrollArea()
    {
        MeetingSpec one = spec(QStringLiteral("a"), QStringLiteral("https://meet.example.org/room"));
        QVERIFY(LibraryFixture::write(m_root, one));
        open();
        Meeting *meeting = named(QStringLiteral("a"));
        Summary summary = meeting->summary().value_or(Summary{});
        // Decisions and tasks are filled in so that the summary has those labels to check as well;
        // the section is expanded below, before the header is built.
        summary.decisions = {QStringLiteral("Решили")};
        summary.tasks = {{QStringLiteral("Анна"), QStringLiteral("Написать"), QStringLiteral("завтра")}};
        meeting->setSummary(summary);
        Settings::setSummaryExpanded(true);
        QAbstractScrollArea area;
        auto *header = new MeetingHeader(meeting, m_library.get(), area.viewport());
        // The editor is opened so that its labels are in the list in their working state.
        header->startEditing();
        const QList<QLabel *> labels = header->findChildren<QLabel *>();
        QVERIFY(!labels.isEmpty());
        for (const QLabel *label : labels) {
            // A widget without a role of its own inherits the background role from its parent, and
            // on Base Qt then draws its text with the Text role. A colour set as WindowText would
            // be ignored, so the colour actually drawn with is compared with the one given.
            QVERIFY2(label->palette().color(label->foregroundRole()) == label->palette().color(QPalette::WindowText),
                     qPrintable(label->text()));
        }
    }

    void chips()
    {
        MeetingSpec one = spec(QStringLiteral("a"), std::nullopt);
        // The shares are of all speech, 450.5 seconds: 300 is 66.6 and reads 67 %, 150 is 33.3 and
        // reads 33 %, and 0.5 is about 0.1, told as "<1 %" and not as 0.
        one.speakers = {{QStringLiteral("SPEAKER_00"), 300}, {QStringLiteral("SPEAKER_01"), 0.5},
                        {QStringLiteral("SPEAKER_02"), 150}};
        one.names.insert(QStringLiteral("SPEAKER_02"), QStringLiteral("Борис"));
        QVERIFY(LibraryFixture::write(m_root, one));
        open();
        Meeting *meeting = named(QStringLiteral("a"));
        QWidget viewport;
        auto *header = new MeetingHeader(meeting, m_library.get(), &viewport);
        header->move(20, 30);
        header->resize(600, header->heightForWidth(600));
        viewport.resize(700, 800);
        viewport.show();
        QCOMPARE(header->chips().size(), 3);
        QStringList names;
        for (const ParticipantChip *chip : header->chips())
            names << chip->name() + QLatin1Char('|') + QString(chip->percent()).replace(QChar(0x00A0), QLatin1Char(' '));
        // The chips run from the most speech to the least, not in the order of the speakers above.
        // SPEAKER_01 comes last and is still "Спикер 2".
        QCOMPARE(names, (QStringList{QStringLiteral("Спикер 1|67 %"), QStringLiteral("Борис|33 %"),
                                     QStringLiteral("Спикер 2|<1 %")}));
        ParticipantChip *boris = header->chips().at(1);
        QTextDocument tip;
        // The tooltip is HTML, so a text document turns it into the words a person reads; 150
        // seconds come out as 02:30.
        tip.setHtml(boris->toolTip());
        QCOMPARE(tip.toPlainText(), QStringLiteral("Борис — 02:30 речи. Нажми, чтобы назвать"));
        // Read out by a screen reader, so the percentage gets the word "речи" that the chip's own
        // text leaves out. The no-break space stays here.
        QCOMPARE(boris->accessibleName(), QStringLiteral("Борис, 33\u00A0% речи"));
        QCOMPARE(boris->focusPolicy(), Qt::StrongFocus);

        QSignalSpy asked(header, &MeetingHeader::renameRequested);
        boris->setFocus();
        // A chip has to work from the keyboard, not only by mouse.
        QTest::keyClick(boris, Qt::Key_Space);
        QCOMPARE(asked.count(), 1);
        // The signal carries the speaker's id, not the shown name, because names can change or
        // repeat. The chip comes along as the second argument.
        QCOMPARE(asked.first().at(0).toString(), QStringLiteral("SPEAKER_02"));
        QCOMPARE(asked.first().at(1).value<QWidget *>(), boris);

        // A name given later renames the chip in place.
        meeting->rename(QStringLiteral("SPEAKER_00"), QStringLiteral("Анна"));
        // The chip is asked for again instead of kept from before the rename, and nothing in the
        // test tells the header to refresh: it follows the meeting by itself.
        QCOMPARE(header->chips().first()->name(), QStringLiteral("Анна"));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc file has to be included at the end,
// after the class, or its meta-object would be missing.
QTEST_MAIN(TestMeetingHeader)
#include "tst_meetingheader.moc"
