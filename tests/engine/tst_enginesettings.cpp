// The recognition and summary settings as the engine and the other windows read them.

#include "engine/enginesettings.h"
#include "enginetestkit.h"
#include "testmain.h"

#include "engine/recognition.h"
#include "engine/summaryprovider.h"
#include "engine/summarystyle.h"
#include "services/settings.h"

#include <QTest>

using namespace EngineTest;

namespace {

// Stores each pair as its own setting before the code under test reads anything. An empty set
// writes nothing, which is how the rows with `Vars()` reach the defaults.
void applySettings(Sandbox &sandbox, const Vars &settings)
{
    // Explicit iterators are needed because a range-based for over a Qt map yields the values
    // without their keys.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        sandbox.setSetting(it.key(), it.value());
}

} // namespace

// Each slot with a `_data` partner runs once per row, and each run that reads settings builds its
// own `Sandbox`, fills it and only then asks for the value in force. Nothing is carried from one
// row to the next on purpose, so a row must state everything its result depends on.
// `rawValuesAreExact` and `detailHints` need no sandbox because they only convert values.
class TestEngineSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix an order of precedence: a valid stored value, then the marker of a local
    // environment, then a usable cloud address, and local when none of these applies.
    void recognitionCurrent_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("localMarker");
        QTest::addColumn<QString>("cloudURL");
        QTest::addColumn<QString>("expected");
        const QString cloud = "https://stt.example.test";
        QTest::newRow("stored cloud wins over a local environment") << "cloud" << true << QString() << "cloud";
        QTest::newRow("stored local without an environment") << "local" << false << cloud << "local";
        QTest::newRow("unset with a local environment") << "" << true << cloud << "local";
        QTest::newRow("unset without one, with a cloud address") << "" << false << cloud << "cloud";
        // Plain http is accepted for the loopback address, while the same scheme with a named
        // host, two rows below, counts as no address and gives local.
        QTest::newRow("unset without one, loopback address") << "" << false << "http://127.0.0.1:8000" << "cloud";
        QTest::newRow("unset without one, no cloud address") << "" << false << QString() << "local";
        QTest::newRow("unset without one, an address it cannot use") << "" << false << "http://stt.example.test"
                                                                      << "local";
        // The cloud address makes this row telling: if "Local" were matched without regard to case
        // the result would be local, but it is ignored and the address decides.
        QTest::newRow("wrong case counts as unset") << "Local" << false << cloud << "cloud";
        QTest::newRow("wrong case, local environment") << "Local" << true << cloud << "local";
    }

    void recognitionCurrent()
    {
        QFETCH(QString, stored);
        QFETCH(bool, localMarker);
        QFETCH(QString, cloudURL);
        QFETCH(QString, expected);
        Sandbox sandbox;
        // An empty column means the key is left out altogether, not stored as an empty string.
        if (!stored.isEmpty())
            sandbox.setSetting("recognition", stored);
        // With the key left out the built-in default address applies, and the row without a cloud
        // address expects local, so that default must not count as a usable service.
        if (!cloudURL.isEmpty())
            sandbox.setSetting("cloudURL", cloudURL);
        // The marker counts by its presence, so an empty file will do. The write is verified
        // because a missing marker would quietly turn the row into a different case.
        if (localMarker)
            QVERIFY(writeFile(sandbox.places.environmentFolder + "/.talvoren-ready", {}));
        QCOMPARE(Recognition::current().rawValue(), expected);
    }

    // A valid stored choice comes first, then an OpenRouter key, an OpenAI key and a usable cloud
    // address, with OpenAI as the last resort.
    void summaryProviderCurrent_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("cloudURL");
        QTest::addColumn<QString>("expected");
        const QString cloud = "https://llm.example.test";
        QTest::newRow("both keys: OpenRouter") << "" << QStringList{"openai", "openrouter"} << cloud << "openRouter";
        QTest::newRow("only an OpenAI key") << "" << QStringList{"openai"} << cloud << "openAI";
        QTest::newRow("no key: the cloud service") << "" << QStringList{} << cloud << "cloud";
        QTest::newRow("no key and no cloud address: OpenAI") << "" << QStringList{} << QString() << "openAI";
        QTest::newRow("no key, an address it cannot use: OpenAI") << "" << QStringList{} << "ftp://llm.example.test"
                                                                   << "openAI";
        // Without the stored value the same input gives cloud, as in the "no key" row above, so
        // this shows that a stored choice is not checked against the keys.
        QTest::newRow("the stored choice wins without a key") << "openAI" << QStringList{} << cloud << "openAI";
        QTest::newRow("stored cloud despite keys") << "cloud" << QStringList{"openrouter"} << cloud << "cloud";
        // A stored cloud choice holds even with no address set, whereas the same input with
        // nothing stored falls through to OpenAI.
        QTest::newRow("stored cloud without an address") << "cloud" << QStringList{} << QString() << "cloud";
        QTest::newRow("unknown stored value counts as unset") << "OpenAI" << QStringList{"openai"} << cloud << "openAI";
        QTest::newRow("unknown stored value, no key") << "gemini" << QStringList{} << cloud << "cloud";
    }

    void summaryProviderCurrent()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, keys);
        QFETCH(QString, cloudURL);
        QFETCH(QString, expected);
        Sandbox sandbox;
        if (!stored.isEmpty())
            sandbox.setSetting("summaryProvider", stored);
        if (!cloudURL.isEmpty())
            sandbox.setSetting("cloudURL", cloudURL);
        // The rows give keychain account names, which differ from the raw values: the account is
        // "openrouter", the provider "openRouter".
        for (const QString &account : keys)
            Keychain::write(account, "sk-" + account);
        QCOMPARE(SummaryProvider::current().rawValue(), expected);
    }

    // Surrounding whitespace is trimmed first, and if nothing remains the provider's own default
    // is used. Cloud and OpenAI read `summaryModel`; OpenRouter reads `summaryModel.openrouter`
    // and never falls back to the shared key.
    void summaryModel_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<Vars>("settings");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cloud default") << "cloud" << Vars() << "auto";
        QTest::newRow("OpenAI default") << "openAI" << Vars() << "gpt-6-luna";
        QTest::newRow("OpenRouter default") << "openRouter" << Vars() << "openai/gpt-6-luna";
        QTest::newRow("blank line gives the default") << "openAI" << Vars{{"summaryModel", " \t\n"}} << "gpt-6-luna";
        // "auto" is the default for cloud only, yet a person who typed it for OpenAI gets it
        // unchanged, not replaced by that provider's default.
        QTest::newRow("auto is passed on for OpenAI") << "openAI" << Vars{{"summaryModel", "auto"}} << "auto";
        QTest::newRow("trimmed") << "cloud" << Vars{{"summaryModel", "  big-model\n"}} << "big-model";
        QTest::newRow("cloud and OpenAI share one setting") << "cloud" << Vars{{"summaryModel", "gpt-x"}} << "gpt-x";
        QTest::newRow("OpenRouter reads its own")
            << "openRouter" << Vars{{"summaryModel", "gpt-x"}, {"summaryModel.openrouter", "meta/llama"}}
            << "meta/llama";
        QTest::newRow("OpenRouter ignores the shared one")
            << "openRouter" << Vars{{"summaryModel", "gpt-x"}} << "openai/gpt-6-luna";
    }

    void summaryModel()
    {
        QFETCH(QString, provider);
        QFETCH(Vars, settings);
        QFETCH(QString, expected);
        Sandbox sandbox;
        applySettings(sandbox, settings);
        // `fromRaw` returns an optional that is dereferenced unchecked, so the provider column
        // must hold an exact raw value such as "openRouter".
        QCOMPARE(SummaryProvider::fromRaw(provider)->model(), expected);
    }

    void providerAddresses()
    {
        Sandbox sandbox;
        // This has to run before `cloudURL` is set below, since it checks the address used when
        // there is no setting.
        QCOMPARE(SummaryProvider(SummaryProvider::Cloud).keysURL(), QUrl(Settings::defaultCloudURL));
        // The `.invalid` top-level domain is reserved and never resolves, so an unconfigured build
        // cannot reach a real host by accident.
        QVERIFY(QUrl(Settings::defaultCloudURL).host().endsWith(".invalid"));
        sandbox.setSetting("cloudURL", "https://cloud.example.test/");
        QCOMPARE(SummaryProvider(SummaryProvider::Cloud).keysURL(), QUrl("https://cloud.example.test/"));
        QCOMPARE(SummaryProvider(SummaryProvider::Cloud).keyCheckURL(), std::nullopt);
        // For the two outside providers only the path is compared, which leaves the host unchecked
        // here.
        QCOMPARE(SummaryProvider(SummaryProvider::OpenAI).keysURL().path(), QString("/api-keys"));
        QCOMPARE(SummaryProvider(SummaryProvider::OpenAI).keyCheckURL()->path(), QString("/v1/models"));
        QCOMPARE(SummaryProvider(SummaryProvider::OpenRouter).keysURL().path(), QString("/settings/keys"));
        QCOMPARE(SummaryProvider(SummaryProvider::OpenRouter).keyCheckURL()->path(), QString("/api/v1/key"));
        QCOMPARE(SummaryProvider(SummaryProvider::Cloud).keychainAccount(), std::nullopt);
    }

    // One string is tried against three types, and each flag says whether that type accepts it.
    // "cloud" is valid for two of them, and "openrouter" for none, although it differs from a
    // provider only in case.
    void rawValuesAreExact_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("recognition");
        QTest::addColumn<bool>("provider");
        QTest::addColumn<bool>("detail");
        QTest::newRow("local") << "local" << true << false << false;
        QTest::newRow("cloud") << "cloud" << true << true << false;
        QTest::newRow("openRouter") << "openRouter" << false << true << false;
        QTest::newRow("openrouter") << "openrouter" << false << false << false;
        QTest::newRow("detailed") << "detailed" << false << false << true;
        QTest::newRow("Short") << "Short" << false << false << false;
        QTest::newRow("empty") << "" << false << false << false;
    }

    void rawValuesAreExact()
    {
        QFETCH(QString, raw);
        QFETCH(bool, recognition);
        QFETCH(bool, provider);
        QFETCH(bool, detail);
        QCOMPARE(Recognition::fromRaw(raw).has_value(), recognition);
        QCOMPARE(SummaryProvider::fromRaw(raw).has_value(), provider);
        QCOMPARE(SummaryStyle::Detail::fromRaw(raw).has_value(), detail);
        // The way back is checked only for accepted strings, because a rejected one leaves an
        // empty optional with nothing to dereference.
        if (recognition)
            QCOMPARE(Recognition::fromRaw(raw)->rawValue(), raw);
        if (provider)
            QCOMPARE(SummaryProvider::fromRaw(raw)->rawValue(), raw);
    }

    // The hints are compared character by character, including the en dash in ranges such as 2–4.
    void detailHints()
    {
        using SummaryStyle::Detail;
        QCOMPARE(Detail(Detail::Short).hint(), QString("Только главное: 2–4 пункта"));
        QCOMPARE(Detail(Detail::Normal).hint(), QString("Что обсуждали и к чему пришли: 3–7 пунктов"));
        QCOMPARE(Detail(Detail::Detailed).hint(), QString("С доводами, цифрами и именами: 6–12 пунктов"));
    }

    // Each row lists the complete set of variables expected, so an extra variable fails it just as
    // a missing one does.
    void summaryEnvironment_data()
    {
        QTest::addColumn<Vars>("settings");
        QTest::addColumn<Vars>("expected");
        QTest::newRow("nothing set") << Vars()
                                     << Vars{{"SCRIBE_SUMMARY_LANGUAGE", "Russian"}, {"SCRIBE_SUMMARY_DETAIL", "normal"}};
        QTest::newRow("a language code")
            << Vars{{"summaryLanguage", "de"}}
            << Vars{{"SCRIBE_SUMMARY_LANGUAGE", "German"}, {"SCRIBE_SUMMARY_DETAIL", "normal"}};
        // The region is dropped before the name is looked up: "pt-BR" becomes "Portuguese".
        QTest::newRow("a code with a region")
            << Vars{{"summaryLanguage", "pt-BR"}}
            << Vars{{"SCRIBE_SUMMARY_LANGUAGE", "Portuguese"}, {"SCRIBE_SUMMARY_DETAIL", "normal"}};
        QTest::newRow("the call's language")
            << Vars{{"summaryLanguage", "call"}}
            << Vars{{"SCRIBE_SUMMARY_LANGUAGE", "auto"}, {"SCRIBE_SUMMARY_DETAIL", "normal"}};
        QTest::newRow("the application's language")
            << Vars{{"summaryLanguage", "app"}}
            << Vars{{"SCRIBE_SUMMARY_LANGUAGE", "Russian"}, {"SCRIBE_SUMMARY_DETAIL", "normal"}};
        // A code that yields no English name falls back to the same language as an unset setting,
        // so the code itself does not reach the engine.
        QTest::newRow("a code without an English name")
            << Vars{{"summaryLanguage", "qqq"}}
            << Vars{{"SCRIBE_SUMMARY_LANGUAGE", "Russian"}, {"SCRIBE_SUMMARY_DETAIL", "normal"}};
        QTest::newRow("a detail that names no level is passed on")
            << Vars{{"summaryDetail", "epic"}}
            << Vars{{"SCRIBE_SUMMARY_LANGUAGE", "Russian"}, {"SCRIBE_SUMMARY_DETAIL", "epic"}};
        // Only the ends are trimmed; the space between the two words stays.
        QTest::newRow("notes trimmed")
            << Vars{{"summaryNotes", "\n  Пиши по-деловому \t\n"}}
            << Vars{{"SCRIBE_SUMMARY_LANGUAGE", "Russian"},
                    {"SCRIBE_SUMMARY_DETAIL", "normal"},
                    {"SCRIBE_SUMMARY_NOTES", "Пиши по-деловому"}};
        // Notes that are empty after trimming leave the variable out entirely instead of passing
        // it with an empty value.
        QTest::newRow("blank notes give no variable")
            << Vars{{"summaryNotes", "  \n \r\n"}}
            << Vars{{"SCRIBE_SUMMARY_LANGUAGE", "Russian"}, {"SCRIBE_SUMMARY_DETAIL", "normal"}};
    }

    void summaryEnvironment()
    {
        QFETCH(Vars, settings);
        QFETCH(Vars, expected);
        Sandbox sandbox;
        applySettings(sandbox, settings);
        QCOMPARE(SummaryStyle::environment(), expected);
    }

    // The same key is given in both places with different values, "de" in the settings and "fi" as
    // an argument, so the result shows which source was read.
    void launchArgumentsOverrideTheFile()
    {
        Sandbox sandbox;
        sandbox.setSetting("callLanguage", "de");
        Defaults::setLaunchArguments({"talvoren", "-callLanguage", "fi"});
        QCOMPARE(Settings::callLanguage(), QString("fi"));
        // Clearing the arguments brings "de" back, which proves that the override hid the stored
        // value without overwriting it.
        Defaults::setLaunchArguments({});
        QCOMPARE(Settings::callLanguage(), QString("de"));
    }
};

// The guiless main creates no GUI application, so a test that needs widgets does not belong in
// this class.
QTEST_GUILESS_MAIN(TestEngineSettings)
#include "tst_enginesettings.moc"
