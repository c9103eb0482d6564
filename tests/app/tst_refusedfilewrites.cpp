// Every edit a person makes whose write the disk refuses, made in the windows as the desktop
// sends it, on a hostile disk: a file or folder made immutable, or a disk that takes no more
// bytes. After each, the person is told where they are, the screen shows what the disk holds,
// and nothing is deleted or changed for a refusal; an import the disk refused is retried once the
// folder takes writes again.
#include "chat/chats.h"
#include "engine/setup.h"
#include "filesizelimit.h"
#include "library/export.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "libraryfixture.h"
#include "loglines.h"
#include "mainwindow/detailcolumn.h"
#include "mainwindow/emptylibrary.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/noticetoast.h"
#include "mainwindow/sidebar.h"
#include "manualclock.h"
#include "meeting/meetingdetail.h"
#include "meeting/meetingheader.h"
#include "meeting/statepages.h"
#include "meeting/summarysection.h"
#include "meeting/taskrow.h"
#include "menubar/menupanel.h"
#include "menubar/trayadapters.h"
#include "onboarding/donestep.h"
#include "onboarding/onboardingmodel.h"
#include "onboardingbench.h"
#include "permissions/permissions.h"
#include "recording/recorder.h"
#include "recordingbench.h"
#include "services/defaults.h"
#include "services/paths.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "services/sound.h"
#include "services/windowhandoff.h"
#include "services/workpools.h"
#include "settings/audioretention.h"
#include "settings/confirmationdialog.h"
#include "settings/generalsettings.h"
#include "settings/glossaryadding.h"
#include "settings/glossaryfields.h"
#include "settings/glossaryrow.h"
#include "settings/glossarysettings.h"
#include "settings/libraryrows.h"
#include "settings/recordingsettings.h"
#include "settings/settingscontrols.h"
#include "settings/settingsroute.h"
#include "settings/settingsscreen.h"
#include "fakesoundoutput.h"
#include "testenv.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "typedtext.h"
#include "ui/buttonstyles.h"
#include "ui/statuspill.h"
#include "ui/toggleswitch.h"
#include "ui/unsavedsettingline.h"
#include "unwritablefile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Names the edit a row makes; the test function's switch sends each value to its method. The three
// deletions share deleteAMeeting, and the last two share switchAutoRecordElsewhere. A new value
// needs its own case there: without one no check runs, and the closing test of m_checked fails the
// row.
enum class Edit {
    GlossaryAdd,
    GlossaryDelete,
    Export,
    AutoExport,
    Delete,
    DeleteRecording,
    DeleteOnAFullDisk,
    Import,
    Retention,
    OnboardingEnd,
    AutoRecord,
    AutoRecordInThePanel,
    AutoRecordOnTheEmptyLibrary,
};

// What a refused edit left: the words the person was shown where they made it, the path those
// words name, and the edited thing as the screen shows it and as the disk holds it.
struct Outcome {
    QString told;
    QString path;
    // Compared entry by entry with onDisk, so both lists must use the same words in the same
    // order, for example "true" against "true" and not "on" against "true".
    QStringList shown;
    QStringList onDisk;
};

// Makes the missing parent folders first, so a row can write straight into a folder such as
// «Записи» that nothing has made yet. False when the file does not open or takes fewer bytes than
// given.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, just like an empty file; where the difference
// matters the caller asks for existence separately, as contents() does.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every item under `paths` (the paths themselves included), a folder as an empty value and a
// file with its bytes.
QMap<QString, QByteArray> contents(const QStringList &paths)
{
    // A path that does not exist gets no entry, so an item that vanishes or appears changes the
    // map as surely as changed bytes do.
    QMap<QString, QByteArray> out;
    for (const QString &path : paths) {
        if (!QFileInfo(path).isDir()) {
            if (QFileInfo::exists(path))
                out.insert(path, readFile(path));
            continue;
        }
        // The slash at the end tells an empty folder from an empty file. A folder /x with a file f
        // and an empty folder d gives the keys "/x/", "/x/d/" and "/x/f".
        out.insert(path + u'/', {});
        // Hidden and system entries are listed too, so a hidden file left behind by a refused
        // write, or a dangling link, counts as a change.
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString item = it.next();
            out.insert(it.fileInfo().isDir() ? item + u'/' : item, it.fileInfo().isDir() ? QByteArray() : readFile(item));
        }
    }
    return out;
}

// The text must match exactly, and null comes back when no button has it; callers verify the
// result before they press it.
QPushButton *messageButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return qobject_cast<QPushButton *>(b);
    return nullptr;
}

