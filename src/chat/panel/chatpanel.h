#pragma once
// chat/panel/: the chat tab of the meeting page's side panel. ChatPanel shows the conversation
// about the open meeting or, with the scope menu, about all meetings (the setting "chatAll"),
// offers suggested questions while the conversation is empty, and asks through Chats. The
// meeting page makes one for as long as it shows a meeting and lends it its player; Chats and
// the library are lent by the main window. Time codes in answers move that player; web and mail
// links open only once the user has agreed to the whole address. GUI thread only.

#include "chat/panel/chatlinks.h"
#include "services/clock.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class Chats;
class ComposerBox;
class ComposerField;
class HoverCircleButton;
class Library;
class Meeting;
class MessageRow;
class Player;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class ScopeMenu;
class SendButton;
class SuggestionChip;
class ThemedLabel;

class ChatPanel : public QWidget {
    Q_OBJECT
public:
    // `player` may be none: time codes then stay text.
    ChatPanel(Chats *chats, Library *library, Meeting *meeting, Player *player, QWidget *parent = nullptr);
    ~ChatPanel() override;

    // The thread shown: "" for all meetings, else the meeting's folder.
    QString key() const;
    bool all() const { return m_all; }
    // Switches the scope and keeps it in "chatAll".
    void setAll(bool all);

    // Asks in the current scope, unless its thread is still answering.
    void ask(const QString &question);
    // Whether the composer's question can go: something besides blanks, and no answer running.
    bool canSend() const;
    // Return in the field and the send button: asks the trimmed question and empties the field.
    void send();
    // "Новый разговор": forgets the thread of the current scope.
    void newConversation();
    // The meetings a question in the current scope is about, in the library's order.
    QList<Meeting *> about() const;

    struct Suggestion {
        QString text;
        QString icon;
    };
    static QList<Suggestion> suggestions(bool all);

    // What a click on a link of an answer does.
    void activateLink(const QString &href);
    // The settings buttons of failed answers follow the provider chosen now.
    void refreshProvider();

    // Stand-ins for tests and the gallery: the confirmation and the desktop's opener, the
    // clock of the copy buttons, and the wall clock (seconds) that times the caret.
    void setLinkHandlers(ChatLinks::Confirm confirm, ChatLinks::Open open);
    void setCopyClock(std::shared_ptr<Clock> clock);
    void setCaretClock(std::function<double()> seconds);

    // The parts, for tests and the gallery.
    ComposerField *field() const { return m_field; }
    SendButton *sendButton() const { return m_send; }
    HoverCircleButton *newConversationButton() const { return m_new; }
    ScopeMenu *scopeMenu() const { return m_scope; }
    ComposerBox *composer() const { return m_composer; }
    QWidget *emptyState() const { return m_empty; }
    QList<SuggestionChip *> chips() const;
    QScrollArea *messageArea() const { return m_area; }
    // The rows in thread order.
    QList<MessageRow *> rows() const;
    // Renders what the rows are waiting to render.
    void flush();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildEmptyState();
    void showThread();
    void messageChanged(const QString &key, const QUuid &id);
    void updateRows();
    void updateComposer();
    void scheduleCaret();
    void followEnd();

    QPointer<Chats> m_chats;
    QPointer<Library> m_library;
    QPointer<Meeting> m_meeting;
    QPointer<Player> m_player;
    bool m_all = false;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_area = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QHash<QUuid, MessageRow *> m_rows;
    ComposerBox *m_composer = nullptr;
    ComposerField *m_field = nullptr;
    ScopeMenu *m_scope = nullptr;
    HoverCircleButton *m_new = nullptr;
    SendButton *m_send = nullptr;

    bool m_follow = true;
    QTimer m_caret;
    std::function<double()> m_seconds;
    std::shared_ptr<Clock> m_copyClock;
    ChatLinks::Confirm m_confirm;
    ChatLinks::Open m_open;
};
