// The main window on a library in a temporary home, offscreen, with processing off (no queue
// runs): the detail column's choice, the selection it fills in, import and drops, the list's
// keys, the row menu, deletion with its second look, the notice toast, the settings sheet and
// what assistive technologies see of the rows.
#include "chat/chats.h"
#include "chat/panel/chatpanel.h"
#include "chat/panel/messagerow.h"
#include "engine/setup.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/segmentswriter.h"
#include "mainwindow/detailcolumn.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/meetingsearch.h"
#include "mainwindow/noticetoast.h"
#include "mainwindow/sheet.h"
#include "mainwindow/sidebar.h"
#include "manualclock.h"
#include "libraryfixture.h"
#include "library/glossary.h"
#include "meeting/meetingdetail.h"
#include "meeting/meetingheader.h"
#include "meeting/notespanel.h"
#include "meeting/summarysection.h"
#include "meeting/taskrow.h"
#include "meeting/headerparts.h"
#include "permissions/permissions.h"
#include "services/filemanager.h"
#include "services/reducemotion.h"
#include "settings/settingsroute.h"
#include "settings/aboutsettings.h"
#include "settings/generalsettings.h"
#include "settings/librarylocation.h"
#include "settings/settingsscreen.h"
#include "testenv.h"
#include "testmain.h"
#include "filesizelimit.h"
#include "typedtext.h"
#include "windowmouse.h"
#include "transcript/transcriptview.h"
#include "transcript/wordfixview.h"
#include "ui/checkbox.h"
#include "ui/paperfield.h"
#include "ui/popover.h"
#include "ui/setupbanner.h"
#include "ui/sheetclosebutton.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSplitter>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <sys/stat.h>


// QTest::addColumn and QFETCH carry values through QVariant-like storage, so the enum has to be
// known to Qt's meta-type system before theToastsMarkFollowsTheKind_data uses it as a column. The
// macro must stand at global scope, which is why it comes before the unnamed namespace.
Q_DECLARE_METATYPE(Library::NoticeKind)
namespace {

// The tests find the confirming button by this exact wording. If the question's button is
// reworded, button() finds nothing and the deletion tests stop working, so the two change
// together.
const QString deleteTitle = QStringLiteral("Переместить в Корзину");
// Compared whole with the library's notice when a deletion is confirmed for a meeting that is
// already being processed.
const QString runningNotice = QStringLiteral("Встреча обрабатывается — удалить её можно, когда обработка закончится");

// Stands in for the desktop's file manager and keeps the paths it was asked to show, in order. A
// test installs it with FileManager::install() and holds its own shared pointer, so `shown` can be
// read after the click; cleanup() takes it out again.
class RecordingFileManager : public FileManager {
public:
    void reveal(const QString &path) override { shown << path; }
    QStringList shown;
};

// Separators are left out, so the expected lists hold entries alone. Where a separator matters, as
// after "Повторить", the test looks at its position in actions() itself.
QStringList actionTexts(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

// Matches the whole text, the closing "…" included, and gives the first match or null. Callers use
// the result at once, so they ask for entries they expect on the menu whatever its state; a
// disabled entry is found as well.
QAction *action(const QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Looks a button up by its caption, since the tests choose as a person would. Null comes back when
// no caption matches, or when the match is some other kind of button than a QPushButton.
QPushButton *button(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

// Makes the missing parent folders and then a 16-byte file, replacing one that is there. A failure
// of mkpath is not looked at by itself: it shows as the file failing to open, and the caller gets
// false. The content is plain text, which is enough here because nothing is processed.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("not really audio") > 0;
}

// Every question gets `answer` at once, whole.
void answerEveryQuestion(Chats &chats, const QString &answer)
{
    // Both callbacks run before the answerer returns: the whole answer as one piece, then the end
    // with no value for an error. No network is involved, and the call handed back is an empty
    // one. `answer` is captured by value because the lambda stays in `chats` after this function
    // has returned.
    chats.setAnswerer([answer](const QString &, const QList<ChatMessage> &, Chats::Delta delta, Chats::Finished finished) {
        delta(answer);
        finished(std::nullopt);
        return Http::Call();
    });
}

} // namespace

// Each test runs between init() and cleanup() and goes through the same steps: write meetings into
// m_root, call open() to make the library and the window on it, then show(), which also fills in
// the first selection. Meetings written after open() would not be part of that scan. The tests
// then drive the window by events or calls and read the outcome from the library, the sidebar and
// the detail column.
class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // The library's folder inside the temporary home, made afresh by init(). Meetings are its
    // subfolders, so m_root + "/x" is both the folder of meeting x and the value the selection
    // holds for it.
    QString m_root;
    // Moves when a test advances it. open() gives it to the library, so a notice stays up for as
    // long as the test wants, however slow the machine is.
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<Permissions> m_permissions;
    // Built on references to the library, the setup and the permissions, so it has to go before
    // them. It is declared after them for the same reason: members are destroyed in reverse order.
    std::unique_ptr<MainWindow> m_window;
    // How often the library asked for the queue to run. The callback does nothing more than count,
    // so a meeting that was queued stays queued and the retry tests can expect exactly 1.
    int m_pumps = 0;

    // Meetings named a, b, c… from the newest, one a day back each; all processed.
    void writeMeetings(int count, bool fresh = false)
    {
        // The letter gives the folder, the title and the age together. With i = 2 the folder is
        // "c", the title "Встреча c" and the date two days and one minute ago. The largest count
        // used here is 24, which ends at "x"; past 26 the names would leave the letters.
        for (int i = 0; i < count; ++i) {
            MeetingSpec spec;
            spec.fresh = fresh;
            spec.folder = QString(QChar('a' + i));
            spec.date = QDateTime::currentDateTime().addDays(-i).addSecs(-60);
            spec.title = QStringLiteral("Встреча %1").arg(spec.folder);
            spec.speakers = {{"SPEAKER_00", 300}, {"SPEAKER_01", 200}};
            // A failed QVERIFY in a helper returns from the helper alone. The test is marked as
            // failed but its body goes on, so later checks may fail as a consequence of this one.
            QVERIFY(LibraryFixture::write(m_root, spec));
        }
    }

    void open(LibraryOptions options = {})
    {
        // Without a root the caller has not chosen options, and the fixture's options for m_root
        // are taken instead. The manual clock is put in for both cases.
        if (options.root.isEmpty())
            options = LibraryFixture::options(m_root);
        options.clock = m_clock;
        m_library = LibraryFixture::open(options);
        QVERIFY(m_library);
        // Set before the window is made, so that a request to run the queue is counted from the
        // first one on. Replacing it with a real queue would let meetings leave the queued state
        // in the middle of a test.
        m_library->setQueue([this] { ++m_pumps; });
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, *m_permissions);
    }

