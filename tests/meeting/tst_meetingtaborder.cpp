// A meeting page walked with Tab alone, as a person without a mouse walks it: the window shown on
// the X server and the keys typed there. With the chat or the notes beside the transcript, every
// control is reached in the order it stands on the screen (the sidebar from «Записать» at its head
// down through the search field and the list, then the page: the toolbar, the header with its
// speakers before «Показать полностью», the tasks, the transcript with its caret's turn's words,
// speaker and time, the player bar with its timeline, then the panel), the walk comes back round
// to where it began, and none holds the focus: Tab and Ctrl+Tab
// leave the notes, forward and back, without typing into them; Shift+Tab walks the same way back.
#include "chat/chats.h"
#include "engine/setup.h"
#include "library/glossary.h"
#include "library/library.h"
#include "libraryfixture.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/sidebar.h"
#include "meeting/meetingdetail.h"
#include "faketraysources.h"
#include "permissions/permissions.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "testaudio.h"
#include "testenv.h"
#include "testmain.h"
#include "xdotool.h"

#include <QAccessible>
#include <QApplication>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>

namespace {

// The focused control as a screen reader names it: "role:name"; inside a control that keeps
// stops of its own (a transcript's turn), the stop that has the keyboard.
QString said(QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return QStringLiteral("(none)");
    if (QAccessibleInterface *inner = face->focusChild(); inner && inner != face)
        face = inner;
    // What has no name is read by its text.
    QString name = face->text(QAccessible::Name);
    if (QAccessibleTextInterface *text = face->textInterface(); name.isEmpty() && text)
        name = text->text(0, text->characterCount());
    return qAccessibleRoleString(face->role()) + QLatin1Char(':') + name;
}

} // namespace

