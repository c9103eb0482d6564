// The notes panel with a clock the test moves: nothing is written while the typing goes on, the
// notes land in notes.md half a second after it stops and blank notes remove the file; a switch
// of meeting saves into the one before; the export follows only changed notes of a processed
// meeting with an export folder; the time stamp's places; and the notes typed just before the
// page goes, the window closes or the application quits are kept; a notes.md that could not be
// read gets no editor and is never written, and notes too long to read back are not saved; what
// notes.md holds reads back exactly, also at the seams of a long line's pieces, which open a few
// at a time between other events.

#include "library/library.h"
#include "library/meeting.h"
#include "meeting/meetingdetail.h"
#include "meeting/notesdocument.h"
#include "meeting/notespanel.h"
#include "player/player.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "services/regularfile.h"
#include "services/settings.h"
#include "ui/theme.h"

#include "libraryfixture.h"
#include "manualclock.h"
#include "testenv.h"
#include "testmain.h"
#include "unreadablefile.h"

#include <QDir>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

namespace {

QString fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<none>");
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestNotesPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString m_root;
    std::unique_ptr<Library> m_library;
    std::shared_ptr<ManualClock> m_clock;

    void open()
    {
        m_library = LibraryFixture::open(LibraryFixture::options(m_root));
        QVERIFY(m_library);
    }

