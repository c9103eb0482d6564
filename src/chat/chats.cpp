#include "chat/chats.h"

#include "chat/assistant.h"
#include "library/meeting.h"
#include "services/workpools.h"

#include <QPointer>
#include <QStringView>
#include <QtConcurrent>

#include <algorithm>

Chats::Chats(QObject *parent)
    : QObject(parent), m_now([] { return QDateTime::currentDateTime(); }), m_answerer(&Assistant::answer)
{
}

Chats::~Chats()
{
    // Nothing of a request may come back to a store that is gone.
    for (Http::Call &call : m_calls)
        call.cancel();
}

QString Chats::cutLine()
{
    return QStringLiteral("Ответ оборван: он длиннее 200\u00A0000 знаков");
}

void Chats::setNow(std::function<QDateTime()> now)
{
    m_now = std::move(now);
}

void Chats::setAnswerer(Answerer answerer)
{
    m_answerer = std::move(answerer);
}

void Chats::ask(const QString &question, const QString &key, const QList<Meeting *> &about, const QSet<QString> &me)
{
    QList<ChatMessage> &thread = m_threads[key];
    ChatMessage asked;
    asked.fromUser = true;
    asked.text = question;
    thread.append(asked);
    // The request carries the thread as it stands now; the answer that follows is not part of it.
    const QList<ChatMessage> history = thread;
    ChatMessage answer;
    thread.append(answer);
    const Asking asking{key, history.size(), answer.id};
    m_running.insert(answer.id);
    Q_EMIT threadChanged(key);
    setBusy(key, true);

    // The meetings are read here, on their own thread; the prompt is written from these copies
    // elsewhere, so a meeting removed meanwhile is never reached and the window never waits on
    // hundreds of transcripts.
    QList<Assistant::Dossier> dossiers;
    dossiers.reserve(about.size());
    for (const Meeting *meeting : about)
        if (meeting)
            dossiers.append(Assistant::Dossier::of(*meeting));
    const bool all = key.isEmpty();
    const QDate today = m_now().date();
    QtConcurrent::run(WorkPools::bulk(), [dossiers, all, me, today] { return Assistant::prompt(dossiers, all, me, budget, today); })
        .then(this, [this, asking, history](const QString &system) { send(asking, system, history); });
}

void Chats::send(const Asking &asking, const QString &system, const QList<ChatMessage> &history)
{
    const QPointer<Chats> self(this);
    Http::Call call = m_answerer(
        system, history,
        [self, asking](const QString &piece) {
            if (self)
                self->append(asking, piece);
        },
        [self, asking](const std::optional<QString> &failure) {
            if (self)
                self->end(asking, failure);
        });
    if (!self || !call.isRunning())
        return;
    if (m_running.contains(asking.answer))
        m_calls.insert(asking.answer, call);
    else
        // The answer was cut while the request was being sent: nothing more of it is wanted.
        call.cancel();
}

ChatMessage *Chats::answerOf(const Asking &asking)
{
    auto thread = m_threads.find(asking.key);
    if (thread == m_threads.end() || thread->size() <= asking.position)
        return nullptr;
    ChatMessage &message = (*thread)[asking.position];
    // A thread begun afresh may have another message at that place.
    return message.id == asking.answer ? &message : nullptr;
}

void Chats::append(const Asking &asking, const QString &piece)
{
    if (piece.isEmpty() || !m_running.contains(asking.answer))
        return;
    ChatMessage *answer = answerOf(asking);
    if (!answer)
        return;
    const qsizetype room = longestAnswer - answer->text.size();
    if (piece.size() > room) {
        qsizetype fits = std::max<qsizetype>(room, 0);
        // Never half of a character.
        if (fits > 0 && piece.at(fits - 1).isHighSurrogate())
            --fits;
        cut(asking, *answer, QStringView(piece).left(fits));
        return;
    }
    answer->text += piece;
    Q_EMIT messageChanged(asking.key, asking.answer);
}

void Chats::cut(const Asking &asking, ChatMessage &answer, QStringView fits)
{
    answer.text += fits;
    if (!answer.text.isEmpty() && !answer.text.endsWith(QLatin1Char('\n')))
        answer.text += QLatin1Char('\n');
    answer.text += cutLine();
    m_running.remove(asking.answer);
    Q_EMIT messageChanged(asking.key, asking.answer);
    setBusy(asking.key, false);
    // This runs inside the request's own delivery of a piece, which must finish before the
    // request can be stopped.
    QMetaObject::invokeMethod(
        this, [this, id = asking.answer] { m_calls.take(id).cancel(); }, Qt::QueuedConnection);
}

void Chats::end(const Asking &asking, const std::optional<QString> &failure)
{
    m_calls.remove(asking.answer);
    // An answer that was cut has ended already.
    if (!m_running.remove(asking.answer))
        return;
    if (failure) {
        if (ChatMessage *answer = answerOf(asking)) {
            // The error is the answer's text, as the settings button and the history go by it;
            // what arrived before it stays readable beside it.
            answer->received = answer->text;
            answer->text = *failure;
            answer->failed = true;
            Q_EMIT messageChanged(asking.key, asking.answer);
        }
    }
    setBusy(asking.key, false);
}

void Chats::removeThread(const QString &key)
{
    if (m_threads.remove(key))
        Q_EMIT threadChanged(key);
}

void Chats::setBusy(const QString &key, bool busy)
{
    if (busy == m_busy.contains(key))
        return;
    if (busy)
        m_busy.insert(key);
    else
        m_busy.remove(key);
    Q_EMIT busyChanged(key, busy);
}
