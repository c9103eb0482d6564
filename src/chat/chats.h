#pragma once
// chat/: the chat about meetings. Chats keeps the conversations of this run in memory: the key
// "" is the chat about all meetings, any other key is a meeting folder's path. Nothing is read
// from or written to disk, so every conversation ends with the run. Assistant (assistant.h)
// writes the prompt, sends the question and renders answers; the panel lives in chat/panel/.
//
// Chats is created once by the application object and lent to the meeting pages. GUI thread
// only: a question's prompt is written on a worker thread from values copied here, and the
// answer streams back through the HTTP client on this thread.
//
// An answer's text only grows while its request runs, piece by piece at its end, up to
// longestAnswer characters; a failure then replaces it. Views copy the pieces they have not
// seen rather than the whole text: a text that nobody else holds grows in place, so a piece
// costs its own length however long the answer already is.

#include "services/http.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class Meeting;

struct ChatMessage {
    QUuid id = QUuid::createUuid();
    bool fromUser = false;
    // The question as asked; for an answer the text received so far, or the error's sentence
    // once it failed.
    QString text;
    bool failed = false;
    // What had arrived of a failed answer before it broke off. Shown above the error, never
    // sent again.
    QString received;
};

class Chats : public QObject {
    Q_OBJECT
public:
    // How a question is put to the chat service: the system prompt, the history to send, a
    // callback for each piece of the answer and one for the end (with the failure, if any).
    // Assistant::answer in the program; tests give their own.
    using Delta = std::function<void(const QString &piece)>;
    using Finished = std::function<void(const std::optional<QString> &failure)>;
    using Answerer = std::function<Http::Call(const QString &system, const QList<ChatMessage> &history, Delta delta,
                                              Finished finished)>;

    explicit Chats(QObject *parent = nullptr);
    ~Chats() override;

    const QHash<QString, QList<ChatMessage>> &threads() const { return m_threads; }
    const QSet<QString> &busy() const { return m_busy; }
    // The key's messages, oldest first; none while the thread does not exist.
    QList<ChatMessage> thread(const QString &key) const { return m_threads.value(key); }
    bool isBusy(const QString &key) const { return m_busy.contains(key); }

    // Asks `question` in the thread `key` about `about` (in the order the prompt lists them),
    // for a user who goes by `me`. The question and an empty answer are in the thread when this
    // returns; the answer fills in later. The caller does not ask while the key is busy.
    void ask(const QString &question, const QString &key, const QList<Meeting *> &about, const QSet<QString> &me);
    // Forgets the thread (a new conversation). A request still running for it goes on, but what
    // it brings is dropped.
    void removeThread(const QString &key);

    // The character budget of a prompt about all meetings.
    static constexpr qsizetype budget = 300'000;
    // The longest answer kept. What arrives beyond it is dropped, a line that says so ends the
    // answer (cutLine()), and the request is stopped.
    static constexpr qsizetype longestAnswer = 200'000;
    static QString cutLine();

    // For tests: the date of "today" in the prompt, and the way questions are sent.
    void setNow(std::function<QDateTime()> now);
    void setAnswerer(Answerer answerer);

Q_SIGNALS:
    // Messages were added to the thread, or the thread was removed.
    void threadChanged(const QString &key);
    // One message of the thread changed its text or failed.
    void messageChanged(const QString &key, const QUuid &id);
    void busyChanged(const QString &key, bool busy);

private:
    struct Asking {
        QString key;
        qsizetype position = 0;
        QUuid answer;
    };

    void send(const Asking &asking, const QString &system, const QList<ChatMessage> &history);
    // The answer at the asking's position, while it is still there.
    ChatMessage *answerOf(const Asking &asking);
    void append(const Asking &asking, const QString &piece);
    // The answer reached longestAnswer: it ends now, and its request is stopped.
    void cut(const Asking &asking, ChatMessage &answer, QStringView fits);
    void end(const Asking &asking, const std::optional<QString> &failure);
    void setBusy(const QString &key, bool busy);

    QHash<QString, QList<ChatMessage>> m_threads;
    QSet<QString> m_busy;
    std::function<QDateTime()> m_now;
    Answerer m_answerer;
    // The answers (by id) whose requests have not ended, and the requests under way.
    QSet<QUuid> m_running;
    QHash<QUuid, Http::Call> m_calls;
};
