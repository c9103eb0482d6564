// The chat panel offscreen: sending and its rules while an answer runs, the keys of the
// composer, the scope and "chatAll", suggestions, the settings button that follows the
// provider, the copy button's 1.6 seconds, the caret, links in answers, an answered thread shown
// again in the main window after another meeting, and one question about a test library's
// meeting answered by a chat-completions server on 127.0.0.1, whose time code then moves the
// player.

#include "chat/assistant.h"
#include "chat/chats.h"
#include "chat/panel/chatparts.h"
#include "chat/panel/chatpanel.h"
#include "chat/panel/messagerow.h"
#include "engine/setup.h"
#include "library/glossary.h"
#include "library/library.h"
#include "library/meeting.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/meetinglist.h"
#include "mainwindow/sidebar.h"
#include "meeting/meetingdetail.h"
#include "permissions/permissions.h"
#include "player/player.h"
#include "services/defaults.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "settings/settingsroute.h"
#include "ui/appmark.h"
#include "ui/buttonstyles.h"
#include "ui/hovercircle.h"
#include "ui/theme.h"

#include "fakeplayback.h"
#include "libraryfixture.h"
#include "manualclock.h"
#include "testenv.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDialog>
#include <QEnterEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSet>
#include <QAccessible>
#include <QTest>
#include <QTextBlock>

#include <deque>

namespace {

// One question as the answerer got it, with the callbacks that answer it. A test plays the
// service: it calls delta for each piece of text, then finished; until finished is called the
// thread counts as busy.
struct Sent {
    QList<ChatMessage> history;
    Chats::Delta delta;
    // Takes std::nullopt for an answer that ended well, or the text of the failure.
    Chats::Finished finished;
};

// Builds one event of the stream in the shape that Assistant::chunk() reads. QJsonDocument escapes
// the content, and the compact form keeps the JSON on one line, as a line break inside it would
// cut the event in two.
QByteArray sseEvent(const QString &content)
{
    const QJsonObject chunk{{"choices", QJsonArray{QJsonObject{{"delta", QJsonObject{{"content", content}}}}}}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

// The centre of the first character of the link to `href` in `text`, in its viewport.
std::optional<QPoint> linkPoint(SelectableText *text, const QString &href)
{
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == href) {
                // The cursor stands after the link's first character, so its rectangle is at that
                // character's right edge; two pixels to the left is on the character itself.
                // cursorRect() is in viewport coordinates, which is what a click on the viewport
                // needs.
                QTextCursor cursor(text->document());
                cursor.setPosition(it.fragment().position() + 1);
                return text->cursorRect(cursor).center() + QPoint(-2, 0);
            }
    // No such link. Some tests use this result alone, to check whether a time code became a link.
    return std::nullopt;
}

} // namespace

// Tests of the panel on a fixture that init() builds afresh for every test and data row. Questions
// go from the panel through m_chats to an answerer that merely records them in m_sent; the test
// then answers by hand, calls flush() and looks at the rows. Only the last test sends a real
// request, through Chats of its own.
class TestChatPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Shared with Keychain, so a test can put a key in after the store has been installed.
    std::shared_ptr<MemorySecretStore> m_secrets;
    // Starts with motion allowed; a test may switch it before making a panel or while the panel is
    // showing.
    std::shared_ptr<FixedReduceMotion> m_motion;
    // One clock for the copy button and the fake playback. Tests move it with advance(), so the
    // time a label stays up is checked without waiting.
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<Chats> m_chats;
    // Every question since init(), oldest first; back() is the one being answered last.
    std::deque<Sent> m_sent;
    std::unique_ptr<Meeting> m_meeting;
    std::unique_ptr<Player> m_player;
    // Owned by m_player and valid only as long as that lives; kept to answer the player's request
    // to open a file.
    FakePlayback *m_playback = nullptr;

    // Makes and shows a panel on the fixture. Defaults a test wants the panel to start with, such
    // as "chatAll", are set before this call. The panel must go before cleanup() frees the chats,
    // meeting and player it points to, which holds as each test keeps it in a local variable.
    std::unique_ptr<ChatPanel> panel(Library *library = nullptr, bool withPlayer = true)
    {
        auto made = std::make_unique<ChatPanel>(m_chats.get(), library, m_meeting.get(),
                                                withPlayer ? m_player.get() : nullptr);
        made->setCopyClock(m_clock);
        made->resize(360, 700);
        made->show();
        return made;
    }

    // Waits until the stand-in service has received `count` questions.
    bool sent(size_t count)
    {
        // Runs the event loop until enough questions have come. The count is the total since
        // init(), not since the last call: after a first question a test waits for 2, not for 1
        // again. `>=` lets a count already reached return at once.
        return QTest::qWaitFor([&] { return m_sent.size() >= count; }, 10000);
    }

    void type(ChatPanel &panel, const QString &text)
    {
        // Replaces the whole text, so a draft left from an earlier step is gone.
        panel.field()->setPlainText(text);
    }

