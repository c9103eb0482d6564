// The engine's places, tool lookup, child environment and ready markers.

#include "enginetestkit.h"
#include "testmain.h"

#include "engine/engine.h"
#include "engine/recognition.h"
#include "services/paths.h"

#include <QTest>

using namespace EngineTest;

namespace {

// "folder:mode" entries, e.g. "cargo:755" or "tools:644".
void placeTool(Sandbox &sandbox, const QString &tool, const QStringList &copies)
{
    for (const QString &copy : copies) {
        const QString folder = sandbox.searchFolder(copy.section(u':', 0, 0));
        const bool runnable = copy.section(u':', 1) == QLatin1String("755");
        QVERIFY(writeFile(folder + u'/' + tool, "#!/bin/sh\n",
                          runnable ? executable : QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
}

QProcessEnvironment inheritedWith(const Vars &vars)
{
    QProcessEnvironment env;
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

} // namespace

class TestEnginePlaces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void locateTakesTheFirstExecutableCopy_data()
    {
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<QString>("expected");
        QTest::newRow("only in .cargo/bin") << QStringList{"cargo:755"} << "cargo";
        QTest::newRow("helpers before the system folder")
            << QStringList{"system1:755", "helpers:755"} << "helpers";
        QTest::newRow("tools folder before the system folders")
            << QStringList{"system2:755", "system1:755", "tools:755"} << "tools";
        QTest::newRow("without the execute bit it is passed over")
            << QStringList{"tools:644", "system1:755"} << "system1";
        QTest::newRow("system folders in their order") << QStringList{"system2:755", "local:755"} << "system2";
        QTest::newRow(".local/bin before .cargo/bin") << QStringList{"cargo:755", "local:755"} << "local";
        QTest::newRow("no executable copy anywhere") << QStringList{"helpers:644", "cargo:644"} << "";
    }

    void locateTakesTheFirstExecutableCopy()
    {
        QFETCH(QStringList, copies);
        QFETCH(QString, expected);
        Sandbox sandbox;
        placeTool(sandbox, QStringLiteral("ffmpeg"), copies);

        const auto found = Engine::locate(QStringLiteral("ffmpeg"));
        if (expected.isEmpty()) {
            QCOMPARE(found, std::nullopt);
            QCOMPARE(Engine::locateOrFallback(QStringLiteral("ffmpeg")), sandbox.places.fallbackFolder + "/ffmpeg");
        } else {
            QCOMPARE(found, std::optional<QString>(sandbox.searchFolder(expected) + "/ffmpeg"));
        }
    }

    void locateLooksAgainEveryTime()
    {
        Sandbox sandbox;
        QCOMPARE(Engine::locate(QStringLiteral("uv")), std::nullopt);
        placeTool(sandbox, QStringLiteral("uv"), {"local:755"});
        QCOMPARE(Engine::locate(QStringLiteral("uv")), std::optional<QString>(sandbox.searchFolder("local") + "/uv"));
    }

    void childPath_data()
    {
        QTest::addColumn<QStringList>("ffmpeg");
        QTest::addColumn<QStringList>("uv");
        QTest::addColumn<Vars>("inherited");
        QTest::addColumn<Vars>("extra");
        // Folder names, or literal text for the tail.
        QTest::addColumn<QStringList>("expected");

        const Vars path{{"PATH", "/inherited/bin:/bin"}};
        QTest::newRow("uv only in .cargo/bin stands second")
            << QStringList{"tools:755"} << QStringList{"cargo:755"} << path << Vars()
            << QStringList{"tools", "cargo", "system1", "system2", "/inherited/bin:/bin"};
        QTest::newRow("no tool found: the fallback folder twice")
            << QStringList{} << QStringList{} << path << Vars()
            << QStringList{"fallback", "fallback", "system1", "system2", "/inherited/bin:/bin"};
        QTest::newRow("an extra PATH replaces the inherited one")
            << QStringList{} << QStringList{"helpers:755"} << path << Vars{{"PATH", "/extra/bin"}}
            << QStringList{"fallback", "helpers", "system1", "system2", "/extra/bin"};
        QTest::newRow("no PATH at all ends in /usr/bin:/bin")
            << QStringList{"system2:755"} << QStringList{"tools:755"} << Vars()
            << Vars() << QStringList{"system2", "tools", "system1", "system2", "/usr/bin:/bin"};
    }

    void childPath()
    {
        QFETCH(QStringList, ffmpeg);
        QFETCH(QStringList, uv);
        QFETCH(Vars, inherited);
        QFETCH(Vars, extra);
        QFETCH(QStringList, expected);
        Sandbox sandbox;
        placeTool(sandbox, QStringLiteral("ffmpeg"), ffmpeg);
        placeTool(sandbox, QStringLiteral("uv"), uv);

        QStringList folders;
        for (const QString &name : expected) {
            if (name == QLatin1String("fallback"))
                folders << sandbox.places.fallbackFolder;
            else if (name.startsWith(u'/'))
                folders << name;
            else
                folders << sandbox.searchFolder(name);
        }
        const QProcessEnvironment env = Engine::environment(extra, inheritedWith(inherited));
        QCOMPARE(env.value("PATH"), folders.join(u':'));
    }

    void extraVariablesReplaceInheritedOnes()
    {
        Sandbox sandbox;
        const QProcessEnvironment env = Engine::environment(
            {{"HF_TOKEN", "from-the-keychain"}},
            inheritedWith({{"HF_TOKEN", "from-the-shell"}, {"LANG", "ru_RU.UTF-8"}, {"PATH", "/bin"}}));
        QCOMPARE(env.value("HF_TOKEN"), QString("from-the-keychain"));
        QCOMPARE(env.value("LANG"), QString("ru_RU.UTF-8"));
    }

    void bundledAndDevelopmentBuilds_data()
    {
        QTest::addColumn<bool>("bundled");
        QTest::newRow("engine inside the application") << true;
        QTest::newRow("development build") << false;
    }

    void bundledAndDevelopmentBuilds()
    {
        QFETCH(bool, bundled);
        Sandbox sandbox(bundled);
        const QProcessEnvironment env = Engine::environment({}, inheritedWith({{"PATH", "/bin"}}));
        if (bundled) {
            QCOMPARE(Engine::project(), *sandbox.places.bundled);
            QCOMPARE(Engine::environmentRoot(), sandbox.places.environmentFolder);
            QCOMPARE(env.value("UV_PROJECT_ENVIRONMENT"), sandbox.places.environmentFolder);
            QCOMPARE(env.value("UV_FROZEN"), QString("1"));
            QCOMPARE(env.value("HF_HUB_DISABLE_IMPLICIT_TOKEN"), QString("1"));
        } else {
            QCOMPARE(Engine::project(), sandbox.places.developmentProject);
            QCOMPARE(Engine::environmentRoot(), sandbox.places.developmentProject + "/.venv");
            for (const char *name : {"UV_PROJECT_ENVIRONMENT", "UV_FROZEN", "HF_HUB_DISABLE_IMPLICIT_TOKEN"})
                QVERIFY2(!env.contains(name), name);
        }
    }

    void readiness_data()
    {
        QTest::addColumn<bool>("bundled");
        QTest::addColumn<bool>("localMarker");
        QTest::addColumn<bool>("cloudMarker");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("cloudAddress");
        QTest::addColumn<bool>("prepared");
        QTest::newRow("cloud marker, recognition in the cloud") << true << false << true << "cloud" << false << true;
        QTest::newRow("cloud marker, recognition here") << true << false << true << "local" << false << false;
        QTest::newRow("local marker, recognition in the cloud") << true << true << false << "cloud" << false << true;
        QTest::newRow("local marker, recognition here") << true << true << false << "local" << false << true;
        QTest::newRow("no marker") << true << false << false << "cloud" << false << false;
        QTest::newRow("wrong case counts as unset: local marker") << true << true << false << "Local" << false << true;
        QTest::newRow("unset, only the cloud marker, an address: cloud") << true << false << true << "" << true << true;
        // Without the address of a cloud service the default is this computer, which is not ready.
        QTest::newRow("unset, only the cloud marker, no address: here") << true << false << true << "" << false << false;
        QTest::newRow("development build, cloud marker in .venv") << false << false << true << "cloud" << false << true;
    }

    void readiness()
    {
        QFETCH(bool, bundled);
        QFETCH(bool, localMarker);
        QFETCH(bool, cloudMarker);
        QFETCH(QString, setting);
        QFETCH(bool, cloudAddress);
        QFETCH(bool, prepared);
        Sandbox sandbox(bundled);
        if (!setting.isEmpty())
            sandbox.setSetting("recognition", setting);
        if (cloudAddress)
            sandbox.setSetting("cloudURL", "https://llm.example.org");
        const QString root = bundled ? sandbox.places.environmentFolder : sandbox.places.developmentProject + "/.venv";
        if (localMarker)
            QVERIFY(writeFile(root + "/.talvoren-ready", {}));
        if (cloudMarker)
            QVERIFY(writeFile(root + "/.talvoren-ready-cloud", {}));

        QCOMPARE(Engine::isPrepared(), prepared);
        QCOMPARE(Engine::hasLocalEnvironment(), localMarker);
    }

    void markReadyWritesTheMarkerOfTheSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("absent");
        QTest::newRow("local") << "local" << ".talvoren-ready" << ".talvoren-ready-cloud";
        QTest::newRow("cloud") << "cloud" << ".talvoren-ready-cloud" << ".talvoren-ready";
    }

    void markReadyWritesTheMarkerOfTheSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, written);
        QFETCH(QString, absent);
        Sandbox sandbox;
        sandbox.setSetting("recognition", setting);
        Engine::markReady();
        const QFileInfo marker(sandbox.places.environmentFolder + u'/' + written);
        QVERIFY(marker.isFile());
        QCOMPARE(marker.size(), 0);
        QVERIFY(!QFile::exists(sandbox.places.environmentFolder + u'/' + absent));
        QVERIFY(Engine::isPrepared());
    }

    void markReadyDoesNotCreateTheEnvironmentFolder()
    {
        Sandbox sandbox;
        QVERIFY(QDir(sandbox.places.environmentFolder).removeRecursively());
        sandbox.setSetting("recognition", "local");
        Engine::markReady();
        QVERIFY(!QFileInfo::exists(sandbox.places.environmentFolder));
        QVERIFY(!Engine::isPrepared());
    }

    void standardPlacesFollowTheUserFolders()
    {
        TempHome home;
        const Engine::Places places = Engine::Places::standard();
        QCOMPARE(places.tools, home.file(".local/share/com.brenholt.talvoren/bin"));
        QCOMPARE(places.environmentFolder, home.file(".cache/Talvoren/engine"));
        QCOMPARE(places.searchFolders(),
                 (QStringList{Paths::helpers(), places.tools, "/usr/local/bin", "/usr/bin", home.file(".local/bin"),
                              home.file(".cargo/bin")}));
        QCOMPARE(places.fallbackFolder, QString("/usr/bin"));
    }
};

QTEST_GUILESS_MAIN(TestEnginePlaces)
#include "tst_engineplaces.moc"