// Looks only at the menu's own entries, not inside submenus. The text must match in full, down to
// the «…» that ends «Удалить…».
QAction *menuAction(const QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Pending events run first, so that a layout or a page change still waiting is done before the
// middle is worked out. A widget of 100 by 40 is pressed at (49, 19) in its own coordinates.
void click(QWidget *widget)
{
    QCoreApplication::processEvents();
    QTest::mouseClick(widget, Qt::LeftButton, {}, QRect(QPoint(), widget->size()).center());
}

// A meeting that already has speakers and a summary point. Its title comes from the folder, so "a"
// becomes «Встреча a»; deleteAMeeting later writes another title over that.
MeetingSpec processed(const QString &folder, const QDateTime &date)
{
    MeetingSpec spec;
    spec.folder = folder;
    spec.date = date;
    spec.title = QStringLiteral("Встреча %1").arg(folder);
    spec.speakers = {{QStringLiteral("SPEAKER_00"), 120}, {QStringLiteral("SPEAKER_01"), 60}};
    spec.shortPoints = {QStringLiteral("Решили выпустить в пятницу")};
    return spec;
}

} // namespace

// The data column and QFETCH carry the edit in a QVariant, which needs the type declared to the
// meta-type system. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class TestRefusedFileWrites : public QObject {
    Q_OBJECT

    QTemporaryDir m_logFolder;
    std::unique_ptr<LogLines> m_log;
    std::unique_ptr<TempHome> m_home;
    // The library's folder, made anew under the temporary home for each row.
    QString m_root;
    std::shared_ptr<ManualClock> m_clock;
    // The ids of windows the program asked to have opened, gathered by the opener that init()
    // installs; endOnboarding expects none.
    QStringList m_opened;
    // Counts the calls of the library's queue callback. The callback does nothing else, so a
    // queued meeting stays queued and can be examined.
    int m_pumps = 0;

    // From here on are the objects a row may build. A row makes only those it needs, so any of
    // them may be null, and cleanup() takes them down in an order of its own rather than in the
    // order of declaration.
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Glossary> m_glossary;
    std::unique_ptr<Chats> m_chats;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<RecordingBench> m_bench;
    std::unique_ptr<SettingsScreen> m_screen;
    std::unique_ptr<OnboardingBench> m_onboarding;
    // Holds the refusal in force. importAndRetry releases it midway; otherwise it lasts until
    // cleanup(), which drops it before the temporary home is removed.
    std::unique_ptr<UnwritableFile> m_stuck;

    // The row's sentence, "{path}" standing for the path its edit names.
    QString m_told;
    // What must stay byte for byte as it was before the refused write.
    QStringList m_heldPaths;
    QMap<QString, QByteArray> m_held;
    // Set by refused(). An edit method that returns early without a failure or a skip leaves it
    // false, and the row then fails instead of passing with nothing checked.
    bool m_checked = false;
    // The reason to skip, kept as text because QSKIP inside a helper would return from that helper
    // alone; the test function does the skipping once the edit method is back.
    QString m_skip;

    QString settingsFile() const { return m_home->file(QStringLiteral(".config/Talvoren/Talvoren.conf")); }
    QString trash() const { return Paths::dataHome() + QStringLiteral("/Trash"); }

    // ---- the rig ----

    // Makes `path` take no write; false, with the row skipped, where the file system cannot.
    bool stick(const QString &path)
    {
        // Belongs after all the writes that prepare the row, since `path` takes none from here on.
        // On false the caller returns at once, and the test function finds the reason in m_skip.
        m_stuck = std::make_unique<UnwritableFile>(path);
        if (!m_stuck->held())
            m_skip = QStringLiteral("this file system cannot make a file immutable");
        return m_stuck->held();
    }

    // Whatever lies under `paths` now is what must still lie there after the refusal.
    void keep(const QStringList &paths)
    {
        // Called before the edit. A row that never calls it has an empty list and an empty map
        // from init(), and the comparison of contents then holds trivially.
        m_heldPaths = paths;
        m_held = contents(paths);
    }

    // The checks every row shares, made at the moment its write was refused.
    void refused(const Outcome &out)
    {
        // Set before the comparisons, because a QCOMPARE that fails returns from this method at
        // once. It returns from here only: a caller with more to do must ask whether the test has
        // failed.
        m_checked = true;
        QString told = m_told;
        told.replace(QStringLiteral("{path}"), out.path);
        QCOMPARE(out.told, told);
        // Neither list is checked against a fixed value: what counts is that the screen and the
        // disk agree after the refusal.
        QCOMPARE(out.shown, out.onDisk);
        QCOMPARE(contents(m_heldPaths), m_held);
    }

    // Reads the folder as it stands, so the row's meetings are written first. A failed QVERIFY
    // leaves only this method, which is why callers look at m_library afterwards.
    void openLibrary()
    {
        LibraryOptions options = LibraryFixture::options(m_root);
        options.clock = m_clock;
        m_library = LibraryFixture::open(options);
        QVERIFY(m_library);
        m_library->setQueue([this] { ++m_pumps; });
    }

    // Needs m_setup and m_permissions from init(). When the library does not open, m_window stays
    // null, and each edit method tests for that before it goes on.
    void openWindow()
    {
        openLibrary();
        if (!m_library)
            return;
        m_glossary = std::make_unique<Glossary>(m_root);
        m_chats = std::make_unique<Chats>();
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, *m_permissions);
        m_window->showMeetingPages(*m_glossary, *m_chats);
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void openSettings(SettingsTab tab)
    {
        QVERIFY(QDir().mkpath(m_home->file(QStringLiteral("bench"))));
        m_bench = std::make_unique<RecordingBench>(m_home->file(QStringLiteral("bench")));
        SettingsModels models = m_bench->models();
        // The bench's own library and glossary give way to the row's. Either may be null here: the
        // glossary rows open no library, and the auto-record row has neither.
        models.library = m_library.get();
        models.glossary = m_glossary.get();
        // The tab is chosen on the shared route before the screen is built; the rows then cast
        // page() to the class of that tab, and the cast fails if another page came up.
        SettingsRoute::shared().setTab(tab);
        m_screen = std::make_unique<SettingsScreen>(models);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        QApplication::setActiveWindow(m_screen.get());
        QVERIFY(QTest::qWaitForWindowActive(m_screen.get()));
    }

    // The settings file exists, so that it can be made to refuse the next write.
    void haveSettingsFile() { QVERIFY(Settings::setSummaryExpanded(false)); }

    // A hidden toast counts as nothing said, whatever text it still carries, so words from an
    // earlier notice cannot pass for the answer to this edit.
    QString toast() const
    {
        const NoticeToast *toast = m_window->detailColumn()->toast();
        return toast->isVisible() ? toast->text() : QString();
    }

    // The sentence is the same for every such line, so what tells is whether the line shows:
    // hidden gives an empty string, which matches no row's sentence.
    QString unsavedLine(const UnsavedSettingLine *line) const
    {
        return line->isVisible() ? UnsavedSettingLine::text() : QString();
    }

    // Folder names rather than titles, sorted so that they compare with meetingsOnDisk(), whatever
    // order the library keeps. After a refused deletion both give "a", "b".
    QStringList listed() const
    {
        QStringList out;
        for (const Meeting *m : m_library->meetings())
            out << QFileInfo(m->folder()).fileName();
        out.sort();
        return out;
    }

    // A folder counts as a meeting only when it holds meta.json, so the recordings folder
    // «Записи», which lies beside the meetings, is left out.
    QStringList meetingsOnDisk() const
    {
        QStringList out;
        for (const QFileInfo &info : QDir(m_root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(info.filePath() + QStringLiteral("/meta.json")))
                out << info.fileName();
        out.sort();
        return out;
    }

    // What the settings file holds under `key`, among `values`; `absent` when it holds none.
    QString stored(const QString &key, const QList<QVariant> &values, const QString &absent) const
    {
        // Asks first whether the file lacks the key, since a missing key stands for the default
        // and each caller names that itself. With no keepAudioDays in the file the answer is "0",
        // the value the picker shows; with 90 in it, "90".
        if (Defaults::standard().fileHolds(key, std::nullopt))
            return absent;
        for (const QVariant &value : values)
            if (Defaults::standard().fileHolds(key, value))
                return value.toString();
        // The file holds a value outside `values`. The word matches nothing the screen can show,
        // so the comparison fails rather than hiding the surprise.
        return QStringLiteral("<другое>");
    }

    // Takes the rows in the order shown, unsorted, and they are compared with the terms in the
    // file's order; a row moved by the refusal would fail too.
    QStringList glossaryTerms(const GlossarySettings *page) const
    {
        QStringList out;
        for (const GlossaryRow *row : page->shownRows())
            out << row->entry().term;
        return out;
    }

    QString glossaryFile() const { return m_root + QStringLiteral("/glossary.txt"); }

    // ---- the edits ----

    void addToTheGlossary()
    {
        // The file is written before the Glossary is made over it, so the page opens with this one
        // term. After the refusal «Jira» must be missing both from the rows and from the file.
        QVERIFY(writeFile(glossaryFile(), "Трекер ← трикер\n"));
        m_glossary = std::make_unique<Glossary>(m_root);
        openSettings(SettingsTab::Glossary);
        auto *page = qobject_cast<GlossarySettings *>(m_screen->page());
        QVERIFY(page);
        keep({glossaryFile()});
        if (!stick(glossaryFile()))
            return;
        GlossaryAddRow *add = page->addRow();
        click(add->termField());
        typeText(add->termField(), QStringLiteral("Jira"));
        click(add->addButton());
        refused({add->refusal(), glossaryFile(), glossaryTerms(page),
                 Glossary::terms(QString::fromUtf8(readFile(glossaryFile())))});
        // What was typed stays for the next try.
        QCOMPARE(add->termField()->text(), QString("Jira"));
    }

    void deleteFromTheGlossary()
    {
        QVERIFY(writeFile(glossaryFile(), "Трекер ← трикер\nJira\n"));
        m_glossary = std::make_unique<Glossary>(m_root);
        openSettings(SettingsTab::Glossary);
        auto *page = qobject_cast<GlossarySettings *>(m_screen->page());
        QVERIFY(page);
        // value(0) gives null on an empty list, where indexing would be out of range; the next
        // line turns that into a plain failure.
        GlossaryRow *row = page->rows().value(0);
        QVERIFY(row);
        keep({glossaryFile()});
        if (!stick(glossaryFile()))
            return;
        // The delete button shows while the pointer is over the row, so the pointer goes there
        // first and the click waits for the button.
        QTest::mouseMove(row, row->rect().center());
        QTRY_VERIFY(row->showsDelete());
        click(row->deleteButton());
        // The very same row object must still be first. The refusal is read from it next, so a
        // list rebuilt after the failed deletion would have lost the place where the person was
        // told.
        QCOMPARE(page->rows().value(0), row);
        refused({row->refusal(), glossaryFile(), glossaryTerms(page),
                 Glossary::terms(QString::fromUtf8(readFile(glossaryFile())))});
    }

    void exportToAFile()
    {
        QVERIFY(LibraryFixture::write(m_root, processed(QStringLiteral("a"), QDateTime::currentDateTime().addDays(-1))));
        openWindow();
        if (!m_window)
            return;
        const QString folder = m_home->file(QStringLiteral("Экспорт"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/Итоги.md");
        // The library's folder is held as well as the target's: an export that fails must not
        // leave a mark in the meeting either.
        keep({folder, m_root});
        if (!stick(folder))
            return;
        // The menu belongs to the caller and is never popped up; its entry is triggered directly.
        std::unique_ptr<QMenu> menu(m_window->sidebar()->menu(m_library->meetings().first(), nullptr));
        menuAction(menu.get(), QStringLiteral("Экспорт в Markdown…"))->trigger();
        // The dialog opens as a child of the window and may need a few turns of the event loop,
        // hence the retry. Its Save button is found inside it, which takes Qt's own dialog and not
        // the desktop's.
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_window->findChild<QFileDialog *>()) && dialog->isVisible());
        dialog->selectFile(target);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons && buttons->button(QDialogButtonBox::Save));
        click(buttons->button(QDialogButtonBox::Save));
        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = m_window->findChild<QMessageBox *>()) && alert->isVisible());
        // The alert quotes a path, and as plain text any character in it that looks like markup is
        // shown as it is.
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        // Turns both sides into the same two words: the screen says saved when a toast begins with
        // «Сохранено», the disk when the target exists. Here both must come out as «не сохранено».
        const auto saved = [](bool yes) { return yes ? QStringLiteral("сохранено") : QStringLiteral("не сохранено"); };
        refused({alert->text(), target, {saved(toast().startsWith(QStringLiteral("Сохранено")))},
                 {saved(QFileInfo::exists(target))}});
        alert->close();
    }

    void exportAutomatically()
    {
        MeetingSpec spec = processed(QStringLiteral("a"), QDateTime::currentDateTime().addDays(-1));
        // The mark on this task is what sets off the automatic export, so the meeting needs at
        // least one.
        spec.tasks = {QStringLiteral("Собрать сборку")};
        QVERIFY(LibraryFixture::write(m_root, spec));
        const QString folder = m_home->file(QStringLiteral("Заметки"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(Settings::setExportFolder(folder));
        openWindow();
        if (!m_window)
            return;
        auto *page = qobject_cast<MeetingDetail *>(m_window->detailPage());
        QVERIFY(page);
        QTRY_VERIFY(page->header());
        // The tasks show with the whole summary.
        page->header()->summary()->toggle();
        TaskRow *task = page->header()->summary()->taskRows().value(0);
        QVERIFY(task);
        QTRY_VERIFY(task->isVisible());
        keep({folder});
        if (!stick(folder))
            return;
        Meeting *meeting = page->meeting();
        click(task->check());
        // The mark itself is taken: only the export folder is immutable, and the meeting's own
        // folder still takes writes.
        QVERIFY(task->isDone());
        // Read afresh from the disk, so that the meeting in memory is compared with its file. The
        // export's record is empty on both sides when neither notes one.
        const std::optional<Meta> onDisk = Meta::read(meeting->folder() + QStringLiteral("/meta.json"));
        QVERIFY(onDisk);
        refused({toast(), folder + u'/' + Export::fileName(meeting->title(), meeting->date()),
                 {meeting->meta().exported.value_or(QString())}, {onDisk->exported.value_or(QString())}});
    }

    // Serves three refusals: of the meeting's folder, of its recording, and of the note in the
    // Trash. The second meeting, "b", is there so that the lists also show that the rest of the
    // library is untouched.
    void deleteAMeeting(Edit edit)
    {
        QVERIFY(LibraryFixture::write(m_root, processed(QStringLiteral("a"), QDateTime::currentDateTime().addDays(-1))));
        QVERIFY(LibraryFixture::write(m_root, processed(QStringLiteral("b"), QDateTime::currentDateTime().addDays(-2))));
        // Its recording lies in the library's recordings folder, so it goes with the meeting.
        const QString recording = m_root + QStringLiteral("/Записи/a.m4a");
        QVERIFY(writeFile(recording, QByteArray(4000, 'r')));
        QVERIFY(writeFile(m_root + QStringLiteral("/a/audio.m4a"), QByteArray(3000, 'a')));
        // The fixture's meta.json is read back and written again with the recording and a new
        // title, before the library opens and reads it. The percent sign in the title must reach
        // the toast unchanged.
        std::optional<Meta> meta = Meta::read(m_root + QStringLiteral("/a/meta.json"));
        QVERIFY(meta);
        meta->source = recording;
        meta->title = QStringLiteral("Рост 20% план");
        QVERIFY(meta->write(m_root + QStringLiteral("/a/meta.json")));
        openWindow();
        if (!m_window)
            return;
        Meeting *meeting = m_library->meeting(m_root + QStringLiteral("/a"));
        QVERIFY(meeting);
        // The recordings row rests on this: were the recording not the meeting's own, it would not
        // be moved along and nothing would refuse it.
        QCOMPARE(meeting->ownSource(), std::optional<QString>(recording));
        // The Trash's two folders are made before the snapshot; made during the deletion, they
        // would show up as a change that the refusal left behind.
        QVERIFY(QDir().mkpath(trash() + QStringLiteral("/files")));
        QVERIFY(QDir().mkpath(trash() + QStringLiteral("/info")));

        std::unique_ptr<QMenu> menu(m_window->sidebar()->menu(meeting, nullptr));
        menuAction(menu.get(), QStringLiteral("Удалить…"))->trigger();
        QMessageBox *box = m_window->sidebar()->confirmation();
        QVERIFY(box);
        QPushButton *toTrash = messageButton(box, QStringLiteral("Переместить в Корзину"));
        QVERIFY(toTrash);
        QTRY_VERIFY(toTrash->isVisible());
        keep({m_root, trash()});
        // Empties the log, so that the next take() returns only what the deletion writes.
        m_log->take();
        if (edit == Edit::DeleteOnAFullDisk) {
            // Only the note the Trash keeps beside the meeting is written on the way.
            FileSizeLimit full(0);
            if (!full.active()) {
                m_skip = QStringLiteral("no limit on the size of files here");
                return;
            }
            // The click stays inside the block where `full` lives, so the whole deletion runs
            // under the limit. A move within one file system is a rename and writes no file bytes,
            // which is why the note is where it stops.
            click(toTrash);
        } else {
            // The library's folder keeps the meeting's; the recordings' folder, its recording.
            const QString refused = edit == Edit::Delete ? m_root + QStringLiteral("/a") : recording;
            // Moving an item away changes the folder that lists it, so it is the parent that is
            // made immutable. For Delete that is the library's folder, the parent of "a"; for
            // DeleteRecording it is «Записи», the parent of a.m4a.
            if (!stick(QFileInfo(refused).absolutePath()))
                return;
            click(toTrash);
            // The log names the item, in the system's words.
            QCOMPARE(m_log->take(), QStringList{"не удалось переместить в Корзину " + refused + ": "
                                                + QString::fromLocal8Bit(std::strerror(EPERM))});
        }
        // Here `refused` is the method again: the path of the same name ended with the block
        // above. These sentences have no "{path}", so the path given is not part of the
        // comparison.
        refused({toast(), m_root + QStringLiteral("/a"), listed(), meetingsOnDisk()});
        QCOMPARE(m_library->noticeKind(), Library::NoticeKind::Refused);
    }

    void importAndRetry()
    {
        QVERIFY(LibraryFixture::write(m_root, processed(QStringLiteral("b"), QDateTime::currentDateTime().addDays(-2))));
        const QString source = m_home->file(QStringLiteral("Интервью.m4a"));
        QVERIFY(writeFile(source, QByteArray(5000, 's')));
        openWindow();
        if (!m_window)
            return;
        keep({m_root});
        if (!stick(m_root))
            return;
        m_window->importFiles({source});
        // The refused import is still added and selected, though only in memory; that is how its
        // failure page comes up with the button to retry.
        QVERIFY(m_library->selection());
        Meeting *added = m_library->meeting(*m_library->selection());
        QVERIFY(added);
        // The source must survive in memory, since no meta.json was written and the retry has
        // nowhere else to take it from.
        QCOMPARE(added->meta().source, source);
        auto *page = qobject_cast<MeetingDetail *>(m_window->detailPage());
        QVERIFY(page);
        auto *failed = qobject_cast<MeetingFailedView *>(page->statePage());
        QVERIFY(failed);
        // The folder is named after the source file without its suffix: Интервью.m4a gives
        // «Интервью».
        const QString folder = m_root + QStringLiteral("/Интервью");
        const auto where = [](bool inLibrary) {
            return inLibrary ? QStringLiteral("в библиотеке") : QStringLiteral("не в библиотеке");
        };
        // Title and message are joined by a line break, as the row's sentence is written. The
        // screen counts as "not in the library" when the title is the one for an unwritten
        // meeting, the disk when there is no meta.json.
        refused({failed->title() + u'\n' + failed->message(), folder,
                 {where(failed->title() != MeetingFailedView::unwrittenTitle())},
                 {where(QFileInfo::exists(folder + QStringLiteral("/meta.json")))}});
        // A comparison that failed inside refused() returned from that method only; without this
        // stop the retry would run on and bury the first failure under others.
        if (QTest::currentTestFailed())
            return;

        // Once the folder takes writes, «Повторить» makes the meeting's folder and queues it.
        m_stuck->release();
        // Taken just before the click, so that the check below asks for exactly one call of the
        // queue callback from the retry, whatever came earlier.
        const int pumps = m_pumps;
        click(failed->retryButton());
        const std::optional<Meta> written = Meta::read(folder + QStringLiteral("/meta.json"));
        QVERIFY(written);
        QCOMPARE(written->source, source);
        QVERIFY(added->state().isQueued());
        QCOMPARE(m_pumps, pumps + 1);
        QVERIFY(!qobject_cast<MeetingFailedView *>(page->statePage()));
    }

    void shortenTheRetention()
    {
        // At 200 days the recording is past a limit of 90 days but within one of 365, so the
        // choice of three months is one that would delete it.
        QVERIFY(LibraryFixture::write(m_root, processed(QStringLiteral("old"), QDateTime::currentDateTime().addDays(-200))));
        QVERIFY(writeFile(m_root + QStringLiteral("/old/audio.m4a"), QByteArray(20000, 'a')));
        openLibrary();
        if (!m_library)
            return;
        // The file has to exist before stick() can make it immutable, and this write must come
        // while it still takes one.
        haveSettingsFile();
        openSettings(SettingsTab::General);
        auto *page = qobject_cast<GeneralSettings *>(m_screen->page());
        QVERIFY(page);
        SettingsCombo *picker = page->libraryRows()->retentionPicker();
        QCOMPARE(picker->value(), QString("0"));
        keep({m_root});
        if (!stick(settingsFile()))
            return;
        // The person opens the picker and takes «3 месяца».
        click(picker);
        QAbstractItemView *options = picker->view();
        QTRY_VERIFY(options->isVisible());
        QTest::keyClick(options, Qt::Key_Down);
        QTest::keyClick(options, Qt::Key_Down);
        QTest::keyClick(options, Qt::Key_Return);
        ConfirmationDialog *box = nullptr;
        QTRY_VERIFY((box = page->libraryRows()->retentionConfirmation()) && box->isVisible());
        // The question must speak of one recording and its size on disk, which shows that the
        // shorter limit really reached the old meeting before it was confirmed.
        QCOMPARE(box->title(), AudioRetention::title(1, Library::size({m_root + QStringLiteral("/old/audio.m4a")})));
        click(box->actionButton());
        // A deletion, had one started, has ended.
        WorkPools::bulk()->waitForDone(10000);
        const QList<QVariant> days{qint64(365), qint64(90), qint64(30)};
        // The picker must fall back to "0", which is also what stored() answers for a missing key,
        // and the old recording must lie in the library byte for byte.
        refused({unsavedLine(m_screen->unsaved()), settingsFile(), {picker->value()},
                 {stored(QStringLiteral("keepAudioDays"), days, QStringLiteral("0"))}});
    }

    void endOnboarding()
    {
        Setup::Services services;
        // Every service address points to a local port on which nothing listens, so whatever the
        // onboarding asks of the network fails on this machine. cleanup() puts the addresses back.
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort()));
        services.openAI = services.openRouter = services.huggingFace = nowhere;
        Setup::setServices(services);
        QVERIFY(QDir().mkpath(m_home->file(QStringLiteral("onboarding"))));
        m_onboarding = std::make_unique<OnboardingBench>(m_home->file(QStringLiteral("onboarding")));
        OnboardingWindow &window = m_onboarding->window();
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        m_onboarding->model().go(OnboardingModel::Step::Done);
        QTRY_COMPARE(m_onboarding->model().step(), OnboardingModel::Step::Done);
        window.settle();
        auto *done = qobject_cast<DoneStep *>(window.screen());
        QVERIFY(done);
        // With auto-record on in this step, the last button has two things to save: that choice
        // and the end of the onboarding.
        QVERIFY(done->autoRecord());
        haveSettingsFile();
        if (!stick(settingsFile()))
            return;
        click(done->finishButton());
        const auto open = [](bool yes) { return yes ? QStringLiteral("онбординг открыт") : QStringLiteral("онбординг закрыт"); };
        // Two pairs are compared. With neither key in the file, the disk says «онбординг открыт»
        // and "false", so the window must still be open and the recorder must not have taken
        // auto-record on.
        refused({unsavedLine(window.unsaved()), settingsFile(),
                 {open(window.isVisible()), m_onboarding->recorder().autoRecord() ? "true" : "false"},
                 {open(!Defaults::standard().fileHolds(QStringLiteral("onboarded"), QVariant(true))),
                  stored(QStringLiteral("autoRecord"), {true, false}, QStringLiteral("false"))}});
        // The main window does not open over an onboarding that is not over.
        QCOMPARE(m_opened, QStringList());
        // The step is the same object as before and not a rebuilt one; the cast only gives
        // QCOMPARE two pointers of one type.
        QCOMPARE(window.screen(), static_cast<StepScreen *>(done));
    }

    void switchAutoRecord()
    {
        haveSettingsFile();
        openSettings(SettingsTab::Recording);
        auto *page = qobject_cast<RecordingSettings *>(m_screen->page());
        QVERIFY(page);
        ToggleSwitch *toggle = page->autoRecordSwitch();
        QVERIFY(!toggle->isOn());
        if (!stick(settingsFile()))
            return;
        click(toggle);
        const auto on = [](bool yes) { return yes ? QStringLiteral("true") : QStringLiteral("false"); };
        // Read after the click and used for both halves of the comparison: the switch and the
        // recorder must each agree with the file, not merely with one another.
        const QString held = stored(QStringLiteral("autoRecord"), {true, false}, QStringLiteral("false"));
        // Neither the switch nor the recorder keeps it for the run.
        refused({unsavedLine(m_screen->unsaved()), settingsFile(),
                 {on(toggle->isOn()), on(m_bench->recorder().autoRecord())}, {held, held}});
    }

    // The tray panel's switch and the empty library's «Включить» ask the same recorder; each says
    // where it was pressed that the file did not take it.
    void switchAutoRecordElsewhere(Edit edit)
    {
        haveSettingsFile();
        QVERIFY(QDir().mkpath(m_home->file(QStringLiteral("bench"))));
        m_bench = std::make_unique<RecordingBench>(m_home->file(QStringLiteral("bench")));
        // Declared before `shown`, so it is destroyed after the widget that was given its address.
        RecorderTray tray(m_bench->recorder());
        std::unique_ptr<QWidget> shown;
        QWidget *control = nullptr;
        // These two hide which widget is shown, so that the click and the checks below are the
        // same for both. They capture plain pointers, which stay good when the owning pointer
        // moves into `shown`, since the widget itself does not move.
        std::function<QString()> told;
        std::function<bool()> on;
        if (edit == Edit::AutoRecordInThePanel) {
            openLibrary();
            auto panel = std::make_unique<MenuPanel>(&tray, m_library.get(), nullptr);
            control = panel->autoRecordSwitch();
            told = [panel = panel.get(), this] {
                // Looked up on each call and not once: the panel may have no such line until a
                // write is refused, and without one the person was told nothing.
                const auto *line = panel->findChild<UnsavedSettingLine *>();
                return line ? unsavedLine(line) : QString();
            };
            on = [panel = panel.get()] { return panel->autoRecordSwitch()->isOn(); };
            shown = std::move(panel);
        } else {
            auto empty = std::make_unique<EmptyLibrary>(&tray);
            control = empty->autoButton();
            told = [empty = empty.get()] {
                // Here the sentence takes the place of the widget's usual text, so any other text
                // counts as nothing said.
                return empty->autoText() == UnsavedSettingLine::text() ? empty->autoText() : QString();
            };
            on = [empty = empty.get()] { return empty->autoPill()->isVisible(); };
            shown = std::move(empty);
        }
        // At least 400 by 300, each side on its own: a hint of 250 by 500 becomes 400 by 500.
        shown->resize(shown->sizeHint().expandedTo(QSize(400, 300)));
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        // Auto-record has to start off; otherwise the click would ask for the opposite change.
        QVERIFY(!on());
        if (!stick(settingsFile()))
            return;
        click(control);
        const auto yes = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
        const QString held = stored(QStringLiteral("autoRecord"), {true, false}, QStringLiteral("false"));
        refused({told(), settingsFile(), {yes(on()), yes(m_bench->recorder().autoRecord())}, {held, held}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Holds for the whole run; cleanup() does not undo it.
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        m_log = std::make_unique<LogLines>(m_logFolder.filePath(QStringLiteral("Talvoren.log")));
    }

    void init()
    {
        // The temporary home comes first, because the library, the settings file and the objects
        // made below belong under it. The defaults are reset right after, so that nothing of the
        // previous row's settings is carried over.
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_root = m_home->file(QStringLiteral("library"));
        QVERIFY(QDir().mkpath(m_root));
        m_clock = std::make_shared<ManualClock>();
        m_setup = std::make_unique<Setup>();
        m_permissions = std::make_unique<Permissions>();
        Sound::setOutput(std::make_shared<FakeSoundOutput>());
        // Cleared before the opener is set: the opener must be the one that fills this row's
        // m_opened.
        WindowHandOff::reset();
        m_opened.clear();
        WindowHandOff::setOpener([this](const QString &id) { m_opened << id; });
        SettingsRoute::shared().setShown(false);
        m_pumps = 0;
        m_checked = false;
        m_skip.clear();
        m_heldPaths.clear();
        m_held.clear();
    }

    void cleanup()
    {
        // Runs after a failed or skipped row too, when a question or a file dialog may still be
        // open. They are closed while the window they belong to is alive.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(widget) || qobject_cast<QFileDialog *>(widget))
                widget->close();
        // First of all, since an immutable file or folder could not be removed with the temporary
        // home. Then the screens go before the library, glossary, permissions and setup they were
        // built over, and the home goes last.
        m_stuck.reset();
        m_screen.reset();
        m_window.reset();
        m_onboarding.reset();
        m_bench.reset();
        m_chats.reset();
        m_glossary.reset();
        m_library.reset();
        m_permissions.reset();
        m_setup.reset();
        Setup::resetServices();
        Sound::setOutput(nullptr);
        WindowHandOff::reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    void aRefusedWriteShowsWhatTheDiskHolds_data()
    {
        QTest::addColumn<Edit>("edit");
        // What the person reads where they made the edit, the reason in their words; "{path}" is
        // the path the edit names.
        QTest::addColumn<QString>("told");

        // The five rows about settings share this one sentence, which names no path; in the others
        // "{path}" or the meeting's title says what was refused.
        const QString unsaved = UnsavedSettingLine::text();
        const QString immutable = QStringLiteral("файл или папка защищены от изменений");
        QTest::newRow("glossary: a word added, glossary.txt immutable")
            << Edit::GlossaryAdd << "Не удалось сохранить {path}: " + immutable;
        QTest::newRow("glossary: a row deleted, glossary.txt immutable")
            << Edit::GlossaryDelete << "Не удалось сохранить {path}: " + immutable;
        QTest::newRow("export into a folder that takes no file")
            << Edit::Export << "Не удалось сохранить {path}: " + immutable;
        QTest::newRow("automatic export after a task mark, its folder immutable")
            << Edit::AutoExport << "Не удалось сохранить {path}: " + immutable;
        // The meeting by its title, not its folder.
        QTest::newRow("deletion to the Trash, library folder immutable")
            << Edit::Delete << "Не удалось переместить в Корзину встречу «Рост 20% план»: " + immutable;
        // The folder went first and comes back: the meeting stays whole.
        QTest::newRow("deletion to the Trash, recordings folder immutable")
            << Edit::DeleteRecording << "Не удалось переместить в Корзину запись встречи «Рост 20% план»: " + immutable;
        // A file that outgrows this process's limit is no reason of the common ones: the
        // system's words stay.
        QTest::newRow("deletion to the Trash, no room for the Trash's note")
            << Edit::DeleteOnAFullDisk
            << "Не удалось переместить в Корзину встречу «Рост 20% план»: " + qt_error_string(EFBIG);
        // The line break separates the failure page's title from its message, just as
        // importAndRetry joins the two.
        QTest::newRow("import into an immutable library, then retried")
            << Edit::Import << "Не получилось добавить запись\nНе удалось создать папку встречи {path}: " + immutable;
        QTest::newRow("retention shortened and confirmed, settings immutable") << Edit::Retention << unsaved;
        QTest::newRow("onboarding's last step, settings immutable") << Edit::OnboardingEnd << unsaved;
        QTest::newRow("auto-record switched on, settings immutable") << Edit::AutoRecord << unsaved;
        QTest::newRow("auto-record switched on in the panel, settings immutable")
            << Edit::AutoRecordInThePanel << unsaved;
        QTest::newRow("auto-record switched on on the empty library, settings immutable")
            << Edit::AutoRecordOnTheEmptyLibrary << unsaved;
    }

    void aRefusedWriteShowsWhatTheDiskHolds()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, told);
        // Must be set before the edit runs, since refused() reads it from inside the edit method.
        m_told = told;
        switch (edit) {
        case Edit::GlossaryAdd: addToTheGlossary(); break;
        case Edit::GlossaryDelete: deleteFromTheGlossary(); break;
        case Edit::Export: exportToAFile(); break;
        case Edit::AutoExport: exportAutomatically(); break;
        case Edit::Delete:
        case Edit::DeleteRecording:
        case Edit::DeleteOnAFullDisk: deleteAMeeting(edit); break;
        case Edit::Import: importAndRetry(); break;
        case Edit::Retention: shortenTheRetention(); break;
        case Edit::OnboardingEnd: endOnboarding(); break;
        case Edit::AutoRecord: switchAutoRecord(); break;
        case Edit::AutoRecordInThePanel:
        case Edit::AutoRecordOnTheEmptyLibrary: switchAutoRecordElsewhere(edit); break;
        }
        // A failed check inside an edit method ends that method only, so the outcome is sorted out
        // here: a failure first, then a skip, and last the proof that the shared checks ran at
        // all.
        if (QTest::currentTestFailed())
            return;
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QVERIFY(m_checked);
    }
};

// The test shows real widgets, so it needs the main function that makes a QApplication.
QTEST_MAIN(TestRefusedFileWrites)
#include "tst_refusedfilewrites.moc"
