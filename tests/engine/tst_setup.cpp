// The setup checks: the engine's tools, the summary key and model, the speaker model, against a
// local HTTP server that stands in for OpenAI, OpenRouter and the Hugging Face hub.

#include "engine/enginesettings.h"
#include "enginetestkit.h"
#include "testhttpserver.h"
#include "testmain.h"

#include "engine/setup.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace EngineTest;

namespace {

// Both secrets hold only letters, digits, hyphens and underscores, which a URL carries unescaped,
// so a search of a request target for the raw bytes finds a secret that went into the address.
const QByteArray key = "sk-test-0123456789";
const QByteArray hubToken = "hf_test_0123456789";
// The tests put "/hub" in front of this, the prefix that pointAt gives the hub. The server's
// answers are set for this exact path, so the hub check has to ask for this one file of the model.
const QByteArray hubPath = "/pyannote/speaker-diarization-community-1/resolve/main/config.yaml";

// Waits with the event loop running, so timers, sockets and continuations of this thread go on; a
// blocking result() would stop them. An empty return means that the future gave no answer in time.
// When T is itself an optional, as for Setup::models, the outer level tells of the wait and the
// inner one of the list.
template<typename T>
std::optional<T> awaited(QFuture<T> future, int timeoutMs = 15000)
{
    // A cancelled future also finishes, but without a result, so the count is checked before
    // result() is called.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs) || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

// True says only that the future finished in time. What a check found has to be read from the
// Setup object afterwards.
bool awaited(QFuture<void> future, int timeoutMs = 15000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}

// Joins kind and text in one string, so a single QCOMPARE covers both and a failure prints them
// readably. An ok and a problem with the same text stay different.
QString described(const Setup::Status &status)
{
    switch (status.kind()) {
    case Setup::Status::Kind::Checking: return QStringLiteral("checking");
    case Setup::Status::Kind::Ok: return QStringLiteral("ok: ") + status.text();
    case Setup::Status::Kind::Problem: return QStringLiteral("problem: ") + status.text();
    }
    // The switch names each kind and has no default, so a compiler can warn when a kind is added.
    // This line serves a value outside the listed ones.
    return {};
}

QString described(const Setup::Problem &problem)
{
    return problem.title + " | " + problem.detail.value_or("<none>") + " | " + SettingsTabInfo::storedName(problem.tab);
}

// Builds the answer of a model list by hand: "a" and "b" give two objects joined by a comma, and
// no ids give an empty data array. The ids go in unescaped, so they must not contain quotes or
// backslashes.
QByteArray modelList(const QStringList &ids)
{
    QByteArray out = "{\"object\":\"list\",\"data\":[";
    for (qsizetype i = 0; i < ids.size(); ++i)
        out += (i ? "," : "") + QByteArray("{\"id\":\"") + ids.at(i).toUtf8() + "\",\"owned_by\":\"x\"}";
    return out + "]}";
}

// Counts reads per account, so a test can tell that a key was never looked at.
class CountingSecretStore : public MemorySecretStore {
public:
    // The account is noted before the lookup, so a read that finds nothing counts as well.
    std::optional<QByteArray> read(const QString &service, const QString &account) override
    {
        reads << account;
        return MemorySecretStore::read(service, account);
    }
    QStringList reads;
};

} // namespace

// Each test, and each row of a table, runs the same path: init builds a sandbox and a server, the
// test puts settings, secrets and tools in the sandbox and answers on the server, starts a check,
// awaits it and compares the described status. The requests that the server saw matter as much as
// the status, since they show which checks stayed local and what was sent to whom.
class TestSetup : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<TestHttpServer> m_server;

    // Every service at the test's server, under a prefix of its own so a request shows whom it
    // was meant for.
    void pointAt(const QUrl &base, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        // The services are set through a static call and not on a Setup object, so they hold for
        // every later check in the process until cleanup resets them. Resolving "/openai" against
        // the base replaces its path and keeps host and port, and the prefixes keep OpenAI's
        // /v1/models apart from OpenRouter's /api/v1/models.
        Setup::Services services;
        services.openAI = base.resolved(QUrl("/openai"));
        services.openRouter = base.resolved(QUrl("/openrouter"));
        services.huggingFace = base.resolved(QUrl("/hub"));
        services.timeout = timeout;
        Setup::setServices(services);
    }

    // An address with a port that nobody listens on, so a check gets a connection error instead of
    // an HTTP status.
    QUrl closedBase() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::closedPort())); }

    // Puts stub tools where the engine check looks for them. The two programs need the execute
    // permission, while scribe.py is written as an ordinary file. The stubs print nothing, so the
    // check has to be content with finding them.
    void installTools(bool uv = true, bool ffmpeg = true, bool scribe = true)
    {
        const QString bin = m_sandbox->searchFolder("system1");
        if (uv)
            QVERIFY(writeFile(bin + "/uv", "#!/bin/sh\n", executable));
        if (ffmpeg)
            QVERIFY(writeFile(bin + "/ffmpeg", "#!/bin/sh\n", executable));
        if (scribe)
            QVERIFY(writeFile(Engine::project() + "/scribe.py", "print()\n"));
    }

    // Writes straight into the sandbox's store, under the same service name that the application
    // uses for its lookups. A test that installs another store has to fill that one itself.
    void storeSecret(const QString &account, const QByteArray &value)
    {
        m_sandbox->secrets->items.insert({QString::fromLatin1(Keychain::service), account}, value);
    }

    // A run whose every check goes to the network: local recognition, no speaker model here.
    void readyForNetworkChecks(const QString &provider = "openAI")
    {
        // For "openRouter" the key goes to the "openrouter" account and for any other provider to
        // "openai". With "cloud" there is thus still a key and a token at hand, so a test that
        // then counts no requests shows that they were left alone and not merely missing.
        installTools();
        m_sandbox->setSetting("recognition", "local");
        m_sandbox->setSetting("summaryProvider", provider);
        storeSecret(provider == "openRouter" ? "openrouter" : "openai", key);
        storeSecret("huggingface", hubToken);
    }

    // Looks for the secrets in each request target and also rules out a query string altogether,
    // so a secret cannot travel as a parameter in some encoded form that the byte search would
    // miss.
    void verifyNoSecretInAddresses(const TestHttpServer &server)
    {
        for (const auto &request : server.requests()) {
            QVERIFY2(!request.target.contains(key) && !request.target.contains(hubToken), request.target.constData());
            QVERIFY(!request.target.contains('?'));
        }
    }