    void show()
    {
        // A fixed size gives the geometry checks firm ground: 20 or 24 meetings do not fit the
        // list at this height, and the drop tests' point (50, 200) lies in the sidebar.
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Widgets report hasFocus() only inside the active window, so the window is made active
        // and waited for. Tests of keys and focus depend on this step.
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // Goes by the folder's name and not by the title, which tests change. Null means the library
    // has no such meeting, and the deletion tests use it as that check. The lookup is made anew on
    // each call, so no pointer to a removed meeting is kept.
    Meeting *named(const QString &name) const
    {
        for (Meeting *m : m_library->meetings())
            if (QFileInfo(m->folder()).fileName() == name)
                return m;
        return nullptr;
    }

    MeetingList *list() const { return m_window->sidebar()->list(); }

    // A recording's meeting as the recorder names it, `daysBack` days ago at `time`.
    static QString recordingName(int daysBack, const QString &time)
    {
        // With daysBack 0 on 5 March 2026 and the time "09-05-10" the name is "Созвон 05.03.2026
        // 09-05-10". The time is written with dashes because the name also serves as a folder and
        // file name.
        return QStringLiteral("Созвон %1 %2").arg(QDate::currentDate().addDays(-daysBack).toString("dd.MM.yyyy"), time);
    }

    void writeRecording(const QString &name)
    {
        // Leaves a folder holding just meta.json. The recording it names is not created, and
        // addedAt is the present moment for each of them, so the name is the one place where the
        // meeting's own day and time are told.
        Meta meta;
        meta.source = m_root + "/Записи/" + name + ".m4a";
        meta.addedAt = QDateTime::currentDateTimeUtc();
        QVERIFY(QDir().mkpath(m_root + "/" + name));
        QVERIFY(meta.write(m_root + "/" + name + "/meta.json"));
    }

    // The rows are `expected`, under the headings a list laid out afresh gives them, each item
    // where the list says it is and placed right under the one before.
    void checkRows(const QList<Meeting *> &expected)
    {
        // The order of the meetings is compared first, by pointer. Then the expected lines,
        // headings included, are built from Sidebar::sections() and compared with the items the
        // list really holds, so a heading missing, doubled or left behind after a removal shows as
        // a difference between `got` and `want`.
        QCOMPARE(list()->meetings(), expected);
        QStringList want;
        for (const Sidebar::DaySection &section : Sidebar::sections(expected, QDateTime::currentDateTime())) {
            // The "# " sets a heading apart from a folder path in the flat list of strings, so the
            // two cannot be taken for each other in the comparison.
            want << "# " + section.title;
            for (const Meeting *m : section.meetings)
                want << m->folder();
        }
        QStringList got;
        const QList<MeetingList::Item> &items = list()->items();
        for (qsizetype i = 0; i < items.size(); ++i) {
            const MeetingList::Item &item = items.at(i);
            got << (item.isHeader() ? "# " + item.title : item.meeting->folder());
            // The list's lookup from folder to position must agree with the item's real place.
            // After an insertion or removal higher up, an index that was not moved along would be
            // caught here.
            if (!item.isHeader())
                QCOMPARE(list()->itemOf(item.meeting->folder(), false), int(i));
            // Items stand 2 pixels apart: one with top 30 and height 48 is followed by one with
            // top 80. The positions are fractional numbers, hence the small tolerance instead of
            // an exact comparison.
            if (i > 0)
                QVERIFY(qAbs(item.top - (items.at(i - 1).top + items.at(i - 1).height + 2)) < 0.01);
        }
        QCOMPARE(got, want);
    }

    // Once every row is measured, each stands as high as it draws.
    void checkMeasured()
    {
        // The whole expression is evaluated again at each try, so items() is read afresh while the
        // list measures its rows between turns of the event loop. Headings have no meeting to lay
        // out and are passed over.
        QTRY_VERIFY(std::all_of(list()->items().cbegin(), list()->items().cend(), [this](const MeetingList::Item &item) {
            return item.isHeader() || item.height == list()->rowLayout(item.meeting).height;
        }));
    }

    // Sends the key straight to the list, whichever widget has the focus. `accepted` tells whether
    // it was taken: an ignored key press is offered to the parent widgets in turn, so false means
    // that nobody wanted it.
    void pressOnList(int key, Qt::KeyboardModifiers modifiers, bool *accepted = nullptr)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(list(), &press);
        if (accepted)
            *accepted = press.isAccepted();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Springs jump to their ends, so every check sees where things settle.
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void init()
    {
        // The home comes first because m_root lies in it. The library and the window are not made
        // here: a test has to write its meetings before open().
        m_home = std::make_unique<TempHome>();
        m_root = m_home->file("library");
        QVERIFY(QDir().mkpath(m_root));
        m_clock = std::make_shared<ManualClock>();
        m_setup = std::make_unique<Setup>();
        m_permissions = std::make_unique<Permissions>();
        m_pumps = 0;
        // The route is one object shared by the whole program and outlives the test. If a test
        // left it shown, the next window would begin with the settings route already open.
        SettingsRoute::shared().setShown(false);
    }

    void cleanup()
    {
        // The window refers to the other three objects, so it goes first, and the library goes
        // before the home that holds its files. cleanup() also runs after a failed test, when some
        // of these pointers may still be empty; reset() does nothing then.
        m_window.reset();
        m_library.reset();
        m_permissions.reset();
        m_setup.reset();
        FileManager::install(nullptr);
        m_home.reset();
    }

    // ---- the detail column ------------------------------------------------------------------

    void detailFollowsTheSelection()
    {
        writeMeetings(3);
        open();
        QStringList made;
        // Replaces the page by a plain label and notes the folder each page is made for. It is set
        // before show(), since showing the window already makes the first page, and `made` must
        // hold that one too.
        m_window->setMeetingPage([&made](Meeting &meeting, QWidget *parent) {
            made << QFileInfo(meeting.folder()).fileName();
            return new QLabel(meeting.title(), parent);
        });
        show();
        // Shown with nothing selected: the newest meeting.
        QCOMPARE(m_library->selection(), named("a")->folder());
        QCOMPARE(m_window->detail(), MainWindow::Detail::Meeting);
        QCOMPARE(m_window->detailFolder(), named("a")->folder());

        m_library->setSelection(named("b")->folder());
        QCOMPARE(m_window->detailFolder(), named("b")->folder());
        m_library->setSelection(named("a")->folder());
        // Each choice builds a fresh page.
        QCOMPARE(made, (QStringList{"a", "b", "a"}));
        QCOMPARE(qobject_cast<QLabel *>(m_window->detailPage())->text(), QString("Встреча a"));

        // A selection that names no meeting of the list keeps the nothing-selected page, also
        // when meetings are added.
        m_library->setSelection(m_root + "/gone");
        QCOMPARE(m_window->detail(), MainWindow::Detail::NoSelection);
        QVERIFY(touch(m_home->file("new.m4a")));
        m_library->add({m_home->file("new.m4a")});
        QCOMPARE(m_library->selection(), m_root + "/gone");
        QCOMPARE(m_window->detail(), MainWindow::Detail::NoSelection);

        // The first meeting is read anew on each pass because every removal changes the list. Once
        // it is empty, the column says that the library is empty and no longer that nothing is
        // selected.
        while (!m_library->meetings().isEmpty())
            m_library->remove(m_library->meetings().first());
        QCOMPARE(m_window->detail(), MainWindow::Detail::EmptyLibrary);
    }

    void theDefaultPageShowsTheTitle()
    {
        // No page factory is set here, so the page comes from the window itself. Its label has to
        // be plain text: a title is outside text, and markup in it must not be interpreted.
        writeMeetings(1);
        open();
        show();
        const QList<QLabel *> labels = m_window->detailPage()->findChildren<QLabel *>();
        QVERIFY(!labels.isEmpty());
        QCOMPARE(labels.first()->text(), QString("Встреча a"));
        QCOMPARE(labels.first()->textFormat(), Qt::PlainText);
    }

    void theMeetingPageBringsItsToolsAndTitle()
    {
        writeMeetings(2);
        open();
        Glossary glossary(m_root);
        Chats chats;
        // The answerer is in place before the pages are made, so a question asked in the panel is
        // answered without a network.
        answerEveryQuestion(chats, QStringLiteral("Ответ"));
        m_window->showMeetingPages(glossary, chats);
        auto files = std::make_shared<RecordingFileManager>();
        FileManager::install(files);
        show();
        auto *page = qobject_cast<MeetingDetail *>(m_window->detailPage());
        QVERIFY(page);
        QCOMPARE(page->meeting(), named("a"));
        // The chat in the side panel asks about this meeting through the application's chats.
        QVERIFY(page->chatPanel());
        QCOMPARE(page->panelPlace(MeetingDetail::Panel::Chat), page->chatPanel());
        page->chatPanel()->ask(QStringLiteral("Что решили?"));
        // Conversations are kept per meeting folder, and so is the busy state. The test waits on
        // the folder of meeting a before it goes on, for up to 10 seconds.
        QVERIFY(QTest::qWaitFor([&] { return !chats.isBusy(named("a")->folder()); }, 10000));
        QCOMPARE(m_window->windowTitle(), QString("Встреча a"));
        // The page's tools stand in the detail column, above the page.
        QPointer<QWidget> tools = page->toolbarItems();
        QVERIFY(tools);
        QVERIFY(m_window->detailColumn()->isAncestorOf(tools));
        // The tools belong to the page but are not its children. Deleting the page would therefore
        // not delete them through the parent, and the test below checks that both disappear.
        QVERIFY(!page->isAncestorOf(tools));

        // The window's title follows the meeting's.
        Meta meta = named("a")->meta();
        meta.title = QStringLiteral("Планёрка");
        named("a")->setMeta(meta);
        QCOMPARE(m_window->windowTitle(), QString("Планёрка"));

        // The signal is emitted in the page's place, to check what the window does with it: the
        // folder must reach the installed file manager.
        Q_EMIT page->revealRequested(named("a")->folder());
        QCOMPARE(files->shown, QStringList{named("a")->folder()});

        // Another meeting: a fresh page; the tools and the title of the one before go.
        QPointer<MeetingDetail> before = page;
        m_library->setSelection(named("b")->folder());
        // Both leave the window at once and are gone once the event loop turns.
        QVERIFY(!before || before->isHidden());
        QVERIFY(!tools || !tools->isVisible());
        // Objects released with deleteLater() go when the event loop handles their DeferredDelete
        // event. The test runs no loop here, so those events are delivered by hand, for all
        // receivers.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!before);
        QVERIFY(!tools);
        QCOMPARE(qobject_cast<MeetingDetail *>(m_window->detailPage())->meeting(), named("b"));
        QCOMPARE(m_window->windowTitle(), QString("Встреча b"));
        QVERIFY(qobject_cast<MeetingDetail *>(m_window->detailPage())->chatPanel()->rows().isEmpty());
        // Meeting a is no longer shown. Clearing its metadata must leave the title alone, which
        // would fail if the window still listened to the meeting it showed before.
        named("a")->setMeta(Meta{});
        QCOMPARE(m_window->windowTitle(), QString("Встреча b"));

        // Coming back to a meeting shows its conversation again.
        m_library->setSelection(named("a")->folder());
        const QList<MessageRow *> rows = qobject_cast<MeetingDetail *>(m_window->detailPage())->chatPanel()->rows();
        // One row for the question and one for the answer. They come from the chats and not from
        // the earlier page, which was deleted above.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.last()->message().text, QStringLiteral("Ответ"));
        m_library->setSelection(named("b")->folder());

        // With a selection that matches no meeting there is no title to show, and the window falls
        // back to the application's name.
        m_library->setSelection(m_root + "/gone");
        QCOMPARE(m_window->windowTitle(), QString("Talvoren"));
    }

    // Away to the next meeting and back by the arrow keys: every page shows its own meeting's
    // title, summary, tasks with their marks, conversation and notes, nothing of the one before,
    // and a processed meeting never passes through the queue's page while its text is read.
    void eachPageShowsItsOwnMeeting()
    {
        // What one meeting's page should show. `done` names the one task marked as done and is
        // empty where none is; empty `notes` mean that the notes panel has to be blank and must
        // not keep the text of the meeting before.
        struct Own {
            QString title;
            QString brief;
            QStringList tasks;
            QString done;
            QString notes;
        };
        const QMap<QString, Own> own{
            {"a", {"Встреча a", "Решили выпустить в пятницу", {"Собрать сборку", "Написать письмо"}, "Написать письмо",
                   "Проверить сроки по договору"}},
            {"b", {"Встреча b", "Дизайн согласовали", {"Нарисовать макет"}, QString(), QString()}},
        };
        for (auto it = own.begin(); it != own.end(); ++it) {
            MeetingSpec spec;
            spec.folder = it.key();
            // Meeting a is a minute old and b a day older, so a stands above b in the list. The
            // Down key therefore leads from a to b, and Up leads back.
            spec.date = QDateTime::currentDateTime().addDays(it.key() == "a" ? 0 : -1).addSecs(-60);
            spec.title = it->title;
            spec.speakers = {{"SPEAKER_00", 300}, {"SPEAKER_01", 200}};
            spec.shortPoints = {it->brief};
            spec.tasks = it->tasks;
            spec.notes = it->notes;
            QVERIFY(LibraryFixture::write(m_root, spec));
        }
        open();
        // The mark is set on the opened meeting, so it goes through the same call the program
        // offers and must then come back on each new page of a.
        named("a")->setTask(own["a"].done, true);
        Glossary glossary(m_root);
        Chats chats;
        answerEveryQuestion(chats, QStringLiteral("Ответ про a"));
        m_window->showMeetingPages(glossary, chats);
        show();
        // Asked again at each use because every change of selection makes a new page. A pointer
        // kept from before a key press would refer to a page that is gone.
        const auto page = [this] { return qobject_cast<MeetingDetail *>(m_window->detailPage()); };
        QTRY_VERIFY(page() && page()->header());
        page()->header()->summary()->toggle(); // the tasks show with the whole summary
        page()->chatPanel()->ask(QStringLiteral("Что решили?"));
        // Only a is given a conversation. The empty thread expected for b then shows that a's
        // messages do not carry over.
        QVERIFY(QTest::qWaitFor([&] { return !chats.isBusy(named("a")->folder()); }, 10000));
        list()->setFocus();

        const auto check = [&](const QString &name) {
            MeetingDetail *shown = page();
            QVERIFY(shown);
            QCOMPARE(shown->meeting(), named(name));
            // The header comes once the meeting's text has been read, so it is waited for. What
            // follows reads the summary, tasks and panel from it and needs it to be there.
            QTRY_VERIFY(shown->header());
            QVERIFY(!shown->statePage());
            QCOMPARE(shown->header()->titleButton()->text(), own[name].title);
            SummarySection *summary = shown->header()->summary();
            QCOMPARE(summary->bullets(QStringLiteral("Коротко")), QStringList{own[name].brief});
            QStringList tasks;
            QStringList done;
            // Two lists are built from the same rows: all tasks in their order, and those whose
            // box is ticked. For a the second must be exactly "Написать письмо"; for b it must be
            // empty.
            for (TaskRow *row : summary->taskRows()) {
                tasks << row->task().what;
                if (row->check()->done())
                    done << row->task().what;
            }
            QCOMPARE(tasks, own[name].tasks);
            QCOMPARE(done, own[name].done.isEmpty() ? QStringList() : QStringList{own[name].done});
            // Checks whichever side panel the page has open. The loop at the end of the test opens
            // the chat first and the notes second, so both branches are run.
            if (shown->panel() == MeetingDetail::Panel::Notes) {
                QVERIFY(shown->notesPanel());
                QCOMPARE(shown->notesPanel()->text(), own[name].notes);
            } else {
                QStringList thread;
                for (MessageRow *row : shown->chatPanel()->rows())
                    thread << row->message().text;
                QCOMPARE(thread, (name == "a" ? QStringList{"Что решили?", "Ответ про a"} : QStringList()));
            }
        };
        // Right after each press the page has not read its text yet; a processed meeting's page
        // waits without the queue's page.
        const auto press = [&](Qt::Key key, const QString &name) {
            QTest::keyClick(list(), key);
            QCOMPARE(m_window->detailFolder(), named(name)->folder());
            QVERIFY(page());
            // Looked at before anything waits. check() waits for the header, and by then a queue
            // page that had flashed up in between would be gone again.
            QVERIFY(!page()->statePage());
            check(name);
        };
        // Down, Up, Down, Up visits each meeting twice, so a page is tested both on the first
        // visit and on coming back, with each of the two panels open.
        for (const MeetingDetail::Panel panel : {MeetingDetail::Panel::Chat, MeetingDetail::Panel::Notes}) {
            if (page()->panel() != panel)
                page()->tab(panel);
            QCOMPARE(page()->panel(), panel);
            check("a");
            press(Qt::Key_Down, "b");
            press(Qt::Key_Up, "a");
            press(Qt::Key_Down, "b");
            press(Qt::Key_Up, "a");
        }
    }

    void emptyLibraryShowsItsPageAndMessage()
    {
        // No meeting was written, so the scan of m_root ends with nothing. The sidebar's message
        // about an empty library also has to win over a query, since there is nothing to search.
        open();
        show();
        QCOMPARE(m_window->detail(), MainWindow::Detail::EmptyLibrary);
        QCOMPARE(m_window->sidebar()->message(), Sidebar::Message::Empty);
        // Whatever the query.
        m_window->sidebar()->searchField()->setText("план");
        QCOMPARE(m_window->sidebar()->message(), Sidebar::Message::Empty);
    }

    void aSearchWithoutResultsSaysSo()
    {
        writeMeetings(3);
        open();
        show();
        Sidebar *sidebar = m_window->sidebar();
        // A query of blanks counts as no query: the full list stays and no message appears.
        sidebar->searchField()->setText(" \t");
        QCOMPARE(sidebar->visibleMeetings().size(), 3);
        QCOMPARE(sidebar->message(), Sidebar::Message::None);
        // Until the search answers, the rows stay.
        sidebar->searchField()->setText("план");
        QCOMPARE(sidebar->visibleMeetings().size(), 3);
        QCOMPARE(sidebar->message(), Sidebar::Message::None);
        // An empty set of hits is an answer and differs from no answer yet. Before this call the
        // three rows stay; after it they go and the message says that nothing was found.
        sidebar->setHits({});
        QVERIFY(sidebar->visibleMeetings().isEmpty());
        QCOMPARE(sidebar->message(), Sidebar::Message::NothingFound);
        // Hits are keyed by meeting folder. This one brings a title with its first four characters
        // marked, and leaves the second text empty.
        sidebar->setHits({{named("b")->folder(), Sidebar::SearchHit{Sidebar::StyledText{"Встреча b", {{0, 4}}}, {}}}});
        QCOMPARE(sidebar->visibleMeetings(), QList<Meeting *>{named("b")});
        QCOMPARE(list()->meetings(), QList<Meeting *>{named("b")});
        QCOMPARE(sidebar->message(), Sidebar::Message::None);
    }

    // The rows follow the library as it changes, part by part and never listed anew as a whole:
    // the scan's meetings as they come, recordings imported among them (the newest, older
    // ones, one in the same minute as another, a file without a date), removals, and additions
    // while a search's rows are shown.
    void theRowsFollowTheLibrarysOrder_data()
    {
        QTest::addColumn<QStringList>("imports");
        // Positions in the rows shown at that moment, with negative ones counted from the end.
        // They are applied one after another, so in {0, 5, -1, 0} the 5 refers to the list that is
        // already one row shorter.
        QTest::addColumn<QList<int>>("removals");
        QTest::addColumn<bool>("searching");
        // Meetings of the weeks before, one an hour.
        QTest::addColumn<int>("older");
        // The order of the imports is part of the test. They go to the top, between older days,
        // into a minute already taken, far down among the old ones, and last comes a name without
        // a date. "09-05-10" of today even equals the name of a meeting that is there already.
        const QStringList imports{recordingName(0, "23-59-59"), recordingName(3, "10-00-30"), recordingName(0, "09-05-10"),
                                  recordingName(40, "12-00-00"), recordingName(400, "08-00-00"), "Интервью"};
        QTest::newRow("read part by part") << QStringList{} << QList<int>{} << false << 0;
        QTest::newRow("imported among them") << imports << QList<int>{} << false << 0;
        QTest::newRow("removed from the top, the middle and the end") << QStringList{} << QList<int>{0, 5, -1, 0} << false << 0;
        QTest::newRow("imported and removed") << imports << QList<int>{3, 0, -1} << false << 0;
        QTest::newRow("while a search's rows are shown") << imports << QList<int>{0, 2, -1} << true << 0;
        // More rows than are measured at once: the others are measured a slice at a time, as
        // the library comes in and again for the search's marks.
        QTest::newRow("a search in a list too long to measure at once") << imports << QList<int>{3, 0, -1} << true << 1100;
    }

    void theRowsFollowTheLibrarysOrder()
    {
        QFETCH(QStringList, imports);
        QFETCH(QList<int>, removals);
        QFETCH(bool, searching);
        QFETCH(int, older);
        // Three a day over a few days, two of them in one minute, and some months back.
        for (int i = 0; i < 12; ++i)
            writeRecording(recordingName(i / 3, QStringLiteral("%1-05-%2").arg(9 + (i % 3) * 3, 2, 10, QChar('0')).arg(i % 2 ? 40 : 10)));
        // The loop above names i = 0 today "09-05-10" and i = 4 yesterday "12-05-10": the hour is
        // 9 + (i % 3) * 3, the day i / 3, the seconds 10 or 40. The recording here shares its
        // minute with the first of them, so the seconds decide the order.
        writeRecording(recordingName(0, "09-05-25"));
        writeRecording(recordingName(70, "11-11-11"));
        writeRecording(recordingName(800, "11-11-11"));
        // Every third of them with speakers, whose line makes its row taller.
        for (int i = 0; i < older; ++i) {
            MeetingSpec spec;
            spec.folder = QStringLiteral("older %1").arg(i, 4, 10, QChar('0'));
            // With 1100 meetings the last is 1099 hours older than the first, so they reach from 8
            // to about 54 days back. The import dated 40 days ago thus lands in the middle of the
            // long list, among rows that are measured later.
            spec.date = QDateTime::currentDateTime().addDays(-8).addSecs(-3600 * i);
            if (i % 3 == 0)
                spec.speakers = {{"SPEAKER_00", 30}, {"SPEAKER_01", 20}};
            QVERIFY(LibraryFixture::write(m_root, spec));
        }

        // The window is there before the scan hands its meetings over, one a turn (a long list
        // some at a time).
        auto hold = std::make_shared<QSemaphore>();
        LibraryOptions options = LibraryFixture::options(m_root);
        options.clock = m_clock;
        options.indexSlice = std::chrono::milliseconds(older > 0 ? 2 : 0);
        // The scan blocks here until the test releases the semaphore, while the main thread goes
        // on to make and show the window. The lambda shares ownership, so the semaphore lives as
        // long as something may still wait on it.
        options.scanStarting = [hold] { hold->acquire(); };
        // Made directly and not through open(), because the test needs the window to exist while
        // the scan is still held back.
        m_library = std::make_unique<Library>(options);
        m_library->setQueue([this] { ++m_pumps; });
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, *m_permissions);
        show();
        Sidebar *sidebar = m_window->sidebar();
        // The test does not advance this clock, so whatever the search times by it does not come
        // due. The hits shown are those given to setHits().
        sidebar->search()->setClock(m_clock);
        int parts = 0;
        bool followed = true;
        // Connected after the window was made, so the window's own earlier connections to this
        // signal run first and the list should be up to date here. `followed` stays false after a
        // single mismatch, however the list looks at the end.
        connect(m_library.get(), &Library::meetingsChanged, this, [&] {
            ++parts;
            followed = followed && list()->meetings() == sidebar->visibleMeetings();
        });
        hold->release();
        QTRY_VERIFY(m_library->isLoaded());
        // More than one change proves that the meetings came in pieces. A single one would mean
        // the test had not exercised the gradual filling at all.
        QVERIFY(parts > 1);
        QVERIFY(followed);
        checkRows(m_library->meetings());

        qsizetype found = 0;
        if (searching) {
            sidebar->searchField()->setText("встреча");
            // Each hit leaves the title unmarked and adds a second text, which gives the row
            // another line. The heights measured before the search no longer hold, so the rows
            // have to be measured again.
            QHash<QString, Sidebar::SearchHit> hits;
            // Every other meeting found; in a long list every one, with a line more in its row.
            for (qsizetype i = 0; i < m_library->meetings().size(); i += older > 0 ? 1 : 2)
                hits.insert(m_library->meetings().at(i)->folder(), Sidebar::SearchHit{std::nullopt, Sidebar::StyledText{"встреча", {{0, 7}}}});
            sidebar->setHits(hits);
            found = hits.size();
            checkRows(sidebar->visibleMeetings());
            // Order and spacing are checked on both sides of the measuring. Before it, rows may
            // stand at provisional heights; after it, a corrected height must have moved the rows
            // below it too.
            checkMeasured();
            checkRows(sidebar->visibleMeetings());
        }
        for (const QString &name : imports) {
            // The file lies in the temporary home but outside the library, as a recording brought
            // from elsewhere would.
            const QString file = m_home->file("import/" + name + ".m4a");
            QVERIFY(touch(file));
            sidebar->addFiles({file});
            checkRows(sidebar->visibleMeetings());
            // A failed check inside checkRows() returns from that helper alone. Stopping here
            // keeps the first failure readable instead of repeating it for each further import.
            if (QTest::currentTestFailed())
                return;
        }
        for (int at : removals) {
            const QList<Meeting *> &rows = list()->meetings();
            // A negative position counts from the end: -1 in a list of 20 rows removes row 19. The
            // argument is worked out before remove() runs, so the change to the rows does not
            // affect it.
            QVERIFY(m_library->remove(rows.at(at < 0 ? rows.size() + at : at)));
            checkRows(sidebar->visibleMeetings());
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(followed);
        if (searching) {
            // The imports were no hits of the search shown; its rows went as they were removed.
            QCOMPARE(list()->meetings().size(), found - removals.size());
            // Clearing the query brings back the complete list, the imports made during the search
            // included, and the checks below then compare it with the library itself.
            sidebar->searchField()->clear();
        }
        checkRows(m_library->meetings());
        checkMeasured();
        checkRows(m_library->meetings());
    }

    void nothingShowsUntilTheScanHasListed()
    {
        writeMeetings(2);
        auto hold = std::make_shared<QSemaphore>();
        LibraryOptions options = LibraryFixture::options(m_root);
        options.clock = m_clock;
        // Holds the scan back, so the test can look at the window in the state before the first
        // meeting is known.
        options.scanStarting = [hold] { hold->acquire(); };
        m_library = std::make_unique<Library>(options);
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, *m_permissions);
        show();
        QVERIFY(!m_library->isLoaded());
        // Nothing is a state of its own beside EmptyLibrary. Until the scan has listed the folder,
        // the window cannot know whether the library is empty and must not say so.
        QCOMPARE(m_window->detail(), MainWindow::Detail::Nothing);
        QCOMPARE(m_window->sidebar()->message(), Sidebar::Message::None);
        QVERIFY(!m_library->selection());

        hold->release();
        QTRY_VERIFY(m_library->isLoaded());
        // The first page comes in a turn of its own after the scan's last.
        QTRY_COMPARE(m_library->selection(), named("a")->folder());
        QCOMPARE(m_window->detail(), MainWindow::Detail::Meeting);
    }

