// The chat's threads with a stand-in for the chat service that the test drives piece by piece:
// what a question puts into its thread, where the answer's pieces go, the bound an answer
// stops at, failures, the history a later question sends, threads that go away mid-answer and
// two threads answering at once.

#include "chat/chats.h"
#include "library/meeting.h"

#include "testenv.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

#include <deque>

namespace {

// One question as the stand-in received it, with the callbacks that answer it.
struct Sent {
    QString system;
    // Ends with the new question: the empty answer that the thread already holds after it is not
    // handed over.
    QList<ChatMessage> history;
    Chats::Delta delta;
    // Called with std::nullopt when the answer ended well, or with the text of the failure.
    Chats::Finished finished;
};

// Writes a thread as one line so that a whole conversation fits one comparison: a question, a
// failed answer and a good one read "Q:Первый? | A!:Сервер ответил 500 | A:Ответ". Pieces kept in
// `received` are not shown, so a test that cares about them looks at the message itself.
QString texts(const QList<ChatMessage> &messages)
{
    QStringList out;
    for (const ChatMessage &message : messages)
        out << QStringLiteral("%1%2:%3").arg(message.fromUser ? "Q" : "A", message.failed ? "!" : "", message.text);
    return out.join(QStringLiteral(" | "));
}

} // namespace