    void write(const QString &folder, bool done, const QString &notes = QString())
    {
        MeetingSpec spec;
        spec.folder = folder;
        spec.title = QStringLiteral("Встреча ") + folder;
        spec.date = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        spec.done = done;
        spec.notes = notes;
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 30}};
        QVERIFY(LibraryFixture::write(m_root, spec));
    }

    Meeting *named(const QString &folder) const
    {
        return m_library->meeting(QDir(m_root).filePath(folder));
    }

    QString notesFile(const QString &folder) const
    {
        return QDir(m_root).filePath(folder + QStringLiteral("/notes.md"));
    }

    // Key presses carrying the characters, as a keyboard of any layout sends them.
    static void type(NotesPanel &panel, const QString &text)
    {
        panel.editor()->setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(panel.editor(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(panel.editor(), &release);
        }
    }

    // The page shown as the user opens it; its notes panel once the meeting has loaded.
    static NotesPanel *showWithNotes(MeetingDetail &page)
    {
        QSignalSpy loaded(&page, &MeetingDetail::loaded);
        page.resize(1100, 700);
        page.show();
        QApplication::setActiveWindow(&page);
        return loaded.wait() ? page.notesPanel() : nullptr;
    }

    // The Markdown files in the export folder.
    QStringList exportedFiles() const
    {
        return QDir(m_home->file(QStringLiteral("export"))).entryList({QStringLiteral("*.md")}, QDir::Files);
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
    }

    void cleanup()
    {
        m_library.reset();
        m_home.reset();
    }

    void savesHalfASecondAfterTheTyping()
    {
        write(QStringLiteral("a"), true);
        open();
        NotesPanel panel(nullptr, m_clock);
        panel.setMeeting(named(QStringLiteral("a")));
        panel.show();
        QVERIFY(panel.editor()->toPlainText().isEmpty());
        // A key every 0.3 s: never a pause long enough.
        for (const QString &letter : {QStringLiteral("П"), QStringLiteral("л"), QStringLiteral("а"), QStringLiteral("н")}) {
            type(panel, letter);
            m_clock->advance(std::chrono::milliseconds(300));
            QVERIFY(!QFileInfo::exists(notesFile(QStringLiteral("a"))));
        }
        m_clock->advance(std::chrono::milliseconds(199));
        QVERIFY(!QFileInfo::exists(notesFile(QStringLiteral("a"))));
        m_clock->advance(std::chrono::milliseconds(1));
        QCOMPARE(fileText(notesFile(QStringLiteral("a"))), QStringLiteral("План"));
        QVERIFY(!panel.isSavePending());

        // Only blanks and line breaks: the file goes.
        panel.editor()->selectAll();
        type(panel, QStringLiteral("  "));
        QTest::keyClick(panel.editor(), Qt::Key_Return);
        m_clock->advance(NotesPanel::pause);
        QVERIFY(!QFileInfo::exists(notesFile(QStringLiteral("a"))));
        // While the text holds anything, the placeholder stays away; emptied, it is back.
        QVERIFY(!panel.editor()->toPlainText().isEmpty());
        panel.editor()->clear();
        QVERIFY(panel.editor()->toPlainText().isEmpty());
        QVERIFY(panel.editor()->placeholderText().contains(QStringLiteral("Ctrl+T — вставить время записи.")));
        QVERIFY(panel.editor()->placeholderText().endsWith(QStringLiteral("Сохраняется само — файлом notes.md рядом с записью.")));
    }

    void switchingSavesIntoTheMeetingBefore()
    {
        write(QStringLiteral("a"), true);
        write(QStringLiteral("b"), true, QStringLiteral("Заметки второй"));
        open();
        NotesPanel panel(nullptr, m_clock);
        panel.setMeeting(named(QStringLiteral("a")));
        panel.show();
        type(panel, QStringLiteral("Первая"));
        m_clock->advance(std::chrono::milliseconds(200));
        panel.setMeeting(named(QStringLiteral("b")));
        QCOMPARE(fileText(notesFile(QStringLiteral("a"))), QStringLiteral("Первая"));
        QCOMPARE(panel.editor()->toPlainText(), QStringLiteral("Заметки второй"));
        QCOMPARE(panel.owner(), named(QStringLiteral("b")));
        // The pending save of the first meeting does not land in the second.
        m_clock->advance(std::chrono::seconds(1));
        QCOMPARE(fileText(notesFile(QStringLiteral("b"))), QStringLiteral("Заметки второй"));
        QCOMPARE(named(QStringLiteral("a"))->notes(), QStringLiteral("Первая"));
    }

    void exportsOnlyChangedNotes_data()
    {
        QTest::addColumn<QString>("typed"); // after selecting all of "Старые"
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("processed");
        QTest::addColumn<bool>("exported");
        QTest::newRow("changed") << QStringLiteral("Новые") << true << true << true;
        QTest::newRow("typed back to what was opened") << QStringLiteral("Старые") << true << true << false;
        QTest::newRow("no export folder") << QStringLiteral("Новые") << false << true << false;
        QTest::newRow("not processed") << QStringLiteral("Новые") << true << false << false;
    }

    void exportsOnlyChangedNotes()
    {
        QFETCH(QString, typed);
        QFETCH(bool, folder);
        QFETCH(bool, processed);
        QFETCH(bool, exported);
        write(QStringLiteral("a"), processed, QStringLiteral("Старые"));
        QDir().mkpath(m_home->file(QStringLiteral("export")));
        if (folder)
            Settings::setExportFolder(m_home->file(QStringLiteral("export")));
        open();
        Meeting *meeting = named(QStringLiteral("a"));
        if (!processed)
            meeting->setState(Meeting::State::queued());
        NotesPanel panel(nullptr, m_clock);
        panel.setMeeting(meeting);
        panel.show();
        panel.editor()->selectAll();
        type(panel, typed);
        // Saving while typing never exports.
        m_clock->advance(NotesPanel::pause);
        QCOMPARE(fileText(notesFile(QStringLiteral("a"))), typed);
        QVERIFY(exportedFiles().isEmpty());
        // The panel leaves the meeting.
        panel.hide();
        QCOMPARE(exportedFiles().size(), exported ? 1 : 0);
        if (exported)
            QVERIFY(fileText(m_home->file(QStringLiteral("export/") + exportedFiles().first())).contains(typed));
    }

    // Where Ctrl+T puts the stamp, as a person places the cursor: nowhere yet (a line of its
    // own at the end), a click into a line (there), a word double-clicked (in its place).
    void stampPlaces_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("place"); // "", "click" or "double click"
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("cursor");
        QTest::newRow("never placed: on a line of its own") << "abc" << "" << 0 << "abc\n[00:00] " << 12;
        QTest::newRow("never placed, no notes yet") << "" << "" << 0 << "[00:00] " << 8;
        QTest::newRow("never placed, after a line break") << "abc\n" << "" << 0 << "abc\n[00:00] " << 12;
        QTest::newRow("a click in the middle of a line") << "abc def" << "click" << 3 << "abc[00:00]  def" << 11;
        QTest::newRow("a click on an earlier line") << "abc\ndef" << "click" << 1 << "a[00:00] bc\ndef" << 9;
        QTest::newRow("a word double-clicked is replaced") << "abc def" << "double click" << 5 << "abc [00:00] "
                                                           << 12;
    }
    void stampPlaces()
    {
        QFETCH(QString, notes);
        QFETCH(QString, place);
        QFETCH(int, at);
        QFETCH(QString, result);
        QFETCH(int, cursor);
        write(QStringLiteral("a"), true, notes);
        open();
        Player player;
        NotesPanel panel(&player, m_clock);
        panel.setMeeting(named(QStringLiteral("a")));
        panel.resize(360, 500);
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QTextEdit *editor = panel.editor();
        // The point between character `at` and the one before it, on its line.
        const auto caret = [editor](int position) {
            QTextCursor c(editor->document());
            c.setPosition(position);
            return editor->cursorRect(c).center();
        };
        if (place == QStringLiteral("click")) {
            QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, caret(at));
        } else if (place == QStringLiteral("double click")) {
            const QPoint inWord = (caret(at) + caret(at + 1)) / 2;
            QTest::mouseDClick(editor->viewport(), Qt::LeftButton, {}, inWord);
        }
        QTest::keyClick(panel.windowHandle(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(panel.text(), result);
        QCOMPARE(editor->textCursor().position(), cursor);
        QVERIFY(editor->hasFocus());
    }

    void stampInTheEditor()
    {
        write(QStringLiteral("a"), true, QStringLiteral("abc def"));
        open();
        Player player;
        NotesPanel panel(&player, m_clock);
        panel.setMeeting(named(QStringLiteral("a")));
        panel.resize(360, 500);
        panel.show();
        QCOMPARE(NotesPanel::stampOf(3725), QStringLiteral("[1:02:05] "));
        QCOMPARE(panel.stampButton()->text(), QStringLiteral("Вставить 00:00"));
        QCOMPARE(panel.stampButton()->toolTip(), QStringLiteral("Вставить время записи — Ctrl+T"));
        QCOMPARE(panel.stampButton()->focusPolicy(), Qt::StrongFocus);

        // Never placed: the stamp goes on a line of its own at the end, the focus to the editor.
        QTest::mouseClick(panel.stampButton(), Qt::LeftButton);
        QCOMPARE(panel.text(), QStringLiteral("abc def\n[00:00] "));
        QCOMPARE(panel.editor()->textCursor().position(), panel.text().size());
        QVERIFY(panel.editor()->hasFocus() || !QApplication::activeWindow());

        // A word selected: replaced, the cursor right behind the stamp.
        QTextCursor word = panel.editor()->textCursor();
        word.setPosition(4);
        word.setPosition(7, QTextCursor::KeepAnchor);
        panel.editor()->setTextCursor(word);
        panel.stamp();
        QCOMPARE(panel.text(), QStringLiteral("abc [00:00] \n[00:00] "));
        QCOMPARE(panel.editor()->textCursor().position(), 12);
        // Typing goes on behind it and is saved as any typing.
        type(panel, QStringLiteral("x"));
        m_clock->advance(NotesPanel::pause);
        QCOMPARE(fileText(notesFile(QStringLiteral("a"))), QStringLiteral("abc [00:00] x\n[00:00] "));
    }

    void keptWhenThePageGoes()
    {
        write(QStringLiteral("a"), true);
        open();
        Settings::setPanel(QStringLiteral("notes"));
        {
            MeetingDetail page(named(QStringLiteral("a")), m_library.get(), nullptr);
            NotesPanel *notes = showWithNotes(page);
            QVERIFY(notes);
            type(*notes, QStringLiteral("Успеть"));
            QVERIFY(notes->isSavePending());
        }
        QCOMPARE(fileText(notesFile(QStringLiteral("a"))), QStringLiteral("Успеть"));
    }

    void keptWhenTheWindowCloses()
    {
        write(QStringLiteral("a"), true);
        open();
        Settings::setPanel(QStringLiteral("notes"));
        QWidget window;
        auto *page = new MeetingDetail(named(QStringLiteral("a")), m_library.get(), nullptr, &window);
        QSignalSpy loaded(page, &MeetingDetail::loaded);
        window.resize(1100, 700);
        page->resize(1100, 700);
        window.show();
        QVERIFY(loaded.wait());
        type(*page->notesPanel(), QStringLiteral("Закрываю"));
        window.close();
        QCOMPARE(fileText(notesFile(QStringLiteral("a"))), QStringLiteral("Закрываю"));
        // Another tab: the notes leave and are finished too.
        window.show();
        type(*page->notesPanel(), QStringLiteral(" окно"));
        page->tab(MeetingDetail::Panel::Chat);
        QCOMPARE(fileText(notesFile(QStringLiteral("a"))), QStringLiteral("Закрываю окно"));
    }

    // notes.md in another encoding, too large, a FIFO or a folder: the page the user opens shows
    // why in the editor's place, and nothing the keyboard or the stamp button does, nor leaving
    // the page, changes a byte of it.
    void anUnreadFileGetsNoEditor_data() { UnreadableFile::addRows(); }

    void anUnreadFileGetsNoEditor()
    {
        QFETCH(UnreadableFile::Kind, unreadable);
        write(QStringLiteral("a"), true);
        write(QStringLiteral("b"), true, QStringLiteral("Заметки второй"));
        const QString file = notesFile(QStringLiteral("a"));
        QVERIFY(UnreadableFile::make(file, unreadable, RegularFile::notesLimit));
        const QByteArray before = UnreadableFile::snapshot(file);
        open();
        Settings::setPanel(QStringLiteral("notes"));
        {
            MeetingDetail page(named(QStringLiteral("a")), m_library.get(), nullptr);
            NotesPanel *notes = showWithNotes(page);
            QVERIFY(notes);
            const QString reason = *named(QStringLiteral("a"))->notesProblem();
            QCOMPARE(notes->problem().value_or(QString()),
                     "notes.md не прочитан (" + reason + ") — заметки не меняются, чтобы не затереть файл.");
            QVERIFY(!notes->editor()->isVisible());
            QVERIFY(!notes->stampButton()->isVisible());

            // A click where the editor would be, typing, Ctrl+T and the stamp button.
            QTest::mouseClick(notes, Qt::LeftButton, {}, QPoint(notes->width() / 2, notes->height() / 3));
            QWidget *keys = QApplication::focusWidget() ? QApplication::focusWidget() : notes;
            QVERIFY(keys != notes->editor());
            QTest::keyClicks(keys, QStringLiteral("x"));
            QTest::keyClick(keys, Qt::Key_T, Qt::ControlModifier);
            QTest::mouseClick(notes->stampButton(), Qt::LeftButton);
            QCOMPARE(notes->text(), QString());
            QVERIFY(!notes->isSavePending());
            page.tab(MeetingDetail::Panel::Chat);
            QCOMPARE(UnreadableFile::snapshot(file), before);
        }
        QCOMPARE(UnreadableFile::snapshot(file), before);

        // The same panel on a meeting whose notes read has its editor back.
        NotesPanel panel(nullptr, m_clock);
        panel.setMeeting(named(QStringLiteral("a")));
        panel.show();
        panel.setMeeting(named(QStringLiteral("b")));
        QVERIFY(panel.editor()->isVisible());
        QVERIFY(!panel.problem());
        QCOMPARE(panel.text(), QStringLiteral("Заметки второй"));
        QVERIFY(panel.stampButton()->isVisible());
    }

    // Notes pasted past what notes.md may hold to be read back: the panel says so and writes
    // nothing, the file keeps the last notes that fit; cut back, they are saved again.
    void notesTooLongAreNotSaved()
    {
        write(QStringLiteral("a"), true, QStringLiteral("Старые"));
        open();
        NotesPanel panel(nullptr, m_clock);
        panel.setMeeting(named(QStringLiteral("a")));
        panel.resize(360, 500);
        panel.show();
        QApplication::setActiveWindow(&panel);
        panel.editor()->setFocus();
        QString line(63, u'a');
        line += u'\n';
        QString huge;
        while (huge.size() <= RegularFile::notesLimit)
            huge += line;
        QGuiApplication::clipboard()->setText(huge);
        QTest::keyClick(panel.editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(panel.editor(), Qt::Key_V, Qt::ControlModifier);
        m_clock->advance(NotesPanel::pause);
        QCOMPARE(panel.problem().value_or(QString()), QStringLiteral("Заметки больше 4 МБ не сохраняются — сократи текст."));
        QCOMPARE(fileText(notesFile(QStringLiteral("a"))), QStringLiteral("Старые"));

        QTest::keyClick(panel.editor(), Qt::Key_A, Qt::ControlModifier);
        type(panel, QStringLiteral("Новые"));
        m_clock->advance(NotesPanel::pause);
        QVERIFY(!panel.problem());
        QCOMPARE(fileText(notesFile(QStringLiteral("a"))), QStringLiteral("Новые"));
    }

    // What notes.md holds comes back exactly, however long its lines and whatever its line
    // breaks: opening and leaving it writes nothing, and typing goes on at its end.
    void readsBackAsWritten_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::newRow("lines") << QStringLiteral("Бюджет\nРелиз\n");
        QTest::newRow("Windows line breaks") << QStringLiteral("Бюджет\r\nРелиз\r\n\r\n");
        QTest::newRow("old Mac line breaks") << QStringLiteral("Бюджет\rРелиз");
        QTest::newRow("paragraph and line separators") << QStringLiteral("а\u2029б\u2028в");
        QTest::newRow("no-break spaces and tabs") << QStringLiteral("а\u00a0б\tв");
        QTest::newRow("a line of no blanks") << QString(9001, u'ж') + QStringLiteral("\nконец");
        QString words;
        while (words.size() < 9000)
            words += QStringLiteral("слово ");
        QTest::newRow("a line of words") << words;
        QString marks;
        while (marks.size() < 9000)
            marks += QStringLiteral("е\u0301👍🏽");
        QTest::newRow("a line of characters made of several") << marks;
    }

    void readsBackAsWritten()
    {
        QFETCH(QString, notes);
        write(QStringLiteral("a"), true, notes);
        open();
        NotesPanel panel(nullptr, m_clock);
        panel.setMeeting(named(QStringLiteral("a")));
        panel.resize(360, 500);
        panel.show();
        QCOMPARE(panel.text(), notes);
        panel.finish();
        QFile file(notesFile(QStringLiteral("a")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), notes.toUtf8());
        type(panel, QStringLiteral("!"));
        QCOMPARE(panel.text(), notes + QStringLiteral("!"));
    }

    // A line longer than a piece is held as pieces; at their seam every edit does to the text
    // what it does anywhere else, undo and redo included, and a copy is the text as typed.
    void editsAtTheSeamOfTwoPieces_data()
    {
        const QString a(2000, u'a');
        const QString b(2000, u'b');
        const QString end = QStringLiteral("\nend");
        QTest::addColumn<int>("from"); // the cursor's place in the editor: 2000 is the first piece's
        QTest::addColumn<int>("to");   // end, 2001 the second's start; a selection when they differ
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("result");
        QTest::newRow("Backspace at a piece's start") << 2001 << 2001 << "Backspace" << a.chopped(1) + b + end;
        QTest::newRow("Delete at a piece's end") << 2000 << 2000 << "Delete" << a + b.mid(1) + end;
        QTest::newRow("Return at the seam") << 2001 << 2001 << "Return" << a + QStringLiteral("\n") + b + end;
        QTest::newRow("Shift+Return at the seam") << 2000 << 2000 << "Shift+Return" << a + QStringLiteral("\n") + b + end;
        QTest::newRow("Return inside a piece") << 3001 << 3001 << "Return"
                                               << a + b.left(1000) + QStringLiteral("\n") + b.mid(1000) + end;
        QTest::newRow("a letter at the seam") << 2001 << 2001 << "x" << a + QStringLiteral("x") + b + end;
        QTest::newRow("Backspace at a line's start") << 4002 << 4002 << "Backspace" << a + b + QStringLiteral("end");
        QTest::newRow("typed over a selection across the seam") << 1990 << 2011 << "x"
                                                                << a.left(1990) + QStringLiteral("x") + b.mid(10) + end;
        QTest::newRow("lines pasted at the seam") << 2001 << 2001 << "paste"
                                                  << a + QStringLiteral("1\r\n") + QString(5000, u'c') + b + end;
        // The seam is no place of its own: the caret and a selection step over it as over any
        // place between two letters.
        QTest::newRow("Right from a piece's end") << 2000 << 2000 << "Right x" << a + QStringLiteral("bx") + b.mid(1) + end;
        QTest::newRow("Left from a piece's start") << 2001 << 2001 << "Left x" << a.chopped(1) + QStringLiteral("xa") + b + end;
        QTest::newRow("Shift+Left from a piece's start") << 2001 << 2001 << "Shift+Left x"
                                                         << a.chopped(1) + QStringLiteral("x") + b + end;
        QTest::newRow("Shift+Right from a piece's end") << 2000 << 2000 << "Shift+Right Delete" << a + b.mid(1) + end;
        QTest::newRow("Shift+Right across the seam") << 1999 << 1999 << "Shift+Right Shift+Right x"
                                                     << a.chopped(1) + QStringLiteral("x") + b.mid(1) + end;
        QTest::newRow("Shift+Left across the seam") << 2002 << 2002 << "Shift+Left Shift+Left x"
                                                    << a.chopped(1) + QStringLiteral("x") + b.mid(1) + end;
        // Both pieces are one word of the text: a word's step and deletion take all of it.
        QTest::newRow("Ctrl+Backspace at a piece's start") << 2001 << 2001 << "Ctrl+Backspace" << b + end;
        QTest::newRow("Ctrl+Delete at a piece's end") << 2000 << 2000 << "Ctrl+Delete" << a + end;
        QTest::newRow("Ctrl+Right into the next piece") << 1990 << 1990 << "Ctrl+Right x" << a + b + QStringLiteral("x") + end;
        QTest::newRow("Ctrl+Shift+Left into the last piece") << 3001 << 3001 << "Ctrl+Shift+Left x"
                                                             << QStringLiteral("x") + b.mid(1000) + end;
    }

    void editsAtTheSeamOfTwoPieces()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, keys);
        QFETCH(QString, result);
        const QString notes = QString(2000, u'a') + QString(2000, u'b') + QStringLiteral("\nend");
        write(QStringLiteral("a"), true, notes);
        open();
        NotesPanel panel(nullptr, m_clock);
        panel.setMeeting(named(QStringLiteral("a")));
        panel.resize(360, 500);
        panel.show();
        QTextEdit *editor = panel.editor();
        QCOMPARE(editor->document()->blockCount(), 3);
        QTextCursor place(editor->document());
        place.setPosition(from);
        place.setPosition(to, QTextCursor::KeepAnchor);
        editor->setTextCursor(place);
        editor->setFocus();
        // Keys one after another: "paste", a letter typed, or a key with its modifiers.
        for (const QString &key : keys.split(QLatin1Char(' '))) {
            if (key == QStringLiteral("paste")) {
                QGuiApplication::clipboard()->setText(QStringLiteral("1\r\n") + QString(5000, u'c'));
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            } else if (key.size() == 1) {
                type(panel, key);
            } else {
                const QKeyCombination combination = QKeySequence::fromString(key)[0];
                QTest::keyClick(editor, combination.key(), combination.keyboardModifiers());
            }
        }
        QCOMPARE(panel.text(), result);
        m_clock->advance(NotesPanel::pause);
        QCOMPARE(fileText(notesFile(QStringLiteral("a"))), result);

        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(panel.text(), notes);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(panel.text(), result);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), result);
    }

    // Notes of one line of 400,000 letters open at once, at their top, also as the window's
    // keys go to them: the editor lays out the pieces in view, then the rest a few at a time
    // between other events.
    void aLongLineIsLaidOutBetweenOtherEvents()
    {
        const QString notes(400'000, u'ж');
        write(QStringLiteral("a"), true, notes);
        open();
        NotesPanel panel(nullptr, m_clock);
        panel.setMeeting(named(QStringLiteral("a")));
        panel.resize(360, 500);
        panel.show();
        QApplication::setActiveWindow(&panel);
        panel.editor()->setFocus();
        QCoreApplication::processEvents();
        const QTextDocument *document = panel.editor()->document();
        QCOMPARE(document->blockCount(), int(notes.size() / NotesDocument::pieceLength));
        const QTextBlock last = document->lastBlock();
        QVERIFY(!last.layout() || last.layout()->lineCount() == 0);
        QTRY_VERIFY_WITH_TIMEOUT(last.layout() && last.layout()->lineCount() > 0, 60000);
        QCOMPARE(panel.text(), notes);
        // The cursor waits at the start: bringing the end into view is what would have held.
        QCOMPARE(panel.editor()->textCursor().position(), 0);
        type(panel, QStringLiteral("!"));
        QCOMPARE(panel.text(), QStringLiteral("!") + notes);
    }

    void keptWhenTheApplicationQuits()
    {
        write(QStringLiteral("a"), true);
        open();
        NotesPanel panel(nullptr, m_clock);
        panel.setMeeting(named(QStringLiteral("a")));
        panel.show();
        type(panel, QStringLiteral("Последнее"));
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        QCOMPARE(fileText(notesFile(QStringLiteral("a"))), QStringLiteral("Последнее"));
    }
};

QTEST_MAIN(TestNotesPanel)
#include "tst_notespanel.moc"