    void aNilSelectionIsFilledWhenMeetingsAreAdded()
    {
        writeMeetings(2);
        open();
        show();
        // No selection at all is treated differently from a selection that names a missing
        // meeting: the first is filled when meetings are added, the second is left as it is, as
        // detailFollowsTheSelection() checks.
        m_library->setSelection(std::nullopt);
        QVERIFY(touch(m_home->file("call.m4a")));
        m_library->add({m_home->file("call.m4a")});
        QCOMPARE(m_library->selection(), m_library->meetings().first()->folder());
        QCOMPARE(m_library->meetings().first()->meta().source, m_home->file("call.m4a"));

        // A falling count changes nothing.
        m_library->setSelection(std::nullopt);
        // Removing a meeting also reports a change of the list. The window must tell a shrinking
        // count from a growing one, or it would select something right after a deletion.
        m_library->remove(named("b"));
        QVERIFY(!m_library->selection());
        QCOMPARE(m_window->detail(), MainWindow::Detail::NoSelection);
    }

    // ---- import and drops -------------------------------------------------------------------

    void importSelectsTheFirstFilesMeeting()
    {
        writeMeetings(1);
        open();
        show();
        const QString first = m_home->file("in/first.m4a");
        const QString second = m_home->file("in/second.mp3");
        QVERIFY(touch(first) && touch(second));
        // Both files become meetings, but the selection goes by the first path given. The count
        // rises from 1 to 3.
        m_window->importFiles({first, second});
        const Meeting *chosen = m_library->meeting(*m_library->selection());
        QVERIFY(chosen);
        QCOMPARE(chosen->meta().source, first);
        QCOMPARE(m_library->meetings().size(), 3);

        // A folder first: the library passes it over and the selection stays.
        const QString third = m_home->file("in/third.wav");
        QVERIFY(touch(third));
        // The first path gives no meeting, so the selection is not moved on to the second one's.
        // The wav file is still imported, and the count rises to 4.
        m_window->importFiles({m_home->file("in"), third});
        QCOMPARE(m_library->meetings().size(), 4);
        QCOMPARE(m_library->meeting(*m_library->selection())->meta().source, first);

        QVERIFY(MainWindow::recordingPatterns().contains("*.webm"));
        QVERIFY(MainWindow::recordingPatterns().contains("*.mp3"));
        QVERIFY(MainWindow::recordingPatterns().contains("*.mp4"));
        QVERIFY(!MainWindow::recordingPatterns().contains("*.txt"));
    }

