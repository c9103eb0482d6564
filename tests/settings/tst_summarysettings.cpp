// The page "Расшифровка" in a sandbox: its own home and settings, a keychain in memory that
// counts its writes, the setup checks pointed at a server on 127.0.0.1, and a clock the test
// moves itself, so the delays of the keys and the model are tested without sleeping.
#include "../engine/enginetestkit.h"
#include "engine/enginesettings.h"
#include "engine/setup.h"
#include "manualclock.h"
#include "permissionsbench.h"
#include "services/paths.h"
#include "services/reducemotion.h"
#include "engine/setupjob.h"
#include "settings/huggingfacesection.h"
#include "settings/librariesrow.h"
#include "settings/languages.h"
#include "settings/providerrows.h"
#include "settings/recognitionsection.h"
#include "settings/secretedits.h"
#include "settings/settingscontrols.h"
#include "settings/stylerows.h"
#include "settings/summarysettings.h"
#include "testhttpserver.h"
#include "testmain.h"
#include "ui/buttonstyles.h"
#include "ui/paragraph.h"
#include "ui/segmentedpicker.h"
#include "ui/setupbanner.h"
#include "ui/themedlabel.h"

#include <QDesktopServices>
#include <QFile>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using EngineTest::Sandbox;
using EngineTest::StandIn;

namespace {

// The keychain in memory, counting what is written and removed.
class CountingSecretStore : public MemorySecretStore {
public:
    bool store(const QString &service, const QString &account, const QByteArray &value) override
    {
        writes << account;
        return MemorySecretStore::store(service, account, value);
    }
    bool remove(const QString &service, const QString &account) override
    {
        removals << account;
        return MemorySecretStore::remove(service, account);
    }
    std::optional<QString> text(const QString &account) const
    {
        const auto it = items.constFind({QString::fromLatin1(Keychain::service), account});
        return it == items.cend() ? std::nullopt : std::optional<QString>(QString::fromUtf8(*it));
    }
    QStringList writes;
    QStringList removals;
};

// Takes the addresses the page asks the desktop to open.
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

class TestSummarySettings : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> m_sandbox;
    std::shared_ptr<CountingSecretStore> m_secrets;
    std::unique_ptr<TestHttpServer> m_server;
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<PermissionsBench> m_bench;
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<SummarySettings> m_page;
    Browser m_browser;

    void build()
    {
        m_page = std::make_unique<SummarySettings>(SettingsModels{*m_setup, m_bench->permissions(), m_clock});
        m_page->resize(651, 560);
        m_page->show();
    }

    ProviderRows &provider() const { return *m_page->provider(); }

    void storeKey(const QString &account, const QString &key)
    {
        m_secrets->store(QString::fromLatin1(Keychain::service), account, key.toUtf8());
        m_secrets->writes.clear();
    }

    // Clicks the option at `index` as the user would.
    static void pick(SegmentedPicker *picker, int index)
    {
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center().toPoint());
    }

    // Types `text` one character at a time, `gap` apart on the test's clock.
    void typeSlowly(QWidget *field, const QString &text, std::chrono::duration<double> gap)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (i > 0)
                m_clock->advance(gap);
            QTest::keyClicks(field, text.mid(i, 1));
        }
    }

    // The key checks the server was asked for: one per setup check with OpenAI or OpenRouter
    // and a stored key.
    int keyChecks() const { return m_server->count("/v1/models") + m_server->count("/api/v1/key"); }

    // Waits until `count` key checks have arrived, and a moment more for any stray one.
    void expectKeyChecks(int count)
    {
        QTRY_COMPARE_WITH_TIMEOUT(keyChecks(), count, 10000);
        QTest::qWait(150);
        QCOMPARE(keyChecks(), count);
    }

