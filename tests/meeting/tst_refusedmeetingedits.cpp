// Every edit of a meeting a person makes on its page, made in the main window while the file it
// goes to refuses it (made immutable, or a full disk): the notice names that file once and whole,
// and the page, the list, the window's title, the chips, the transcript and the tasks show what
// the disk holds, as a restart would read it; the automatic export holds the same. Each edit is
// also made with nothing refused, which shows that the person's steps do make it. Notes that did
// not go are kept, marked, and reach the disk once it takes them again: at the next change, when
// the page is left and at the quit, whose log names what never went.

#include "library/export.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "library/rooms.h"
#include "library/segmentswriter.h"
#include "chat/chats.h"
#include "engine/setup.h"
#include "mainwindow/detailcolumn.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/meetingrow.h"
#include "mainwindow/noticetoast.h"
#include "mainwindow/sidebar.h"
#include "meeting/headerparts.h"
#include "meeting/meetingdetail.h"
#include "meeting/meetingheader.h"
#include "meeting/notespanel.h"
#include "meeting/speakerrenameview.h"
#include "meeting/summarysection.h"
#include "meeting/taskrow.h"
#include "permissions/permissions.h"
#include "services/defaults.h"
#include "services/newfile.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "transcript/transcriptview.h"
#include "ui/selectableparagraph.h"
#include "ui/theme.h"

#include "filesizelimit.h"
#include "libraryfixture.h"
#include "loglines.h"
#include "manualclock.h"
#include "testenv.h"
#include "testmain.h"
#include "typedtext.h"
#include "unwritablefile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <optional>

namespace {

const QString annaLabel = QStringLiteral("SPEAKER_00");
const QString borisLabel = QStringLiteral("SPEAKER_01");
const QString callLink = QStringLiteral("https://telemost.yandex.ru/j/4455");

// A disk that tells it is full only at the sync, as a network disk does: RoomsAtSync refuses every
// sync of rooms.json; RecordAtSync every sync of meeting a's meta.json, and those of rooms.json
// after the first.
enum class Refusal { None, Immutable, FullDisk, RoomsAtSync, RecordAtSync };

QString textOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
}

// `lines` with those of `changed` put in place of the line that starts with the same word.
QStringList seenWith(QStringList lines, const QStringList &changed)
{
    for (const QString &line : changed)
        for (QString &old : lines)
            if (old.section(u':', 0, 0) == line.section(u':', 0, 0))
                old = line;
    return lines;
}

// What the person sees of the meeting before any edit.
const QStringList untouched = {
    QStringLiteral("заголовок: Мой созвон"),
    QStringLiteral("список: Мой созвон | Резюме b"),
    QStringLiteral("участники: Анна, Борис"),
    QStringLiteral("задачи: 0 из 2"),
    QStringLiteral("заметки: Старые заметки"),
};

} // namespace

Q_DECLARE_METATYPE(Refusal)