    void whatIsNoRecordingIsRefusedWithANotice_data()
    {
        // Each kind is made under the same name ending in ".m4a", so the ending cannot tell it
        // from a recording. The refusal has to come from what the path really is.
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("socket") << "socket";
        QTest::newRow("folder") << "folder";
    }

    void whatIsNoRecordingIsRefusedWithANotice()
    {
        QFETCH(QString, kind);
        writeMeetings(1);
        open();
        show();
        const std::optional<QString> before = m_library->selection();
        const QString odd = m_home->file("in/звонок.m4a");
        QVERIFY(QDir().mkpath(m_home->file("in")));
        // Declared outside the branches so that it goes on listening until the test ends. The
        // socket's file has to be there for both the import and the drop.
        QLocalServer socket;
        // Opening a FIFO for reading blocks until someone writes to it, so an import that simply
        // opened the path would hang here instead of refusing it.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0644), 0);
        else if (kind == "socket")
            QVERIFY(socket.listen(odd));
        else
            QVERIFY(QDir().mkpath(odd));
        const QString good = m_home->file("in/good.m4a");
        QVERIFY(touch(good));

        // The odd path comes first and a good file second. The good one is imported, which makes
        // two meetings, but the selection stays because the first path gave none.
        m_window->importFiles({odd, good});
        QCOMPARE(m_library->notice(), std::optional<QString>("Это не файл записи: звонок.m4a"));
        QCOMPARE(m_library->noticeKind(), Library::NoticeKind::Refused);
        QCOMPARE(m_window->detailColumn()->toast()->text(), QString("Это не файл записи: звонок.m4a"));
        QCOMPARE(m_library->meetings().size(), 2);
        for (const Meeting *m : m_library->meetings())
            QVERIFY(m->meta().source != odd);
        QCOMPARE(m_library->selection(), before);

        // Dropped, the same.
        m_library->notify(QString(), 0, Library::NoticeKind::Done);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(odd)});
        QDragEnterEvent enter(QPoint(50, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window->sidebar(), &enter);
        QDropEvent drop(QPointF(50, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window->sidebar(), &drop);
        QCOMPARE(m_library->notice(), std::optional<QString>("Это не файл записи: звонок.m4a"));
        QCOMPARE(m_library->noticeKind(), Library::NoticeKind::Refused);
        QCOMPARE(m_library->meetings().size(), 2);
    }

    void aLongTitleIsCutWhereItIsShownWhole()
    {
        MeetingSpec spec;
        spec.folder = "long";
        spec.date = QDateTime::currentDateTime().addSecs(-600);
        // Long enough to make a window title or tooltip unusable if it were passed on whole. Each
        // place that shows it has to cut it for itself, while the stored title stays complete.
        spec.title = QString(300000, u'Т');
        spec.speakers = {{"SPEAKER_00", 300}};
        QVERIFY(LibraryFixture::write(m_root, spec));
        open();
        Glossary glossary(m_root);
        Chats chats;
        m_window->showMeetingPages(glossary, chats);
        show();
        QCOMPARE(m_library->selection(), named("long")->folder());
        // The limit of 200 includes the ellipsis: 199 letters of the title and then "…".
        QCOMPARE(m_window->windowTitle().size(), 200);
        QCOMPARE(m_window->windowTitle(), QString(199, u'Т') + u'…');
        // The stored title keeps every character.
        QCOMPARE(named("long")->title().size(), 300000);

        const QRect row = list()->rowRect(named("long")->folder());
        // The point lies 20 pixels from the row's right edge and 12 down. The local position
        // decides which row is meant; the global one only where the tip appears.
        QHelpEvent help(QEvent::ToolTip, row.topLeft() + QPoint(row.width() - 20, 12),
                        list()->viewport()->mapToGlobal(row.topLeft()));
        QApplication::sendEvent(list()->viewport(), &help);
        QVERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().size() < 400);
        QVERIFY(QToolTip::text().contains(u'…'));
        QToolTip::hideText();
    }

    void dropsTakeLocalFilesAsACopy()
    {
        writeMeetings(1);
        open();
        show();
        Sidebar *sidebar = m_window->sidebar();
        const QString file = m_home->file("drop/call.m4a");
        QVERIFY(touch(file));
        QMimeData data;
        // One local file, one local folder and one web address in the same drop. The meetings rise
        // from 1 to 2, so just the file is taken and the other two are passed over without
        // spoiling it.
        data.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(m_home->file("drop")),
                      QUrl("https://example.com/call.m4a")});

        // The source offers both copy and move. The sidebar has to choose copy itself, since after
        // an accepted move the source may delete the original.
        QDragEnterEvent enter(QPoint(50, 200), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sidebar, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(sidebar->message(), Sidebar::Message::DropFrame);

        QDropEvent drop(QPointF(50, 200), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sidebar, &drop);
        QVERIFY(drop.isAccepted());
        // Never a move: the file manager keeps the original.
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        QCOMPARE(sidebar->message(), Sidebar::Message::None);
        QCOMPARE(m_library->meetings().size(), 2);
        QCOMPARE(m_library->meeting(*m_library->selection())->meta().source, file);
        for (const Meeting *m : m_library->meetings())
            QVERIFY(!m->meta().source.contains("example.com"));
        QVERIFY(QFile::exists(file));

        // Web addresses alone are no files.
        QMimeData web;
        web.setUrls({QUrl("http://example.com/a.m4a")});
        // Refused already when the drag enters: the event is not accepted and no drop frame
        // appears, so the person sees before letting go that nothing will be taken.
        QDragEnterEvent webEnter(QPoint(50, 200), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sidebar, &webEnter);
        QVERIFY(!webEnter.isAccepted());
        QCOMPARE(sidebar->message(), Sidebar::Message::None);

        // A folder alone makes no meeting and leaves the selection.
        const std::optional<QString> before = m_library->selection();
        QMimeData folder;
        folder.setUrls({QUrl::fromLocalFile(m_home->file("drop"))});
        QDropEvent folderDrop(QPointF(50, 200), Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(sidebar, &folderDrop);
        QCOMPARE(m_library->meetings().size(), 2);
        QCOMPARE(m_library->selection(), before);
    }

    // ---- keys ---------------------------------------------------------------------------------

    void arrowKeysMoveTheSelectionWithoutWrapping()
    {
        writeMeetings(3);
        open();
        show();
        list()->setFocus();
        // With nothing selected, either arrow has to begin somewhere. Up takes the first row here,
        // just as the next press, already on the first row, stays there.
        m_library->setSelection(std::nullopt);
        bool accepted = false;
        pressOnList(Qt::Key_Up, Qt::NoModifier, &accepted);
        QVERIFY(accepted);
        QCOMPARE(m_library->selection(), named("a")->folder());
        // At either end the key is still accepted although nothing moves. Passed on, it could
        // reach a parent widget and act there.
        pressOnList(Qt::Key_Up, Qt::NoModifier, &accepted);
        QVERIFY(accepted);
        QCOMPARE(m_library->selection(), named("a")->folder());
        pressOnList(Qt::Key_Down, Qt::NoModifier);
        // The last argument marks the event as an automatic repeat. It has to move the selection
        // like a first press: the press before led from a to b, this one leads to c.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(list(), &repeat);
        QCOMPARE(m_library->selection(), named("c")->folder());
        pressOnList(Qt::Key_Down, Qt::NoModifier, &accepted);
        QVERIFY(accepted);
        QCOMPARE(m_library->selection(), named("c")->folder());
    }

    // Home and End select the first and the last row, Page Up and Page Down the row about a
    // page away (or the first or last), as in any list; nothing selected starts from the first.
    void homeEndAndPageKeysSelectAsInAList_data()
    {
        QTest::addColumn<int>("key");
        // A folder's name, "last" for the bottom row, or an empty string for no selection.
        // `folderOf` below turns the first two into folder paths.
        QTest::addColumn<QString>("from");
        // The expected row: a name, "last", or "page" for the row about a page away.
        QTest::addColumn<QString>("to");
        QTest::newRow("Home") << int(Qt::Key_Home) << "k" << "a";
        QTest::newRow("Home on the first") << int(Qt::Key_Home) << "a" << "a";
        QTest::newRow("Home, nothing selected") << int(Qt::Key_Home) << "" << "a";
        QTest::newRow("End") << int(Qt::Key_End) << "c" << "last";
        QTest::newRow("End, nothing selected") << int(Qt::Key_End) << "" << "last";
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << "a" << "page";
        QTest::newRow("Page Down on the last") << int(Qt::Key_PageDown) << "last" << "last";
        QTest::newRow("Page Down, nothing selected") << int(Qt::Key_PageDown) << "" << "a";
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << "last" << "page";
        QTest::newRow("Page Up on the first") << int(Qt::Key_PageUp) << "a" << "a";
        QTest::newRow("Page Up near the top") << int(Qt::Key_PageUp) << "b" << "a";
    }
    void homeEndAndPageKeysSelectAsInAList()
    {
        QFETCH(int, key);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // 24 rows are more than a page and still single letters, a to x. With fewer, Page Down
        // from the top would land on the last row and could not show how far a page goes.
        writeMeetings(24);
        open();
        show();
        list()->setFocus();
        const QString last = m_library->meetings().last()->folder();
        const auto folderOf = [&](const QString &name) { return name == "last" ? last : named(name)->folder(); };
        m_library->setSelection(from.isEmpty() ? std::nullopt : std::optional<QString>(folderOf(from)));
        const std::optional<QString> before = m_library->selection();
        // The place of the starting row has to be noted before the key is pressed, because the
        // selection has changed afterwards. Without a selection it is 0, the top of the list.
        const qreal fromTop = before ? list()->items().at(list()->itemOf(*before, false)).top : 0;

        bool accepted = false;
        pressOnList(key, Qt::NoModifier, &accepted);
        QVERIFY(accepted);
        QVERIFY(m_library->selection());
        if (to != "page") {
            QCOMPARE(*m_library->selection(), folderOf(to));
            return;
        }
        // About a page away: no farther than a page and a row, no nearer than a page less a row
        // and the heading pinned over the rows.
        const MeetingList::Item &now = list()->items().at(list()->itemOf(*m_library->selection(), false));
        // The distance is measured in the list's own coordinates, so scrolling does not affect it.
        // It must be more than half the visible height and at most that height plus two rows: with
        // 600 visible and rows of 60, above 300 and up to 720.
        const qreal moved = qAbs(now.top - fromTop);
        const qreal page = list()->viewport()->height();
        QVERIFY2(moved > page / 2 && moved <= page + 2 * now.height,
                 qPrintable(QStringLiteral("moved %1 of a page of %2").arg(moved).arg(page)));
        // The row it took is now in view.
        QVERIFY(list()->viewport()->rect().intersects(list()->rowRect(*m_library->selection())));
        // And the same key back (the other way) comes about as far.
        pressOnList(key == Qt::Key_PageDown ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::NoModifier);
        // The way back need not end on the very same row, since rows and headings differ in
        // height. Less than half a page from the start is accepted.
        const MeetingList::Item &back = list()->items().at(list()->itemOf(*m_library->selection(), false));
        QVERIFY(qAbs(back.top - fromTop) < page / 2);
    }

    void aHeldArrowKeyMakesThePageWhereItIsLetGo()
    {
        writeMeetings(4);
        open();
        QStringList made;
        m_window->setMeetingPage([&made](Meeting &meeting, QWidget *parent) {
            made << QFileInfo(meeting.folder()).fileName();
            return new QLabel(meeting.title(), parent);
        });
        show();
        list()->setFocus();
        // Showing the window has already made the page of a. The list is emptied so that it
        // records just what the keys cause.
        made.clear();
        // A held key arrives as pairs of release and press that are both marked as repeats. The
        // release without that mark is the real one, and the window has to tell it from the others
        // to know when the key was let go.
        const auto send = [this](QEvent::Type type, bool repeat) {
            QKeyEvent key(type, Qt::Key_Down, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(list(), &key);
        };
        // A single press makes its page at once.
        send(QEvent::KeyPress, false);
        QCOMPARE(made, QStringList{"b"});
        // Held: the selection moves on, the page waits.
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
        QCOMPARE(m_library->selection(), named("d")->folder());
        QCOMPARE(made, QStringList{"b"});
        QCOMPARE(m_window->detailFolder(), named("b")->folder());
        // Let go: the page of the row it stopped at.
        send(QEvent::KeyRelease, false);
        QCOMPARE(made, (QStringList{"b", "d"}));
        QCOMPARE(m_window->detailFolder(), named("d")->folder());

        // Without a release (the focus went elsewhere) the page comes once the repeats stop.
        send(QEvent::KeyPress, true);
        m_library->setSelection(named("a")->folder());
        QCOMPARE(m_window->detailFolder(), named("d")->folder());
        QTRY_COMPARE(m_window->detailFolder(), named("a")->folder());
    }

    void ctrlBackspaceAsksToDelete_data()
    {
        QTest::addColumn<QString>("state");
        // Whether the question should appear. Where it should not, the key must also be left
        // unaccepted, so both outcomes are checked against this one value.
        QTest::addColumn<bool>("asks");
        QTest::newRow("done") << "done" << true;
        QTest::newRow("queued") << "queued" << true;
        QTest::newRow("failed") << "failed" << true;
        QTest::newRow("running passes on") << "running" << false;
        QTest::newRow("nothing selected passes on") << "none" << false;
    }

    void ctrlBackspaceAsksToDelete()
    {
        QFETCH(QString, state);
        QFETCH(bool, asks);
        writeMeetings(2);
        open();
        show();
        Meeting *b = named("b");
        m_library->setSelection(b->folder());
        if (state == "queued")
            b->setState(Meeting::State::queued());
        else if (state == "failed")
            b->setState(Meeting::State::failed("boom"));
        else if (state == "running")
            b->setState(Meeting::State::running("asr", 0.3));
        else if (state == "none")
            m_library->setSelection(std::nullopt);
        bool accepted = false;
        // Shift is held along with Ctrl, so the list may not insist on Ctrl being the only
        // modifier.
        pressOnList(Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier, &accepted);
        QCOMPARE(accepted, asks);
        QCOMPARE(m_window->sidebar()->confirmation() != nullptr, asks);
    }

    void returnInTheSearchFieldSelectsTheFirstVisible()
    {
        writeMeetings(3);
        open();
        show();
        QLineEdit *field = m_window->sidebar()->searchField();
        m_library->setSelection(named("c")->folder());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(m_library->selection(), named("a")->folder());
        QVERIFY(list()->hasFocus());

        field->setFocus();
        field->setText("встреча");
        // The hits come in a hash, which has no order of its own. Return has to take the first row
        // as the list shows it, which is b, the newer of the two.
        m_window->sidebar()->setHits({{named("b")->folder(), {}}, {named("c")->folder(), {}}});
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(m_library->selection(), named("b")->folder());

        // No results: only the focus moves.
        field->setFocus();
        // With no rows left there is nothing to select, so b stays selected although it is no
        // longer visible.
        m_window->sidebar()->setHits({});
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(m_library->selection(), named("b")->folder());
        QVERIFY(list()->hasFocus());
    }

    void ctrlAltFFocusesTheSearchField()
    {
        writeMeetings(1);
        open();
        show();
        list()->setFocus();
        QVERIFY(list()->hasFocus());
        // The key is sent to the window while the list has the focus. The shortcut must work from
        // there and not just inside the field.
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(m_window->sidebar()->searchField()->hasFocus());
    }

    // ---- the row ------------------------------------------------------------------------------

    void aClickSelectsAndFocusesTheList()
    {
        writeMeetings(3);
        open();
        show();
        // The focus is put elsewhere first, so that finding it on the list afterwards is the work
        // of the click.
        m_window->sidebar()->searchField()->setFocus();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->rowRect(named("b")->folder()).center());
        QCOMPARE(m_library->selection(), named("b")->folder());
        QVERIFY(list()->hasFocus());
        // A heading takes no selection.
        QCOMPARE(list()->items().first().title, QString("Сегодня"));
        // A point halfway down the first heading. It belongs to no meeting, so a click there has
        // nothing to select.
        QVERIFY(!list()->meetingAt(QPoint(100, int(list()->items().first().height / 2))));
    }

    void theRetryButtonInsideARowQueuesTheMeeting()
    {
        writeMeetings(2);
        open();
        show();
        Meeting *b = named("b");
        b->setState(Meeting::State::failed("RuntimeError: CUDA out of memory"));
        const QRect row = list()->rowRect(b->folder());
        // The button is drawn by the row and is no widget of its own, so its place is worked out
        // from the same layout function, for the row's state, texts and width. retryRect() is
        // relative to the row, hence the row's corner is added.
        const MeetingRow::Layout layout =
            MeetingRow::layout(b->state(), list()->texts(b), nullptr, row.width());
        const QPoint retry = row.topLeft() + MeetingRow::retryRect(b->state(), layout).center().toPoint();
        const std::optional<QString> before = m_library->selection();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, retry);
        // Meeting b was not the selected one. The click has to queue it and ask for the queue
        // once, without also counting as a click on the row that would move the selection.
        QVERIFY(b->state().isQueued());
        QCOMPARE(m_pumps, 1);
        QCOMPARE(m_library->selection(), before);
    }

    void theSelectionScrollsIntoView()
    {
        writeMeetings(20);
        open();
        show();
        Meeting *last = m_library->meetings().last();
        // Twenty meetings do not fit the view, so choosing the last one by code has to scroll to
        // it, until the whole row is visible.
        m_library->setSelection(last->folder());
        QVERIFY(list()->viewport()->rect().contains(list()->rowRect(last->folder())));
        // Back at the top: the row stands under its heading, not under a pinned one.
        m_library->setSelection(named("b")->folder());
        const QRect b = list()->rowRect(named("b")->folder());
        QVERIFY(list()->viewport()->rect().contains(b));
        QVERIFY(b.top() >= 0);
        // The heading fixed at the top must be that of b's own day. If the list scrolled just far
        // enough for the row's upper edge, the pinned heading would cover it.
        QCOMPARE(list()->pinnedHeader(), Sidebar::section(named("b")->date(), QDateTime::currentDateTime()));
    }

    void tooltipsShowOutsideTextAsWritten()
    {
        MeetingSpec spec;
        spec.folder = "x";
        spec.date = QDateTime::currentDateTime().addSecs(-600);
        spec.title = QStringLiteral("<b>Планёрка</b>");
        spec.speakers = {{"SPEAKER_00", 300}};
        QVERIFY(LibraryFixture::write(m_root, spec));
        open();
        show();
        const QRect row = list()->rowRect(named("x")->folder());
        // rowTooltip() gives the text as it is, markup characters included. The tip itself is
        // checked below in its escaped form, because QToolTip would otherwise read such text as
        // HTML and show it in bold.
        QCOMPARE(list()->rowTooltip(row.topLeft() + QPoint(row.width() - 20, 12)), QString("<b>Планёрка</b>"));
        QHelpEvent help(QEvent::ToolTip, row.topLeft() + QPoint(row.width() - 20, 12),
                        list()->viewport()->mapToGlobal(row.topLeft()));
        QApplication::sendEvent(list()->viewport(), &help);
        QVERIFY(QToolTip::text().contains("&lt;b&gt;"));
        QToolTip::hideText();
    }

    // ---- the menu and deletion ----------------------------------------------------------------

    void theMenuFollowsTheState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("deletable");
        const QStringList common{"Экспорт в Markdown…", "Скопировать резюме", "Отправить резюме письмом…",
                                 "Скопировать стенограмму", "Показать в файловом менеджере", "Удалить…"};
        QTest::newRow("done") << "done" << common << true;
        QTest::newRow("queued") << "queued" << common << true;
        // A failed meeting gets one more entry, in front of the common ones. While a meeting is
        // running the entries stay the same, but the deletion is disabled.
        QTest::newRow("failed") << "failed" << (QStringList{"Повторить"} + common) << true;
        QTest::newRow("running") << "running" << common << false;
    }

    void theMenuFollowsTheState()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, texts);
        QFETCH(bool, deletable);
        writeMeetings(1);
        open();
        show();
        Meeting *a = named("a");
        if (state == "queued")
            a->setState(Meeting::State::queued());
        else if (state == "failed")
            a->setState(Meeting::State::failed("boom"));
        else if (state == "running")
            a->setState(Meeting::State::running("asr", 0.3));
        // Made without a parent, so the test owns the menu and the smart pointer deletes it.
        std::unique_ptr<QMenu> menu(m_window->sidebar()->menu(a, nullptr));
        QCOMPARE(actionTexts(menu.get()), texts);
        QCOMPARE(action(menu.get(), "Удалить…")->isEnabled(), deletable);
        if (state == "failed") {
            // actionTexts() leaves separators out, so the one after "Повторить" is checked by its
            // position.
            QVERIFY(menu->actions().at(1)->isSeparator());
            action(menu.get(), "Повторить")->trigger();
            QVERIFY(a->state().isQueued());
            QCOMPARE(m_pumps, 1);
        }
    }

    // A meeting's menu opens for the mouse on the row clicked and for the keyboard on the
    // selected row (the Menu key comes from the desktop as a context menu event of the keyboard;
    // Shift+F10 is a key press). A screen reader meets the menu shown inside that row, reads its
    // items, and pressing one does what choosing it does, which closes the menu.
    void theRowMenuOpensForEveryoneAndIsRead_data()
    {
        QTest::addColumn<QString>("how");
        // The row the menu has to belong to. Meeting b is selected in all cases, so the right
        // click on a shows that the mouse goes by the row under it, and the keys by the selection.
        QTest::addColumn<QString>("row");
        QTest::newRow("a right click") << "right click" << "a";
        QTest::newRow("the Menu key, as X11 gives it") << "menu key" << "b";
        QTest::newRow("the Menu key as a key alone") << "menu key press" << "b";
        QTest::newRow("Shift+F10") << "shift+f10" << "b";
    }

    void theRowMenuOpensForEveryoneAndIsRead()
    {
        QFETCH(QString, how);
        QFETCH(QString, row);
        writeMeetings(2);
        open();
        show();
        auto files = std::make_shared<RecordingFileManager>();
        FileManager::install(files);
        m_library->setSelection(named("b")->folder());
        list()->setFocus();
        QTRY_VERIFY(list()->hasFocus());
        const QRect rect = list()->rowRect(named(row)->folder());
        if (how == "right click") {
            WindowMouse(list()->viewport()).click(rect.center(), {}, Qt::RightButton);
        } else if (how == "menu key") {
            // The context menu event first; the key itself then goes to the menu it opened.
            QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(), list()->mapToGlobal(QPoint()));
            QApplication::sendEvent(list(), &fromKeyboard);
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Menu);
        } else if (how == "menu key press") {
            QTest::keyClick(list(), Qt::Key_Menu);
        } else {
            QTest::keyClick(list(), Qt::Key_F10, Qt::ShiftModifier);
        }
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = static_cast<QMenu *>(QApplication::activePopupWidget());
        QCOMPARE(actionTexts(menu).first(), QStringLiteral("Экспорт в Markdown…"));
        // Beside the row it belongs to.
        const QRect onScreen(list()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
        // The row is widened by the menu's height above and below, since a menu may open downwards
        // or, near the screen's edge, upwards. Its corner must lie in that strip.
        QVERIFY(onScreen.adjusted(0, -menu->height(), 0, menu->height()).contains(menu->geometry().topLeft()));

        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list());
        QAccessibleInterface *element = nullptr;
        // The row's element is found by its spoken name, which begins with the title and a comma.
        // Its position is not used, because the day headings are children as well.
        for (int i = 0; i < face->childCount(); ++i)
            if (face->child(i)->text(QAccessible::Name).startsWith(named(row)->title() + ", "))
                element = face->child(i);
        QVERIFY(element);
        // The menu is a child of the row's element only while it is open. The links are checked in
        // both directions, as a screen reader walks down to the items and up again.
        QCOMPARE(element->childCount(), 1);
        QAccessibleInterface *shown = element->child(0);
        QCOMPARE(shown->object(), menu);
        QCOMPARE(shown->role(), QAccessible::PopupMenu);
        QCOMPARE(shown->parent(), element);
        QCOMPARE(element->indexOfChild(shown), 0);
        QStringList read;
        QAccessibleInterface *reveal = nullptr;
        for (int i = 0; i < shown->childCount(); ++i) {
            QAccessibleInterface *item = shown->child(i);
            QCOMPARE(item->parent(), shown);
            QCOMPARE(shown->indexOfChild(item), i);
            // Separators are children too and keep their index, but they have another role and are
            // not read as entries.
            if (item->role() != QAccessible::MenuItem)
                continue;
            read << item->text(QAccessible::Name);
            if (item->text(QAccessible::Name) == "Показать в файловом менеджере")
                reveal = item;
        }
        QCOMPARE(read, actionTexts(menu));
        QVERIFY(reveal);
        // Pressed through the accessibility interface, with neither mouse nor key. It has to run
        // the action and also close the menu, as a real choice would.
        reveal->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(files->shown, QStringList{named(row)->folder()});
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(element->childCount(), 0);
    }

    void revealShowsTheFolder()
    {
        writeMeetings(1);
        open();
        auto files = std::make_shared<RecordingFileManager>();
        FileManager::install(files);
        std::unique_ptr<QMenu> menu(m_window->sidebar()->menu(named("a"), nullptr));
        action(menu.get(), "Показать в файловом менеджере")->trigger();
        QCOMPARE(files->shown, QStringList{named("a")->folder()});
    }

    void deletionAsksFirst()
    {
        MeetingSpec spec;
        spec.folder = "x";
        spec.date = QDateTime::currentDateTime().addSecs(-600);
        spec.title = QStringLiteral("<i>Ретро</i>");
        QVERIFY(LibraryFixture::write(m_root, spec));
        writeMeetings(1);
        open();
        show();
        Meeting *x = named("x");
        std::unique_ptr<QMenu> menu(m_window->sidebar()->menu(x, nullptr));
        action(menu.get(), "Удалить…")->trigger();
        // The question does not block: the call returns while the box is open, and confirmation()
        // gives access to it. Window modality keeps the person from using the window behind it
        // until it is answered.
        QMessageBox *box = m_window->sidebar()->confirmation();
        QVERIFY(box);
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QString("Удалить «<i>Ретро</i>»?"));
        // The title goes into the question as it was written. As plain text its "<i>" is shown and
        // not turned into italics.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->informativeText(), QString("Запись, стенограмма и резюме уйдут в Корзину — оттуда их можно вернуть."));

        // Cancel keeps it.
        button(box, "Отмена")->click();
        // The box may go a turn of the event loop later, so its end is waited for before the next
        // question is asked.
        QTRY_VERIFY(!m_window->sidebar()->confirmation());
        QVERIFY(named("x"));

        m_window->sidebar()->confirmDelete(named("x"));
        // Now the other button. The meeting has to leave the library at once, and its folder has
        // to leave the library's root, while meeting a is untouched.
        button(m_window->sidebar()->confirmation(), deleteTitle)->click();
        QVERIFY(!named("x"));
        QVERIFY(!QFileInfo::exists(m_root + "/x"));
        QVERIFY(named("a"));
    }

    void aMeetingThatStartedRunningIsNotDeleted()
    {
        writeMeetings(2);
        open();
        show();
        Meeting *b = named("b");
        m_window->sidebar()->confirmDelete(b);
        // The queue reached it while the question was open.
        b->setState(Meeting::State::running("asr", 0.1));
        button(m_window->sidebar()->confirmation(), deleteTitle)->click();
        QCOMPARE(named("b"), b);
        QVERIFY(QFileInfo::exists(b->folder()));
        QCOMPARE(m_library->notice(), runningNotice);
        QCOMPARE(m_library->noticeKind(), Library::NoticeKind::Refused);
    }

    void deletingAMeetingImportedFromAnotherMeetingsFolderKeepsThatFolder()
    {
        writeMeetings(1);
        open();
        show();
        Meeting *a = named("a");
        // The recording lies inside the folder of meeting a. The copy imported from it must not
        // treat the file as its own, or deleting the copy would take part of a with it.
        const QString audio = a->folder() + "/audio.m4a";
        QVERIFY(touch(audio));
        // A recording of the library's own, outside every meeting folder, goes with its meeting.
        const QString loose = m_root + "/Recordings/loose.m4a";
        QVERIFY(touch(loose));

        m_window->importFiles({audio});
        Meeting *copy = m_library->meeting(*m_library->selection());
        QVERIFY(copy && copy != a);
        QCOMPARE(copy->meta().source, audio);
        QVERIFY(!copy->ownSource());
        m_window->sidebar()->confirmDelete(copy);
        button(m_window->sidebar()->confirmation(), deleteTitle)->click();
        QCOMPARE(m_library->meetings(), QList<Meeting *>{a});
        QVERIFY(QFile::exists(audio));
        QVERIFY(QFile::exists(a->folder() + "/meta.json"));

        m_window->importFiles({loose});
        Meeting *own = m_library->meeting(*m_library->selection());
        // Lying in the library but in no meeting's folder, the file counts as the meeting's own
        // source, and so it goes together with the meeting.
        QCOMPARE(own->ownSource(), loose);
        m_window->sidebar()->confirmDelete(own);
        button(m_window->sidebar()->confirmation(), deleteTitle)->click();
        QVERIFY(!QFile::exists(loose));
    }

    // ---- the toast, the sheet, the columns ----------------------------------------------------

    void theToastFollowsTheNotice()
    {
        writeMeetings(1);
        open();
        show();
        NoticeToast *toast = m_window->detailColumn()->toast();
        QVERIFY(!toast->isVisible());
        m_library->notify("Сохранено: <b>итоги</b>.md", 2, Library::NoticeKind::Done);
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->text(), QString("Сохранено: <b>итоги</b>.md"));
        QCOMPARE(toast->findChild<QLabel *>()->textFormat(), Qt::PlainText);
        // 96 pixels between the capsule and the column's foot, centred.
        const QRect capsule = toast->geometry().marginsRemoved(toast->contentsMargins());
        QCOMPARE(capsule.height(), NoticeToast::height);
        // QRect::bottom() is the last pixel inside the rectangle: with top 0 and height 10 it is
        // 9. The added 1 gives the real lower edge.
        QCOMPARE(m_window->detailColumn()->height() - (capsule.bottom() + 1), NoticeToast::bottomSpace);
        QVERIFY(qAbs(capsule.center().x() - m_window->detailColumn()->width() / 2) <= 1);

        // Both notices last 2 seconds. The second comes after 1.5 and starts its own time: 1.5
        // seconds later, 3 after the first, it is still up, and after another 0.6 it has had 2.1
        // and is gone. A timer left from the first notice would have hidden it too early.
        m_clock->advance(std::chrono::milliseconds(1500));
        m_library->notify("Скопировано", 2, Library::NoticeKind::Done);
        QCOMPARE(toast->text(), QString("Скопировано"));
        m_clock->advance(std::chrono::milliseconds(1500));
        QVERIFY(toast->isVisible());
        m_clock->advance(std::chrono::milliseconds(600));
        QVERIFY(!m_library->notice());
        QVERIFY(!toast->isVisible());
    }

    void aCorrectionThatFailsIsToldWhereverThePersonIs_data()
    {
        QTest::addColumn<bool>("elsewhere"); // another meeting is selected right after Return
        QTest::addColumn<bool>("everywhere");
        QTest::newRow("on its own page, the word alone") << false << false;
        QTest::newRow("on another meeting's page, the word alone") << true << false;
        QTest::newRow("on another meeting's page, the word everywhere") << true << true;
    }

    // A word corrected through the popover (a double click, the new word, Return) on a disk that
    // takes nothing: the write fails on its worker after the user may have gone on to another
    // meeting, whose page replaced the one the correction was made on. The window's notice tells
    // it all the same, as a refusal, and the meeting reads as it did.
    void aCorrectionThatFailsIsToldWhereverThePersonIs()
    {
        QFETCH(bool, elsewhere);
        QFETCH(bool, everywhere);
        writeMeetings(2);
        open();
        Glossary glossary(m_root);
        Chats chats;
        m_window->showMeetingPages(glossary, chats);
        show();
        Meeting *a = named("a");
        const auto page = [this] { return qobject_cast<MeetingDetail *>(m_window->detailPage()); };
        // The text is read after the page is made. The test needs the turns and a visible
        // transcript before it can look for a word to click.
        QTRY_VERIFY(page() && page()->meeting() == a && !a->turns().isEmpty() && page()->transcript()->isVisible());
        const QList<Turn> before = a->turns();
        const QString file = a->folder() + "/segments.json";
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The file's bytes as they are before the correction. At the end they have to be the same,
        // so a half-written file would be noticed.
        const QByteArray bytes = original.readAll();
        original.close();

        TranscriptView *view = page()->transcript();
        view->viewport()->repaint();
        std::optional<QPoint> at;
        // Searches the turns for a word with index 1 that lies at least 100 pixels from the view's
        // upper and lower edge, so the clicks do not land on something that covers the transcript
        // there.
        for (qsizetype t = 0; t < a->turns().size() && !at; ++t) {
            const std::optional<QRectF> word = view->wordRect(t, 1);
            if (word && view->viewport()->rect().adjusted(0, 100, 0, -100).contains(word->toAlignedRect()))
                at = word->center().toPoint();
        }
        QVERIFY(at);
        WindowMouse mouse(view->viewport());
        mouse.move(*at);
        mouse.click(*at);
        // A double click made of two separate clicks, 100 milliseconds apart, which is how a real
        // mouse delivers it.
        mouse.wait(std::chrono::milliseconds(100));
        mouse.click(*at);
        QVERIFY(view->fixPopover());
        auto *panel = qobject_cast<WordFixView *>(view->fixPopover()->content());
        QVERIFY(panel);
        QTRY_VERIFY(panel->everywhereSwitch());
        // The switch starts out on. To correct the single word, the test goes to it by Tab, turns
        // it off with Space and returns by Shift+Tab, because Return is then pressed in the field.
        if (!everywhere) {
            QTest::keyClick(panel->field(), Qt::Key_Tab);
            QTest::keyClick(panel->everywhereSwitch(), Qt::Key_Space);
            QTest::keyClick(panel->everywhereSwitch(), Qt::Key_Backtab);
        }
        QCOMPARE(QApplication::focusWidget(), panel->field());
        // Selects the old word, so that the typed one replaces it and is not added to it.
        QTest::keyClick(panel->field(), Qt::Key_A, Qt::ControlModifier);
        typeText(panel->field(), QStringLiteral("Поправка"));
        {
            // Files cannot grow while this object lives, which stands for a full disk. The braces
            // end it before the remaining checks. Where the system does not allow such a limit,
            // the test is skipped.
            FileSizeLimit full(0);
            if (!full.active())
                QSKIP("cannot limit file sizes here");
            QTest::keyClick(panel->field(), Qt::Key_Return);
            if (elsewhere) {
                QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->rowRect(named("b")->folder()).center());
                QCOMPARE(m_window->detailFolder(), named("b")->folder());
            }
            // The glossary's own write may be told first; the transcript's comes once written.
            QTRY_VERIFY_WITH_TIMEOUT(m_library->notice().value_or(QString()).contains(file), 20000);
            // The limit has to stay until the writer has stopped. Lifted earlier, it could let a
            // write that is still under way succeed.
            QVERIFY(QTest::qWaitFor([a] { return !SegmentsWriter::of(*a)->isWriting(); }, 20000));
        }
        const QString told = m_library->notice().value_or(QString());
        QVERIFY2(told.startsWith(QStringLiteral("Не удалось сохранить ")) && told.contains(file), qPrintable(told));
        QCOMPARE(m_library->noticeKind(), Library::NoticeKind::Refused);
        NoticeToast *toast = m_window->detailColumn()->toast();
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->text(), told);
        // The correction was shown before it was stored, or may have been. After the failure both
        // the turns in memory and the file on disk have to be what they were.
        QCOMPARE(a->turns(), before);
        original.open(QIODevice::ReadOnly);
        QCOMPARE(original.readAll(), bytes);
    }

    // A refusal never wears the success tick; the next notice brings its own mark.
    void theToastsMarkFollowsTheKind_data()
    {
        QTest::addColumn<Library::NoticeKind>("kind");
        QTest::addColumn<QString>("text");
        // The mark and the colour are looked up from the toast and the theme, so the test checks
        // which of them is used for a kind and does not repeat their values.
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("done") << Library::NoticeKind::Done << "Резюме скопировано" << NoticeToast::doneMark
                              << Color::success().current();
        QTest::newRow("refused")
            << Library::NoticeKind::Refused
            << "glossary.txt не прочитан (не UTF-8) — словарь не меняется, чтобы не затереть файл."
            << NoticeToast::refusedMark << Color::warning().current();
    }

    void theToastsMarkFollowsTheKind()
    {
        QFETCH(Library::NoticeKind, kind);
        QFETCH(QString, text);
        QFETCH(QString, mark);
        QFETCH(QColor, colour);
        writeMeetings(1);
        open();
        show();
        NoticeToast *toast = m_window->detailColumn()->toast();
        const Library::NoticeKind other =
            kind == Library::NoticeKind::Done ? Library::NoticeKind::Refused : Library::NoticeKind::Done;
        // A notice of the other kind goes first. The mark must differ from the expected one at
        // that point, so the check after the second notice cannot pass on a mark that never
        // changes.
        m_library->notify(QStringLiteral("прежнее"), 2, other);
        QVERIFY(toast->mark() != mark);
        m_library->notify(text, 2, kind);
        QCOMPARE(toast->text(), text);
        QCOMPARE(toast->mark(), mark);
        // Drawn in its colour: the mark's pixels are of that hue and no other.
        QTRY_VERIFY(toast->presence() > 0.99);
        const QImage shot = toast->grab().toImage();
        int marked = 0, foreign = 0;
        // The mark stands at the left, so the left quarter of the picture is searched.
        const QRect markArea(0, 0, shot.width() / 4, shot.height());
        for (int y = markArea.top(); y < markArea.bottom(); ++y)
            for (int x = markArea.left(); x < markArea.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Skips grey, weakly coloured and partly transparent pixels, such as the capsule's
                // ground, the letters and smoothed edges. What remains has a clear hue that can be
                // compared.
                if (c.saturationF() < 0.4 || c.alphaF() < 0.9)
                    continue;
                // Hues lie on a circle of 360 degrees, so a difference near 360 is a small one.
                // With 5 wanted and 355 found the difference is 350, which is really 10 degrees
                // and counts as the mark's colour; the limit is 12 degrees either way.
                const int hue = c.hue(), want = colour.hue();
                (qAbs(hue - want) <= 12 || qAbs(hue - want) >= 348 ? marked : foreign) += 1;
            }
        QVERIFY2(marked > 20, qPrintable(QString::number(marked)));
        QCOMPARE(foreign, 0);
    }

    // A notice wider than the column wraps, inside a long name where it must: every character
    // stays, the capsule stays in the column and grows by whole lines.
    void aLongNoticeFitsTheColumn_data()
    {
        QTest::addColumn<QString>("text");
        // 190 letters without a space: wrapping between words cannot help here, so the line has to
        // be broken inside the name.
        QTest::newRow("one long name")
            << QStringLiteral("Это не файл записи: ") + QString(190, u'д') + QStringLiteral(".m4a");
        QTest::newRow("a path and the reason")
            << QStringLiteral("Не удалось сохранить /home/пользователь/.local/share/Talvoren/Созвон 05.03.2026 "
                              "14-07-09 по проекту мобильного приложения/meta.json: файл или папка защищены от "
                              "изменений");
    }

    void aLongNoticeFitsTheColumn()
    {
        QFETCH(QString, text);
        writeMeetings(1);
        open();
        show();
        NoticeToast *toast = m_window->detailColumn()->toast();
        m_library->notify(text, 2, Library::NoticeKind::Refused);
        QCOMPARE(toast->text(), text);
        const QString shown = toast->shownText();
        // The toast may add line breaks and nothing else. With these removed the text must be the
        // original, so a space swallowed at a break would be found.
        QCOMPARE(QString(shown).remove(u'\n'), text);
        QVERIFY(!shown.contains(u'…'));
        const qsizetype lines = shown.count(u'\n') + 1;
        QVERIFY(lines > 1);
        const QRect column = m_window->detailColumn()->rect();
        // One pixel is allowed on each side, as centring in whole pixels may round.
        QVERIFY(toast->geometry().left() >= column.left() + NoticeToast::sideRoom - 1);
        QVERIFY(toast->geometry().right() <= column.right() - NoticeToast::sideRoom + 1);
        const QFontMetrics metrics(toast->findChild<QLabel *>()->font());
        // A space at the end of a wrapped line takes no visible room, so the lines are measured
        // without it.
        for (const QString &line : shown.split(u'\n'))
            QVERIFY(metrics.horizontalAdvance(line.trimmed()) <= toast->width());
        const QRect capsule = toast->geometry().marginsRemoved(toast->contentsMargins());
        // The one-line height already contains the first line. A notice of three lines is
        // therefore two line spacings higher.
        QCOMPARE(capsule.height(), NoticeToast::height + int(lines - 1) * metrics.lineSpacing());
        // It grows upwards: its foot stays where a one-line notice's is.
        QTRY_VERIFY(toast->presence() > 0.99);
        QCOMPARE(m_window->detailColumn()->height() - (toast->geometry().marginsRemoved(toast->contentsMargins()).bottom() + 1),
                 NoticeToast::bottomSpace);

        // A short one is on one line again.
        m_library->notify(QStringLiteral("Скопировано"), 2, Library::NoticeKind::Done);
        QCOMPARE(toast->shownText(), QStringLiteral("Скопировано"));
        QCOMPARE(toast->geometry().marginsRemoved(toast->contentsMargins()).height(), NoticeToast::height);
    }

    void theSettingsScreenIsASheetOverTheWindow()
    {
        writeMeetings(1);
        open();
        show();
        // The route's flag is what opens the sheet; the window follows it. The opposite way is
        // checked below: closing the sheet by its button has to clear the flag too, so that the
        // two agree.
        SettingsRoute::shared().setShown(true);
        Sheet *sheet = m_window->settingsSheet();
        QVERIFY(sheet->isPresented());
        QCOMPARE(sheet->dialog()->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->dialog()->parentWidget(), m_window.get());
        // The window bears the selected meeting's title; the sheet its own.
        QCOMPARE(m_window->windowTitle(), QString("Встреча a"));
        QCOMPARE(sheet->dialog()->windowTitle(), QString("Настройки"));
        auto *close = sheet->dialog()->findChild<SheetCloseButton *>();
        QVERIFY(close);
        close->click();
        QVERIFY(!SettingsRoute::shared().shown());
        QVERIFY(!sheet->isPresented());

        // Going away hides it; coming back does not bring it.
        SettingsRoute::shared().setShown(true);
        QVERIFY(sheet->isPresented());
        // Hiding the window clears the flag as well. If it only hid the sheet, showing the window
        // again would bring the settings back unasked.
        m_window->hide();
        QVERIFY(!SettingsRoute::shared().shown());
        QVERIFY(!sheet->isPresented());
        show();
        QVERIFY(!sheet->isPresented());
    }

    void theSettingsSheetClosesWithItsKeys_data()
    {
        // The key and the modifiers travel through the table as plain integers and are turned back
        // into Qt's types when the key is sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
    }

    void theSettingsSheetClosesWithItsKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        open();
        show();
        SettingsView::open(SettingsTab::Summary);
        Sheet *sheet = m_window->settingsSheet();
        QVERIFY(sheet->isPresented());
        auto *screen = qobject_cast<SettingsScreen *>(sheet->content());
        QVERIFY(screen);
        // The sheet keeps the screen's one size.
        QCOMPARE(sheet->dialog()->minimumSize(), QSize(880, 620));
        QCOMPARE(sheet->dialog()->maximumSize(), QSize(880, 620));
        QCOMPARE(screen->tab(), SettingsTab::Summary);
        QVERIFY(QTest::qWaitForWindowExposed(sheet->dialog()));
        // The sheet is a window of its own, so it has to be active before a key can be expected to
        // reach it.
        QApplication::setActiveWindow(sheet->dialog());
        QTRY_VERIFY(sheet->dialog()->isActiveWindow());
        // Sent to the widget that has the focus, as a real key would be, or to the dialog if none
        // has it. Both keys must close the sheet even when a control inside it gets them first.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet->dialog(), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(!SettingsRoute::shared().shown());
        QVERIFY(!sheet->isPresented());
    }

    // The banner's "Исправить" for a problem of the engine's tools opens "О программе" with
    // those tools in view, low as they stand on the page; opened from the menu, the page starts
    // at its top.
    void theBannerOpensTheEngineToolsInView_data()
    {
        QTest::addColumn<bool>("fromBanner");
        QTest::newRow("from the banner") << true;
        QTest::newRow("from the menu") << false;
    }

    void theBannerOpensTheEngineToolsInView()
    {
        QFETCH(bool, fromBanner);
        writeMeetings(1);
        open();
        show();
        m_setup->setEngine(Setup::Status::problem(QStringLiteral("Нет uv — sudo apt install pipx && pipx install uv")));
        // Sets a different tab first. The route is shared between tests, so without this the
        // expected tab could simply be left over from an earlier one.
        SettingsRoute::shared().setTab(SettingsTab::General);
        if (fromBanner) {
            auto *banner = m_window->sidebar()->findChild<SetupBanner *>();
            QVERIFY(banner);
            QTRY_VERIFY(banner->isVisible());
            // The first button found in the banner is clicked with the mouse at its centre, so the
            // click goes the way a person's does.
            QAbstractButton *fix = banner->findChild<QAbstractButton *>();
            QTest::mouseClick(fix, Qt::LeftButton, {}, fix->rect().center());
        } else {
            SettingsView::open(SettingsTab::About);
        }
        Sheet *sheet = m_window->settingsSheet();
        QTRY_VERIFY(sheet->isPresented());
        auto *screen = qobject_cast<SettingsScreen *>(sheet->content());
        QVERIFY(screen);
        QCOMPARE(screen->tab(), SettingsTab::About);
        auto *page = qobject_cast<AboutSettings *>(screen->page());
        QVERIFY(page);
        QVERIFY(QTest::qWaitForWindowExposed(sheet->dialog()));
        QWidget *tools = page->engineSection();
        // Looks at the top 40 pixels of the section, in the viewport's coordinates. The section as
        // a whole may be higher than the view, so asking for all of it could fail with correct
        // scrolling.
        const auto inView = [page, tools] {
            const QRect shown(tools->mapTo(page->viewport(), QPoint()), QSize(tools->width(), 40));
            return page->viewport()->rect().contains(shown);
        };
        if (fromBanner) {
            QTRY_VERIFY(inView());
            QVERIFY(page->verticalScrollBar()->value() > 0);
        } else {
            // Nothing is supposed to happen here, so there is no condition to wait for. The short
            // wait gives a scroll that comes late the time to show itself.
            QTest::qWait(50);
            QCOMPARE(page->verticalScrollBar()->value(), 0);
        }
        SettingsRoute::shared().setShown(false);
    }

    // The general tab works on the window's library.
    void theGeneralTabGetsTheWindowsLibrary()
    {
        open();
        // Does nothing and reports false, so no second program can be started from a test. It is
        // set before the settings are opened, while the general page does not exist yet.
        m_window->setSettingsRelauncher([] { return false; });
        show();
        SettingsView::open(SettingsTab::General);
        auto *screen = qobject_cast<SettingsScreen *>(m_window->settingsSheet()->content());
        QVERIFY(screen);
        auto *page = qobject_cast<GeneralSettings *>(screen->page());
        QVERIFY(page);
        // The page has to show the folder of the very library the window was made with, which here
        // is the one in the temporary home.
        QCOMPARE(page->location()->root(), m_library->libraryRoot());
        SettingsRoute::shared().setShown(false);
    }

    // Asking for another tab while the screen shows only switches the tab.
    void openingTheShownScreenSwitchesItsTab()
    {
        open();
        show();
        SettingsView::open(SettingsTab::General);
        Sheet *sheet = m_window->settingsSheet();
        QPointer<QWidget> screen = sheet->content();
        SettingsView::open(SettingsTab::Permissions);
        QVERIFY(sheet->isPresented());
        // The same object has to be there after the switch. Making a new screen would also show
        // the right tab but would lose whatever state the old one had.
        QCOMPARE(sheet->content(), screen.data());
        QCOMPARE(qobject_cast<SettingsScreen *>(screen.data())->tab(), SettingsTab::Permissions);
        // Without a tab it keeps the one shown.
        SettingsView::open();
        QCOMPARE(qobject_cast<SettingsScreen *>(screen.data())->tab(), SettingsTab::Permissions);
    }

    void columnsKeepTheirLimits()
    {
        open();
        QVERIFY(MainWindow::sidebarMin() >= 270);
        // The wish is 300, but never less than the minimum: with a minimum of 280 the ideal is
        // 300, with one of 320 it is 320. The minimum is computed at run time, so the test repeats
        // the rule and not a number.
        QCOMPARE(MainWindow::sidebarIdeal(), qMax(MainWindow::sidebarMin(), 300));
        QWidget *sidebarColumn = m_window->splitter()->widget(0);
        QCOMPARE(sidebarColumn->minimumWidth(), MainWindow::sidebarMin());
        QCOMPARE(sidebarColumn->maximumWidth(), 420);
        QCOMPARE(m_window->splitter()->minimumHeight(), 540);
        show();
        QCOMPARE(sidebarColumn->width(), MainWindow::sidebarIdeal());
        QVERIFY(!m_window->isSidebarHidden());
        m_window->setSidebarHidden(true);
        QVERIFY(m_window->isSidebarHidden());
        // Showing the sidebar again must give it its width back. A splitter that kept the hidden
        // state's size would leave it at nothing.
        m_window->setSidebarHidden(false);
        QCOMPARE(sidebarColumn->width(), MainWindow::sidebarIdeal());
    }

    void rowsAreAccessibleElements()
    {
        // The meetings are written as not opened yet, so their dots can be read through the rows'
        // descriptions below.
        writeMeetings(2, true);
        open();
        show();
        // show() had selected a by itself. That does not count as opening it: a still reads as new
        // in the loop below, while b, selected here, does not.
        m_library->setSelection(named("b")->folder());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list());
        QVERIFY(face);
        // A table of the meetings, one column: a screen reader asks its count of rows once where
        // it asks every child of a list for its role to count the list's items.
        QCOMPARE(face->role(), QAccessible::Table);
        QAccessibleTableInterface *table = face->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->columnCount(), 1);
        QStringList names;
        int selected = 0;
        // Counts meetings, while i counts the headings too. With the children heading, a, heading,
        // b, meeting b has i = 3 but row 1.
        int row = 0;
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface *child = face->child(i);
            QVERIFY(child && child->isValid());
            QCOMPARE(face->indexOfChild(child), i);
            if (child->role() != QAccessible::ListItem)
                continue;
            // The day headings between the rows are no rows of the table.
            QCOMPARE(table->cellAt(row, 0), child);
            QVERIFY(child->tableCellInterface());
            QCOMPARE(child->tableCellInterface()->rowIndex(), row);
            QCOMPARE(table->isRowSelected(row), child->state().selected);
            ++row;
            // Read by the title first, then its day, time and length as the row shows them.
            const QString name = child->text(QAccessible::Name);
            // From "Встреча a, …" the part before the first comma is the title, and what follows
            // its first space is "a", the folder's name. The titles written by writeMeetings()
            // make this possible.
            const Meeting *meeting = named(name.section(", ", 0, 0).section(' ', 1));
            QVERIFY(meeting);
            const QString day = Sidebar::section(meeting->date(), QDateTime::currentDateTime());
            QVERIFY2(name.startsWith(meeting->title() + ", " + day + ", ") && name.contains(", Спикер 1, Спикер 2"),
                     qPrintable(name));
            names << name.section(", ", 0, 0);
            if (child->state().selected) {
                ++selected;
                QCOMPARE(meeting->title(), QString("Встреча b"));
                QCOMPARE(child->text(QAccessible::Description), QString());
            } else {
                // The dot of a meeting not opened yet is read with its row.
                QCOMPARE(child->text(QAccessible::Description), QString("Новая"));
            }
        }
        QCOMPARE(names, (QStringList{"Встреча a", "Встреча b"}));
        QCOMPARE(selected, 1);
        // Pressing a row selects it, and its dot goes.
        for (int i = 0; i < face->childCount(); ++i) {
            if (face->child(i)->text(QAccessible::Name).startsWith("Встреча a, ")) {
                // Presses the row the way assistive technology does. The child is asked for again
                // afterwards, so the description comes from the row as it is now.
                face->child(i)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                QCOMPARE(face->child(i)->text(QAccessible::Description), QString());
            }
        }
        QCOMPARE(m_library->selection(), named("a")->folder());
    }
};

// Makes the program's main function with a QApplication and runs the private slots as tests. The
// class is declared in a source file and not in a header, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