private Q_SLOTS:
    void initTestCase()
    {
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    void init()
    {
        m_sandbox = std::make_unique<Sandbox>();
        m_secrets = std::make_shared<CountingSecretStore>();
        Keychain::setStore(m_secrets);
        m_server = std::make_unique<TestHttpServer>();
        QVERIFY(m_server->listen());
        m_server->reply("/v1/models", {200, R"({"data":[{"id":"gpt-6-luna"},{"id":"gpt-4o"}]})"});
        m_server->reply("/api/v1/key", {200, "{}"});
        m_server->reply("/api/v1/models", {200, R"({"data":[{"id":"openai/gpt-6-luna"}]})"});
        Setup::Services services;
        services.openAI = m_server->url();
        services.openRouter = m_server->url();
        services.huggingFace = m_server->url(QStringLiteral("/hub"));
        services.timeout = 10s;
        Setup::setServices(services);
        m_clock = std::make_shared<ManualClock>();
        m_bench = std::make_unique<PermissionsBench>(m_sandbox->home.path());
        m_setup = std::make_unique<Setup>();
        Settings::setRecognition(Recognition::Cloud);
        Settings::setSummaryProvider(SummaryProvider::OpenAI);
        m_browser.opened.clear();
    }

    void cleanup()
    {
        m_page.reset();
        m_setup.reset();
        m_bench.reset();
        Setup::resetServices();
        m_server.reset();
        m_sandbox.reset();
    }

    // ---- keys -----------------------------------------------------------------------------------

    void aKeyIsWrittenOnceAfterTheLastKeystroke()
    {
        build();
        typeSlowly(provider().keyField(), QStringLiteral("sk-live"), 0.5s);
        m_clock->advance(0.69s);
        QCOMPARE(m_secrets->writes, QStringList{});
        m_clock->advance(0.02s);
        QCOMPARE(m_secrets->writes, QStringList{"openai"});
        QCOMPARE(m_secrets->text("openai"), std::optional<QString>("sk-live"));
        expectKeyChecks(1);
        QCOMPARE(m_server->requests().last().header("authorization"), QByteArray("Bearer sk-live"));
        QTRY_COMPARE(provider().status()->text(), QString("Ключ OpenAI работает"));
        m_clock->advance(5s);
        QCOMPARE(m_secrets->writes.size(), 1);
    }

    // A key typed just before the page goes away is kept, not dropped.
    void aKeyTypedJustBeforeThePageGoesIsWritten()
    {
        build();
        QTest::keyClicks(provider().keyField(), QStringLiteral("sk-late"));
        m_clock->advance(0.3s);
        QCOMPARE(m_secrets->writes, QStringList{});
        m_page.reset();
        QCOMPARE(m_secrets->writes, QStringList{"openai"});
        QCOMPARE(m_secrets->text("openai"), std::optional<QString>("sk-late"));
        expectKeyChecks(1);
    }

    void showingThePageWritesNothing()
    {
        storeKey(QStringLiteral("openai"), QStringLiteral("sk-stored"));
        storeKey(QStringLiteral("openrouter"), QStringLiteral("sk-or-stored"));
        build();
        QCOMPARE(provider().keyField()->text(), QString("sk-stored"));
        m_clock->advance(3s);
        m_page.reset();
        build();
        m_clock->advance(3s);
        m_page.reset();
        QCOMPARE(m_secrets->writes, QStringList{});
        QCOMPARE(m_secrets->removals, QStringList{});
        expectKeyChecks(0);
    }

    void whatATypedKeyBecomes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("kept");
        QTest::addColumn<QString>("status");

        QTest::newRow("a new key") << QString() << "sk-new" << std::optional<QString>("sk-new") << "Ключ OpenAI работает";
        QTest::newRow("spaces around it are trimmed")
            << QString() << "  sk-spaced  " << std::optional<QString>("sk-spaced") << "Ключ OpenAI работает";
        QTest::newRow("emptying the field deletes the key")
            << "sk-old" << QString() << std::optional<QString>()
            << "Нет ключа OpenAI — будет только стенограмма, без резюме";
    }

    void whatATypedKeyBecomes()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, kept);
        QFETCH(QString, status);
        if (!stored.isEmpty())
            storeKey(QStringLiteral("openai"), stored);
        build();
        QLineEdit *field = provider().keyField();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        m_clock->advance(0.7s);
        QCOMPARE(m_secrets->text("openai"), kept);
        // The field keeps what was typed until the page is built anew.
        QCOMPARE(field->text(), typed);
        QTRY_COMPARE(provider().status()->text(), status);
    }

    // A password store that refuses: the page says so where the check's result stands, and
    // nothing the person typed is taken away, also across a switch of provider.
    void aRefusedKeyIsToldAndKept()
    {
        m_secrets->failStores = true;
        build();
        QLineEdit *field = provider().keyField();
        QTest::keyClicks(field, QStringLiteral("sk-typed"));
        m_clock->advance(0.71s);
        QCOMPARE(m_secrets->writes, QStringList{"openai"});
        QCOMPARE(m_secrets->text("openai"), std::nullopt);
        QTRY_COMPARE(provider().status()->text(), QString("Ключ не сохранился\u00A0— нет доступа к хранилищу паролей"));
        QVERIFY(provider().status()->status().isProblem());
        QVERIFY(provider().retryButton()->isHidden());
        QCOMPARE(field->text(), QString("sk-typed"));

        pick(provider().providerPicker(), 2);
        QCOMPARE(field->text(), QString());
        QVERIFY(provider().status()->text() != QString("Ключ не сохранился\u00A0— нет доступа к хранилищу паролей"));
        pick(provider().providerPicker(), 1);
        QCOMPARE(field->text(), QString("sk-typed"));
        QCOMPARE(provider().status()->text(), QString("Ключ не сохранился\u00A0— нет доступа к хранилищу паролей"));

        // Once the store takes it, the check speaks again.
        m_secrets->failStores = false;
        QTest::keyClicks(field, QStringLiteral("2"));
        m_clock->advance(0.71s);
        QCOMPARE(m_secrets->text("openai"), std::optional<QString>("sk-typed2"));
        QTRY_COMPARE(provider().status()->text(), QString("Ключ OpenAI работает"));
    }

    // Only the accounts typed into are written: a key another window stored meanwhile stays.
    void onlyEditedAccountsAreWritten()
    {
        storeKey(QStringLiteral("openai"), QStringLiteral("sk-a"));
        storeKey(QStringLiteral("openrouter"), QStringLiteral("sk-or-page-saw-this"));
        build();
        storeKey(QStringLiteral("openrouter"), QStringLiteral("sk-or-written-elsewhere"));
        QTest::keyClicks(provider().keyField(), QStringLiteral("-more"));
        m_clock->advance(0.7s);
        QCOMPARE(m_secrets->writes, QStringList{"openai"});
        QCOMPARE(m_secrets->text("openai"), std::optional<QString>("sk-a-more"));
        QCOMPARE(m_secrets->text("openrouter"), std::optional<QString>("sk-or-written-elsewhere"));
    }

    // The token and the keys wait apart: typing one never puts off the other.
    void theTokenWaitsApartFromTheKeys()
    {
        Settings::setRecognition(Recognition::Local);
        build();
        QVERIFY(!m_page->huggingFace()->isHidden());
        QTest::keyClicks(provider().keyField(), QStringLiteral("sk-k"));
        m_clock->advance(0.4s);
        QTest::keyClicks(m_page->huggingFace()->tokenField(), QStringLiteral("hf_t"));
        m_clock->advance(0.3s);
        QCOMPARE(m_secrets->writes, QStringList{"openai"});
        m_clock->advance(0.4s);
        QCOMPARE(m_secrets->writes, (QStringList{"openai", "huggingface"}));
        QCOMPARE(m_secrets->text("huggingface"), std::optional<QString>("hf_t"));
        // The speaker-model check went to the hub with the new token.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->count("/hub/pyannote/speaker-diarization-community-1/resolve/main/config.yaml") >= 1,
                                 10000);
    }

    // The speaker model's token goes through the same store: a refusal is told under it too.
    void aRefusedTokenIsToldAndKept()
    {
        Settings::setRecognition(Recognition::Local);
        m_secrets->failStores = true;
        build();
        QLineEdit *field = m_page->huggingFace()->tokenField();
        QTest::keyClicks(field, QStringLiteral("hf_typed"));
        m_clock->advance(0.71s);
        QCOMPARE(m_secrets->writes, QStringList{"huggingface"});
        QTRY_COMPARE(m_page->huggingFace()->status()->text(),
                     QString("Ключ не сохранился\u00A0— нет доступа к хранилищу паролей"));
        QCOMPARE(field->text(), QString("hf_typed"));
    }

    // ---- provider and model ---------------------------------------------------------------------

    void switchingTheProviderChecksAtOnce()
    {
        storeKey(QStringLiteral("openai"), QStringLiteral("sk-a"));
        storeKey(QStringLiteral("openrouter"), QStringLiteral("sk-or-b"));
        build();
        QVERIFY(!provider().keyField()->isHidden());
        pick(provider().providerPicker(), 2);
        QCOMPARE(Settings::summaryProvider(), std::optional<SummaryProvider>(SummaryProvider::OpenRouter));
        expectKeyChecks(1);
        QCOMPARE(m_server->requests().last().path(), QByteArray("/api/v1/key"));
        QCOMPARE(provider().keyField()->text(), QString("sk-or-b"));
        QCOMPARE(provider().keyField()->placeholderText(), QString("sk-or-…"));
        QCOMPARE(provider().keysLink()->text(), QString("Где взять ключ OpenRouter"));
        QCOMPARE(provider().modelPicker()->labels(), (QStringList{"openai/gpt-6-luna — по умолчанию", "Другая…"}));

        // The cloud service shows the picker alone.
        pick(provider().providerPicker(), 0);
        QCOMPARE(Settings::summaryProvider(), std::optional<SummaryProvider>(SummaryProvider::Cloud));
        for (QWidget *row : {static_cast<QWidget *>(provider().keyField()), static_cast<QWidget *>(provider().modelPicker()),
                             static_cast<QWidget *>(provider().status()), provider().keyLine()})
            QVERIFY(!row->isVisibleTo(m_page.get()));

        pick(provider().providerPicker(), 1);
        QCOMPARE(provider().keyField()->text(), QString("sk-a"));
        QCOMPARE(provider().keyField()->placeholderText(), QString("sk-…"));
        QVERIFY(provider().keyField()->isVisibleTo(m_page.get()));
        expectKeyChecks(2);
        // The provider's own page opens from the key line.
        provider().keysLink()->click();
        QCOMPARE(m_browser.opened, QList<QUrl>{SummaryProvider(SummaryProvider::OpenAI).keysURL()});
    }

    void theModelPickerFollowsTheStoredModel_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("custom");
        QTest::newRow("nothing stored") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>("") << false;
        QTest::newRow("auto is a name of the user's own") << std::optional<QString>("auto") << true;
        QTest::newRow("a name") << std::optional<QString>("gpt-4o") << true;
    }

    void theModelPickerFollowsTheStoredModel()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, custom);
        if (stored)
            Settings::setSummaryModel(SummaryProvider::OpenAI, *stored);
        build();
        QCOMPARE(provider().modelPicker()->labels(), (QStringList{"gpt-6-luna — по умолчанию", "Другая…"}));
        QCOMPARE(provider().modelPicker()->value(), custom ? QString("custom") : QString("default"));
        QCOMPARE(provider().modelNameRow()->isVisibleTo(m_page.get()), custom);
        QCOMPARE(provider().modelField()->text(), stored.value_or(QString()));
        QCOMPARE(provider().modelField()->placeholderText(), QString("gpt-6-luna"));

        // The default option clears the stored model; "Другая…" keeps it.
        provider().modelPicker()->pick(QStringLiteral("default"));
        QCOMPARE(Settings::summaryModel(), std::optional<QString>(""));
        QVERIFY(!provider().modelNameRow()->isVisibleTo(m_page.get()));
        provider().modelPicker()->pick(QStringLiteral("custom"));
        QVERIFY(provider().modelNameRow()->isVisibleTo(m_page.get()));
        QCOMPARE(Settings::summaryModel(), std::optional<QString>(""));
    }

    void theModelIsCheckedOnceAfterTheLastEdit()
    {
        Settings::setSummaryProvider(SummaryProvider::OpenRouter);
        storeKey(QStringLiteral("openrouter"), QStringLiteral("sk-or-b"));
        build();
        provider().modelPicker()->pick(QStringLiteral("custom"));
        typeSlowly(provider().modelField(), QStringLiteral("mistral"), 0.6s);
        // Every keystroke is stored as it comes.
        QCOMPARE(Settings::summaryModelOpenRouter(), std::optional<QString>("mistral"));
        QCOMPARE(Settings::summaryModel(), std::optional<QString>());
        m_clock->advance(0.99s);
        expectKeyChecks(0);
        m_clock->advance(0.02s);
        expectKeyChecks(1);
        QTRY_COMPARE(provider().status()->text(), QString("Модели «mistral» у OpenRouter нет — проверь название"));
        QVERIFY(provider().retryButton()->isVisibleTo(m_page.get()));
        provider().retryButton()->click();
        expectKeyChecks(2);
    }

    // ---- recognition ----------------------------------------------------------------------------

    void nothingIsStoredUntilTheUserPicks_data()
    {
        QTest::addColumn<std::optional<QString>>("cloudURL");
        QTest::addColumn<QString>("shown");
        // Without a ready local environment: the cloud only when there is one to send the sound to.
        QTest::newRow("no address") << std::optional<QString>() << "local";
        QTest::newRow("an address it cannot use") << std::optional<QString>("http://stt.example.org") << "local";
        QTest::newRow("an address") << std::optional<QString>("https://stt.example.org") << "cloud";
    }

    void nothingIsStoredUntilTheUserPicks()
    {
        QFETCH(std::optional<QString>, cloudURL);
        QFETCH(QString, shown);
        Defaults::standard().remove(QStringLiteral("recognition"));
        if (cloudURL)
            Defaults::standard().set(QStringLiteral("cloudURL"), *cloudURL);
        build();
        QCOMPARE(m_page->recognition()->wherePicker()->value(), shown);
        QVERIFY(!Settings::recognition());
        m_page.reset();
        QVERIFY(!Defaults::standard().contains(QStringLiteral("recognition")));
    }

    void pickingTheRecognitionChecksOnce()
    {
        storeKey(QStringLiteral("openai"), QStringLiteral("sk-a"));
        build();
        QVERIFY(m_page->huggingFace()->isHidden());
        m_page->recognition()->wherePicker()->pick(QStringLiteral("local"));
        QCOMPARE(Settings::recognition(), std::optional<Recognition>(Recognition::Local));
        expectKeyChecks(1);
        QCOMPARE(m_page->recognition()->footerText(),
                 QString("Бесплатно, звук не покидает этот компьютер. Час созвона — несколько минут работы процессора."));
        // No speaker model here yet: the token section shows.
        QVERIFY(!m_page->huggingFace()->isHidden());
        m_page->recognition()->wherePicker()->pick(QStringLiteral("cloud"));
        expectKeyChecks(2);
        QVERIFY(m_page->huggingFace()->isHidden());
    }

    void theCloudFooterNamesTheServer_data()
    {
        QTest::addColumn<std::optional<QString>>("cloudURL");
        QTest::addColumn<QString>("footer");
        const QString notSet = "Облачный сервис не настроен: укажи адрес своего сервиса выше";
        QTest::newRow("unset") << std::optional<QString>() << notSet;
        QTest::newRow("blank") << std::optional<QString>("  ") << notSet;
        QTest::newRow("host") << std::optional<QString>("https://stt.example.org/v1")
                              << "Звук распознаётся на сервере stt.example.org";
        QTest::newRow("host and port") << std::optional<QString>("http://127.0.0.1:8000")
                                       << "Звук распознаётся на сервере 127.0.0.1:8000";
        QTest::newRow("no address at all") << std::optional<QString>("not an address") << notSet;
        QTest::newRow("plain http elsewhere") << std::optional<QString>("http://stt.example.org") << notSet;
    }

    void theCloudFooterNamesTheServer()
    {
        QFETCH(std::optional<QString>, cloudURL);
        QFETCH(QString, footer);
        if (cloudURL)
            Defaults::standard().set(QStringLiteral("cloudURL"), *cloudURL);
        build();
        QCOMPARE(m_page->recognition()->footerText(), footer);
        // The field shows what is stored, usable or not, so the person sees what to fix.
        QCOMPARE(m_page->recognition()->addressField()->text(), cloudURL.value_or(QString()).trimmed());
    }

    void theAddressIsCheckedAsItIsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("https") << "https://stt.example.org/v1" << std::optional<QString>("https://stt.example.org/v1")
                               << QString();
        QTest::newRow("loopback http") << "http://127.0.0.1:8000" << std::optional<QString>("http://127.0.0.1:8000")
                                       << QString();
        QTest::newRow("plain http elsewhere") << "http://stt.example.org" << std::optional<QString>()
                                              << "Без https можно только к этому компьютеру";
        QTest::newRow("not an address") << "stt" << std::optional<QString>() << "Нужен адрес вида https://сервер";
        const QString login = "Адрес без имени и пароля\u00A0— ключи лежат в хранилище паролей";
        QTest::newRow("user and password") << "https://anna:s3cret@stt.example.org/v1" << std::optional<QString>()
                                           << login;
        QTest::newRow("user only") << "https://anna@stt.example.org" << std::optional<QString>() << login;
        QTest::newRow("password only") << "https://:s3cret@stt.example.org" << std::optional<QString>() << login;
        QTest::newRow("nothing") << QString() << std::optional<QString>()
                                 << "Совместимый с OpenAI, без «/v1»";
    }

    void theAddressIsCheckedAsItIsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, subtitle);
        // An address from before, replaced by what is typed.
        Defaults::standard().set(QStringLiteral("cloudURL"), QStringLiteral("https://old.example.org"));
        build();
        RecognitionSection &section = *m_page->recognition();
        QVERIFY(section.addressRow()->isVisible());
        QLineEdit *field = section.addressField();
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        QCOMPARE(Defaults::standard().string(QStringLiteral("cloudURL")), stored);
        QCOMPARE(field->text(), typed);
        // A refusal stands whole under the title; any other line is the row's subtitle.
        const bool refused = !section.addressProblem()->isHidden();
        QCOMPARE(refused ? section.addressProblem()->text() : section.addressRow()->subtitle(), subtitle);
        QVERIFY(!refused || section.addressRow()->subtitle().isEmpty());
        QFile file(Paths::settingsFile());
        QVERIFY(!file.open(QIODevice::ReadOnly) || !file.readAll().contains("anna"));
        QCOMPARE(section.footerText(), stored ? "Звук распознаётся на сервере " + QUrl(*stored).authority()
                                              : QString("Облачный сервис не настроен: укажи адрес своего сервиса выше"));
    }

    // The address is asked for while the cloud recognises speech or writes the summaries.
    void theAddressRowFollowsTheCloud()
    {
        Settings::setRecognition(Recognition::Local);
        build();
        RecognitionSection &section = *m_page->recognition();
        QVERIFY(section.addressRow()->isHidden());
        pick(provider().providerPicker(), 0);
        QVERIFY(!section.addressRow()->isHidden());
        pick(provider().providerPicker(), 1);
        QVERIFY(section.addressRow()->isHidden());
        section.wherePicker()->pick(QStringLiteral("cloud"));
        QVERIFY(!section.addressRow()->isHidden());
    }

    // The speaker model is looked for in the hub's cache: once it is there, no token is asked for.
    void theTokenSectionGoesWhenTheSpeakerModelIsHere()
    {
        Settings::setRecognition(Recognition::Local);
        const QString snapshot = Setup::hubCache() + "/models--pyannote--speaker-diarization-community-1/snapshots/abc";
        QVERIFY(EngineTest::writeFile(snapshot + "/config.yaml", "pipeline: {}\n"));
        QVERIFY(Setup::hasDiarization(Engine::project(), Setup::hubCache()));
        build();
        QVERIFY(m_page->huggingFace()->isHidden());
    }

    void theHubLinksOpenTheHubPages()
    {
        Settings::setRecognition(Recognition::Local);
        build();
        m_page->huggingFace()->termsLink()->click();
        m_page->huggingFace()->tokensLink()->click();
        QCOMPARE(m_browser.opened, (QList<QUrl>{m_server->url("/hub/pyannote/speaker-diarization-community-1"),
                                                 m_server->url("/hub/settings/tokens")}));
        QCOMPARE(m_page->huggingFace()->tokenField()->placeholderText(), QString("hf_… или пусто, если делал hf auth login"));
        QCOMPARE(m_page->huggingFace()->tokenField()->echoMode(), QLineEdit::Password);
    }

    // Only web pages open, whatever an address was set to.
    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << QUrl("https://openrouter.ai/settings/keys") << true;
        QTest::newRow("http") << QUrl("http://127.0.0.1:8000/") << true;
        QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
        QTest::newRow("a program's scheme") << QUrl("steam://run/1") << false;
        QTest::newRow("javascript") << QUrl("javascript:alert(1)") << false;
        QTest::newRow("no host") << QUrl("https:///path") << false;
    }

    void onlyWebAddressesOpen()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, opens);
        QCOMPARE(openWebLink(url), opens);
        QCOMPARE(m_browser.opened, opens ? QList<QUrl>{url} : QList<QUrl>{});
    }

    // ---- the libraries of recognition on this computer -----------------------------------------

    void theLibrariesRowShowsWhileTheyAreMissing()
    {
        build();
        LibrariesRow *row = m_page->recognition()->librariesRow();
        QVERIFY(row->isHidden());
        m_page->recognition()->wherePicker()->pick(QStringLiteral("local"));
        QVERIFY(!row->isHidden());
        QCOMPARE(row->title(), QString("Библиотеки распознавания — около 3 ГБ"));
        QCOMPARE(row->subtitle(), QString("Иначе скачаются при первой расшифровке"));
        QVERIFY(row->downloadButton()->isVisibleTo(row));
        m_page->recognition()->wherePicker()->pick(QStringLiteral("cloud"));
        QVERIFY(row->isHidden());
    }

    void aPreparationShowsItsLinesAndTheRowGoes()
    {
        Settings::setRecognition(Recognition::Local);
        storeKey(QStringLiteral("openai"), QStringLiteral("sk-a"));
        StandIn uv(m_sandbox->places.tools, "uv",
                   "if [ \"$1\" = sync ]; then\n"
                   "  echo 'Resolved 3 packages' >&2; echo '   ' >&2; echo 'Installed 3 packages' >&2\n"
                   "fi\nexit 0");
        QVERIFY(uv.ok);
        build();
        LibrariesRow *row = m_page->recognition()->librariesRow();
        QStringList seen;
        connect(&Engine::preparation(), &Engine::SetupJob::line, row, [row, &seen] { seen << row->subtitle(); });
        QSignalSpy ended(&Engine::preparation(), &Engine::SetupJob::finished);
        row->downloadButton()->click();
        // At once, before uv has said anything.
        QCOMPARE(row->subtitle(), QString("Начинаю…"));
        QVERIFY(row->spinner()->isVisibleTo(row));
        QVERIFY(!row->downloadButton()->isVisibleTo(row));
        QVERIFY(ended.wait(20000));
        QCOMPARE(seen, (QStringList{"Resolved 3 packages", "Installed 3 packages"}));
        QVERIFY(Engine::hasLocalEnvironment());
        QVERIFY(row->isHidden());
        // The setup checks follow the new environment.
        expectKeyChecks(1);
    }

    // A failed preparation says why and offers the button again.
    void aFailedPreparationShowsItsTextWithTheButton()
    {
        Settings::setRecognition(Recognition::Local);
        StandIn uv(m_sandbox->places.tools, "uv", "echo 'error: No space left on device (os error 28)' >&2\nexit 1");
        QVERIFY(uv.ok);
        build();
        LibrariesRow *row = m_page->recognition()->librariesRow();
        QSignalSpy ended(&Engine::preparation(), &Engine::SetupJob::finished);
        row->prepareLocal();
        QVERIFY(ended.wait(20000));
        QCOMPARE(row->state(), LibrariesRow::State::Failed);
        QCOMPARE(row->subtitle(), QString("error: No space left on device (os error 28)"));
        QVERIFY(row->downloadButton()->isVisibleTo(row));
        QVERIFY(!row->spinner()->isVisibleTo(row));
        QVERIFY(!row->isHidden());
    }

    // A second press, or a page built while uv runs, joins the run under way.
    void aSecondRequestJoinsTheRunningPreparation()
    {
        Settings::setRecognition(Recognition::Local);
        StandIn uv(m_sandbox->places.tools, "uv",
                   "echo run >> \"$record.runs\"\necho 'Downloading torch' >&2\n"
                   "while [ ! -f \"$record.go\" ]; do sleep 0.05; done\nexit 3");
        QVERIFY(uv.ok);
        build();
        m_page->recognition()->librariesRow()->downloadButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(Engine::preparation().lastLine(), QString("Downloading torch"), 20000);

        m_page.reset();
        build();
        LibrariesRow *row = m_page->recognition()->librariesRow();
        QCOMPARE(row->state(), LibrariesRow::State::Preparing);
        QCOMPARE(row->subtitle(), QString("Downloading torch"));
        QVERIFY(row->spinner()->isVisibleTo(row));
        LibrariesRow second(*m_setup);
        second.follow(Recognition::Local);
        second.prepareLocal();
        QCOMPARE(second.subtitle(), QString("Downloading torch"));

        QSignalSpy ended(&Engine::preparation(), &Engine::SetupJob::finished);
        QVERIFY(EngineTest::writeFile(uv.path() + ".go", "go"));
        QVERIFY(ended.wait(20000));
        QCOMPARE(row->state(), LibrariesRow::State::Failed);
        QCOMPARE(second.state(), LibrariesRow::State::Failed);
        QCOMPARE(row->subtitle(), QString("Downloading torch"));
        QFile runs(uv.path() + ".runs");
        QVERIFY(runs.open(QIODevice::ReadOnly));
        QCOMPARE(runs.readAll(), QByteArray("run\n"));
    }

    // ---- languages and style --------------------------------------------------------------------

    void theLanguagesAreTheFourteenInOrder()
    {
        build();
        const QStringList names{"Русский",   "Английский", "Немецкий", "Французский", "Испанский",
                                "Итальянский", "Португальский", "Нидерландский", "Польский", "Украинский",
                                "Турецкий",  "Японский",   "Китайский", "Корейский"};
        SettingsCombo *call = m_page->recognition()->languagePicker();
        QCOMPARE(call->labels(), (QStringList{"Автоматически", ""} + names));
        QCOMPARE(call->values(), (QStringList{"auto"} + Languages::codes()));
        QCOMPARE(call->value(), QString("auto"));
        SettingsCombo *summary = m_page->style()->languagePicker();
        QCOMPARE(summary->labels(), (QStringList{"Как у приложения — Русский", "Как на созвоне", ""} + names));
        QCOMPARE(summary->values(), (QStringList{"app", "call"} + Languages::codes()));
        QCOMPARE(summary->value(), QString("app"));
        QCOMPARE(Languages::label("xx"), QString("xx"));

        call->pick("de");
        QCOMPARE(Settings::callLanguage(), QString("de"));
        summary->pick("call");
        QCOMPARE(Settings::summaryLanguage(), QString("call"));
    }

    void theStyleIsStoredAsItChanges()
    {
        build();
        StyleRows &style = *m_page->style();
        QCOMPARE(style.detailPicker()->current(), 1);
        QCOMPARE(style.detailRow()->subtitle(), QString("Что обсуждали и к чему пришли: 3–7 пунктов"));
        pick(style.detailPicker(), 2);
        QCOMPARE(Settings::summaryDetail(), QString("detailed"));
        QCOMPARE(style.detailRow()->subtitle(), QString("С доводами, цифрами и именами: 6–12 пунктов"));

        QCOMPARE(style.notesField()->shownLines(), 2);
        QTest::keyClicks(style.notesField(), QStringLiteral("  brief "));
        QCOMPARE(Settings::summaryNotes(), QString("  brief "));
        for (int line = 0; line < 7; ++line)
            QTest::keyClick(style.notesField(), Qt::Key_Return);
        QCOMPARE(style.notesField()->shownLines(), 5);
        // No setup check follows a change of style.
        expectKeyChecks(0);
    }

    // A setting another window writes shows at once on the page.
    void thePageFollowsAnotherWindow()
    {
        build();
        Settings::setSummaryProvider(SummaryProvider::OpenRouter);
        QCOMPARE(provider().providerPicker()->current(), 2);
        Settings::setRecognition(Recognition::Local);
        QCOMPARE(m_page->recognition()->wherePicker()->value(), QString("local"));
        Settings::setSummaryNotes(QStringLiteral("из онбординга"));
        QCOMPARE(m_page->style()->notesField()->toPlainText(), QString("из онбординга"));
        Settings::setSummaryDetail(QStringLiteral("short"));
        QCOMPARE(m_page->style()->detailPicker()->current(), 0);
    }
};

QTEST_MAIN(TestSummarySettings)
#include "tst_summarysettings.moc"
