// The clip sheet over the main window: shown while a clip is opened, a fresh sheet for a new
// one, closed by its keys and by a save (which posts the notice), and the clip emptied whatever
// closed it; Return presses "Сохранить…", which asks where in a dialog over the sheet.

#include "clipfixture.h"
#include "clips/clipexport.h"
#include "clips/cliproute.h"
#include "clips/clipwork.h"
#include "clips/views/clipsheet.h"
#include "clips/views/clipword.h"
#include "editablemeeting.h"
#include "engine/setup.h"
#include "library/library.h"
#include "libraryfixture.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/sheet.h"
#include "permissions/permissions.h"
#include "services/log.h"
#include "services/reducemotion.h"
#include "settings/settingsroute.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/buttonstyles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives a real main window through the shared clip route and checks what its clip sheet does in
// answer. The route belongs to the whole process, so a draft left by one test would be met by the
// next: init builds home, library, window and meeting anew, and cleanup empties the route before
// taking them down. A test opens a clip with openClip, reaches the sheet through the window, and
// then looks both at the route's draft and at whether the sheet is presented. Exporting is
// replaced by a stub that writes a few fixed bytes, so a save ends quickly and its file can be
// compared.
class TestClipSheetWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<EditableMeeting> m_meeting;
    int m_opened = 0;

    // Opens a clip of the test meeting, as the transcript would.
    const ClipDraft &openClip()
    {
        // The meeting made in init has a single turn of three words, so the first turn is the
        // whole transcript.
        const Turn turn = m_meeting->turns().first();
        ClipRoute::open(*m_meeting, turn, {0, 3}, true);
        ++m_opened;
        // Callers copy the id or the file name out of the draft at once, since the route is
        // emptied or given another clip later in the test.
        return *ClipRoute::shared().draft();
    }

    // Null when the sheet holds no content or content of another type, so tests verify the pointer
    // before they rely on it.
    ClipSheet *shownSheet() const { return qobject_cast<ClipSheet *>(m_window->clipSheet()->content()); }

    // Keys go to the active window's focus widget, so the dialog must be exposed and active before
    // a test types into it.
    void activateSheet()
    {
        QDialog *dialog = m_window->clipSheet()->dialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QApplication::setActiveWindow(dialog);
        QTRY_VERIFY(dialog->isActiveWindow());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Reduced motion is fixed on for all the tests here: several of them read isPresented
        // straight after changing the route, without waiting.
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        // A beep that does nothing keeps the run silent; cleanupTestCase takes it out again.
        ClipRoute::setBeep([] {});
    }

    void cleanupTestCase()
    {
        ClipRoute::setBeep(nullptr);
        ReduceMotion::install(nullptr);
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        Log::setFile(m_home->file(u"Talvoren.log"_s));
        const QString root = m_home->file(u"library"_s);
        QVERIFY(QDir().mkpath(root));
        m_library = LibraryFixture::open(LibraryFixture::options(root));
        QVERIFY(m_library);
        // The library gets a queue callback that does nothing, so calling it starts no work during
        // a test.
        m_library->setQueue([] {});
        m_setup = std::make_unique<Setup>();
        m_permissions = std::make_unique<Permissions>();
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, *m_permissions);
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_meeting = ClipFixture::meeting(m_home->file(u"meeting"_s),
                                         {ClipFixture::turn(0, u"раз два три"_s, {2.0, 2.6, 5.0})});
        // Ignores the frame, the progress callback and the stop token, and writes four bytes to
        // the path it is given. A path that cannot be opened ends in the File kind of failure.
        ClipWork::setExport([](const ClipFrame &, const QString &to, const std::function<void(double)> &, std::stop_token) {
            QFile out(to);
            if (!out.open(QIODevice::WriteOnly))
                throw ClipExport::Failure(ClipExport::Failure::Kind::File, u"не пишется"_s);
            out.write("clip");
        });
    }

    void cleanup()
    {
        // The draft goes first, while the window and the meeting it was opened from still exist;
        // the window then goes before the library, permissions and setup it was built on.
        ClipRoute::shared().setDraft(std::nullopt);
        ClipWork::setExport(nullptr);
        m_window.reset();
        m_library.reset();
        m_permissions.reset();
        m_setup.reset();
        m_meeting.reset();
        m_home.reset();
    }

    // A clip shows its sheet, fixed at 820 × 556 over the window; a new clip gets a fresh sheet;
    // emptying the route closes it.
    void theSheetFollowsTheRoute()
    {
        const QUuid first = openClip().id;
        Sheet *sheet = m_window->clipSheet();
        QVERIFY(sheet->isPresented());
        QCOMPARE(sheet->dialog()->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->dialog()->parentWidget(), m_window.get());
        QCOMPARE(sheet->dialog()->minimumSize(), QSize(820, 556));
        QCOMPARE(sheet->dialog()->maximumSize(), QSize(820, 556));
        QCOMPARE(sheet->dialog()->windowTitle(), u"Ролик"_s);
        // A QPointer turns null when its object is deleted, which is how the test sees below that
        // the first sheet is gone; a plain pointer would dangle.
        QPointer<ClipSheet> shown = shownSheet();
        QVERIFY(shown);
        QCOMPARE(shown->draft().id, first);

        // Touches a word in the first sheet, so that the unmarked first word checked further down
        // shows that nothing passes from one clip's sheet to the next.
        shown->chips().first()->click();
        const QUuid second = openClip().id;
        // The old sheet may be deleted only once the event loop runs, hence the wait.
        QTRY_VERIFY(!shown);
        QVERIFY(shownSheet());
        QCOMPARE(shownSheet()->draft().id, second);
        QVERIFY(!shownSheet()->clip().words.first().mark);

        ClipRoute::shared().setDraft(std::nullopt);
        QVERIFY(!sheet->isPresented());
    }

    void theKeysCloseTheSheet_data()
    {
        // Key and modifiers travel as plain ints and are cast back to their Qt types when the key
        // is sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
    }
    void theKeysCloseTheSheet()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        openClip();
        activateSheet();
        // The key goes where a user's would, to the focused widget, and to the dialog itself when
        // nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_window->clipSheet()->dialog(),
                        Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(!ClipRoute::shared().draft());
        QVERIFY(!m_window->clipSheet()->isPresented());
    }

    // Return presses the default button, "Сохранить…", wherever the keyboard is on no other
    // button: the save dialog comes over the sheet. On "Скопировать" it copies, and asks nothing.
    void returnAsksWhereToSave_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("no button") << "none";
        QTest::newRow("«Сохранить…»") << "save";
        QTest::newRow("«Скопировать»") << "copy";
    }

    void returnAsksWhereToSave()
    {
        QFETCH(QString, focus);
        const ClipDraft &draft = openClip();
        const QString name = draft.fileName;
        activateSheet();
        ClipSheet *sheet = shownSheet();
        QVERIFY(sheet->saveButton()->isDefault());
        QVERIFY(!sheet->copyButton()->isDefault());
        QCOMPARE(sheet->saveButton()->text(), u"Сохранить…"_s);
        QWidget *keys = m_window->clipSheet()->dialog();
        // Without focus on any widget the key is sent to the dialog, which has to pass it to its
        // default button.
        if (focus == QLatin1String("none")) {
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
        } else {
            keys = focus == QLatin1String("save") ? static_cast<QWidget *>(sheet->saveButton()) : sheet->copyButton();
            keys->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(keys->hasFocus());
        }
        // Counts presses of the copy button: one when it has the focus, none when Return belongs
        // to the save button.
        QSignalSpy copied(sheet->copyButton(), &QAbstractButton::clicked);
        QTest::keyClick(keys, Qt::Key_Return);
        if (focus == QLatin1String("copy")) {
            QCOMPARE(copied.size(), 1);
            // Once the copy is on the clipboard, all that the key set going has ended.
            QTRY_COMPARE(sheet->copyButton()->text(), u"Скопировано"_s);
            QVERIFY(!sheet->findChild<QFileDialog *>());
            return;
        }
        QCOMPARE(copied.size(), 0);
        QFileDialog *dialog = nullptr;
        // The save dialog is looked for among the sheet's children and may appear a little later.
        // The inner parentheses mark the assignment as intended.
        QTRY_VERIFY((dialog = sheet->findChild<QFileDialog *>()));
        QCOMPARE(dialog->windowTitle(), u"Сохранить ролик"_s);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->labelText(QFileDialog::Accept), u"Сохранить"_s);
        QCOMPARE(dialog->defaultSuffix(), u"mp4"_s);
        QCOMPARE(dialog->nameFilters(), QStringList{u"MPEG-4 (*.mp4)"_s});
        QVERIFY(!dialog->testOption(QFileDialog::ReadOnly));
        // The slash makes the whole file name match, not just its ending; value(0) gives an empty
        // string for an empty list, which fails the check instead of crashing.
        QVERIFY(dialog->selectedFiles().value(0).endsWith(u'/' + name));
        // Turning the save dialog down leaves the clip open.
        dialog->reject();
        QVERIFY(m_window->clipSheet()->isPresented());
    }

    // A save writes the file, says so in the window's notice for 2 s and closes the sheet.
    void aSaveClosesTheSheetWithANotice()
    {
        openClip();
        const QString target = m_home->file(u"Мой ролик.mp4"_s);
        // Goes straight to the saving step with a known path, past the file dialog.
        shownSheet()->saveTo(target);
        QTRY_VERIFY(!ClipRoute::shared().draft());
        QVERIFY(!m_window->clipSheet()->isPresented());
        QCOMPARE(m_library->notice(), std::optional<QString>(u"Сохранено: Мой ролик.mp4"_s));
        QCOMPARE(m_library->noticeKind(), Library::NoticeKind::Done);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("clip"));
    }

    // Hiding the window puts the clip away.
    void hidingTheWindowEndsTheClip()
    {
        openClip();
        m_window->hide();
        // Read without waiting: the draft must be gone by the time hide returns.
        QVERIFY(!ClipRoute::shared().draft());
        QVERIFY(!m_window->clipSheet()->isPresented());
    }
};

QTEST_MAIN(TestClipSheetWindow)
#include "tst_clipsheetwindow.moc"