    void pressReturn(ChatPanel &panel, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(panel.field(), Qt::Key_Return, modifiers);
    }

private Q_SLOTS:
    // Runs before each test function and each data row. The replacements for settings, secrets and
    // motion are installed before the chats, meeting and player are made, so these start on them.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_secrets = std::make_shared<MemorySecretStore>();
        Keychain::setStore(m_secrets);
        m_motion = std::make_shared<FixedReduceMotion>(false);
        ReduceMotion::install(m_motion);
        m_clock = std::make_shared<ManualClock>();
        m_sent.clear();
        m_chats = std::make_unique<Chats>();
        // Keeps the callbacks instead of answering, so the test decides when each word arrives. An
        // empty Http::Call goes back because there is no request behind it. The lambda holds
        // `this` and writes to m_sent, which cleanup() respects by dropping m_chats first.
        m_chats->setAnswerer([this](const QString &, const QList<ChatMessage> &history, Chats::Delta delta,
                                    Chats::Finished finished) {
            m_sent.push_back({history, std::move(delta), std::move(finished)});
            return Http::Call();
        });
        const QString folder = m_home->file("Встреча");
        QDir().mkpath(folder);
        Meta meta;
        meta.title = QStringLiteral("Планёрка");
        m_meeting = std::make_unique<Meeting>(folder, meta, m_home->path());
        m_meeting->setState(Meeting::State::done());
        auto backend = std::make_unique<FakePlayback>(m_clock);
        // Taken before the move on the next line, which leaves `backend` empty.
        m_playback = backend.get();
        m_player = std::make_unique<Player>(std::move(backend));
    }

    // Takes the fixture down from its users to what they use: the chats, then the player and
    // meeting, then the process-wide replacements, which would otherwise leak into the next test.
    // The temporary home goes last, as the meeting's folder lies in it.
    void cleanup()
    {
        m_chats.reset();
        m_player.reset();
        m_meeting.reset();
        ReduceMotion::install(nullptr);
        Keychain::setStore(nullptr);
        Setup::resetServices();
        Defaults::resetStandard();
        m_home.reset();
    }

    void thePagePutsTheChatInItsSidePanel()
    {
        // The page makes a player of its own, so the backend is replaced for the whole process
        // here and given back at the end of the test.
        PlaybackBackend::install([this] { return std::make_unique<FakePlayback>(m_clock); });
        MeetingDetail page(m_meeting.get(), nullptr, nullptr, m_chats.get());
        page.resize(1000, 700);
        page.show();
        QVERIFY(page.chatPanel());
        // The chat's place is the panel itself, while Hidden has no place at all and gives null.
        QCOMPARE(page.panelPlace(MeetingDetail::Panel::Chat), page.chatPanel());
        QVERIFY(page.panelPlace(MeetingDetail::Panel::Notes));
        QVERIFY(!page.panelPlace(MeetingDetail::Panel::Hidden));
        // In the scope of one meeting the thread's key is the meeting's folder.
        QCOMPARE(page.chatPanel()->key(), m_meeting->folder());
        // Each panel shows in its own place of the stack; the other's stays out of sight.
        QWidget *stack = page.chatPanel()->parentWidget();
        // isVisibleTo(stack) asks whether a panel would show inside the stack, whatever the state
        // of the window around it. Both directions are checked, so a switch that merely shows one
        // panel without hiding the other fails.
        page.setStoredPanel(MeetingDetail::Panel::Notes);
        QVERIFY(page.panelPlace(MeetingDetail::Panel::Notes)->isVisibleTo(stack));
        QVERIFY(!page.chatPanel()->isVisibleTo(stack));
        page.setStoredPanel(MeetingDetail::Panel::Chat);
        QVERIFY(page.chatPanel()->isVisibleTo(stack));
        QVERIFY(!page.panelPlace(MeetingDetail::Panel::Notes)->isVisibleTo(stack));
        // Without chats the page keeps the chat's place empty.
        MeetingDetail bare(m_meeting.get(), nullptr, nullptr);
        QVERIFY(!bare.chatPanel());
        QVERIFY(bare.panelPlace(MeetingDetail::Panel::Chat));
        PlaybackBackend::install(nullptr);
    }

    void blankQuestionsCannotBeSent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces and line breaks") << "  \n\t \n";
    }

    void blankQuestionsCannotBeSent()
    {
        QFETCH(QString, text);
        auto chat = panel();
        type(*chat, text);
        QVERIFY(!chat->canSend());
        QVERIFY(!chat->sendButton()->isEnabled());
        // The key and the direct call are both tried, since a disabled button alone would stop
        // neither. The text must also stay as typed: question() gives it back untrimmed.
        pressReturn(*chat);
        chat->send();
        QVERIFY(m_chats->threads().isEmpty());
        QCOMPARE(chat->field()->question(), text);
    }

    void sendingAndTheRulesWhileAnswering()
    {
        auto chat = panel();
        QVERIFY(!chat->newConversationButton()->isVisible());
        type(*chat, QStringLiteral("  Что решили?\n"));
        QVERIFY(chat->sendButton()->isEnabled());
        pressReturn(*chat);
        // The trimmed question goes; the field empties.
        QCOMPARE(chat->field()->question(), QString());
        QVERIFY(sent(1));
        QCOMPARE(m_sent.back().history.last().text, QStringLiteral("Что решили?"));
        // Two rows at once: the question and the answer still to come, which has its row before
        // its first word.
        QCOMPARE(chat->rows().size(), 2);
        QVERIFY(chat->newConversationButton()->isVisible());

        // While the answer runs nothing else goes, by any way.
        type(*chat, QStringLiteral("Ещё вопрос"));
        QVERIFY(!chat->canSend());
        QVERIFY(!chat->sendButton()->isEnabled());
        QVERIFY(!chat->newConversationButton()->isEnabled());
        // Every way in is tried while the answer runs: both keys, the button, ask() and a new
        // conversation. The short wait below gives a question sent by mistake time to arrive
        // before m_sent is counted.
        pressReturn(*chat);
        pressReturn(*chat, Qt::ControlModifier);
        chat->sendButton()->click();
        chat->ask(QStringLiteral("Напрямую"));
        chat->newConversation();
        QTest::qWait(50);
        QCOMPARE(m_sent.size(), size_t(1));
        // Still the first question and its answer: neither ask() added a message nor
        // newConversation() removed the thread. The draft stays in the field for later.
        QCOMPARE(m_chats->thread(chat->key()).size(), 2);
        QCOMPARE(chat->field()->question(), QStringLiteral("Ещё вопрос"));

        m_sent.back().delta(QStringLiteral("Перенести."));
        // finished() frees the thread; the button that was disabled a moment ago comes back
        // without any further typing, since the draft is still there.
        m_sent.back().finished(std::nullopt);
        QVERIFY(chat->sendButton()->isEnabled());
        QVERIFY(chat->newConversationButton()->isEnabled());
        // Ctrl+Return sends as the button does.
        pressReturn(*chat, Qt::ControlModifier);
        QVERIFY(sent(2));
        QCOMPARE(m_sent.back().history.last().text, QStringLiteral("Ещё вопрос"));
        m_sent.back().finished(std::nullopt);

        // Removes the thread from the chats altogether instead of leaving an empty one, and the
        // empty state takes the place of the rows.
        chat->newConversationButton()->click();
        QVERIFY(!m_chats->threads().contains(chat->key()));
        QVERIFY(chat->rows().isEmpty());
        QVERIFY(chat->emptyState()->isVisible());
    }

    void lineBreaksInTheField_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Alt+Return") << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("Shift+Return") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }

    void lineBreaksInTheField()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        auto chat = panel();
        chat->field()->setFocus();
        chat->field()->insertPlainText(QStringLiteral("Первая"));
        // With Alt or Shift the key breaks the line at the cursor instead of sending, so the
        // second word, inserted at the cursor, lands on the new line and no thread begins.
        pressReturn(*chat, modifiers);
        chat->field()->insertPlainText(QStringLiteral("вторая"));
        QCOMPARE(chat->field()->question(), QStringLiteral("Первая\nвторая"));
        QVERIFY(m_chats->threads().isEmpty());
        // The field grows by a line, up to six, then scrolls.
        const int twoLines = chat->field()->height();
        QCOMPARE(twoLines, chat->field()->heightFor(2));
        // Eight lines are held to the height of six, and an empty field still has the height of
        // one line, not of none.
        type(*chat, QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        QCOMPARE(chat->field()->height(), chat->field()->heightFor(6));
        type(*chat, QString());
        QCOMPARE(chat->field()->height(), chat->field()->heightFor(1));
    }

    void chipsAskTheirText()
    {
        auto chat = panel();
        type(*chat, QStringLiteral("черновик"));
        const QList<SuggestionChip *> chips = chat->chips();
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips.first()->text(), QStringLiteral("Что решили?"));
        // A chip sends its own text and leaves the draft in the field alone; it does not pass
        // through the composer.
        chips.first()->click();
        QVERIFY(sent(1));
        QCOMPARE(m_sent.back().history.last().text, QStringLiteral("Что решили?"));
        QCOMPARE(chat->field()->question(), QStringLiteral("черновик"));
    }

    void suggestions_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("expected");
        QTest::newRow("this meeting") << false
                                      << "Что решили?/target-02 Какие задачи на мне?/task-done-01 О чём спорили?/chatting-01";
        QTest::newRow("all meetings") << true
                                      << "Что обсуждали на этой неделе?/calendar-03 Какие задачи на мне?/task-done-01 "
                                         "Какие вопросы так и остались открытыми?/help-circle";
    }

    void suggestions()
    {
        QFETCH(bool, all);
        QFETCH(QString, expected);
        // Text and icon of all suggestions go into one string, so one comparison checks their
        // wording, icons, number and order.
        QStringList got;
        for (const ChatPanel::Suggestion &suggestion : ChatPanel::suggestions(all))
            got << suggestion.text + '/' + suggestion.icon;
        QCOMPARE(got.join(' '), expected);
    }

    void theScopeIsKept()
    {
        // Set before the panel is made, because the panel takes its first scope from here. The
        // thread about all meetings has the empty string as its key.
        Defaults::standard().setBoolean("chatAll", true);
        auto chat = panel();
        QVERIFY(chat->all());
        QCOMPARE(chat->key(), QString());
        QCOMPARE(chat->field()->placeholderText(), QStringLiteral("Вопрос обо всех встречах"));
        QCOMPARE(chat->scopeMenu()->text(), QStringLiteral("Все встречи"));

        // The menu's other item switches and is stored.
        const QList<QAction *> items = chat->scopeMenu()->menu()->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.first()->text(), QStringLiteral("Эта встреча"));
        QVERIFY(items.last()->isChecked());
        items.first()->trigger();
        QVERIFY(!chat->all());
        // The switch is stored as text at once, so "false" is compared as a string, not as a
        // missing value.
        QCOMPARE(Defaults::standard().string("chatAll"), std::optional<QString>("false"));
        QCOMPARE(chat->key(), m_meeting->folder());
        QCOMPARE(chat->field()->placeholderText(), QStringLiteral("Вопрос об этой встрече"));
        QCOMPARE(chat->scopeMenu()->accessibleDescription(), QStringLiteral("Эта встреча"));

        // Each scope has its own thread; one may answer while the other asks.
        chat->ask(QStringLiteral("Об этой?"));
        QVERIFY(sent(1));
        chat->setAll(true);
        QVERIFY(Settings::chatAll());
        QVERIFY(chat->rows().isEmpty());
        chat->ask(QStringLiteral("Обо всех?"));
        QVERIFY(sent(2));
        // Being busy belongs to a key, not to the panel: "" and the folder both have an answer
        // running. With one shared flag the second question would have been refused.
        QVERIFY(m_chats->isBusy("") && m_chats->isBusy(m_meeting->folder()));
        chat->setAll(false);
        // Going back shows the rows of this meeting's thread again, though its answer has not
        // ended.
        QCOMPARE(chat->rows().first()->message().text, QStringLiteral("Об этой?"));
    }

    void allMeetingsAreTheDoneAndTheSummarised()
    {
        const QString root = m_home->file("library");
        for (const MeetingSpec &spec : {MeetingSpec{"new", QDateTime(QDate(2025, 3, 6), QTime(10, 0)), "Новая"},
                                        MeetingSpec{"queued", QDateTime(QDate(2025, 3, 5), QTime(10, 0)), "В очереди"},
                                        MeetingSpec{"old", QDateTime(QDate(2025, 3, 1), QTime(10, 0)), "Старая"}}) {
            MeetingSpec written = spec;
            // Every meeting but "queued" is written as done, which leaves that one out of the
            // first list.
            written.done = spec.folder != "queued";
            QVERIFY(LibraryFixture::write(root, written));
        }
        std::unique_ptr<Library> library = LibraryFixture::open(LibraryFixture::options(root, QStringLiteral("Анна Петрова")));
        QVERIFY(library);
        QStringList titles;
        QStringList all;
        auto chat = panel(library.get());
        chat->setAll(true);
        for (Meeting *meeting : chat->about())
            titles << meeting->title();
        // Newest first, by the dates above: 6 March, then 1 March; the one of 5 March is missing.
        QCOMPARE(titles, (QStringList{"Новая", "Старая"}));
        // A queued meeting that already has a summary counts too.
        Meeting *queued = nullptr;
        for (Meeting *meeting : library->meetings())
            if (meeting->title() == QStringLiteral("В очереди"))
                queued = meeting;
        QVERIFY(queued);
        // An empty summary is enough: having one counts, not what it says. The meeting then takes
        // its place by date, between the other two, instead of going to the end.
        queued->setSummary(Summary{});
        for (Meeting *meeting : chat->about())
            all << meeting->title();
        QCOMPARE(all, (QStringList{"Новая", "В очереди", "Старая"}));
        chat->setAll(false);
        // For one meeting the answer is the panel's own, here the fixture's, which does not belong
        // to this library.
        QCOMPARE(chat->about(), QList<Meeting *>{m_meeting.get()});
    }

    void theListFollowsTheEnd()
    {
        auto chat = panel();
        // Six exchanges of several lines make the thread taller than the panel's 700 pixels, so
        // there is something to scroll.
        for (int i = 0; i < 6; ++i) {
            chat->ask(QStringLiteral("Вопрос %1").arg(i));
            QVERIFY(sent(size_t(i) + 1));
            m_sent.back().delta(QStringLiteral("Ответ в несколько строк.\nЕщё строка.\nИ ещё одна, подлиннее прочих."));
            m_sent.back().finished(std::nullopt);
        }
        chat->flush();
        QScrollBar *bar = chat->messageArea()->verticalScrollBar();
        // The range of the bar grows as the rows are laid out, so the test waits for it. Without
        // `maximum() > 0` an area not yet laid out would pass, with 0 equal to 0.
        QVERIFY(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 5000));

        // The answer being written keeps the end in view as it grows.
        chat->ask(QStringLiteral("Последний"));
        QVERIFY(sent(7));
        for (int i = 0; i < 5; ++i) {
            m_sent.back().delta(QStringLiteral("Строка ответа\n"));
            chat->flush();
            QVERIFY(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000));
        }
        // Scrolled up by the user, it stays where the user put it.
        bar->setValue(0);
        // The bar was at the end until now, so this text would have pulled it down again. The wait
        // gives a late scroll the chance to happen before the position is checked.
        m_sent.back().delta(QStringLiteral("Ещё строка\nи ещё\n"));
        chat->flush();
        QTest::qWait(50);
        QCOMPARE(bar->value(), 0);
        m_sent.back().finished(std::nullopt);

        // A panel made for a long thread opens at its end.
        auto again = panel();
        // The new panel gets its thread from m_chats, with no message arriving to push it to the
        // end; it has to scroll there by itself.
        QVERIFY(QTest::qWaitFor([&] {
            QScrollBar *other = again->messageArea()->verticalScrollBar();
            return other->maximum() > 0 && other->value() == other->maximum();
        }, 5000));
    }

    // Once there are messages, Tab reaches each of them, read by who wrote it, and never the
    // area that scrolls them, which a screen reader would meet unnamed.
    void tabReachesTheMessagesAndNotTheirArea()
    {
        auto chat = panel();
        chat->ask(QStringLiteral("Что решили?"));
        QVERIFY(sent(1));
        m_sent.back().delta(QStringLiteral("Релиз в четверг."));
        m_sent.back().finished(std::nullopt);
        chat->flush();
        QTRY_COMPARE(chat->rows().size(), 2);
        chat->activateWindow();
        // Without an active window the application has no focus widget, and the loop below would
        // have nothing to press Tab on.
        QVERIFY(QTest::qWaitForWindowActive(chat.get()));
        chat->field()->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> reached;
        // Goes round the panel once, from the field back to the field; 20 presses are a bound in
        // case the focus does not return. Each key goes to the widget that has the focus at that
        // moment.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus != chat->messageArea() && focus != chat->messageArea()->viewport());
            reached << focus;
            if (focus == chat->field())
                break;
        }
        // The focus must land on the text of each row itself, and that text must have a name for
        // the screen reader.
        for (MessageRow *row : chat->rows()) {
            QVERIFY(reached.contains(row->text()));
            QVERIFY(!QAccessible::queryAccessibleInterface(row->text())->text(QAccessible::Name).isEmpty());
        }
    }

    // A screen reader asks an answer what stands at its caret, at the text's end too, where
    // the caret stands after Ctrl+End: no character, and the last word, whether the answer ends
    // in a letter or in a stop.
    void anAnswerIsReadAtItsEnd_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("a stop") << QStringLiteral("Релиз в четверг.");
        QTest::newRow("a letter") << QStringLiteral("Релиз в четверг");
    }

    void anAnswerIsReadAtItsEnd()
    {
        QFETCH(QString, answer);
        auto chat = panel();
        chat->ask(QStringLiteral("Что решили?"));
        QVERIFY(sent(1));
        m_sent.back().delta(answer);
        m_sent.back().finished(std::nullopt);
        chat->flush();
        QTRY_COMPARE(chat->rows().size(), 2);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(chat->rows().constLast()->text());
        QAccessibleTextInterface *text = node ? node->textInterface() : nullptr;
        QVERIFY(text);
        const int count = text->characterCount();
        // The finished answer must hold exactly its own text, so the blinking caret drawn during
        // writing is no longer counted as a character.
        QCOMPARE(text->text(0, count), answer);
        text->setCursorPosition(count);
        QCOMPARE(text->cursorPosition(), count);
        int start = -1;
        int end = -1;
        // The offset -2 stands for the caret, which is now behind the last character, so there is
        // no character to give.
        QCOMPARE(text->textAtOffset(-2, QAccessible::CharBoundary, &start, &end), QString());
        // For "Релиз в четверг." the count is 16 and the word covers 8 to 15, so the stop is
        // skipped; without the stop the count is 15, just where the word ends. Both give the same
        // word, and the bounds returned must cut out that very word.
        QCOMPARE(text->textAtOffset(count, QAccessible::WordBoundary, &start, &end), QStringLiteral("четверг"));
        QCOMPARE(text->text(start, end), QStringLiteral("четверг"));
    }

    void waitingForTheFirstWords()
    {
        auto chat = panel();
        chat->ask(QStringLiteral("Вопрос"));
        QVERIFY(sent(1));
        chat->flush();
        MessageRow *answer = chat->rows().last();
        // A row without any text yet shows the waiting state, with the mark moving since motion is
        // allowed.
        QCOMPARE(answer->shows(), QStringLiteral("waiting"));
        QVERIFY(answer->mark()->animating());
        // An answer that ended empty goes on saying so.
        m_sent.back().finished(std::nullopt);
        chat->flush();
        QCOMPARE(chat->rows().last()->shows(), QStringLiteral("waiting"));
    }

    void reduceMotionStillsTheMark()
    {
        // Reduced before the panel is made, then lifted while the row is showing: the same mark
        // has to start moving, without a new row or another message.
        m_motion->set(true);
        auto chat = panel();
        chat->ask(QStringLiteral("Вопрос"));
        QVERIFY(sent(1));
        chat->flush();
        AppMark *mark = chat->rows().last()->mark();
        QVERIFY(!mark->animating());
        m_motion->set(false);
        QVERIFY(mark->animating());
    }

    void theCaretBlinksWithTheWallClock()
    {
        auto chat = panel();
        double now = 100.1;
        // The lambda reads `now` by reference. The clock is set again after each change so that
        // the panel looks at the new time at once and the test needs no real seconds.
        chat->setCaretClock([&] { return now; });
        chat->ask(QStringLiteral("Вопрос"));
        QVERIFY(sent(1));
        m_sent.back().delta(QStringLiteral("Начало"));
        chat->flush();
        MessageRow *answer = chat->rows().last();
        // The caret is a character at the end of the document, not something painted over it, so
        // it appears in the plain text while the answer runs.
        QCOMPARE(answer->text()->toPlainText(), QStringLiteral("Начало") + MessageRow::caret());
        // Selects the last character, which is the caret, and reads its colour.
        const auto caretColor = [&] {
            QTextCursor cursor(answer->text()->document());
            cursor.movePosition(QTextCursor::End);
            cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 1);
            return cursor.charFormat().foreground().color();
        };
        // Even half-seconds show it, odd ones hide it, in its place.
        QCOMPARE(caretColor(), Color::accent().current());
        // In half-seconds 100.1 is number 200, even and shown; 100.6 is number 201, odd and
        // hidden; 101.2 is number 202 and shown again. Hidden means fully transparent: the
        // character stays, so the text does not shift with each blink.
        now = 100.6;
        chat->setCaretClock([&] { return now; });
        QCOMPARE(caretColor().alpha(), 0);
        now = 101.2;
        chat->setCaretClock([&] { return now; });
        QCOMPARE(caretColor(), Color::accent().current());
        // With reduce motion it stays.
        m_motion->set(true);
        // Number 203 is odd and would hide the caret if motion were allowed.
        now = 101.7;
        chat->setCaretClock([&] { return now; });
        QCOMPARE(caretColor(), Color::accent().current());
        // Done: no caret, and the copy button.
        m_sent.back().finished(std::nullopt);
        chat->flush();
        QCOMPARE(answer->text()->toPlainText(), QStringLiteral("Начало"));
        QVERIFY(answer->copyButton()->isVisibleTo(answer));
    }

    void theSettingsButtonFollowsTheProvider()
    {
        Defaults::standard().set("summaryProvider", "openAI");
        auto chat = panel();
        chat->ask(QStringLiteral("Вопрос"));
        QVERIFY(sent(1));
        // The failure for a missing key is the kind the settings can cure. The second one, a
        // server error, gets no button though the provider is the same.
        m_sent.back().finished(Assistant::noKey(SummaryProvider::OpenAI));
        chat->ask(QStringLiteral("Другой"));
        QVERIFY(sent(2));
        m_sent.back().finished(QStringLiteral("Сервер ответил 500"));
        chat->flush();
        const QList<MessageRow *> rows = chat->rows();
        // Rows alternate between question and answer, so the two failures are at 1 and 3.
        QCOMPARE(rows.at(1)->shows(), QStringLiteral("failed"));
        QCOMPARE(rows.at(1)->errorText()->toPlainText(), Assistant::noKey(SummaryProvider::OpenAI));
        QVERIFY(rows.at(1)->settingsButton()->isVisibleTo(rows.at(1)));
        QVERIFY(!rows.at(3)->settingsButton()->isVisibleTo(rows.at(3)));

        QSignalSpy opened(&SettingsRoute::shared(), &SettingsRoute::shownChanged);
        rows.at(1)->settingsButton()->click();
        QVERIFY(SettingsRoute::shared().shown());
        QCOMPARE(SettingsRoute::shared().tab(), SettingsTab::Summary);

        // The provider changes in the settings; as they close, the old failure loses its way there.
        Defaults::standard().set("summaryProvider", "openRouter");
        // The panel looks at the provider again when the settings close. The failure was about the
        // key for OpenAI, so with another provider chosen its button has no use.
        SettingsRoute::shared().setShown(false);
        QVERIFY(!rows.at(1)->settingsButton()->isVisibleTo(rows.at(1)));
        Defaults::standard().set("summaryProvider", "openAI");
        // Does the same check on demand, since this time no settings window closes after the
        // change. The button returns, so the row kept its failure and merely hid the button.
        chat->refreshProvider();
        QVERIFY(rows.at(1)->settingsButton()->isVisibleTo(rows.at(1)));
    }

    void aFailureKeepsWhatArrivedInView()
    {
        auto chat = panel();
        chat->ask(QStringLiteral("Вопрос"));
        QVERIFY(sent(1));
        m_sent.back().delta(QStringLiteral("Решили **перенести** [00:05]"));
        m_sent.back().finished(QStringLiteral("Связь оборвалась — ответ не дописан"));
        chat->flush();
        MessageRow *answer = chat->rows().last();
        QCOMPARE(answer->shows(), QStringLiteral("failed"));
        // The words that came before the failure are shown as a finished answer would be, with the
        // stars turned into bold, while the failure stands in a text of its own.
        QCOMPARE(answer->receivedText()->toPlainText(), QStringLiteral("Решили перенести [00:05]"));
        QCOMPARE(answer->errorText()->toPlainText(), QStringLiteral("Связь оборвалась — ответ не дописан"));
        QVERIFY(!answer->settingsButton()->isVisibleTo(answer));
    }

    void copyingSaysSoForAWhile()
    {
        auto chat = panel();
        chat->ask(QStringLiteral("Вопрос"));
        QVERIFY(sent(1));
        m_sent.back().delta(QStringLiteral("**Ответ** целиком"));
        m_sent.back().finished(std::nullopt);
        chat->flush();
        AnswerCopyButton *copy = chat->rows().last()->copyButton();
        QCOMPARE(copy->label(), QStringLiteral("Скопировать"));
        copy->click();
        // The copy is the answer's source with its Markdown stars, not the text as displayed.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("**Ответ** целиком"));
        QCOMPARE(copy->label(), QStringLiteral("Скопировано"));
        // 1500 ms is still inside the 1.6 seconds; another 200 makes 1700, which is past them.
        m_clock->advance(std::chrono::milliseconds(1500));
        QCOMPARE(copy->label(), QStringLiteral("Скопировано"));
        m_clock->advance(std::chrono::milliseconds(200));
        QCOMPARE(copy->label(), QStringLiteral("Скопировать"));
    }

    // The composer's border on focus, a suggestion's border under the pointer and the answer's
    // copy confirmation move on springs and come to rest on the look that reduced motion shows
    // at once; once at rest nothing runs.
    void partsMoveOnSpringsAndSettle_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("reduce");
        // Three parts, each with motion and without, give six rows.
        for (const char *part : {"composer focus", "suggestion hover", "answer copied"})
            for (const bool reduce : {false, true})
                QTest::newRow(QByteArray(part) + (reduce ? ", reduced motion" : ", motion")) << QString::fromLatin1(part)
                                                                                            << reduce;
    }

    // Each branch fills in the same few functions: turn switches the part, look reads its colour,
    // moving tells whether a spring runs. The loop at the end can then treat all three parts
    // alike. The functions hold bare pointers, valid because `widget` owns the part until the test
    // ends.
    void partsMoveOnSpringsAndSettle()
    {
        QFETCH(QString, part);
        QFETCH(bool, reduce);
        m_motion->set(reduce);
        const auto faded = [](const DynamicColor &color, qreal alpha) {
            QColor c = color.current();
            c.setAlphaF(float(alpha));
            return c;
        };
        std::unique_ptr<QWidget> widget;
        std::function<void(bool)> turn;
        std::function<QColor()> look;
        std::function<bool()> moving;
        QColor on;
        // The resting look of the composer and the chip; the copy button replaces it with its own
        // below.
        std::function<QColor()> off = [] { return Color::rule().current(); };
        if (part == "composer focus") {
            auto *box = new ComposerBox;
            widget.reset(box);
            turn = [box](bool focused) { box->setFocused(focused); };
            look = [box] { return box->borderColor(); };
            moving = [box] { return box->moving(); };
            on = faded(Color::accent(), 0.55);
        } else if (part == "suggestion hover") {
            auto *chip = new SuggestionChip(QStringLiteral("Что решили?"), QStringLiteral("target-02"));
            widget.reset(chip);
            // The events are sent straight to the chip, so the test does not depend on where the
            // real pointer is.
            turn = [chip](bool hovered) {
                if (hovered) {
                    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                    QApplication::sendEvent(chip, &enter);
                } else {
                    QEvent leave(QEvent::Leave);
                    QApplication::sendEvent(chip, &leave);
                }
            };
            look = [chip] { return chip->borderColor(); };
            moving = [chip] { return chip->moving(); };
            on = faded(Color::accent(), 0.5);
        } else {
            auto *copy = new AnswerCopyButton(QStringLiteral("Ответ"), m_clock);
            widget.reset(copy);
            // Switching on is a click, but there is no call for switching off: the confirmation
            // ends when m_clock passes showFor.
            turn = [this, copy](bool copied) {
                if (copied)
                    copy->click();
                else
                    m_clock->advance(AnswerCopyButton::showFor);
            };
            look = [copy] { return copy->labelColor(); };
            moving = [copy] { return copy->moving(); };
            // At rest the label is ink under the pointer and soft ink elsewhere.
            off = [copy] {
                return copy->testAttribute(Qt::WA_UnderMouse) ? Color::ink().current() : Color::inkSoft().current();
            };
            on = Color::success().current();
        }
        widget->show();
        // Allows each channel to be off by one, for rounding when a colour is blended.
        const auto same = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) <= 1 && qAbs(a.green() - b.green()) <= 1 && qAbs(a.blue() - b.blue()) <= 1
                && qAbs(a.alpha() - b.alpha()) <= 1;
        };
        QVERIFY(same(look(), off()));
        // The way back is checked as well as the way there, and on the same widget, so the second
        // turn starts from where the first came to rest.
        for (const bool state : {true, false}) {
            turn(state);
            // Reduced motion jumps; otherwise the change is under way and comes to rest.
            QCOMPARE(moving(), !reduce);
            // The springs take real time, so this waits; with reduced motion it passes at once.
            QTRY_VERIFY(!moving());
            QVERIFY2(same(look(), state ? on : off()), qPrintable(look().name(QColor::HexArgb)));
        }
    }

    void links_data()
    {
        // In `seek`, -1 means the player must not move; an empty `confirmed` means the user must
        // not be asked. A row with both is a link that does nothing.
        QTest::addColumn<QString>("href");
        QTest::addColumn<double>("seek");
        QTest::addColumn<QString>("confirmed");
        QTest::newRow("a time code") << "talvoren-time://754" << 754.0 << "";
        // Seven digits are still taken as a time, and the player holds it to the recording's end:
        // 1000000 becomes 3600. Eight digits are refused outright, not cut down to the end.
        QTest::newRow("seven digits") << "talvoren-time://1000000" << 3600.0 << "";
        QTest::newRow("eight digits") << "talvoren-time://10000000" << -1.0 << "";
        QTest::newRow("not a number") << "talvoren-time://nan" << -1.0 << "";
        QTest::newRow("huge") << "talvoren-time://1e308" << -1.0 << "";
        QTest::newRow("negative") << "talvoren-time://-5" << -1.0 << "";
        QTest::newRow("with a path") << "talvoren-time://5/x" << -1.0 << "";
        // Of the addresses here web and mail ones are offered to the user; files, scripts and
        // other programs are dropped without a question.
        QTest::newRow("a web address") << "https://example.com/a?b=1" << -1.0 << "https://example.com/a?b=1";
        QTest::newRow("mail") << "mailto:anna@example.com" << -1.0 << "mailto:anna@example.com";
        QTest::newRow("a file") << "file:///etc/passwd" << -1.0 << "";
        QTest::newRow("a word link") << "talvoren-word://1/2" << -1.0 << "";
        QTest::newRow("a script") << "javascript:alert(1)" << -1.0 << "";
        QTest::newRow("another program") << "steam://run/1" << -1.0 << "";
        QTest::newRow("smb") << "smb://host/share" << -1.0 << "";
    }

    void links()
    {
        QFETCH(QString, href);
        QFETCH(double, seek);
        QFETCH(QString, confirmed);
        m_player->load(m_meeting->folder(), {0});
        // Gives the recording a length of 3600 seconds, the limit that the row with seven digits
        // runs into.
        m_playback->answerOpen(true, 3600);
        auto chat = panel();
        QStringList asked;
        QList<QUrl> opened;
        std::function<void()> agree;
        // Takes the place of the dialog and of the system's opener: the first handler notes the
        // address and keeps the way to agree, the second notes what was opened.
        chat->setLinkHandlers(
            [&](const QString &address, std::function<void()> open) {
                asked << address;
                agree = std::move(open);
            },
            [&](const QUrl &url) { opened << url; });
        chat->activateLink(href);
        if (seek >= 0) {
            QCOMPARE(m_player->time(), seek);
            QVERIFY(m_player->isPlaying());
        } else {
            QCOMPARE(m_player->time(), 0.0);
            QVERIFY(!m_player->isPlaying());
        }
        // Joined into one string, the list also shows a second question about the same address,
        // which would not match.
        QCOMPARE(asked.join(' '), confirmed);
        // Nothing opens before the user agrees.
        QVERIFY(opened.isEmpty());
        if (agree) {
            // Plays the user's consent. Exactly one address opens, the same that was shown.
            agree();
            QCOMPARE(opened, QList<QUrl>{QUrl(confirmed)});
        }
    }

    void theConfirmationShowsTheWholeAddress_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Открыть") << "Открыть" << true;
        QTest::newRow("Отмена") << "Отмена" << false;
    }

    void theConfirmationShowsTheWholeAddress()
    {
        QFETCH(QString, button);
        QFETCH(bool, opens);
        QWidget parent;
        parent.show();
        // Holds markup, an ampersand and a fragment: shown as rich text the tags would vanish and
        // the comparison below would fail.
        const QString address = QStringLiteral("https://example.com/<b>not bold</b>?a=1&b=2#x");
        bool opened = false;
        ChatLinks::confirmInDialog(&parent, address, [&] { opened = true; });
        // The dialog is a child of the parent, so it can be found and pressed while
        // confirmInDialog() has already returned.
        auto *dialog = parent.findChild<QDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        auto *shown = dialog->findChild<QPlainTextEdit *>();
        QVERIFY(shown);
        QCOMPARE(shown->toPlainText(), address);
        QVERIFY(shown->isReadOnly());
        for (QAbstractButton *choice : dialog->findChildren<QAbstractButton *>())
            if (choice->text() == button)
                choice->click();
        // The dialog may be deleted or just hidden after the click. Looking for the child first
        // keeps `dialog` from being used once it is gone.
        QVERIFY(QTest::qWaitFor([&] { return !parent.findChild<QDialog *>() || !dialog->isVisible(); }, 5000));
        QCOMPARE(opened, opens);
    }

    void aTimeCodeWithoutAPlayerIsTaken()
    {
        auto chat = panel(nullptr, false);
        int asked = 0;
        chat->setLinkHandlers([&](const QString &, std::function<void()>) { ++asked; }, [](const QUrl &) {});
        // With no player the time code leads nowhere, but it still counts as handled: it must not
        // reach the question meant for web addresses.
        chat->activateLink(QStringLiteral("talvoren-time://5"));
        QCOMPARE(asked, 0);
    }

    void timeCodesAreLinksOnlyAboutThisMeeting_data()
    {
        // A link needs both: the scope of this meeting, since a time in an answer about all
        // meetings does not say which recording it means, and a player to move.
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("withPlayer");
        QTest::addColumn<bool>("linked");
        QTest::newRow("this meeting") << false << true << true;
        QTest::newRow("all meetings") << true << true << false;
        QTest::newRow("no player") << false << false << false;
    }

    void timeCodesAreLinksOnlyAboutThisMeeting()
    {
        QFETCH(bool, all);
        QFETCH(bool, withPlayer);
        QFETCH(bool, linked);
        Defaults::standard().setBoolean("chatAll", all);
        auto chat = panel(nullptr, withPlayer);
        chat->ask(QStringLiteral("Когда?"));
        QVERIFY(sent(1));
        m_sent.back().delta(QStringLiteral("В [12:34]."));
        m_sent.back().finished(std::nullopt);
        chat->flush();
        SelectableText *text = chat->rows().last()->text();
        QCOMPARE(text->toPlainText(), QStringLiteral("В [12:34]."));
        // [12:34] is 12 * 60 + 34 = 754 seconds. The displayed text is the same in all rows; just
        // the link differs.
        QCOMPARE(linkPoint(text, QStringLiteral("talvoren-time://754")).has_value(), linked);
    }

    void questionsAndErrorsArePlainText()
    {
        auto chat = panel();
        // The same string serves as question and as failure. It comes back unchanged only if
        // neither HTML tags nor Markdown stars are interpreted.
        const QString markup = QStringLiteral("<b>жирный</b> <img src=\"file:///etc/passwd\"> **звёзды**");
        chat->ask(markup);
        QVERIFY(sent(1));
        m_sent.back().finished(markup);
        chat->flush();
        QCOMPARE(chat->rows().first()->text()->toPlainText(), markup);
        QCOMPARE(chat->rows().last()->errorText()->toPlainText(), markup);
    }

    void anAnsweredThreadShowsAgainAfterAnotherMeeting()
    {
        // The main window on two meetings, each selected with a click on its row, each time on
        // a page made afresh with its own player.
        PlaybackBackend::install([this] { return std::make_unique<FakePlayback>(m_clock); });
        const QString root = m_home->file("library");
        for (const QString name : {QStringLiteral("a"), QStringLiteral("b")}) {
            // One and two days ago, so "a" is the newer one and comes first in the library, at
            // index 0.
            MeetingSpec spec{name, QDateTime::currentDateTime().addDays(name == "a" ? -1 : -2),
                             QStringLiteral("Встреча ") + name};
            spec.speakers = {{"SPEAKER_00", 60}};
            QVERIFY(LibraryFixture::write(root, spec));
        }
        std::unique_ptr<Library> library = LibraryFixture::open(LibraryFixture::options(root));
        QVERIFY(library && library->meetings().size() == 2);
        Setup setup;
        Permissions permissions;
        Glossary glossary(root);
        MainWindow window(*library, setup, permissions);
        // The pages share m_chats, which outlives each of them; that is how the thread is there
        // again on a new page.
        window.showMeetingPages(glossary, *m_chats);
        window.resize(1200, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Clicks the meeting's row and returns the panel of the page shown, or null if the page is
        // not that of the clicked meeting. Panels from earlier calls belong to pages that have
        // been replaced, so the result must be taken anew each time.
        const auto select = [&](int index) {
            Meeting *meeting = library->meetings().at(index);
            MeetingList *list = window.sidebar()->list();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(meeting->folder()).center());
            auto *page = qobject_cast<MeetingDetail *>(window.detailPage());
            return page && page->meeting() == meeting ? page->chatPanel() : nullptr;
        };

        ChatPanel *chat = select(0);
        QVERIFY(chat);
        type(*chat, QStringLiteral("Что решили?"));
        pressReturn(*chat);
        QVERIFY(sent(1));
        const QString answer = QStringLiteral("Перенести релиз на четверг [01:05].");
        m_sent.back().delta(answer);
        m_sent.back().finished(std::nullopt);
        chat->flush();
        QVERIFY(linkPoint(chat->rows().last()->text(), QStringLiteral("talvoren-time://65")));

        QVERIFY(select(1));
        chat = select(0);
        QVERIFY(chat);
        QCOMPARE(chat->rows().size(), 2);
        // The answer is drawn again once the row knows it has a player: its time code becomes a
        // link in a document that takes the place of the one shown until then.
        MessageRow *row = chat->rows().last();
        // [01:05] is 65 seconds. The wait is for the redraw, as the text alone would look right
        // even before the link is there.
        QVERIFY(QTest::qWaitFor([&] { return linkPoint(row->text(), QStringLiteral("talvoren-time://65")).has_value(); },
                                5000));
        QCOMPARE(row->text()->toPlainText(), answer);
        // Lets any redraw still pending happen; the answer must not end up empty or doubled after
        // it.
        QTest::qWait(50);
        QCOMPARE(row->text()->toPlainText(), answer);
    }

    void anAnswerFromALoopbackServerMovesThePlayer()
    {
        // A test library's meeting, a chat-completions server on 127.0.0.1 and the real request.
        const QString root = m_home->file("library");
        MeetingSpec spec{"planning", QDateTime(QDate(2025, 3, 5), QTime(14, 7)), QStringLiteral("Планёрка")};
        spec.speakers = {{"SPEAKER_00", 120}, {"SPEAKER_01", 60}};
        QVERIFY(LibraryFixture::write(root, spec));
        std::unique_ptr<Library> library = LibraryFixture::open(LibraryFixture::options(root, QStringLiteral("Анна")));
        QVERIFY(library && library->meetings().size() == 1);
        Meeting *meeting = library->meetings().first();

        TestHttpServer server;
        QVERIFY(server.listen());
        Setup::Services services;
        // Sends the requests for this provider to the test server; cleanup() puts the services
        // back.
        services.openAI = server.url("/openai");
        Setup::setServices(services);
        Defaults::standard().set("summaryProvider", "openAI");
        // The key has to be there before the question, or the answer would be the failure about a
        // missing key instead of a request.
        m_secrets->items.insert({QString::fromLatin1(Keychain::service), "openai"}, "sk-test");
        TestHttpServer::Reply reply;
        // Two pieces of text and the end marker. Since the reply is stepped, the later parts wait
        // for release(), so the test can look at the panel between them.
        reply.chunks = {sseEvent(QStringLiteral("Решили ")), sseEvent(QStringLiteral("в [01:05]")), "data: [DONE]\n\n"};
        reply.stepped = true;
        server.reply("/openai/v1/chat/completions", reply);

        // Fresh Chats without the recording answerer, so the question takes the real way over
        // HTTP.
        Chats chats;
        ChatPanel chat(&chats, library.get(), meeting, m_player.get());
        chat.resize(360, 700);
        chat.show();
        m_player->load(meeting->folder(), {0});
        m_playback->answerOpen(true, 180);

        type(chat, QStringLiteral("Что решили?"));
        pressReturn(chat);
        QVERIFY(QTest::qWaitFor([&] { return chats.thread(chat.key()).last().text == QStringLiteral("Решили "); },
                                10000));
        chat.flush();
        // The answer is still running, so the caret follows the first piece.
        QCOMPARE(chat.rows().last()->text()->toPlainText(), QStringLiteral("Решили ") + MessageRow::caret());
        QVERIFY(server.release());
        QVERIFY(QTest::qWaitFor([&] { return chats.thread(chat.key()).last().text.endsWith("[01:05]"); }, 10000));
        QVERIFY(server.release());
        QVERIFY(server.release());
        QVERIFY(QTest::qWaitFor([&] { return !chats.isBusy(chat.key()); }, 10000));
        chat.flush();
        // Laid out at the panel's width before it is clicked.
        QCoreApplication::processEvents();

        // The question went with the meeting's dossier.
        const QJsonArray messages =
            QJsonDocument::fromJson(server.requests().first().body).object().value("messages").toArray();
        // The first message carries the meeting's title and date, 5 March 2025 as in the spec, and
        // the next check finds the user's name given in the library's options.
        QVERIFY(messages.at(0)["content"].toString().contains(QStringLiteral("# Планёрка\n5 марта 2025")));
        QVERIFY(messages.at(0)["content"].toString().contains(QStringLiteral("в записях это «Анна»")));

        SelectableText *text = chat.rows().last()->text();
        QCOMPARE(text->toPlainText(), QStringLiteral("Решили в [01:05]"));
        const std::optional<QPoint> point = linkPoint(text, QStringLiteral("talvoren-time://65"));
        QVERIFY(point);
        // A real click on the link, not a call to activateLink(), so the way from the text through
        // the panel to the player is covered: 1 * 60 + 5 = 65.
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, *point);
        QCOMPARE(m_player->time(), 65.0);
        QVERIFY(m_player->isPlaying());

        // The keyboard reaches the same link.
        m_player->pause();
        // Back to the start and paused, so the checks below cannot pass on what the mouse click
        // did.
        m_player->seek(0, false);
        text->setFocus();
        // From the start of the text Tab goes to the first link, and Return follows it.
        text->moveCursor(QTextCursor::Start);
        QTest::keyClick(text, Qt::Key_Tab);
        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(m_player->time(), 65.0);
        QVERIFY(m_player->isPlaying());
    }
};

// Widgets, the clipboard and focus need a full application here, unlike in a test without windows.
QTEST_MAIN(TestChatPanel)
#include "tst_chatpanel.moc"
