// What a screen reader is told as it happens, heard in the program's own process on the X server
// with the desktop's accessibility bus (whose bridge is what lets the program tell anything): a
// notice, done or refused, comes as a notification named by its whole text, with an alert, and
// comes again when a new notice replaces it; a recording refused with a meeting's page open and no
// sound server (or no microphone) is said beside the sidebar's «Записать», announced as it
// appears and read with the button; a recording started and stopped from the keyboard keeps the
// keyboard on the button under its new name and is told as it starts and as it stops, once, by the
// window that has the keyboard (the tray's panel while it is open); a notice
// holds nothing a screen reader would meet beside what it says; a speaker named anew is told as a
// change of the name that
// turns read for who spoke; a long meeting list listed anew is told child by child over several
// turns, each child once.
#include "accessibilitybus.h"
#include "engine/setup.h"
#include "fakeaudiosystem.h"
#include "fakecapturefactory.h"
#include "faketraysources.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "chat/chats.h"
#include "mainwindow/detailcolumn.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/noticetoast.h"
#include "mainwindow/recordbutton.h"
#include "mainwindow/recordrefusal.h"
#include "mainwindow/sidebar.h"
#include "manualclock.h"
#include "libraryfixture.h"
#include "menubar/menupanel.h"
#include "ui/buttonstyles.h"
#include "menubar/trayadapters.h"
#include "permissions/permissions.h"
#include "permissions/soundserver.h"
#include "recordingbench.h"
#include "recording/bridge/extensionlink.h"
#include "recording/recorder.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "testenv.h"
#include "testmain.h"
#include "transcript/transcriptview.h"
#include "ui/themedlabel.h"
#include "xdotool.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWindow>

Q_DECLARE_METATYPE(Library::NoticeKind)

namespace {

// What the handler heard, "kind:name" each, of events about `watched` (any object when none).
QStringList heard;
// Every alert of the program, "window:name" each, the window being the one it came from.
QStringList alerts;
QObject *watched = nullptr;
QAccessibleInterface *watchedFace = nullptr;
// The children a watched list was told of as shown and as renamed (their places), and its
// whole-list events.
QObject *watchedList = nullptr;
QList<int> shownChildren;
QList<int> renamedChildren;
int reorders = 0;

void listen(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Alert && event->object() && event->object()->isWidgetType())
        alerts << static_cast<QWidget *>(event->object())->window()->accessibleName() + u':'
                + event->accessibleInterface()->text(QAccessible::Name);
    if (watchedList && event->object() == watchedList) {
        if (event->type() == QAccessible::ObjectCreated)
            shownChildren << event->child();
        else if (event->type() == QAccessible::NameChanged)
            renamedChildren << event->child();
        else if (event->type() == QAccessible::ObjectReorder)
            ++reorders;
        return;
    }
    const bool about = (watched && event->object() == watched)
        || (watchedFace && event->accessibleInterface() == watchedFace);
    if (!about)
        return;
    const QString name = event->accessibleInterface() ? event->accessibleInterface()->text(QAccessible::Name) : QString();
    switch (event->type()) {
    case QAccessible::Alert:
        heard << QStringLiteral("alert:") + name;
        break;
    case QAccessible::ObjectShow:
        heard << QStringLiteral("shown:") + name;
        break;
    case QAccessible::NameChanged:
        // A notice's name is set before it is told; a change of name is what a watched element
        // of a page tells.
        if (watchedFace)
            heard << QStringLiteral("renamed:") + name;
        break;
    default:
        break;
    }
}

} // namespace

class TestAnnouncements : public QObject {
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<TempHome> m_home;
    QString m_root;
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<Glossary> m_glossary;
    std::unique_ptr<Chats> m_chats;
    std::unique_ptr<MainWindow> m_window;

    // The library written at the root, opened, and a window on it, not shown yet.
    void openLibrary()
    {
        LibraryOptions options = LibraryFixture::options(m_root);
        options.clock = m_clock;
        m_library = LibraryFixture::open(options);
        QVERIFY(m_library);
        m_library->setQueue([] {});
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, *m_permissions);
    }

    // A window on the meeting page of a processed meeting of two speakers.
    void open()
    {
        MeetingSpec spec;
        spec.folder = QStringLiteral("planning");
        spec.date = QDateTime::currentDateTime().addSecs(-3600);
        spec.title = QStringLiteral("Планёрка");
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 40}, {QStringLiteral("SPEAKER_01"), 20}};
        QVERIFY(LibraryFixture::write(m_root, spec));
        openLibrary();
        if (QTest::currentTestFailed())
            return;
        m_glossary = std::make_unique<Glossary>(m_root);
        m_chats = std::make_unique<Chats>();
        m_window->showMeetingPages(*m_glossary, *m_chats);
        m_window->resize(1100, 760);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->findChild<TranscriptView *>());
    }