private Q_SLOTS:
    // The server has to listen before pointAt, because the base address includes the port it got.
    void init()
    {
        m_sandbox = std::make_unique<Sandbox>();
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
        pointAt(m_server->url());
    }

    // The services go back to their defaults first, so they no longer point at the server when it
    // is destroyed. The sandbox goes last, after the server that was made within it.
    void cleanup()
    {
        Setup::resetServices();
        m_server.reset();
        m_sandbox.reset();
    }

    // The rows stand on both sides of each border: 200 to 299 is ok, 199 and 300 are not. A code
    // from the caller's table takes the text given there, and any other code, 0 included, is named
    // by its number.
    void verdict_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("200") << 200 << "ok: fine";
        QTest::newRow("204") << 204 << "ok: fine";
        QTest::newRow("299") << 299 << "ok: fine";
        QTest::newRow("listed 401") << 401 << "problem: refused";
        QTest::newRow("listed 403") << 403 << "problem: terms";
        QTest::newRow("300") << 300 << "problem: Сервер ответил 300";
        QTest::newRow("199") << 199 << "problem: Сервер ответил 199";
        QTest::newRow("500") << 500 << "problem: Сервер ответил 500";
        QTest::newRow("not HTTP") << 0 << "problem: Сервер ответил 0";
    }

    void verdict()
    {
        QFETCH(int, code);
        QFETCH(QString, expected);
        // Only these two codes have words of their own here, so the 500 row has to fall through to
        // the general text.
        const QHash<int, QString> codes{{401, "refused"}, {403, "terms"}};
        QCOMPARE(described(Setup::verdict(code, "fine", codes)), expected);
    }

    // The missing column lists what to leave out, separated by commas. "uv-exec" and "uv-fallback"
    // also leave out the usual uv, but put another one in its place: a file without execute
    // permission, or a good one in the fallback folder only.
    void engine_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all in place") << "" << "ok: uv, ffmpeg и scribe.py на месте";
        QTest::newRow("no uv") << "uv" << "problem: Нет uv — sudo apt install pipx && pipx install uv";
        QTest::newRow("uv not executable") << "uv-exec" << "problem: Нет uv — sudo apt install pipx && pipx install uv";
        QTest::newRow("uv only at the fallback path") << "uv-fallback" << "ok: uv, ffmpeg и scribe.py на месте";
        QTest::newRow("no ffmpeg") << "ffmpeg" << "problem: Нет ffmpeg — поставь его в настройках";
        QTest::newRow("no uv and no ffmpeg: uv first") << "uv,ffmpeg" << "problem: Нет uv — sudo apt install pipx && pipx install uv";
        QTest::newRow("no scribe.py") << "scribe" << "problem: Нет движка в <project>";
    }

    void engine()
    {
        QFETCH(QString, missing);
        QFETCH(QString, expected);
        const QStringList gone = missing.split(',');
        installTools(!gone.contains("uv") && !gone.contains("uv-exec") && !gone.contains("uv-fallback"),
                     !gone.contains("ffmpeg"), !gone.contains("scribe"));
        // The file lies in the same searched folder as the usual uv and differs only in its
        // permission, so the expected problem can come from nothing else.
        if (gone.contains("uv-exec"))
            QVERIFY(writeFile(m_sandbox->searchFolder("system1") + "/uv", "#!/bin/sh\n"));
        if (gone.contains("uv-fallback"))
            QVERIFY(writeFile(m_sandbox->places.fallbackFolder + "/uv", "#!/bin/sh\n", executable));
        // The table is filled before init makes the sandbox, so the project folder is not known
        // there and the row holds a placeholder until now.
        expected.replace("<project>", Engine::project());
        QCOMPARE(described(Setup::checkEngine()), expected);
    }

    // Only 401 says that the key is wrong. A 403 gets the general text with its number, unlike in
    // the hub check, where it has a meaning of its own. OpenAI's key is tried on its model list,
    // OpenRouter's on an address that is about the key.
    void keyCheck_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("expected");
        const QByteArray openAI = "/openai/v1/models";
        const QByteArray openRouter = "/openrouter/api/v1/key";
        QTest::newRow("OpenAI 200") << "openAI" << 200 << openAI << "ok: Ключ OpenAI работает";
        QTest::newRow("OpenAI 401") << "openAI" << 401 << openAI << "problem: Ключ OpenAI не подошёл";
        QTest::newRow("OpenAI 403") << "openAI" << 403 << openAI << "problem: Сервер ответил 403";
        QTest::newRow("OpenAI 404") << "openAI" << 404 << openAI << "problem: Сервер ответил 404";
        QTest::newRow("OpenAI 500") << "openAI" << 500 << openAI << "problem: Сервер ответил 500";
        QTest::newRow("OpenRouter 200") << "openRouter" << 200 << openRouter << "ok: Ключ OpenRouter работает";
        QTest::newRow("OpenRouter 401") << "openRouter" << 401 << openRouter << "problem: Ключ OpenRouter не подошёл";
        QTest::newRow("OpenRouter 403") << "openRouter" << 403 << openRouter << "problem: Сервер ответил 403";
        QTest::newRow("OpenRouter 500") << "openRouter" << 500 << openRouter << "problem: Сервер ответил 500";
    }

    void keyCheck()
    {
        QFETCH(QString, provider);
        QFETCH(int, answer);
        QFETCH(QByteArray, path);
        QFETCH(QString, expected);
        // The body holds no model list, and that does no harm: no model is set, so the default
        // applies and only the status of this answer counts.
        m_server->reply(path, {answer, "{}"});
        const auto status = awaited(Setup::checkSummary(*SummaryProvider::fromRaw(provider), QString(key)));
        QVERIFY(status);
        QCOMPARE(described(*status), expected);
        // One request is the whole check for the default model. A second would mean that the model
        // list had been fetched without need.
        QCOMPARE(m_server->requests().size(), 1);
        const auto &request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, path);
        QCOMPARE(request.header("authorization"), "Bearer " + key);
        verifyNoSecretInAddresses(*m_server);
    }

    void unreachable_data()
    {
        QTest::addColumn<QString>("check");
        QTest::newRow("OpenAI key") << "openAI";
        QTest::newRow("OpenRouter key") << "openRouter";
        QTest::newRow("hub") << "hub";
    }

    void unreachable()
    {
        QFETCH(QString, check);
        // Replaces the addresses that init set, so the running server gets nothing and all three
        // checks run into the closed port.
        pointAt(closedBase());
        const auto status = awaited(check == "hub" ? Setup::checkHuggingFace(QString(hubToken))
                                                   : Setup::checkSummary(*SummaryProvider::fromRaw(check), QString(key)));
        QVERIFY(status);
        QVERIFY2(status->isProblem() && status->text().startsWith("Нет связи: "), qPrintable(described(*status)));
        // The prefix alone is not enough: some reason has to follow it.
        QVERIFY(status->text().size() > QString("Нет связи: ").size());
        // The reason comes from the network error, so this makes sure that no secret was carried
        // into the text along with it.
        QVERIFY(!status->text().contains(key) && !status->text().contains(hubToken));
    }

    void timeout()
    {
        // The check may take 300 ms while the answer is held back for 5000 ms. An end before 4000
        // ms can therefore only come from the check's own limit, and the wide gap leaves room for
        // a slow machine.
        pointAt(m_server->url(), std::chrono::milliseconds(300));
        m_server->reply("/openai/v1/models", {200, "{}", 5000});
        QElapsedTimer clock;
        clock.start();
        const auto status = awaited(Setup::checkSummary(SummaryProvider::OpenAI, QString(key)));
        QVERIFY(status);
        QVERIFY2(status->text().startsWith("Нет связи: "), qPrintable(described(*status)));
        QVERIFY(clock.elapsed() < 4000);
    }

    void noKeySendsNothing_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("expected");
        QTest::newRow("OpenAI") << "openAI" << "problem: Нет ключа OpenAI — будет только стенограмма, без резюме";
        QTest::newRow("OpenRouter") << "openRouter"
                                    << "problem: Нет ключа OpenRouter — будет только стенограмма, без резюме";
    }

    // An absent key is settled without the network. The text says what will be missing, and the
    // request count shows that no request went out with an empty header.
    void noKeySendsNothing()
    {
        QFETCH(QString, provider);
        QFETCH(QString, expected);
        const auto status = awaited(Setup::checkSummary(*SummaryProvider::fromRaw(provider), std::nullopt));
        QVERIFY(status);
        QCOMPARE(described(*status), expected);
        QCOMPARE(m_server->requests().size(), 0);
    }

    // An empty key is not the same as none: the optional holds a value, so the check sends it and
    // leaves the verdict to the server. The header then ends right after "Bearer" and its space.
    void anEmptyKeyIsStillSent()
    {
        m_server->reply("/openai/v1/models", {401});
        const auto status = awaited(Setup::checkSummary(SummaryProvider::OpenAI, QString()));
        QVERIFY(status);
        QCOMPARE(described(*status), QString("problem: Ключ OpenAI не подошёл"));
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->requests().first().header("authorization"), QByteArray("Bearer "));
    }

    // A line break would end the authorization header, and in "sk-a\nX-Injected: 1" the rest would
    // become a header of its own. The last row shows that a break at the very end is refused too
    // and not trimmed away.
    void aKeyThatCannotBeAHeaderIsNotSent_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("line feed") << "sk-a\nX-Injected: 1";
        QTest::newRow("carriage return and line feed") << "sk-a\r\nX-Injected: 1";
        QTest::newRow("trailing line break") << "sk-a\n";
    }

    void aKeyThatCannotBeAHeaderIsNotSent()
    {
        QFETCH(QString, value);
        // The value reads like a refused one in both checks, with the same words as for a 401,
        // although no request is made. No answers are set on the server, since none may be needed.
        const auto summary = awaited(Setup::checkSummary(SummaryProvider::OpenAI, value));
        const auto hub = awaited(Setup::checkHuggingFace(value));
        QVERIFY(summary && hub);
        QCOMPARE(described(*summary), QString("problem: Ключ OpenAI не подошёл"));
        QCOMPARE(described(*hub), QString("problem: Токен не подошёл"));
        QCOMPARE(m_server->requests().size(), 0);
    }

    // The last column tells how far the check went: 1 is the key check alone, 2 adds the model
    // list. The list is needed only for a model other than the default, and only a list that was
    // read in full can turn a working key into a problem.
    void modelRule_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("listStatus");
        QTest::addColumn<QByteArray>("listBody");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("requests");
        const QByteArray listed = modelList({"gpt-6-luna", "gpt-other", "openai/gpt-x"});
        const QString works = "ok: Ключ OpenAI работает";
        QTest::newRow("default model: no list") << "openAI" << "" << 200 << listed << works << 1;
        // The list would be empty here, so if the check fetched it after all, the model would be
        // reported missing and the row would fail on both text and count.
        QTest::newRow("default model chosen by name: no list") << "openAI" << "gpt-6-luna" << 200 << modelList({}) << works << 1;
        QTest::newRow("listed") << "openAI" << "gpt-other" << 200 << listed << works << 2;
        QTest::newRow("missing") << "openAI" << "gpt-missing" << 200 << listed
                                 << "problem: Модели «gpt-missing» у OpenAI нет — проверь название" << 2;
        // Names are compared with their letter case. "GPT-6-luna" is therefore not the default
        // "gpt-6-luna", gets looked up, and is not in the list either.
        QTest::newRow("default in other letter case is looked up")
            << "openAI" << "GPT-6-luna" << 200 << listed << "problem: Модели «GPT-6-luna» у OpenAI нет — проверь название" << 2;
        QTest::newRow("empty list") << "openAI" << "gpt-other" << 200 << modelList({})
                                    << "problem: Модели «gpt-other» у OpenAI нет — проверь название" << 2;
        QTest::newRow("list fails: 500") << "openAI" << "gpt-missing" << 500 << listed << works << 2;
        // The list has to come with exactly 200. A 203 would pass as a success in verdict, but
        // here its body is not used, so "gpt-missing" goes unreported although the list lacks it.
        QTest::newRow("list answers 2xx other than 200") << "openAI" << "gpt-missing" << 203 << listed << works << 2;
        QTest::newRow("no data key") << "openAI" << "gpt-missing" << 200 << QByteArray("{\"models\":[]}") << works << 2;
        // One entry without a usable id makes the whole list unreadable. If such entries were
        // skipped, the list would be empty, "gpt-missing" would be missing from it, and the status
        // would be a problem instead of ok.
        QTest::newRow("entry without id") << "openAI" << "gpt-missing" << 200 << QByteArray("{\"data\":[{\"name\":\"a\"}]}")
                                          << works << 2;
        QTest::newRow("id not a string") << "openAI" << "gpt-missing" << 200 << QByteArray("{\"data\":[{\"id\":5}]}")
                                         << works << 2;
        QTest::newRow("not JSON") << "openAI" << "gpt-missing" << 200 << QByteArray("<html>") << works << 2;
        QTest::newRow("OpenRouter listed") << "openRouter" << "openai/gpt-x" << 200 << listed
                                           << "ok: Ключ OpenRouter работает" << 2;
        QTest::newRow("OpenRouter missing") << "openRouter" << "meta/llama" << 200 << listed
                                            << "problem: Модели «meta/llama» у OpenRouter нет — проверь название" << 2;
        QTest::newRow("OpenRouter default: no list") << "openRouter" << "" << 200 << modelList({})
                                                     << "ok: Ключ OpenRouter работает" << 1;
    }

    void modelRule()
    {
        QFETCH(QString, provider);
        QFETCH(QString, model);
        QFETCH(int, listStatus);
        QFETCH(QByteArray, listBody);
        QFETCH(QString, expected);
        QFETCH(int, requests);
        const SummaryProvider p = *SummaryProvider::fromRaw(provider);
        // A row without a model leaves the setting unwritten, which is the state of a user who has
        // not chosen one.
        if (!model.isEmpty())
            Settings::setSummaryModel(p, model);
        const QByteArray keyPath = p == SummaryProvider::OpenRouter ? "/openrouter/api/v1/key" : "/openai/v1/models";
        const QByteArray listPath = p == SummaryProvider::OpenRouter ? "/openrouter/api/v1/models" : "/openai/v1/models";
        // OpenAI's key check and model list share one address: the first answer accepts the key.
        m_server->enqueue(keyPath, {200, "{}"});
        // Queued answers are given out in the order of the requests. For OpenAI this one comes
        // second at the same address, so a 500 here fails the list and not the key; for OpenRouter
        // it is the first at an address of its own.
        m_server->enqueue(listPath, {listStatus, listBody});
        const auto status = awaited(Setup::checkSummary(p, QString(key)));
        QVERIFY(status);
        QCOMPARE(described(*status), expected);
        QCOMPARE(m_server->requests().size(), requests);
        // The count has been compared just above, so the second request is there to be looked at.
        // It must carry the key as well, since the list is asked for in the user's name.
        if (requests == 2) {
            QCOMPARE(m_server->requests().at(1).target, listPath);
            QCOMPARE(m_server->requests().at(1).header("authorization"), "Bearer " + key);
        }
        verifyNoSecretInAddresses(*m_server);
    }

    void aRefusedKeyFetchesNoList()
    {
        // A model other than the default would call for the list. The refused key ends the check
        // before that, so the user reads about the key and not about a model.
        Settings::setSummaryModel(SummaryProvider::OpenRouter, "meta/llama");
        m_server->reply("/openrouter/api/v1/key", {401});
        const auto status = awaited(Setup::checkSummary(SummaryProvider::OpenRouter, QString(key)));
        QVERIFY(status);
        QCOMPARE(described(*status), QString("problem: Ключ OpenRouter не подошёл"));
        QCOMPARE(m_server->requests().size(), 1);
    }

    // The none column keeps two results apart: a list that was read and has no models, and no list
    // at all. A 204 gives none although it is a success, and so does a 401 with a well-formed
    // body, because the status is judged before the body.
    void models_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("none");
        QTest::newRow("two") << 200 << modelList({"a", "b"}) << QStringList{"a", "b"} << false;
        QTest::newRow("empty") << 200 << modelList({}) << QStringList{} << false;
        QTest::newRow("extra keys ignored") << 200 << QByteArray("{\"data\":[{\"id\":\"a\",\"x\":1}],\"y\":2}")
                                            << QStringList{"a"} << false;
        QTest::newRow("204") << 204 << QByteArray() << QStringList{} << true;
        QTest::newRow("401") << 401 << modelList({"a"}) << QStringList{} << true;
        QTest::newRow("data not an array") << 200 << QByteArray("{\"data\":{}}") << QStringList{} << true;
    }

    void models()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        QFETCH(bool, none);
        m_server->reply("/openai/v1/models", {answer, body});
        const auto models = awaited(Setup::models(SummaryProvider::OpenAI, QString(key)));
        QVERIFY(models);
        QCOMPARE(!models->has_value(), none);
        // The first star opens what awaited returned, the second what models returned. The result
        // is a set, so neither the order of the ids nor a repeated one plays a part.
        if (!none)
            QCOMPARE(**models, QSet<QString>(expected.cbegin(), expected.cend()));
    }

    // Here 403 has its own text: the hub knows the token, but the model's terms are not accepted
    // yet. That asks something else of the user than a 401, where the token itself is wrong.
    void hubCheck_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("200") << 200 << "ok: Доступ к модели спикеров есть";
        QTest::newRow("401") << 401 << "problem: Токен не подошёл";
        QTest::newRow("403") << 403 << "problem: Токен рабочий, но условия модели не приняты";
        QTest::newRow("404") << 404 << "problem: Сервер ответил 404";
        QTest::newRow("500") << 500 << "problem: Сервер ответил 500";
    }

    void hubCheck()
    {
        QFETCH(int, answer);
        QFETCH(QString, expected);
        m_server->reply("/hub" + hubPath, {answer, "ignored"});
        const auto status = awaited(Setup::checkHuggingFace(QString(hubToken)));
        QVERIFY(status);
        QCOMPARE(described(*status), expected);
        QCOMPARE(m_server->requests().size(), 1);
        const auto &request = m_server->requests().first();
        // The status alone answers the question, so the check asks with HEAD and does not fetch
        // the file.
        QCOMPARE(request.method, QByteArray("HEAD"));
        QCOMPARE(request.target, "/hub" + hubPath);
        QCOMPARE(request.header("authorization"), "Bearer " + hubToken);
        verifyNoSecretInAddresses(*m_server);
    }

    // As with the summary key, an absent token is settled locally, without a request to the hub.
    void noTokenSendsNothing()
    {
        const auto status = awaited(Setup::checkHuggingFace(std::nullopt));
        QVERIFY(status);
        QCOMPARE(described(*status), QString("problem: Нет токена Hugging Face — без него спикеров не разметить"));
        QCOMPARE(m_server->requests().size(), 0);
    }

    // The authorization header may follow a redirect only within the same origin, that is the same
    // scheme, host name and port. Once it has been dropped it stays dropped, even when the chain
    // returns to the first server.
    void redirects_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("credentialed");
        for (const QString check : {"hub", "key", "models"}) {
            const QByteArray c = check.toLatin1();
            QTest::newRow(c + ": same origin") << check << "same origin" << true;
            QTest::newRow(c + ": another port") << check << "another port" << false;
            QTest::newRow(c + ": another address") << check << "another address" << false;
            QTest::newRow(c + ": another host name") << check << "another host name" << false;
            QTest::newRow(c + ": away and back") << check << "away and back" << false;
        }
    }

    void redirects()
    {
        QFETCH(QString, check);
        QFETCH(QString, where);
        QFETCH(bool, credentialed);
        // A second server on a port of its own. It listens in each row, also where the redirect
        // stays with the first server and nobody calls it.
        TestHttpServer other;
        QVERIFY(other.listen(QHostAddress(where == "another address" ? "127.0.0.2" : "127.0.0.1")));
        QUrl target;
        TestHttpServer *landing = &other;
        if (where == "same origin") {
            target = m_server->url("/landing");
            landing = m_server.get();
        } else if (where == "another host name") {
            // This leads to the same server and port under another name. Origins are compared by
            // name and not by the address behind it, so the header has to be dropped although the
            // same machine answers.
            target = QUrl(QStringLiteral("http://localhost:%1/landing").arg(m_server->port()));
            landing = m_server.get();
        } else if (where == "away and back") {
            // The chain is first server, then /away on the other one, then /landing on the first
            // again. Both later requests must come without the header.
            target = other.url("/away");
            other.reply("/away", TestHttpServer::redirect(m_server->url("/landing")));
            landing = m_server.get();
        } else {
            target = other.url("/landing");
        }

        const QByteArray first = check == "hub" ? "/hub" + hubPath
            : check == "key"                    ? QByteArray("/openrouter/api/v1/key")
                                                : QByteArray("/openrouter/api/v1/models");
        // The hub check meets a 307 and the other two a 302, so both kinds of temporary redirect
        // are covered.
        m_server->reply(first, TestHttpServer::redirect(target, check == "hub" ? 307 : 302));
        landing->reply("/landing", {200, modelList({"landed"})});

        // The checks return different types, so there are two futures and each row starts just one
        // of them. The other stays empty and must not be awaited.
        QFuture<Setup::Status> status;
        QFuture<std::optional<QSet<QString>>> models;
        if (check == "hub")
            status = Setup::checkHuggingFace(QString(hubToken));
        else if (check == "key")
            status = Setup::checkSummary(SummaryProvider::OpenRouter, QString(key));
        else
            models = Setup::models(SummaryProvider::OpenRouter, QString(key));

        if (check == "models") {
            const auto list = awaited(models);
            QVERIFY(list && list->has_value());
            // Only the landing page lists "landed", so this shows that the redirect was followed
            // and the last answer was the one read.
            QCOMPARE(**list, QSet<QString>{"landed"});
        } else {
            const auto result = awaited(status);
            QVERIFY(result);
            QVERIFY2(result->isOk(), qPrintable(described(*result)));
        }

        const QByteArray secret = "Bearer " + (check == "hub" ? hubToken : key);
        QCOMPARE(m_server->requests().first().header("authorization"), secret);
        QCOMPARE(landing->count("/landing"), 1);
        // Joins what both servers saw. The first request is skipped, as its header has been
        // checked above; every later one has to carry exactly the same secret or no authorization
        // header at all.
        for (const auto &request : m_server->requests() + other.requests()) {
            if (request.path() == first)
                continue;
            QCOMPARE(request.hasHeader("authorization"), credentialed);
            if (credentialed)
                QCOMPARE(request.header("authorization"), secret);
        }
        // One request and its landing make 2; the detour through the other server adds the third.
        QCOMPARE(m_server->requests().size() + other.requests().size(), where == "away and back" ? 3 : 2);
    }

    void redirectLoopsEnd()
    {
        // The address redirects to itself, so the chain ends only at the limit on redirects. The
        // last 302 is then judged like any other answer. The 11 allowed requests are the first one
        // and ten that follow redirects.
        m_server->reply("/hub" + hubPath, TestHttpServer::redirect(m_server->url("/hub" + hubPath)));
        const auto status = awaited(Setup::checkHuggingFace(QString(hubToken)));
        QVERIFY(status);
        QCOMPARE(described(*status), QString("problem: Сервер ответил 302"));
        QVERIFY(m_server->requests().size() <= 11);
    }

    // The keychain comes first and its value is used as it stands, blanks included, while a file's
    // content is trimmed. The result is either a token, which may be empty, or none; a file of
    // blanks gives the former, an unreadable one the latter. The last row is 65537 bytes, one more
    // than the 65536 that the limit allows.
    void token_data()
    {
        QTest::addColumn<QByteArray>("keychain");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("keychain, untrimmed, wins over the file") << QByteArray(" hf_kc ") << QByteArray("hf_file") << true
                                                                 << "< hf_kc >";
        QTest::newRow("file, trimmed") << QByteArray() << QByteArray("  hf_file \n") << true << "<hf_file>";
        QTest::newRow("file of blanks: empty token") << QByteArray() << QByteArray(" \n\t\n") << true << "<>";
        QTest::newRow("empty file: empty token") << QByteArray() << QByteArray() << true << "<>";
        QTest::newRow("no file") << QByteArray() << QByteArray() << false << "none";
        QTest::newRow("file not UTF-8") << QByteArray() << QByteArray("hf_\xff\xfe") << true << "none";
        QTest::newRow("file over 64 KiB: no token file") << QByteArray() << QByteArray(64 * 1024 + 1, 'h') << true
                                                        << "none";
    }

    void token()
    {
        QFETCH(QByteArray, keychain);
        QFETCH(QByteArray, file);
        QFETCH(bool, hasFile);
        QFETCH(QString, expected);
        if (!keychain.isEmpty())
            storeSecret("huggingface", keychain);
        // Whether there is a file is a column of its own, because an empty file and no file give
        // different results.
        if (hasFile)
            QVERIFY(writeFile(m_sandbox->home.file(".cache/huggingface/token"), file));
        const auto found = Setup::huggingFaceToken();
        // The angle brackets make blanks at the ends visible and keep an empty token apart from
        // "none".
        QCOMPARE(found ? "<" + *found + ">" : QString("none"), expected);
    }

    // Another program's pipe at the token's path must not hang the settings or the engine's start.
    void aTokenPathThatIsAPipeIsNoToken()
    {
        const QString path = m_sandbox->home.file(".cache/huggingface/token");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // Opening a pipe for reading normally waits until somebody opens it for writing, and
        // nobody does here. A lookup that simply opened the path would not return, so the test
        // would hang instead of failing at the comparison below.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QCOMPARE(Setup::huggingFaceToken(), std::optional<QString>());
    }

    // Follows an empty token through the whole check: the file is trimmed to nothing, that still
    // counts as a token, it is sent, and the server's 401 makes it a refused token and not a
    // missing one.
    void aBlankTokenFileSendsABareBearer()
    {
        readyForNetworkChecks();
        // The keychain wins over the file, so its token has to go before the file is looked at.
        m_sandbox->secrets->items.remove({QString::fromLatin1(Keychain::service), "huggingface"});
        QVERIFY(writeFile(m_sandbox->home.file(".cache/huggingface/token"), "  \n"));
        m_server->reply("/hub" + hubPath, {401});
        Setup setup;
        QVERIFY(awaited(setup.check()));
        QCOMPARE(described(setup.huggingFace()), QString("problem: Токен не подошёл"));
        QCOMPARE(m_server->count("/hub" + hubPath), 1);
        // The same check also asks OpenAI, with the real test key, so only the requests to the hub
        // are compared.
        for (const auto &request : m_server->requests())
            if (request.path() == "/hub" + hubPath)
                QCOMPARE(request.header("authorization"), QByteArray("Bearer "));
    }

    // An item that ends in a slash is made as a folder, any other as a file. In the engine's
    // folder the name alone is enough, be it file or folder. In the hub's cache a snapshot counts
    // only with its config.yaml, and one such snapshot suffices.
    void diarization_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("expected");
        const QString snapshots = "hub/models--pyannote--speaker-diarization-community-1/snapshots/";
        QTest::newRow("nothing") << QStringList{} << false;
        QTest::newRow("folder in the engine") << QStringList{"engine/diarization/"} << true;
        QTest::newRow("file in the engine") << QStringList{"engine/diarization"} << true;
        QTest::newRow("one snapshot of several is enough")
            << QStringList{snapshots + "aaa/", snapshots + "bbb/config.yaml", snapshots + "ccc/readme"} << true;
        QTest::newRow("snapshots without config.yaml") << QStringList{snapshots + "aaa/", snapshots + "bbb/readme"} << false;
        QTest::newRow("another model's snapshot")
            << QStringList{"hub/models--pyannote--other/snapshots/aaa/config.yaml"} << false;
    }

    void diarization()
    {
        QFETCH(QStringList, items);
        QFETCH(bool, expected);
        const QString root = m_sandbox->home.file("d");
        QDir().mkpath(root + "/engine");
        for (const QString &item : items) {
            if (item.endsWith('/'))
                QVERIFY(QDir().mkpath(root + '/' + item));
            else
                QVERIFY(writeFile(root + '/' + item, "x"));
        }
        // Both folders are passed in, so the rule is tested apart from the real locations. The
        // cache's default place under the home folder is compared separately on the next line.
        QCOMPARE(Setup::hasDiarization(root + "/engine", root + "/hub"), expected);
        QCOMPARE(Setup::hubCache(), m_sandbox->home.path() + "/.cache/huggingface/hub");
    }

    // A new Setup shows "checking" for all three until its first check. The two requests are one
    // for the key and one for the hub: the default model needs no list, and no speaker model is on
    // this computer.
    void checkSetsEveryStatus()
    {
        readyForNetworkChecks();
        m_server->reply("/openai/v1/models", {200, "{}"});
        m_server->reply("/hub" + hubPath, {200});
        Setup setup;
        QCOMPARE(setup.engine(), Setup::Status::checking());
        QCOMPARE(setup.summary(), Setup::Status::checking());
        QCOMPARE(setup.huggingFace(), Setup::Status::checking());
        QVERIFY(awaited(setup.check()));
        QCOMPARE(described(setup.engine()), QString("ok: uv, ffmpeg и scribe.py на месте"));
        QCOMPARE(described(setup.summary()), QString("ok: Ключ OpenAI работает"));
        QCOMPARE(described(setup.huggingFace()), QString("ok: Доступ к модели спикеров есть"));
        QVERIFY(!setup.hasProblems());
        QCOMPARE(m_server->requests().size(), 2);
        verifyNoSecretInAddresses(*m_server);
    }

    // The two network checks run side by side, but their results are shown in a fixed order. The
    // summary's answer is held back for 400 ms while the hub answers at once, so the hub's result
    // has to wait for its turn.
    void summaryIsShownBeforeTheSpeakerModel()
    {
        readyForNetworkChecks();
        m_server->reply("/openai/v1/models", {200, "{}", 400});
        m_server->reply("/hub" + hubPath, {200});
        Setup setup;
        QStringList order;
        connect(&setup, &Setup::summaryChanged, this, [&] { order << "summary"; });
        connect(&setup, &Setup::huggingFaceChanged, this, [&] { order << "huggingFace"; });
        const QFuture<void> done = setup.check();
        // The hub's request arrives while the summary's answer is still due, which shows that the
        // two are not sent one after the other. The 100 ms that follow give the hub's answer time
        // to come in, and still nothing may have been shown.
        QVERIFY(QTest::qWaitFor([&] { return m_server->count("/hub" + hubPath) == 1; }, 5000));
        QTest::qWait(100);
        QVERIFY(order.isEmpty());
        QVERIFY(awaited(done));
        QCOMPARE(order, (QStringList{"summary", "huggingFace"}));
    }

    void cloudProviderReadsNoKey()
    {
        auto counting = std::make_shared<CountingSecretStore>();
        // Takes the place of the sandbox's own store, so storeSecret would no longer reach the
        // store in use. The key is put into this one directly, to show that a key that exists is
        // not read for the cloud provider.
        Keychain::setStore(counting);
        installTools();
        m_sandbox->setSetting("summaryProvider", "cloud");
        m_sandbox->setSetting("recognition", "cloud");
        counting->items.insert({QString::fromLatin1(Keychain::service), "openai"}, key);
        Setup setup;
        QVERIFY(awaited(setup.check()));
        QCOMPARE(setup.summary(), Setup::Status::ok(QString()));
        QVERIFY(!counting->reads.contains("openai"));
        QVERIFY(!counting->reads.contains("openrouter"));
        QCOMPARE(m_server->requests().size(), 0);
    }

    // Recognition in the cloud is decided first: its text stays the same with or without a model
    // on this computer. Only local recognition looks for the model, and finding it makes the hub
    // unnecessary.
    void speakerModelWithoutRequests_data()
    {
        QTest::addColumn<QString>("recognition");
        QTest::addColumn<bool>("diarization");
        QTest::addColumn<QString>("expected");
        QTest::newRow("recognition in the cloud, token present") << "cloud" << false << "ok: Модель спикеров — в приложении";
        QTest::newRow("recognition in the cloud, model here") << "cloud" << true << "ok: Модель спикеров — в приложении";
        QTest::newRow("model on this computer") << "local" << true << "ok: Модель спикеров уже на этом компьютере";
    }

    void speakerModelWithoutRequests()
    {
        QFETCH(QString, recognition);
        QFETCH(bool, diarization);
        QFETCH(QString, expected);
        // The cloud provider keeps the summary off the network, so any request that the server
        // counts would be the hub check's.
        readyForNetworkChecks("cloud");
        m_sandbox->setSetting("recognition", recognition);
        if (diarization)
            QVERIFY(QDir().mkpath(Engine::project() + "/diarization"));
        Setup setup;
        QVERIFY(awaited(setup.check()));
        QCOMPARE(described(setup.huggingFace()), expected);
        QCOMPARE(m_server->requests().size(), 0);
    }

    void aSnapshotInTheHubCacheCounts()
    {
        readyForNetworkChecks("cloud");
        // The same rule as in the diarization test, but through a full check, which has to look in
        // the cache's default place by itself. A token is stored as well, and still the hub is not
        // asked.
        QVERIFY(writeFile(Setup::hubCache() + "/models--pyannote--speaker-diarization-community-1/snapshots/abc/config.yaml",
                          "x"));
        Setup setup;
        QVERIFY(awaited(setup.check()));
        QCOMPARE(described(setup.huggingFace()), QString("ok: Модель спикеров уже на этом компьютере"));
        QCOMPARE(m_server->requests().size(), 0);
    }

    // The engine is checked within the call to check(), so its new status can be read at once. The
    // two network statuses keep their old text and do not fall back to "checking" while the new
    // answers are on their way.
    void recheckKeepsEarlierAnswersUntilNewOnesArrive()
    {
        readyForNetworkChecks();
        m_server->reply("/openai/v1/models", {200, "{}"});
        m_server->reply("/hub" + hubPath, {200});
        Setup setup;
        QVERIFY(awaited(setup.check()));
        QVERIFY(setup.summary().isOk() && setup.huggingFace().isOk());

        QFile::remove(m_sandbox->searchFolder("system1") + "/uv");
        // The 300 ms delays keep the new answers out while the old ones are compared below.
        m_server->reply("/openai/v1/models", {401, "{}", 300});
        m_server->reply("/hub" + hubPath, {403, {}, 300});
        const QFuture<void> again = setup.check();
        QCOMPARE(described(setup.engine()), QString("problem: Нет uv — sudo apt install pipx && pipx install uv"));
        QCOMPARE(described(setup.summary()), QString("ok: Ключ OpenAI работает"));
        QCOMPARE(described(setup.huggingFace()), QString("ok: Доступ к модели спикеров есть"));
        QVERIFY(awaited(again));
        QCOMPARE(described(setup.summary()), QString("problem: Ключ OpenAI не подошёл"));
        QCOMPARE(described(setup.huggingFace()), QString("problem: Токен рабочий, но условия модели не приняты"));
    }

    // In the first row the newer check is done long before the older answers come in after 1200
    // ms. In the second the older ones arrive after 300 ms, while the newer check still waits. In
    // both cases the older answers must be dropped.
    void theLatestCheckWins_data()
    {
        QTest::addColumn<int>("olderDelay");
        QTest::addColumn<int>("newerDelay");
        QTest::newRow("older answers arrive last") << 1200 << 0;
        QTest::newRow("older answers arrive first") << 300 << 1200;
    }

    void theLatestCheckWins()
    {
        QFETCH(int, olderDelay);
        QFETCH(int, newerDelay);
        readyForNetworkChecks();
        // The answers go out in the order in which the requests arrive, so the first pair belongs
        // to the older check. It would give ok twice, which makes a late or early leak of it show
        // up in the list of shown texts.
        m_server->enqueue("/openai/v1/models", {200, "{}", olderDelay});
        m_server->enqueue("/openai/v1/models", {401, "{}", newerDelay});
        m_server->enqueue("/hub" + hubPath, {200, {}, olderDelay});
        m_server->enqueue("/hub" + hubPath, {401, {}, newerDelay});
        Setup setup;
        QStringList shown;
        connect(&setup, &Setup::summaryChanged, this, [&](const Setup::Status &s) { shown << described(s); });
        connect(&setup, &Setup::huggingFaceChanged, this, [&](const Setup::Status &s) { shown << described(s); });

        const QFuture<void> older = setup.check();
        // The older check's requests must be on their way before the newer one starts.
        QVERIFY(QTest::qWaitFor([&] { return m_server->requests().size() == 2; }, 5000));
        const QFuture<void> newer = setup.check();
        QVERIFY(awaited(newer));
        // The older check has lost, but its future must still finish, or whoever waits for it
        // would wait without end.
        QVERIFY(awaited(older));
        QCOMPARE(described(setup.summary()), QString("problem: Ключ OpenAI не подошёл"));
        QCOMPARE(described(setup.huggingFace()), QString("problem: Токен не подошёл"));
        // The signals are compared as a whole and not just the final state, so an older answer
        // that was shown for a moment and then replaced fails here too.
        QCOMPARE(shown, (QStringList{"problem: Ключ OpenAI не подошёл", "problem: Токен не подошёл"}));
        QCOMPARE(m_server->requests().size(), 4);
    }

    // A signal is sent only when kind or text differs from what is set. For the engine, the
    // initial "checking" again gives 0, ok "a" twice gives 1, problem "a" changes the kind and
    // gives 2, problem "b" changes the text and gives 3.
    void settersTellOnlyChanges()
    {
        Setup setup;
        QSignalSpy engine(&setup, &Setup::engineChanged);
        QSignalSpy summary(&setup, &Setup::summaryChanged);
        QSignalSpy hub(&setup, &Setup::huggingFaceChanged);
        setup.setEngine(Setup::Status::checking());
        QCOMPARE(engine.count(), 0);
        setup.setEngine(Setup::Status::ok("a"));
        setup.setEngine(Setup::Status::ok("a"));
        QCOMPARE(engine.count(), 1);
        setup.setEngine(Setup::Status::problem("a"));
        setup.setEngine(Setup::Status::problem("b"));
        QCOMPARE(engine.count(), 3);
        setup.setSummary(Setup::Status::ok(QString()));
        setup.setSummary(Setup::Status::ok(""));
        QCOMPARE(summary.count(), 1);
        setup.setHuggingFace(Setup::Status::problem("x"));
        setup.setHuggingFace(Setup::Status::problem("x"));
        QCOMPARE(hub.count(), 1);
        // The signal carries the new status itself, so a listener need not ask the object for it.
        QCOMPARE(hub.first().first().value<Setup::Status>(), Setup::Status::problem("x"));
    }

    // A problem's text is split at the first dash set in spaces: the title stands before it, the
    // detail after it. The engine's problem leads to the "about" tab, those of the summary and the
    // speaker model to the "summary" tab, and they are listed in that order.
    void problems_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<Setup::Status>("engine");
        QTest::addColumn<Setup::Status>("summary");
        QTest::addColumn<Setup::Status>("hub");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("hasProblems");
        using S = Setup::Status;
        QTest::newRow("all checking") << "openAI" << S::checking() << S::checking() << S::checking() << QStringList{}
                                      << false;
        QTest::newRow("all ok") << "openAI" << S::ok("a") << S::ok("") << S::ok("c") << QStringList{} << false;
        // A detail in words starts with a capital, so "будет" becomes "Будет". The install command
        // keeps its small letter, because a capital would break it, and gets a line break after
        // "&&", where a shell lets the command go on.
        QTest::newRow("three, in order")
            << "openAI" << S::problem("Нет uv — sudo apt install pipx && pipx install uv")
            << S::problem("Нет ключа OpenAI — будет только стенограмма, без резюме") << S::problem("Токен не подошёл")
            << QStringList{"Нет uv | sudo apt install pipx &&\npipx install uv | about",
                           "Нет ключа OpenAI | Будет только стенограмма, без резюме | summary",
                           "Токен не подошёл | <none> | summary"}
            << true;
        // Only the first separator splits. "a — b — c" gives the title "a" and the detail "B — c".
        QTest::newRow("two separators stay in the detail")
            << "openRouter" << S::ok("") << S::problem("a — b — c") << S::checking()
            << QStringList{"a | B — c | summary"} << true;
        // The list and the flag differ here: problems() leaves out the summary when the provider
        // is "cloud", while hasProblems() goes by the statuses as they are set and stays true.
        QTest::newRow("the cloud provider's summary is no problem")
            << "cloud" << S::ok("") << S::problem("Нет ключа — x") << S::ok("") << QStringList{} << true;
        QTest::newRow("empty text") << "openAI" << S::problem("") << S::ok("") << S::ok("")
                                    << QStringList{" | <none> | about"} << true;
        // A separator with nothing behind it gives no detail at all, not an empty one.
        QTest::newRow("nothing after the separator") << "openAI" << S::ok("") << S::ok("") << S::problem("Сломано — ")
                                                     << QStringList{"Сломано | <none> | summary"} << true;
    }

    void problems()
    {
        QFETCH(QString, provider);
        QFETCH(Setup::Status, engine);
        QFETCH(Setup::Status, summary);
        QFETCH(Setup::Status, hub);
        QFETCH(QStringList, expected);
        QFETCH(bool, hasProblems);
        m_sandbox->setSetting("summaryProvider", provider);
        Setup setup;
        // The statuses are set by hand and no check is run, so the test needs no answers from the
        // server.
        setup.setEngine(engine);
        setup.setSummary(summary);
        setup.setHuggingFace(hub);
        QStringList found;
        for (const auto &problem : setup.problems())
            found << described(problem);
        QCOMPARE(found, expected);
        QCOMPARE(setup.hasProblems(), hasProblems);
    }

    void publicServicesByDefault()
    {
        // init has pointed the services at the local server, so the defaults have to be restored
        // before they can be read. Nothing is sent to them here.
        Setup::resetServices();
        const Setup::Services services = Setup::services();
        QCOMPARE(services.openAI.host(), QString("api.openai.com"));
        QCOMPARE(services.openRouter.host(), QString("openrouter.ai"));
        QCOMPARE(services.huggingFace.host(), QString("huggingface.co"));
        QCOMPARE(services.timeout, std::chrono::milliseconds(60000));
        for (SummaryProvider p : {SummaryProvider::OpenAI, SummaryProvider::OpenRouter}) {
            const QUrl base = p == SummaryProvider::OpenAI ? services.openAI : services.openRouter;
            // The provider keeps a key check address of its own beside the services. Putting it
            // together again from the service's scheme and host and the provider's path fails if
            // the two name different hosts, or if the address has a port or a query.
            QCOMPARE(base.scheme() + "://" + base.host() + p.keyCheckURL()->path(), p.keyCheckURL()->toString());
        }
    }
};

// Runs without a graphical session, yet with an application object, which the event loop behind
// awaited needs. The moc file is included after it because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestSetup)
#include "tst_setup.moc"