class TestMeetingTabOrder : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    QString m_root;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<Permissions> m_permissions;
    std::unique_ptr<Glossary> m_glossary;
    std::unique_ptr<Chats> m_chats;
    FakeTrayRecorder m_recorder;
    std::unique_ptr<MainWindow> m_window;
    QString m_xid;

    void open(const QString &panel, bool expanded)
    {
        MeetingSpec spec;
        spec.folder = QStringLiteral("planning");
        spec.date = QDateTime::currentDateTime().addSecs(-3600);
        spec.title = QStringLiteral("Планёрка");
        spec.names = {{QStringLiteral("SPEAKER_00"), QStringLiteral("Анна Петрова")}};
        spec.speakers = {{QStringLiteral("SPEAKER_00"), 40}, {QStringLiteral("SPEAKER_01"), 20}};
        spec.shortPoints = {QStringLiteral("Релиз переносим на четверг"), QStringLiteral("Тесты гоняем каждую ночь"),
                            QStringLiteral("Бюджет обсудим отдельно"), QStringLiteral("Демо в пятницу")};
        spec.tasks = {QStringLiteral("Собрать сборку к среде"), QStringLiteral("Написать заметки к релизу")};
        spec.notes = QStringLiteral("Спросить про бюджет");
        QVERIFY(LibraryFixture::write(m_root, spec));
        // With its sound the page has the player bar.
        QVERIFY(TestAudio::make(m_root + QStringLiteral("/planning/audio.m4a"),
                                QStringLiteral("sine=frequency=440:sample_rate=16000"), 60));
        Settings::setPanel(panel);
        Settings::setSummaryExpanded(expanded);
        m_library = LibraryFixture::open(LibraryFixture::options(m_root));
        QVERIFY(m_library);
        m_library->setQueue([] {});
        m_window = std::make_unique<MainWindow>(*m_library, *m_setup, *m_permissions);
        m_glossary = std::make_unique<Glossary>(m_root);
        m_chats = std::make_unique<Chats>();
        m_window->showMeetingPages(*m_glossary, *m_chats);
        m_window->setRecorder(m_recorder);
        m_window->resize(1500, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_window->findChild<MeetingDetail *>() && m_window->findChild<MeetingDetail *>()->isVisible());
        m_xid = XDoTool::windowOf(QCoreApplication::applicationPid());
        QVERIFY(!m_xid.isEmpty());
        XDoTool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_xid});
        QTRY_VERIFY(m_window->isActiveWindow());
    }

    // Types `keys` on the X server and waits for the focus to move (to another control, or to
    // another stop inside one); what has it then.
    QWidget *type(const QString &keys)
    {
        QWidget *before = QApplication::focusWidget();
        const QString saidBefore = said(before);
        XDoTool::run({QStringLiteral("key"), keys});
        // A key that moves nothing leaves the focus where it was.
        (void)QTest::qWaitFor(
            [&] { return QApplication::focusWidget() != before || said(QApplication::focusWidget()) != saidBefore; },
            5000);
        return QApplication::focusWidget();
    }

    // Tab (or `keys`) from the focused control until the walk comes back to it: the stops
    // reached, in order; the walk stops after `limit` presses whether or not it came back.
    QStringList walk(const QString &keys, int limit = 80)
    {
        const QString start = said(QApplication::focusWidget());
        QStringList reached;
        for (int i = 0; i < limit; ++i) {
            const QString now = said(type(keys));
            reached << now;
            if (now == start)
                break;
        }
        return reached;
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_SESSION(TestSession::hasDisplay(), "an X server");
        REQUIRE_SESSION(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool");
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
    }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_root = m_home->file(QStringLiteral("library"));
        QVERIFY(QDir().mkpath(m_root));
        m_setup = std::make_unique<Setup>();
        m_permissions = std::make_unique<Permissions>();
    }

    void cleanup()
    {
        m_window.reset();
        m_chats.reset();
        m_glossary.reset();
        m_library.reset();
        m_permissions.reset();
        m_setup.reset();
        m_home.reset();
    }

    void tabWalksThePageInScreenOrder_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QStringList>("order");
        const QStringList top{QStringLiteral("ButtonMenu:Записать"), QStringLiteral("EditableText:Поиск по встречам"),
                              // The list is read by its selected meeting, as the keyboard comes in.
                              QStringLiteral("ListItem:{row}"),
                              QStringLiteral("ButtonMenu:Действия со встречей"), QStringLiteral("CheckBox:Чат"),
                              QStringLiteral("CheckBox:Заметки"), QStringLiteral("Button:Планёрка"),
                              QStringLiteral("Button:Анна Петрова, 67\u00A0% речи"),
                              QStringLiteral("Button:Спикер 2, 33\u00A0% речи")};
        // In the transcript, the turn with the caret, named by who spoke and when, then its
        // speaker's and its time's buttons.
        const QStringList transcript{QStringLiteral("Button:Найти в стенограмме"),
                                     QStringLiteral("Paragraph:Анна Петрова, 00:00"),
                                     QStringLiteral("Button:Анна Петрова"), QStringLiteral("Button:00:00"),
                                     QStringLiteral("Button:Играть"), QStringLiteral("Button:Следующий спикер"),
                                     QStringLiteral("Slider:Таймлайн по спикерам"),
                                     QStringLiteral("ButtonMenu:Скорость: 1×")};
        QTest::newRow("notes, the summary short")
            << "notes" << false
            << top + QStringList{QStringLiteral("Button:Показать полностью")} + transcript
                + QStringList{QStringLiteral("EditableText:Заметки"), QStringLiteral("Button:Вставить 00:00")};
        QTest::newRow("chat, the summary whole")
            << "chat" << true
            << top
                + QStringList{QStringLiteral("CheckBox:Собрать сборку к среде — не сделано"),
                              QStringLiteral("CheckBox:Написать заметки к релизу — не сделано"),
                              QStringLiteral("Button:Свернуть")}
                + transcript
                + QStringList{QStringLiteral("Button:Что решили?"), QStringLiteral("Button:Какие задачи на мне?"),
                              QStringLiteral("Button:О чём спорили?"), QStringLiteral("EditableText:Вопрос об этой встрече"),
                              QStringLiteral("ButtonMenu:О чём")};
    }

    void tabWalksThePageInScreenOrder()
    {
        QFETCH(QString, panel);
        QFETCH(bool, expanded);
        QFETCH(QStringList, order);
        open(panel, expanded);
        if (QTest::currentTestFailed())
            return;
        MeetingList *list = m_window->sidebar()->list();
        for (int i = 0; i < list->items().size(); ++i)
            if (!list->items().at(i).isHeader() && list->items().at(i).meeting->folder() == m_library->selection())
                order.replaceInStrings(QStringLiteral("{row}"), list->spoken(i));
        const QString start = said(QApplication::focusWidget());
        const QStringList forward = walk(QStringLiteral("Tab"));
        // Round the window and back where it began: nothing held the focus.
        QVERIFY2(!forward.isEmpty() && forward.constLast() == start, qPrintable(forward.join(QStringLiteral(" | "))));
        // The window's controls, each once, in the order they stand, read round from the first of
        // them wherever the walk began.
        QStringList page;
        for (const QString &one : forward)
            if (order.contains(one))
                page << one;
        const qsizetype head = page.indexOf(order.first());
        QVERIFY2(head >= 0, qPrintable(forward.join(QStringLiteral(" | "))));
        page = page.mid(head) + page.mid(0, head);
        QVERIFY2(page == order, qPrintable(page.join(QStringLiteral(" | ")) + QStringLiteral("\nwanted:\n")
                                           + order.join(QStringLiteral(" | "))));
        // Shift+Tab walks the same round backwards.
        QStringList backward = walk(QStringLiteral("shift+Tab"));
        QVERIFY(!backward.isEmpty());
        backward.removeLast();
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(backward, forward.mid(0, forward.size() - 1));
    }

    // The notes let the focus go on with Tab and with Ctrl+Tab, forward and back, and hold what
    // they held: no tab character was typed into them.
    void theNotesLetTheFocusGo_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("reached");
        QTest::newRow("Tab") << "Tab" << "Button:Вставить 00:00";
        QTest::newRow("Ctrl+Tab") << "ctrl+Tab" << "Button:Вставить 00:00";
        QTest::newRow("Shift+Tab") << "shift+Tab" << "ButtonMenu:Скорость: 1×";
        QTest::newRow("Ctrl+Shift+Tab") << "ctrl+shift+Tab" << "ButtonMenu:Скорость: 1×";
    }

    void theNotesLetTheFocusGo()
    {
        QFETCH(QString, keys);
        QFETCH(QString, reached);
        open(QStringLiteral("notes"), false);
        if (QTest::currentTestFailed())
            return;
        auto *notes = qobject_cast<QTextEdit *>(
            [&]() -> QWidget * {
                for (QTextEdit *edit : m_window->findChildren<QTextEdit *>())
                    if (said(edit) == QStringLiteral("EditableText:Заметки"))
                        return edit;
                return nullptr;
            }());
        QVERIFY(notes);
        const QString text = notes->toPlainText();
        notes->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), notes);
        QCOMPARE(said(type(keys)), reached);
        // Nothing was typed into them, so there is nothing to save into notes.md.
        QCOMPARE(notes->toPlainText(), text);
    }
};

QTEST_MAIN(TestMeetingTabOrder)
#include "tst_meetingtaborder.moc"