public:
    // Before the application object: its bridge to the accessibility bus stands ready, as it
    // does while a screen reader runs.
    static void initMain() { qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"); }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay() && TestSession::hasSessionBus(), "an X server and a session bus");
        if (const QString missing = AccessibilityBus::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        m_bus = std::make_unique<AccessibilityBus>();
        if (!m_bus->start())
            QSKIP("the accessibility bus did not start on the session bus");
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
            QSKIP("the program's bridge did not reach the accessibility bus");
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        QAccessible::installUpdateHandler(listen);
    }

    void cleanupTestCase()
    {
        QAccessible::installUpdateHandler(nullptr);
        m_bus.reset();
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_root = m_home->file(QStringLiteral("library"));
        QVERIFY(QDir().mkpath(m_root));
        m_clock = std::make_shared<ManualClock>();
        m_setup = std::make_unique<Setup>();
        m_permissions = std::make_unique<Permissions>();
        heard.clear();
        alerts.clear();
        watched = nullptr;
        watchedFace = nullptr;
    }

    void cleanup()
    {
        watched = nullptr;
        watchedFace = nullptr;
        watchedList = nullptr;
        shownChildren.clear();
        renamedChildren.clear();
        reorders = 0;
        m_window.reset();
        m_chats.reset();
        m_glossary.reset();
        m_library.reset();
        m_permissions.reset();
        m_setup.reset();
        m_home.reset();
    }

    void aNoticeIsAnnounced_data()
    {
        QTest::addColumn<Library::NoticeKind>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("done") << Library::NoticeKind::Done << "Сохранено: итоги.md" << "Стенограмма скопирована";
        QTest::newRow("refused") << Library::NoticeKind::Refused << "Исправление не сохранилось — диск заполнен"
                                 << "Это не файл записи: звонок.m4a";
    }

    void aNoticeIsAnnounced()
    {
        QFETCH(Library::NoticeKind, kind);
        QFETCH(QString, first);
        QFETCH(QString, second);
        open();
        if (QTest::currentTestFailed())
            return;
        NoticeToast *toast = m_window->detailColumn()->toast();
        watched = toast;
        m_library->notify(first, 2, kind);
        QCOMPARE(heard, (QStringList{QStringLiteral("alert:") + first, QStringLiteral("shown:") + first}));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(toast);
        QCOMPARE(face->role(), QAccessible::Notification);
        QCOMPARE(face->text(QAccessible::Name), first);
        // The mark and the text inside are not met a second time, not even as nameless nodes.
        QCOMPARE(face->childCount(), 0);

        // A notice replacing one that stands is told again.
        heard.clear();
        m_library->notify(second, 2, kind);
        QCOMPARE(heard, (QStringList{QStringLiteral("shown:") + second, QStringLiteral("alert:") + second}));
    }

    void aRefusedRecordingIsSaidBesideTheButton_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("said");
        QTest::newRow("no sound server") << false << SoundServer::startFailure();
        QTest::newRow("no microphone") << true << "Нет доступа к микрофону — Настройки звука → Микрофон";
    }

    void aRefusedRecordingIsSaidBesideTheButton()
    {
        QFETCH(bool, server);
        QFETCH(QString, said);
        auto audio = std::make_shared<FakeAudioSystem>();
        audio->deviceList.defaultSink = QStringLiteral("speakers");
        audio->deviceList.defaultSinkMonitor = QStringLiteral("speakers.monitor");
        if (!server)
            audio->unavailable = QStringLiteral("Connection refused");
        auto captures = std::make_shared<FakeCaptureFactory>();
        Defaults store(m_home->file(QStringLiteral("recorder.conf")));
        ExtensionLink extension(&store);
        open();
        if (QTest::currentTestFailed())
            return;
        RecorderOptions options = RecordingBench::testRun(extension);
        options.captures = captures;
        options.audio = audio;
        options.clock = m_clock;
        options.captureClock = captures->clock;
        options.store = &store;
        Recorder recorder(*m_library, options);
        RecorderTray tray(recorder);
        m_window->setRecorder(tray);
        const auto detach = qScopeGuard([this] { m_window.reset(); });
        RecordRefusal *refusal = m_window->recordRefusal();
        QVERIFY(refusal && !refusal->isVisible());
        watched = refusal;

        // «Записать» pressed with the mouse, its main part, as a person does.
        QToolButton *record = m_window->sidebarRecordButton()->idleButton();
        QTRY_VERIFY(record->isVisible());
        QTest::mouseClick(record, Qt::LeftButton, {}, QPoint(20, record->height() / 2));
        QTRY_VERIFY(refusal->isVisible());
        QCOMPARE(refusal->text(), said);
        QVERIFY(recorder.error());
        QCOMPARE(heard, (QStringList{QStringLiteral("alert:") + said, QStringLiteral("shown:") + said}));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(refusal);
        QCOMPARE(face->role(), QAccessible::Notification);
        QCOMPARE(face->text(QAccessible::Name), said);
        // Where the button is: right under it, in the sidebar's column.
        const QRect button(record->mapTo(m_window.get(), QPoint()), record->size());
        const QRect line(refusal->mapTo(m_window.get(), QPoint()), refusal->size());
        QVERIFY2(line.top() >= button.bottom() && line.top() - button.bottom() < 24,
                 qPrintable(QStringLiteral("%1 under %2").arg(line.top()).arg(button.bottom())));
        QVERIFY(line.left() < button.right());
        // The button is read with why it did nothing.
        QCOMPARE(QAccessible::queryAccessibleInterface(record)->text(QAccessible::Description), said);
        // Inside the notice, only what can be pressed: its mark and its text are its name.
        QCOMPARE(face->childCount(), 1);
        QCOMPARE(face->child(0)->text(QAccessible::Name), QStringLiteral("Скрыть ошибку"));

        // Put away, it goes, and the recorder's error with it.
        refusal->dismissButton()->click();
        QVERIFY(!refusal->isVisible());
        QVERIFY(!recorder.error());
    }

    // «Записать» pressed from the keyboard: the keyboard stays on the control as it turns into
    // the running recording's button, read under its new name, and the start is told as a notice;
    // the same key on it stops the recording, the keyboard is back on «Записать», and the stop is
    // told.
    void aRecordingFromTheKeyboardIsTold_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Space") << int(Qt::Key_Space) << 0;
        QTest::newRow("Return") << int(Qt::Key_Return) << 0;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    void aRecordingFromTheKeyboardIsTold()
    {
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        QFETCH(int, key);
        QFETCH(int, modifiers);
        open();
        if (QTest::currentTestFailed())
            return;
        FakeTrayRecorder recorder;
        m_window->setRecorder(recorder);
        const auto detach = qScopeGuard([this] { m_window.reset(); });
        m_window->activateWindow();
        XDoTool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_window->winId())});
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        RecordButton *control = m_window->sidebarRecordButton();
        QToolButton *record = control->idleButton();
        QWidget *stop = control->capsule();
        QTRY_VERIFY(record->isVisible());
        record->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(record->hasFocus());
        watched = control->notice();

        QTest::keyClick(record, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(recorder.calls, QStringList{QStringLiteral("start")});
        QTRY_VERIFY(stop->isVisible());
        QVERIFY(stop->hasFocus());
        QCOMPARE(QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Name), RecordButton::recordingName);
        QCOMPARE(heard, (QStringList{QStringLiteral("alert:") + RecordButton::startedText,
                                     QStringLiteral("shown:") + RecordButton::startedText}));
        QCOMPARE(QAccessible::queryAccessibleInterface(control->notice())->role(), QAccessible::Notification);

        heard.clear();
        QTest::keyClick(stop, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(recorder.calls, (QStringList{QStringLiteral("start"), QStringLiteral("finish")}));
        QTRY_VERIFY(record->isVisible());
        QVERIFY(record->hasFocus());
        QVERIFY(!stop->isVisible());
        QVERIFY(heard.contains(QStringLiteral("alert:") + RecordButton::stoppedText));
        QVERIFY(heard.contains(QStringLiteral("shown:") + RecordButton::stoppedText));
    }

    // A recording started and stopped with the tray panel's keys is told once, by the panel, also
    // while the main window with its own record control stands behind it.
    void aRecordingFromThePanelIsToldOnce_data()
    {
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("the panel alone") << false;
        QTest::newRow("the main window behind it") << true;
    }

    void aRecordingFromThePanelIsToldOnce()
    {
        QFETCH(bool, mainWindow);
        FakeTrayRecorder recorder;
        if (mainWindow) {
            open();
            if (QTest::currentTestFailed())
                return;
            m_window->setRecorder(recorder);
        } else {
            openLibrary();
            if (QTest::currentTestFailed())
                return;
        }
        const auto detach = qScopeGuard([this] { m_window.reset(); });
        MenuPanel panel(&recorder, m_library.get(), nullptr, m_clock);
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel.recordButton()));
        const QString window = panel.accessibleName() + u':';

        QTest::keyClick(panel.windowHandle(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(recorder.startedAt());
        QCOMPARE(alerts, QStringList{window + RecordButton::startedText});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel.stopButton()));

        alerts.clear();
        QTest::keyClick(panel.windowHandle(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!recorder.startedAt());
        QCOMPARE(alerts, QStringList{window + RecordButton::stoppedText});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel.recordButton()));
    }

    void aRenamedSpeakerIsTold()
    {
        open();
        if (QTest::currentTestFailed())
            return;
        auto *view = m_window->findChild<TranscriptView *>();
        QAccessibleInterface *document = QAccessible::queryAccessibleInterface(view);
        // The turns come once the page has read the transcript, a moment after the page.
        const auto firstTurn = [document]() -> QAccessibleInterface * {
            for (int i = 0; i < document->childCount(); ++i)
                if (document->child(i)->role() == QAccessible::Section)
                    return document->child(i);
            return nullptr;
        };
        QTRY_VERIFY(firstTurn());
        QAccessibleInterface *turn = firstTurn();
        QAccessibleInterface *speaker = turn->child(0);
        QCOMPARE(speaker->text(QAccessible::Name), QStringLiteral("Спикер 1"));
        watchedFace = speaker;
        m_library->meetings().first()->rename(QStringLiteral("SPEAKER_00"), QStringLiteral("Анна Петрова"));
        QCOMPARE(speaker->text(QAccessible::Name), QStringLiteral("Анна Петрова"));
        QCOMPARE(heard, QStringList{QStringLiteral("renamed:Анна Петрова")});
    }

    // A list of hundreds listed anew tells a screen reader the items in view, each once, in a
    // later turn (each such event carries the count of children), not the hundreds out of
    // view. A row that changes in view is told; one that changes out of view is told once it
    // scrolls into view. A short list is told in one event.
    void aLongListTellsTheRowsInView()
    {
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 400; ++i) {
            MeetingSpec spec;
            spec.folder = QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
            spec.date = now.addSecs(-qint64(i) * 6 * 3600 - 600);
            spec.title = QStringLiteral("Встреча %1").arg(i);
            spec.done = false;
            QVERIFY(LibraryFixture::write(m_root, spec));
        }
        openLibrary();
        if (QTest::currentTestFailed())
            return;
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        MeetingList *list = m_window->sidebar()->list();
        QTRY_COMPARE(list->meetings().size(), 400);
        QTest::qWait(300);
        // The items that lie in the viewport now.
        const auto inView = [list] {
            QList<int> items;
            const QRect view = list->viewport()->rect();
            const int scroll = list->verticalScrollBar()->value();
            for (int i = 0; i < list->items().size(); ++i) {
                const MeetingList::Item &item = list->items().at(i);
                if (item.top < scroll + view.height() && item.top + item.height > scroll)
                    items << i;
            }
            return items;
        };

        watchedList = list;
        QVERIFY(m_library->remove(m_library->meetings().at(10)));
        // The removal itself tells nothing yet; a later turn tells the items in view.
        QVERIFY(shownChildren.isEmpty());
        QTRY_VERIFY(!shownChildren.isEmpty());
        QTest::qWait(100);
        const QList<int> shown = inView();
        QVERIFY(shown.size() > 3 && shown.size() < 60);
        QCOMPARE(shownChildren, shown);
        QCOMPARE(reorders, 0);
        QVERIFY(renamedChildren.isEmpty());

        // A row in view that changes is told; one far below is not, until it is scrolled to.
        Meeting *near = m_library->meetings().at(1);
        Meeting *far = m_library->meetings().at(300);
        near->setState(Meeting::State::failed(QStringLiteral("нет звука")));
        far->setState(Meeting::State::failed(QStringLiteral("нет звука")));
        QTRY_COMPARE(renamedChildren, QList<int>{list->itemOf(near->folder(), false)});
        QTest::qWait(100);
        QCOMPARE(renamedChildren.size(), 1);
        renamedChildren.clear();
        shownChildren.clear();
        list->reveal(far->folder(), false);
        // With it, the rows around it that changed out of view (their lengths read), each once.
        QTRY_VERIFY(renamedChildren.contains(list->itemOf(far->folder(), false)));
        QTest::qWait(100);
        const QList<int> there = inView();
        for (const int child : std::as_const(renamedChildren)) {
            QVERIFY(there.contains(child));
            QCOMPARE(renamedChildren.count(child), 1);
        }
        QVERIFY(shownChildren.isEmpty());
        // Scrolled back, nothing new to tell.
        renamedChildren.clear();
        list->reveal(near->folder(), false);
        QTest::qWait(100);
        QVERIFY(renamedChildren.isEmpty());

        // Three meetings left: one event for the whole list.
        shownChildren.clear();
        while (m_library->meetings().size() > 3)
            QVERIFY(m_library->remove(m_library->meetings().constLast()));
        QTRY_COMPARE(reorders, 1);
        QTest::qWait(100);
        QCOMPARE(reorders, 1);
        QVERIFY(shownChildren.isEmpty());
    }

    // While a screen reader listens, the keys move the selection at once and the page of the row
    // they stop at comes once they rest: the reader reads the row while the program is free to
    // answer, and a row passed on the way gets no page. A click, also among the keys, makes its
    // page at once, and so does Tab, which goes on into the page the keys came to. Each step is
    // "Down", "Up", "End", "Home", "Tab" (a press) or "click X" (on X's row).
    void withAReaderThePageFollowsTheKeysOnceTheyRest_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("madeAtOnce");
        QTest::newRow("one press") << QStringList{"Down"} << "b" << QStringList{};
        QTest::newRow("a run of presses") << QStringList{"Down", "Down", "Down", "Up"} << "c" << QStringList{};
        QTest::newRow("End") << QStringList{"End"} << "d" << QStringList{};
        QTest::newRow("a click") << QStringList{"click c"} << "c" << QStringList{"c"};
        QTest::newRow("a click among the keys") << QStringList{"Down", "Down", "click d"} << "d" << QStringList{"d"};
        QTest::newRow("a click on the row the keys came to") << QStringList{"Down", "click b"} << "b"
                                                             << QStringList{"b"};
        QTest::newRow("Tab after the keys") << QStringList{"Down", "Down", "Tab"} << "c" << QStringList{"c"};
    }

    void withAReaderThePageFollowsTheKeysOnceTheyRest()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, selected);
        QFETCH(QStringList, madeAtOnce);
        for (int i = 0; i < 4; ++i) {
            MeetingSpec spec;
            spec.folder = QString(QChar('a' + i));
            spec.date = QDateTime::currentDateTime().addDays(-i).addSecs(-60);
            spec.title = QStringLiteral("Встреча %1").arg(spec.folder);
            QVERIFY(LibraryFixture::write(m_root, spec));
        }
        openLibrary();
        if (QTest::currentTestFailed())
            return;
        const auto folder = [this](const QString &name) {
            for (Meeting *m : m_library->meetings())
                if (QFileInfo(m->folder()).fileName() == name)
                    return m->folder();
            return QString();
        };
        QStringList pages;
        m_window->setMeetingPage([&pages](Meeting &meeting, QWidget *parent) {
            pages << QFileInfo(meeting.folder()).fileName();
            return new QLabel(meeting.title(), parent);
        });
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        MeetingList *list = m_window->sidebar()->list();
        QTRY_COMPARE(list->meetings().size(), 4);
        m_library->setSelection(folder("a"));
        QCOMPARE(m_window->detailFolder(), folder("a"));
        list->setFocus();
        pages.clear();
        const QHash<QString, Qt::Key> keys{
            {"Down", Qt::Key_Down}, {"Up", Qt::Key_Up}, {"End", Qt::Key_End}, {"Home", Qt::Key_Home},
            {"Tab", Qt::Key_Tab}};
        for (const QString &step : std::as_const(steps)) {
            if (step.startsWith("click ")) {
                const QRect row = list->rowRect(folder(step.mid(6)));
                QVERIFY(!row.isEmpty());
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
            } else {
                QTest::keyClick(list, keys.value(step));
            }
        }
        QCOMPARE(m_library->selection(), folder(selected));
        QCOMPARE(pages, madeAtOnce);
        if (madeAtOnce.isEmpty())
            QCOMPARE(m_window->detailFolder(), folder("a"));
        QTRY_COMPARE(m_window->detailFolder(), folder(selected));
        QCOMPARE(pages, QStringList{selected});
        QVERIFY(m_window->detailPage() && m_window->detailPage()->isVisible());
        QVERIFY(!list->isBrowsing());
    }
};

QTEST_MAIN(TestAnnouncements)
#include "tst_announcements.moc"
