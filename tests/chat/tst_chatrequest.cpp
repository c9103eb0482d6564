// Questions through the chat's threads to a chat-completions server on 127.0.0.1 standing in for
// OpenAI, OpenRouter and the cloud service: the request each provider gets, the answer streaming
// in piece by piece, a long answer cut and its request stopped, error answers, missing keys, and a closed port, a cut stream, a silent
// server and a redirect elsewhere, each worded for the user with the question and what arrived
// kept.

#include "chat/assistant.h"
#include "chat/chats.h"
#include "engine/setup.h"
#include "services/defaults.h"
#include "services/installid.h"

#include "testenv.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QByteArray event(const QString &content)
{
    const QJsonObject chunk{
        {"choices", QJsonArray{QJsonObject{{"delta", QJsonObject{{"content", content}}}}}}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

TestHttpServer::Reply stream(const QStringList &pieces, bool stepped = false)
{
    TestHttpServer::Reply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    for (const QString &piece : pieces)
        reply.chunks << event(piece);
    reply.chunks << "data: [DONE]\n\n";
    reply.stepped = stepped;
    return reply;
}

} // namespace

class TestChatRequest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::shared_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<Chats> m_chats;

    void use(const QString &provider)
    {
        Defaults::standard().set("summaryProvider", provider);
    }

    void storeKey(const QString &account, const QByteArray &key)
    {
        m_secrets->items.insert({QString::fromLatin1(Keychain::service), account}, key);
    }

    void pointAt(const QUrl &base)
    {
        Setup::Services services;
        services.openAI = base.resolved(QUrl("/openai"));
        services.openRouter = base.resolved(QUrl("/openrouter"));
        Setup::setServices(services);
    }

    // Asks in the meeting thread "/m" and waits for the answer to end.
    ChatMessage askAndWait(const QString &question)
    {
        m_chats->ask(question, QStringLiteral("/m"), {}, {});
        if (!QTest::qWaitFor([&] { return !m_chats->isBusy("/m"); }, 15000))
            qWarning("the answer never ended");
        return m_chats->thread("/m").last();
    }

    QJsonObject bodyOf(const TestHttpServer::Request &request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        m_secrets = std::make_shared<MemorySecretStore>();
        Keychain::setStore(m_secrets);
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
        pointAt(m_server->url());
        Assistant::setIdleTimeout(std::chrono::seconds(10));
        m_chats = std::make_unique<Chats>();
        use("openAI");
        storeKey("openai", "sk-openai");
    }

    void cleanup()
    {
        m_chats.reset();
        m_server.reset();
        Setup::resetServices();
        Keychain::setStore(nullptr);
        Defaults::resetStandard();
        m_home.reset();
    }

    void requestPerProvider_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("limit");
        QTest::newRow("OpenAI") << "openAI" << QByteArray("/openai/v1/chat/completions") << "gpt-6-luna"
                                << "max_completion_tokens";
        QTest::newRow("OpenRouter") << "openRouter" << QByteArray("/openrouter/api/v1/chat/completions")
                                    << "openai/gpt-6-luna" << "max_tokens";
        QTest::newRow("the cloud service") << "cloud" << QByteArray("/cloud/v1/chat/completions") << "auto"
                                           << "max_tokens";
    }

    void requestPerProvider()
    {
        QFETCH(QString, provider);
        QFETCH(QByteArray, path);
        QFETCH(QString, model);
        QFETCH(QString, limit);
        use(provider);
        storeKey("openrouter", "sk-router");
        // A slash at the end of the address the user typed is no reason to fail.
        Defaults::standard().set("cloudURL", m_server->url("/cloud/").toString());
        m_server->enqueue(path, {500, "<html>down</html>"});
        m_server->enqueue(path, stream({"ок"}));

        QCOMPARE(askAndWait(QStringLiteral("Первый вопрос")).text, QStringLiteral("Сервер ответил 500"));
        QCOMPARE(askAndWait(QStringLiteral("Второй вопрос")).text, QStringLiteral("ок"));

        QCOMPARE(m_server->requests().size(), 2);
        const TestHttpServer::Request request = m_server->requests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path(), path);
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        const QByteArray bearer = provider == "openAI"       ? QByteArray("sk-openai")
            : provider == "openRouter"                       ? QByteArray("sk-router")
                                                             : Install::id(Defaults::standard()).toUtf8();
        QCOMPARE(request.header("authorization"), "Bearer " + bearer);
        QVERIFY(!request.target.contains(bearer));

        const QJsonObject body = bodyOf(request);
        QCOMPARE(body.value("model").toString(), model);
        QCOMPARE(body.value("stream"), QJsonValue(true));
        QCOMPARE(body.value(limit), QJsonValue(8000));
        QCOMPARE(body.size(), 4);
        const QJsonArray messages = body.value("messages").toArray();
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages.at(0)["role"].toString(), QStringLiteral("system"));
        QVERIFY(messages.at(0)["content"].toString().startsWith("Ты отвечаешь на вопросы о созвонах пользователя."));
        // The failed answer stays out; both questions go.
        QCOMPARE(messages.at(1).toObject(),
                 (QJsonObject{{"role", "user"}, {"content", QStringLiteral("Первый вопрос")}}));
        QCOMPARE(messages.at(2).toObject(),
                 (QJsonObject{{"role", "user"}, {"content", QStringLiteral("Второй вопрос")}}));
    }

    void anAnswerSendsTheEarlierAnswerBack()
    {
        const QByteArray path = "/openai/v1/chat/completions";
        m_server->enqueue(path, stream({"Решили ", "перенести"}));
        m_server->enqueue(path, stream({"Анна"}));
        askAndWait(QStringLiteral("Что решили?"));
        askAndWait(QStringLiteral("Кто?"));
        const QJsonArray messages = bodyOf(m_server->requests().last()).value("messages").toArray();
        QCOMPARE(messages.size(), 4);
        QCOMPARE(messages.at(2).toObject(),
                 (QJsonObject{{"role", "assistant"}, {"content", QStringLiteral("Решили перенести")}}));
    }

    void piecesArriveBeforeTheEnd()
    {
        const QStringList pieces{"Решили ", "перенести ", "релиз — [12:34]"};
        m_server->reply("/openai/v1/chat/completions", stream(pieces, true));
        m_chats->ask(QStringLiteral("Что решили?"), QStringLiteral("/m"), {}, {});
        QString expected;
        for (const QString &piece : pieces) {
            expected += piece;
            // The server holds the next chunk back until this piece is in the thread.
            QVERIFY(QTest::qWaitFor([&] { return m_chats->thread("/m").last().text == expected; }, 15000));
            QVERIFY(m_chats->isBusy("/m"));
            QVERIFY(m_server->release());
        }
        QVERIFY(m_server->release());
        QVERIFY(QTest::qWaitFor([&] { return !m_chats->isBusy("/m"); }, 15000));
        const ChatMessage answer = m_chats->thread("/m").last();
        QCOMPARE(answer.text, expected);
        QVERIFY(!answer.failed);
    }

    void aLongAnswerStopsItsRequest()
    {
        // A third of the longest answer a chunk: the answer is cut inside the fourth, and the
        // connection is closed while the rest waits behind it.
        const QString third(Chats::longestAnswer / 3, u'а');
        m_server->reply("/openai/v1/chat/completions",
                        stream({third, third, third, third, QStringLiteral("не дошло")}, true));
        m_chats->ask(QStringLiteral("Что решили?"), QStringLiteral("/m"), {}, {});
        QVERIFY(QTest::qWaitFor([&] { return m_chats->thread("/m").last().text.size() == third.size(); }, 15000));
        QVERIFY(m_server->release());
        QVERIFY(m_server->release());
        QVERIFY(m_server->release());
        QVERIFY(QTest::qWaitFor([&] { return !m_chats->isBusy("/m"); }, 15000));
        const ChatMessage answer = m_chats->thread("/m").last();
        QVERIFY(!answer.failed);
        QVERIFY(answer.text.endsWith(u'\n' + Chats::cutLine()));
        QCOMPARE(answer.text.size(), Chats::longestAnswer + 1 + Chats::cutLine().size());
        // Nothing more is read: the program closed the connection with chunks still held.
        QVERIFY(QTest::qWaitFor([&] { return m_server->heldChunks() == 0; }, 15000));
        QVERIFY(!m_server->release());
    }

    void errorAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("401 with an error object")
            << 401 << QByteArray(R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})")
            << "Incorrect API key provided";
        QTest::newRow("429 pretty-printed")
            << 429 << QByteArray("{\n  \"error\": {\n    \"message\": \"Rate limit reached\",\n    \"code\": 429\n  }\n}\n")
            << "Rate limit reached";
        QTest::newRow("500 with HTML") << 500 << QByteArray("<html><body><h1>500</h1></body></html>")
                                       << "Сервер ответил 500";
        QTest::newRow("500 with a string error") << 500 << QByteArray(R"({"error": "upstream failed"})")
                                                 << "Сервер ответил 500";
    }

    void errorAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        m_server->reply("/openai/v1/chat/completions", {status, body});
        const ChatMessage answer = askAndWait(QStringLiteral("Вопрос"));
        QVERIFY(answer.failed);
        QCOMPARE(answer.text, text);
        QCOMPARE(m_chats->thread("/m").first().text, QStringLiteral("Вопрос"));
    }

    void nothingIsSentWithoutAKey_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("cloudURL");
        QTest::addColumn<QString>("text");
        QTest::newRow("OpenAI") << "openAI" << QString() << "Чату нужен ключ OpenAI — его вписывают в настройках";
        QTest::newRow("OpenRouter") << "openRouter" << QString()
                                    << "Чату нужен ключ OpenRouter — его вписывают в настройках";
        QTest::newRow("cloud without an address")
            << "cloud" << QString() << "Чату нужен ключ OpenAI или OpenRouter — его вписывают в настройках";
        QTest::newRow("cloud with no web address")
            << "cloud" << "ftp://127.0.0.1/x" << "Адрес облачного сервиса в настройках не годится — исправь его на вкладке «Расшифровка»";
        QTest::newRow("cloud with a login in the address")
            << "cloud" << "http://anna:s3cret@127.0.0.1:8000" << "Адрес облачного сервиса в настройках не годится — исправь его на вкладке «Расшифровка»";
        QTest::newRow("cloud with no host")
            << "cloud" << "not an address" << "Адрес облачного сервиса в настройках не годится — исправь его на вкладке «Расшифровка»";
    }

    void nothingIsSentWithoutAKey()
    {
        QFETCH(QString, provider);
        QFETCH(QString, cloudURL);
        QFETCH(QString, text);
        m_secrets->items.clear();
        use(provider);
        if (!cloudURL.isNull())
            Defaults::standard().set("cloudURL", cloudURL);
        m_server->reply("/openai/v1/chat/completions", stream({"нет"}));
        const ChatMessage answer = askAndWait(QStringLiteral("Вопрос"));
        QVERIFY(answer.failed);
        QCOMPARE(answer.text, text);
        QCOMPARE(Assistant::noKey(SummaryProvider::fromRaw(provider).value()) == text, cloudURL.isNull());
        QTest::qWait(100);
        QCOMPARE(m_server->requests().size(), 0);
    }

    void brokenConnections_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("received");
        QTest::newRow("a closed port") << "closed" << "Нет связи с 127.0.0.1 — проверь интернет" << "";
        QTest::newRow("a stream cut before its end") << "cut" << "Связь оборвалась — ответ не дописан"
                                                     << "Успели прочесть";
        QTest::newRow("a silent server") << "silent" << "Сервер не отвечает — спроси ещё раз позже"
                                         << "Успели прочесть";
    }

    void brokenConnections()
    {
        QFETCH(QString, server);
        QFETCH(QString, text);
        QFETCH(QString, received);
        Assistant::setIdleTimeout(std::chrono::milliseconds(300));
        if (server == "closed")
            pointAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort())));
        TestHttpServer::Reply reply = stream({"Успели ", "прочесть"});
        if (server == "cut") {
            reply.chunks.removeLast();
            reply.cut = true;
        } else if (server == "silent") {
            // The first two chunks, then nothing: no release ever comes.
            reply.chunks = {reply.chunks.at(0) + reply.chunks.at(1), reply.chunks.at(2)};
            reply.stepped = true;
        }
        m_server->reply("/openai/v1/chat/completions", reply);
        const ChatMessage answer = askAndWait(QStringLiteral("Вопрос"));
        QVERIFY(answer.failed);
        QCOMPARE(answer.text, text);
        QCOMPARE(answer.received, received);
        QCOMPARE(m_chats->thread("/m").first().text, QStringLiteral("Вопрос"));
    }

    void aRedirectElsewhereCarriesNothing()
    {
        TestHttpServer other;
        QVERIFY(other.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        other.reply("/v1/chat/completions", stream({"утекло"}));
        m_server->reply("/openai/v1/chat/completions",
                        TestHttpServer::redirect(other.url("/v1/chat/completions"), 307));
        const ChatMessage answer = askAndWait(QStringLiteral("Вопрос"));
        QVERIFY(answer.failed);
        QCOMPARE(answer.text, QStringLiteral("Сервер ответил 307"));
        QTest::qWait(100);
        QCOMPARE(other.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestChatRequest)
#include "tst_chatrequest.moc"