class TestRefusedMeetingEdits : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString m_root;
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<Glossary> m_glossary;
    std::unique_ptr<Chats> m_chats;
    std::unique_ptr<MainWindow> m_window;
    std::optional<UnwritableFile> m_unwritable;
    std::optional<FileSizeLimit> m_full;

    QString path(const QString &relative) const { return QDir(m_root).filePath(relative); }
    Meeting *named(const QString &folder) const { return m_library->meeting(path(folder)); }
    MeetingDetail *page() const { return qobject_cast<MeetingDetail *>(m_window->detailPage()); }
    MeetingList *list() const { return m_window->sidebar()->list(); }

    // The meeting as a restart reads it from the disk.
    std::unique_ptr<Meeting> fromDisk(const QString &folder) const
    {
        const std::optional<Meta> meta = Meta::read(path(folder + QStringLiteral("/meta.json")));
        if (!meta)
            return nullptr;
        auto meeting = std::make_unique<Meeting>(path(folder), *meta, m_root);
        if (const std::optional<QList<Segment>> segments = Segment::read(path(folder + QStringLiteral("/segments.json"))))
            meeting->load(*segments);
        const QMap<QString, QString> rooms = Rooms::read(Library::roomsFile(m_root));
        if (const std::optional<QString> key = meta->link ? Meeting::room(*meta->link) : std::nullopt; key && rooms.contains(*key))
            meeting->setRoomName(rooms.value(*key));
        return meeting;
    }

    // A click on the meeting's row in the list, and its page once its transcript is in.
    void select(const QString &folder)
    {
        const QRect row = list()->rowRect(path(folder));
        QVERIFY(!row.isEmpty());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
        QTRY_VERIFY(page() && page()->meeting() == named(folder) && page()->header() && page()->notesPanel());
    }

    // What the person sees of meeting "a" on its page and of both meetings in the list.
    QStringList seen() const
    {
        MeetingHeader *header = page()->header();
        QStringList chips;
        for (const ParticipantChip *chip : header->chips())
            chips << chip->name();
        NotesPanel *notes = page()->notesPanel();
        return {
            QStringLiteral("заголовок: ") + header->titleButton()->text(),
            QStringLiteral("список: ") + list()->texts(named(QStringLiteral("a"))).title + QStringLiteral(" | ")
                + list()->texts(named(QStringLiteral("b"))).title,
            QStringLiteral("участники: ") + chips.join(QStringLiteral(", ")),
            QStringLiteral("задачи: ") + header->summary()->taskBadge(),
            QStringLiteral("заметки: ") + notes->text() + (notes->unsaved() ? QStringLiteral(" (не сохранены)") : QString()),
        };
    }

    // Where what the window shows differs from what the disk holds; empty when nowhere.
    QStringList differences() const
    {
        QStringList out;
        const auto differ = [&out](const QString &what, const QString &shown, const QString &stored) {
            if (shown != stored)
                out << QStringLiteral("%1: «%2», на диске «%3»").arg(what, shown, stored);
        };
        for (const QString &folder : {QStringLiteral("a"), QStringLiteral("b")}) {
            const std::unique_ptr<Meeting> stored = fromDisk(folder);
            if (!stored) {
                out << folder + QStringLiteral(": meta.json не читается");
                continue;
            }
            const MeetingRow::Texts row = list()->texts(named(folder));
            const MeetingRow::Texts restarted = MeetingRow::texts(*stored, m_library->me(), QDateTime::currentDateTime());
            differ(folder + QStringLiteral(": строка списка"), row.title, stored->title());
            differ(folder + QStringLiteral(": участники в списке"), row.people, restarted.people);
        }
        const std::unique_ptr<Meeting> a = fromDisk(QStringLiteral("a"));
        if (!a)
            return out;
        differ(QStringLiteral("заголовок окна"), m_window->windowTitle(), a->title());
        MeetingHeader *header = page()->header();
        differ(QStringLiteral("заголовок страницы"), header->titleButton()->text(), a->title());
        differ(QStringLiteral("число участников"), QString::number(header->chips().size()), QString::number(a->speakers().size()));
        for (const ParticipantChip *chip : header->chips())
            differ(QStringLiteral("участник ") + chip->label(), chip->name(), a->speakerName(chip->label()));
        TranscriptView *transcript = page()->transcript();
        differ(QStringLiteral("число реплик"), QString::number(transcript->rowCount()), QString::number(a->turns().size()));
        for (qsizetype i = 0; i < std::min(transcript->rowCount(), a->turns().size()); ++i)
            differ(QStringLiteral("реплика %1").arg(i), transcript->look(i).name, a->speakerName(a->turns().at(i).speaker));
        const QList<Summary::ActionItem> tasks = a->summary() ? a->summary()->tasks : QList<Summary::ActionItem>();
        differ(QStringLiteral("задачи"), header->summary()->taskBadge(),
               QStringLiteral("%1 из %2").arg(SummarySection::doneCount(tasks, a->meta().doneTasks)).arg(tasks.size()));
        for (const TaskRow *row : header->summary()->taskRows()) {
            const bool done = a->meta().doneTasks.contains(row->task().what);
            const auto mark = [](bool on) { return on ? QStringLiteral("сделано") : QStringLiteral("не сделано"); };
            differ(row->task().what, mark(row->check()->isChecked()), mark(done));
            differ(row->task().what + QStringLiteral(" (зачёркнута)"), mark(row->text()->isStruck()), mark(done));
        }
        // Notes the disk does not hold show only as not saved.
        NotesPanel *notes = page()->notesPanel();
        differ(QStringLiteral("отметка «не сохранены»"), notes->unsaved() ? QStringLiteral("есть") : QStringLiteral("нет"),
               notes->text() != a->notes() ? QStringLiteral("есть") : QStringLiteral("нет"));
        return out;
    }

    // Where the export folder differs from one file per meeting, named after its title and
    // holding its document as shown; empty when nowhere.
    QStringList exportDifferences() const
    {
        QStringList out;
        const QString folder = m_home->file(QStringLiteral("export"));
        QStringList expected;
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")}) {
            Meeting *meeting = named(name);
            const QString file = Export::fileName(meeting->title(), meeting->date());
            expected << file;
            if (textOf(QDir(folder).filePath(file)) != Export::markdown(*meeting, Export::automaticParts()))
                out << file + QStringLiteral(": не то, что на странице");
        }
        expected.sort();
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
        if (files != expected)
            out << QStringLiteral("в папке: ") + files.join(QStringLiteral(", "));
        return out;
    }

    void refuse(Refusal refusal, const QString &file)
    {
        if (refusal == Refusal::Immutable) {
            m_unwritable.emplace(path(file));
            if (!m_unwritable->held())
                QSKIP("chattr +i is not available here");
        } else if (refusal == Refusal::FullDisk) {
            m_full.emplace(8);
            QVERIFY(m_full->active());
        } else if (refusal == Refusal::RoomsAtSync) {
            DiskSync::setFault([rooms = path(QStringLiteral("rooms.json."))](DiskSync::Step step, const QString &file) {
                return step == DiskSync::Step::Sync && file.startsWith(rooms) ? ENOSPC : 0;
            });
        } else if (refusal == Refusal::RecordAtSync) {
            auto roomWrites = std::make_shared<int>(0);
            DiskSync::setFault([record = path(QStringLiteral("a/meta.json.")), rooms = path(QStringLiteral("rooms.json.")),
                                roomWrites](DiskSync::Step step, const QString &file) {
                if (step != DiskSync::Step::Sync)
                    return 0;
                if (file.startsWith(record) || (file.startsWith(rooms) && ++*roomWrites > 1))
                    return ENOSPC;
                return 0;
            });
        }
    }

    // The file takes writes again: the flag is off, the space is back.
    void allow()
    {
        m_unwritable.reset();
        m_full.reset();
        DiskSync::setFault(nullptr);
    }

    // The title editor: a click on the title, the text replaced by `title`, the checkbox for
    // every call of the link ticked or not, Return.
    void retitle(const QString &title, bool everywhere)
    {
        MeetingHeader *header = page()->header();
        QTest::mouseClick(header->titleButton(), Qt::LeftButton);
        QVERIFY(header->isEditing());
        if (header->everywhereBox()->isChecked() != everywhere)
            QTest::mouseClick(header->everywhereBox(), Qt::LeftButton, {}, QPoint(8, header->everywhereBox()->height() / 2));
        QCOMPARE(header->everywhereBox()->isChecked(), everywhere);
        QTest::mouseClick(header->titleField()->viewport(), Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        typeText(QApplication::focusWidget(), title);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!header->isEditing());
    }

    // Борис's chip opens the naming popover; `name` typed over his name and Return.
    void nameBoris(const QString &name)
    {
        ParticipantChip *chip = nullptr;
        for (ParticipantChip *c : page()->header()->chips())
            if (c->label() == borisLabel)
                chip = c;
        QVERIFY(chip && chip->isVisible());
        QTest::mouseClick(chip, Qt::LeftButton);
        SpeakerRenameView *naming = m_window->findChild<SpeakerRenameView *>();
        QVERIFY(naming);
        QLineEdit *field = naming->nameField();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        typeText(field, name);
        QTest::keyClick(field, Qt::Key_Return);
    }

    void typeNotes(const QString &text, bool replacing)
    {
        QTextEdit *editor = page()->notesPanel()->editor();
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::keyClick(editor, replacing ? Qt::Key_A : Qt::Key_End, Qt::ControlModifier);
        typeText(editor, text);
    }

    void edit(const QString &which)
    {
        if (which == u"title") {
            retitle(QStringLiteral("Ретро"), false);
        } else if (which == u"room") {
            retitle(QStringLiteral("Ретро"), true);
        } else if (which == u"task") {
            const QList<TaskRow *> rows = page()->header()->summary()->taskRows();
            QVERIFY(!rows.isEmpty() && rows.first()->check()->isVisible());
            QTest::mouseClick(rows.first()->check(), Qt::LeftButton);
        } else if (which == u"speaker") {
            nameBoris(QStringLiteral("Вера"));
        } else if (which == u"merge") {
            // Анна's own name: the popover offers to merge, and Return does.
            nameBoris(QStringLiteral("Анна"));
        } else if (which == u"notes") {
            typeNotes(QStringLiteral("Новые заметки"), true);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        Theme::apply(Appearance::Light);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_root = m_home->file(QStringLiteral("library"));
        m_clock = std::make_shared<ManualClock>();

        MeetingSpec a;
        a.folder = QStringLiteral("a");
        a.date = QDateTime::currentDateTime().addDays(-1);
        a.title = QStringLiteral("Мой созвон");
        a.link = callLink;
        a.speakers = {{annaLabel, 300}, {borisLabel, 200}};
        a.names = {{annaLabel, QStringLiteral("Анна")}, {borisLabel, QStringLiteral("Борис")}};
        a.summaryTitle = QStringLiteral("Итоги a");
        a.shortPoints = {QStringLiteral("Договорились о сроках")};
        a.tasks = {QStringLiteral("Подготовить смету"), QStringLiteral("Позвать дизайнера")};
        a.notes = QStringLiteral("Старые заметки");
        QVERIFY(LibraryFixture::write(m_root, a));
        MeetingSpec b;
        b.folder = QStringLiteral("b");
        b.date = QDateTime::currentDateTime().addDays(-2);
        b.link = callLink + QStringLiteral("/");
        b.speakers = {{annaLabel, 100}};
        b.summaryTitle = QStringLiteral("Резюме b");
        QVERIFY(LibraryFixture::write(m_root, b));
        // A room file of the person's, valid and with a room of another link.
        QVERIFY(Rooms::write(Library::roomsFile(m_root), {{QStringLiteral("meet.google.com/xyz"), QStringLiteral("Планёрка")}}));

        QVERIFY(QDir().mkpath(m_home->file(QStringLiteral("export"))));
        QVERIFY(Settings::setExportFolder(m_home->file(QStringLiteral("export"))));
        QVERIFY(Settings::setSummaryExpanded(true));
        QVERIFY(Settings::setPanel(QStringLiteral("notes")));

        LibraryOptions options = LibraryFixture::options(m_root);
        // The notice stays until the next one.
        options.clock = m_clock;
        m_library = LibraryFixture::open(options);
        QVERIFY(m_library);
        m_library->setQueue([] {});
        for (const QString &folder : {QStringLiteral("a"), QStringLiteral("b")})
            Export::autoExport(*named(folder), Export::folder());
        m_setup = std::make_unique<Setup>();
        m_permissions = std::make_unique<Permissions>();
        m_glossary = std::make_unique<Glossary>(m_root);
        m_chats = std::make_unique<Chats>();
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, *m_permissions);
        m_window->showMeetingPages(*m_glossary, *m_chats);
        m_window->resize(1300, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
        select(QStringLiteral("a"));
        QCOMPARE(seen(), untouched);
        QCOMPARE(exportDifferences(), QStringList());
    }

    void cleanup()
    {
        allow();
        m_window.reset();
        m_library.reset();
        m_chats.reset();
        m_glossary.reset();
        m_permissions.reset();
        m_setup.reset();
        m_home.reset();
        Defaults::resetStandard();
    }

    void aRefusedEditShowsWhatTheDiskHolds_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<QString>("file");       // made immutable, and named by the notice
        QTest::addColumn<QStringList>("shown");  // what differs from before the edit, while refused
        QTest::addColumn<QString>("then");       // what the person does once the file takes writes
        QTest::addColumn<QStringList>("after");  // what differs from before the edit at the end

        const QString meta = QStringLiteral("a/meta.json");
        const QString rooms = QStringLiteral("rooms.json");
        const QString segments = QStringLiteral("a/segments.json");
        const QString notes = QStringLiteral("a/notes.md");
        const auto row = [](const char *name, const QString &edit, Refusal refusal, const QString &file,
                            const QStringList &shown, const QString &then = QString(),
                            std::optional<QStringList> after = std::nullopt) {
            QTest::newRow(name) << edit << refusal << file << shown << then << after.value_or(shown);
        };
        const QString none;
        const QStringList unchanged;

        row("title, kept", "title", Refusal::None, none,
            {"заголовок: Ретро", "список: Ретро | Резюме b"});
        row("title, meta.json immutable", "title", Refusal::Immutable, meta, unchanged);
        row("title, full disk", "title", Refusal::FullDisk, meta, unchanged);

        row("task mark, kept", "task", Refusal::None, none, {"задачи: 1 из 2"});
        row("task mark, meta.json immutable", "task", Refusal::Immutable, meta, unchanged);
        row("task mark, full disk", "task", Refusal::FullDisk, meta, unchanged);

        row("speaker name, kept", "speaker", Refusal::None, none, {"участники: Анна, Вера"});
        row("speaker name, meta.json immutable", "speaker", Refusal::Immutable, meta, unchanged);
        row("speaker name, full disk", "speaker", Refusal::FullDisk, meta, unchanged);

        row("merge, kept", "merge", Refusal::None, none, {"участники: Анна"});
        row("merge, segments.json immutable", "merge", Refusal::Immutable, segments, unchanged);
        // The turns are Анна's on disk; Борис keeps his name in the record, with no turn left.
        row("merge, meta.json immutable", "merge", Refusal::Immutable, meta, {"участники: Анна"});
        row("merge, full disk", "merge", Refusal::FullDisk, segments, unchanged);

        row("room everywhere, kept", "room", Refusal::None, none,
            {"заголовок: Ретро", "список: Ретро | Ретро"});
        // The room keeps no name: this meeting takes it as its own, the other stays as it was.
        row("room everywhere, rooms.json immutable", "room", Refusal::Immutable, rooms,
            {"заголовок: Ретро", "список: Ретро | Резюме b"});
        // The record, which decides what this meeting is called, refuses: the room takes no
        // name either, and no other meeting changes.
        row("room everywhere, meta.json immutable", "room", Refusal::Immutable, meta, unchanged);
        // Neither file takes it; the notice names the record, which keeps the title.
        row("room everywhere, full disk", "room", Refusal::FullDisk, meta, unchanged);
        // The room file refuses only at the sync: as when it refuses outright, the meeting takes
        // the name as its own title.
        row("room everywhere, rooms.json refused at the sync", "room", Refusal::RoomsAtSync, rooms,
            {"заголовок: Ретро", "список: Ретро | Резюме b"});
        // The room takes the name, the record refuses, and the room file refuses to be put back:
        // the room keeps the new name, as the disk does, and the meeting its own title.
        row("room everywhere, meta.json refused at the sync, rooms.json after one write", "room", Refusal::RecordAtSync,
            meta, {"список: Мой созвон | Ретро"});

        row("notes, kept", "notes", Refusal::None, none, {"заметки: Новые заметки"});
        row("notes, full disk, the page left once space is back", "notes", Refusal::FullDisk, notes,
            {"заметки: Новые заметки (не сохранены)"}, "leave", QStringList{"заметки: Новые заметки"});
        row("notes, notes.md immutable, away and back, typed on once writable", "notes", Refusal::Immutable, notes,
            {"заметки: Новые заметки (не сохранены)"}, "away and back, type",
            QStringList{"заметки: Новые заметки и ещё"});
    }

    void aRefusedEditShowsWhatTheDiskHolds()
    {
        QFETCH(QString, edit);
        QFETCH(Refusal, refusal);
        QFETCH(QString, file);
        QFETCH(QStringList, shown);
        QFETCH(QString, then);
        QFETCH(QStringList, after);
        Meeting *a = named(QStringLiteral("a"));
        const QString roomsBefore = textOf(Library::roomsFile(m_root));

        refuse(refusal, file);
        this->edit(edit);
        if (!file.isEmpty())
            QTRY_VERIFY(m_library->notice());
        QTRY_VERIFY(!SegmentsWriter::of(*a)->isWriting());
        if (edit == u"notes" && file.isEmpty())
            QTRY_VERIFY(!page()->notesPanel()->isSavePending());
        QTRY_COMPARE(seen(), seenWith(untouched, shown));
        QCOMPARE(differences().join(u'\n'), QString());
        // Notes go to the export when the page lets go of them, which comes below.
        if (edit != u"notes")
            QTRY_COMPARE(exportDifferences().join(u'\n'), QString());

        if (file.isEmpty()) {
            QVERIFY(!m_library->notice());
        } else {
            // A refused edit leaves nothing of itself behind, but for a room file that could
            // not be put back.
            if (refusal != Refusal::RecordAtSync)
                QCOMPARE(textOf(Library::roomsFile(m_root)), roomsBefore);
            // The file once, whole, and why in the person's words (a limit on this process's file
            // sizes is no reason of the common ones: its words stay the system's); the toast
            // shows all of it.
            const QString reason = refusal == Refusal::Immutable ? QStringLiteral("файл или папка защищены от изменений")
                : refusal == Refusal::FullDisk                  ? qt_error_string(EFBIG)
                                                                : QStringLiteral("диск заполнен");
            const QString notice = m_library->notice().value_or(QString());
            QCOMPARE(m_library->noticeKind(), Library::NoticeKind::Refused);
            QCOMPARE(notice, QStringLiteral("Не удалось сохранить %1: %2").arg(path(file), reason));
            QCOMPARE(m_window->detailColumn()->toast()->shownText().remove(u'\n'), notice);
            if (edit == u"notes")
                QCOMPARE(page()->notesPanel()->unsaved(), std::optional<QString>(NotesPanel::unsavedText(reason)));
        }

        if (then == u"away and back, type") {
            // The page goes and comes back while the file still refuses: the notes wait, marked.
            select(QStringLiteral("b"));
            select(QStringLiteral("a"));
            QCOMPARE(seen(), seenWith(untouched, shown));
            QCOMPARE(textOf(path(file)), QStringLiteral("Старые заметки"));
        }
        allow();
        if (then == u"leave") {
            select(QStringLiteral("b"));
            QCOMPARE(textOf(path(file)), QStringLiteral("Новые заметки"));
        } else if (then == u"away and back, type") {
            typeNotes(QStringLiteral(" и ещё"), false);
            QTRY_COMPARE(textOf(path(file)), QStringLiteral("Новые заметки и ещё"));
            QVERIFY(!page()->notesPanel()->unsaved());
        }
        // Away and back: the page made anew shows the same, and so does the export.
        select(QStringLiteral("b"));
        select(QStringLiteral("a"));
        QCOMPARE(seen(), seenWith(untouched, after));
        QCOMPARE(differences().join(u'\n'), QString());
        QTRY_COMPARE(exportDifferences().join(u'\n'), QString());
    }

    // Notes left unsaved on a page the person went away from are tried once more as the program
    // quits; the log names those that still do not go.
    void unsavedNotesAtTheQuit_data()
    {
        QTest::addColumn<bool>("writable"); // notes.md takes writes again before the quit
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("logged");
        QTest::newRow("still refused") << false << QStringLiteral("Старые заметки") << true;
        QTest::newRow("writable again") << true << QStringLiteral("Новые заметки") << false;
    }

    void unsavedNotesAtTheQuit()
    {
        QFETCH(bool, writable);
        QFETCH(QString, stored);
        QFETCH(bool, logged);
        const QString file = path(QStringLiteral("a/notes.md"));
        refuse(Refusal::Immutable, QStringLiteral("a/notes.md"));
        edit(QStringLiteral("notes"));
        QTRY_VERIFY(m_library->notice());
        select(QStringLiteral("b"));
        QVERIFY(named(QStringLiteral("a"))->unsavedNotes());
        if (writable)
            allow();
        LogLines log(m_home->file(QStringLiteral("Talvoren.log")));
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        m_window.reset();
        m_library.reset();
        QStringList quitLines;
        for (const QString &line : log.take())
            if (line.startsWith(QStringLiteral("заметки не сохранены")))
                quitLines << line;
        allow();
        QCOMPARE(quitLines, logged ? QStringList{QStringLiteral("заметки не сохранены, программа закрывается: ") + file}
                                   : QStringList());
        QCOMPARE(textOf(file), stored);
    }
};

QTEST_MAIN(TestRefusedMeetingEdits)
#include "tst_refusedmeetingedits.moc"