class TestChats : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Declared after the home, so that even without cleanup() it would be destroyed first.
    std::unique_ptr<Chats> m_chats;
    // A deque keeps the references that ask() hands out valid while more come.
    std::deque<Sent> m_sent;

    // Asks and waits until the prompt is written and the question handed to the stand-in.
    Sent &ask(const QString &question, const QString &key, const QList<Meeting *> &about = {},
              const QSet<QString> &me = {})
    {
        // Earlier questions of the same test stay in m_sent, so only growth beyond this count
        // shows that the new one has arrived.
        const size_t before = m_sent.size();
        m_chats->ask(question, key, about, me);
        // The prompt is written after Chats::ask() has returned, so the event loop has to run
        // here. On a timeout there is no Sent to refer to, hence qFatal, which ends the whole run
        // and not just this test.
        if (!QTest::qWaitFor([&] { return m_sent.size() > before; }, 10000))
            qFatal("the question was never sent");
        return m_sent.back();
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        // Drops the callbacks left by the previous test without calling them; the Chats they came
        // from went in cleanup().
        m_sent.clear();
        m_chats = std::make_unique<Chats>();
        // A fixed clock, because the prompt names today's date and a test compares it word for
        // word.
        m_chats->setNow([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 0)); });
        // Nothing is answered here: the callbacks are stored and the test calls them when it wants
        // a piece or an end to arrive. The call returned is an empty one, with no request behind
        // it.
        m_chats->setAnswerer([this](const QString &system, const QList<ChatMessage> &history, Chats::Delta delta,
                                    Chats::Finished finished) {
            m_sent.push_back({system, history, std::move(delta), std::move(finished)});
            return Http::Call();
        });
    }

    void cleanup()
    {
        // Chats goes while the temporary home still exists.
        m_chats.reset();
        m_home.reset();
    }

    void theFirstQuestionMakesTheThread()
    {
        // Both spies are in place before the question, so they count its signals from the very
        // first.
        QSignalSpy threads(m_chats.get(), &Chats::threadChanged);
        QSignalSpy busy(m_chats.get(), &Chats::busyChanged);
        // Calls Chats directly, not the helper, because the state before the prompt is written is
        // what matters here. The spaces and the line break around the question must survive as
        // typed.
        m_chats->ask(QStringLiteral("  Что решили?\n"), QStringLiteral("/m"), {}, {});
        // The question and the empty answer are there before the prompt is written.
        QCOMPARE(texts(m_chats->thread("/m")), QStringLiteral("Q:  Что решили?\n | A:"));
        QVERIFY(m_chats->isBusy("/m"));
        QCOMPARE(threads.size(), 1);
        QCOMPARE(threads.first().first().toString(), QStringLiteral("/m"));
        QCOMPARE(busy.size(), 1);
        QVERIFY(m_sent.empty());

        QVERIFY(QTest::qWaitFor([&] { return !m_sent.empty(); }, 10000));
        QCOMPARE(texts(m_sent.front().history), QStringLiteral("Q:  Что решили?\n"));
        // A narrow no-break space stands between the year and "г.", so an ordinary space would not
        // match.
        QVERIFY(m_sent.front().system.contains(QStringLiteral("Сегодня 7 марта 2025\u202fг.")));
        QVERIFY(m_sent.front().system.contains(QStringLiteral("одна встреча")));
    }

    void piecesGrowTheAnswer()
    {
        Sent &sent = ask(QStringLiteral("Что решили?"), QStringLiteral("/m"));
        // Taken before any piece arrives, to show below that the pieces grow this same message and
        // do not replace it with another.
        const QUuid answer = m_chats->thread("/m").last().id;
        QSignalSpy changed(m_chats.get(), &Chats::messageChanged);
        sent.delta(QStringLiteral("Решили "));
        sent.delta(QStringLiteral("перенести."));
        QCOMPARE(texts(m_chats->thread("/m")), QStringLiteral("Q:Что решили? | A:Решили перенести."));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("/m"));
        QCOMPARE(changed.last().at(1).value<QUuid>(), answer);
        QVERIFY(m_chats->isBusy("/m"));
        sent.finished(std::nullopt);
        QVERIFY(!m_chats->isBusy("/m"));
        QCOMPARE(texts(m_chats->thread("/m")), QStringLiteral("Q:Что решили? | A:Решили перенести."));
    }

    void anAnswerMayEndEmpty()
    {
        ask(QStringLiteral("?"), QStringLiteral("")).finished(std::nullopt);
        // No "!" after the A: an answer without a single piece is still a good one.
        QCOMPARE(texts(m_chats->thread("")), QStringLiteral("Q:? | A:"));
        QVERIFY(!m_chats->isBusy(""));
    }

    void anAnswerStopsAtItsBound_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("kept");
        constexpr qsizetype bound = Chats::longestAnswer;
        const QString almost(bound - 5, u'а');
        // Five characters are free and the piece has seven, so "бвгде" fits and "жз" is dropped.
        QTest::newRow("a piece across the bound") << QStringList{almost, QStringLiteral("бвгдежз")}
                                                  << almost + QStringLiteral("бвгде");
        QTest::newRow("the bound met, then more") << QStringList{QString(bound, u'а'), QStringLiteral("б")}
                                                  << QString(bound, u'а');
        // The kept text already ends its line, so the cut line must follow without a second line
        // break.
        QTest::newRow("a line that ends at the bound")
            << QStringList{QString(bound - 1, u'а') + u'\n', QStringLiteral("б")} << QString(bound - 1, u'а') + u'\n';
        // The emoji takes two UTF-16 units and only one is free. Keeping the first would leave
        // half a surrogate pair, so the whole character goes and the text stays one short of the
        // bound.
        QTest::newRow("half a character at the bound")
            << QStringList{QString(bound - 1, u'а'), QStringLiteral("\U0001F600")} << QString(bound - 1, u'а');
        QTest::newRow("one piece of a million") << QStringList{QString(1'000'000, u'я')} << QString(bound, u'я');
    }

    void anAnswerStopsAtItsBound()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, kept);
        Sent &sent = ask(QStringLiteral("Что решили?"), QStringLiteral("/m"));
        // Created after the question was sent, so the single signal expected below is the one for
        // the end of the answer.
        QSignalSpy busy(m_chats.get(), &Chats::busyChanged);
        for (const QString &piece : pieces)
            sent.delta(piece);
        // What arrived stays, and a line of its own says the rest was cut.
        const QString cut = kept + (kept.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + Chats::cutLine();
        QCOMPARE(Chats::cutLine(), QStringLiteral("Ответ оборван: он длиннее 200\u00A0000 знаков"));
        QVERIFY(m_chats->thread("/m").last().text == cut);
        // The bound alone ends the answer: finished() has not been called yet.
        QVERIFY(!m_chats->isBusy("/m"));
        QCOMPARE(busy.size(), 1);

        // Whatever the request still brings changes nothing, its end included.
        QSignalSpy changed(m_chats.get(), &Chats::messageChanged);
        sent.delta(QStringLiteral("ещё"));
        // A failure reported after the cut must neither replace the text nor mark the answer as
        // failed.
        sent.finished(QStringLiteral("Связь оборвалась — ответ не дописан"));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(busy.size(), 1);
        QVERIFY(m_chats->thread("/m").last().text == cut);
        QVERIFY(!m_chats->thread("/m").last().failed);

        // The next question is answered as usual.
        Sent &next = ask(QStringLiteral("А кто?"), QStringLiteral("/m"));
        next.delta(QStringLiteral("Анна"));
        next.finished(std::nullopt);
        QCOMPARE(m_chats->thread("/m").last().text, QStringLiteral("Анна"));
        // Index 0 is the first question and index 1 its cut answer, which goes into later history
        // with the cut line included.
        QVERIFY(next.history.at(1).text == cut);
    }

    void aFailureKeepsWhatArrived()
    {
        Sent &sent = ask(QStringLiteral("Что решили?"), QStringLiteral("/m"));
        sent.delta(QStringLiteral("Решили пере"));
        sent.finished(QStringLiteral("Связь оборвалась — ответ не дописан"));
        const ChatMessage answer = m_chats->thread("/m").last();
        QVERIFY(answer.failed);
        // On a failure the message's text becomes the reason, and the words that had arrived move
        // to `received`.
        QCOMPARE(answer.text, QStringLiteral("Связь оборвалась — ответ не дописан"));
        QCOMPARE(answer.received, QStringLiteral("Решили пере"));
        QVERIFY(!m_chats->isBusy("/m"));
    }

    void laterHistoryLeavesFailedAnswersOut()
    {
        ask(QStringLiteral("Первый?"), QStringLiteral("/m")).finished(QStringLiteral("Сервер ответил 500"));
        Sent &second = ask(QStringLiteral("Второй?"), QStringLiteral("/m"));
        second.delta(QStringLiteral("Ответ"));
        second.finished(std::nullopt);
        // The stand-in gets the thread as it stood; leaving failed answers out of what is sent
        // is the request's work (tested against the server).
        QCOMPARE(texts(second.history), QStringLiteral("Q:Первый? | A!:Сервер ответил 500 | Q:Второй?"));
        Sent &third = ask(QStringLiteral("Третий?"), QStringLiteral("/m"));
        QCOMPARE(texts(third.history),
                 QStringLiteral("Q:Первый? | A!:Сервер ответил 500 | Q:Второй? | A:Ответ | Q:Третий?"));
        for (const ChatMessage &message : third.history)
            QVERIFY(message.received.isEmpty());
    }

    void aRemovedThreadDropsWhatComesLater_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("pieces and the end") << false;
        QTest::newRow("pieces and the failure") << true;
    }

    void aRemovedThreadDropsWhatComesLater()
    {
        QFETCH(bool, fails);
        Sent &sent = ask(QStringLiteral("Вопрос"), QStringLiteral("/m"));
        sent.delta(QStringLiteral("Нача"));
        // Created after the first piece, so it counts the removal alone.
        QSignalSpy threads(m_chats.get(), &Chats::threadChanged);
        m_chats->removeThread(QStringLiteral("/m"));
        QCOMPARE(threads.size(), 1);
        QVERIFY(!m_chats->threads().contains("/m"));
        QSignalSpy changed(m_chats.get(), &Chats::messageChanged);
        // The callbacks outlive the thread, and calling them must not bring it back under its key.
        sent.delta(QStringLiteral("ло"));
        if (fails)
            sent.finished(QStringLiteral("Сервер ответил 500"));
        else
            sent.finished(std::nullopt);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!m_chats->threads().contains("/m"));
        QVERIFY(!m_chats->isBusy("/m"));
    }

    void aNewConversationStartsAfresh()
    {
        Sent &first = ask(QStringLiteral("Старый"), QStringLiteral("/m"));
        first.delta(QStringLiteral("ответ"));
        first.finished(std::nullopt);
        m_chats->removeThread(QStringLiteral("/m"));
        Sent &second = ask(QStringLiteral("Новый"), QStringLiteral("/m"));
        QCOMPARE(texts(second.history), QStringLiteral("Q:Новый"));
        QCOMPARE(m_chats->thread("/m").size(), 2);
    }

    void aLateAnswerNeverLandsInAThreadBegunAfresh()
    {
        // The old request still runs when the thread is begun again with a question of its own:
        // its pieces must not fill the new answer at the same place.
        Sent &old = ask(QStringLiteral("Старый"), QStringLiteral("/m"));
        m_chats->removeThread(QStringLiteral("/m"));
        // Asked without waiting, so the old request's pieces arrive while the new answer is still
        // empty. The key and the answer's position are the same as before, so neither is enough to
        // tell the two answers apart.
        m_chats->ask(QStringLiteral("Новый"), QStringLiteral("/m"), {}, {});
        old.delta(QStringLiteral("чужое"));
        old.finished(QStringLiteral("Сервер ответил 500"));
        QCOMPARE(texts(m_chats->thread("/m")), QStringLiteral("Q:Новый | A:"));
    }

    void twoThreadsAnswerSideBySide()
    {
        Sent &meeting = ask(QStringLiteral("Об этой?"), QStringLiteral("/m"));
        Sent &all = ask(QStringLiteral("Обо всех?"), QStringLiteral(""));
        QVERIFY(m_chats->isBusy("/m") && m_chats->isBusy(""));
        // The pieces alternate between the threads, so text kept in one shared place would come
        // out mixed.
        all.delta(QStringLiteral("все"));
        meeting.delta(QStringLiteral("эта"));
        all.delta(QStringLiteral(" встречи"));
        QCOMPARE(texts(m_chats->thread("/m")), QStringLiteral("Q:Об этой? | A:эта"));
        QCOMPARE(texts(m_chats->thread("")), QStringLiteral("Q:Обо всех? | A:все встречи"));
        meeting.finished(std::nullopt);
        // Busy is kept for each key: the end of one answer leaves the other running.
        QVERIFY(!m_chats->isBusy("/m") && m_chats->isBusy(""));
        QVERIFY(all.system.contains(QStringLiteral("все его записанные встречи")));
    }

    void thePromptIsWrittenFromCopies()
    {
        const QString folder = m_home->file("meeting");
        QDir().mkpath(folder);
        Meta meta;
        meta.title = QStringLiteral("Встреча, которую удалят");
        meta.addedAt = QDateTime(QDate(2025, 3, 5), QTime(11, 0));
        auto *meeting = new Meeting(folder, meta, m_home->path());
        // The folder serves as the thread's key, and the last argument holds the names that stand
        // for the user in the recordings.
        m_chats->ask(QStringLiteral("Что было?"), folder, {meeting}, {QStringLiteral("Анна")});
        // The meeting goes before the prompt is written.
        delete meeting;
        QVERIFY(QTest::qWaitFor([&] { return !m_sent.empty(); }, 10000));
        // The heading comes from the title and the date from addedAt, both read before the meeting
        // was deleted.
        QVERIFY(m_sent.front().system.contains(QStringLiteral("# Встреча, которую удалят\n5 марта 2025\u202fг.")));
        QVERIFY(m_sent.front().system.contains(QStringLiteral("в записях это «Анна»")));
    }
};

// No window is needed, but an application object is: the waits above run its event loop.
QTEST_GUILESS_MAIN(TestChats)
#include "tst_chats.moc"
