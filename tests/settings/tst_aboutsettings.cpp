// The tab "О программе" in a sandbox: the version's forms, the documents' addresses, the mail
// link's bytes, the footer's year, the help buttons, the updates section with a stand-in
// updater, and the credits against what the build and the engine really use.
#include "../engine/enginetestkit.h"
#include "engine/setup.h"
#include "manualclock.h"
#include "testmain.h"
#include "services/updatecontroller.h"
#include "services/windowhandoff.h"
#include "settings/aboutsettings.h"
#include "settings/settingscontrols.h"
#include "ui/copybutton.h"
#include "ui/toggleswitch.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

using namespace std::chrono_literals;
using EngineTest::Sandbox;

namespace {

// Takes the addresses the page asks the desktop to open.
class Desktop : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

class StandInUpdater : public UpdateController {
public:
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool value) override { automatic = value; }
    void checkForUpdates() override { ++checks; }
    bool automatic = true;
    int checks = 0;
};

SupportReport::System fixedSystem()
{
    SupportReport::System system;
    system.read = [](const QString &path) -> std::optional<QByteArray> {
        if (path == QLatin1String("/etc/os-release"))
            return QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
        return std::nullopt;
    };
    system.kernelRelease = [] { return QStringLiteral("6.1.0-18-amd64"); };
    system.physicalMemory = [] { return quint64(8) << 30; };
    return system;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestAboutSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<Setup> m_setup;
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<AboutSettings> m_page;
    Desktop m_desktop;

    void build(UpdateController *updates = nullptr, QDate today = QDate(2031, 1, 1))
    {
        m_page = std::make_unique<AboutSettings>(
            AboutSettings::Context{*m_setup, updates, m_clock, [today] { return today; }, fixedSystem()});
        m_page->resize(651, 560);
        m_page->show();
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_desktop, "open");
    }

    void cleanupTestCase()
    {
        for (const char *scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void init()
    {
        m_sandbox = std::make_unique<Sandbox>();
        m_setup = std::make_unique<Setup>();
        m_clock = std::make_shared<ManualClock>();
        m_desktop.opened.clear();
        WindowHandOff::reset();
    }

    void cleanup()
    {
        m_page.reset();
        m_setup.reset();
        m_sandbox.reset();
        WindowHandOff::reset();
    }

    void theVersion_data()
    {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<std::optional<QString>>("build");
        QTest::addColumn<QString>("shown");
        QTest::newRow("both") << std::optional<QString>("1.4") << std::optional<QString>("212") << "1.4 (212)";
        QTest::newRow("no build") << std::optional<QString>("1.4") << std::optional<QString>() << "1.4";
        QTest::newRow("no version") << std::optional<QString>() << std::optional<QString>("212") << "— (212)";
        QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>() << "—";
        QTest::newRow("empty texts") << std::optional<QString>("") << std::optional<QString>("") << "—";
    }

    void theVersion()
    {
        QFETCH(std::optional<QString>, version);
        QFETCH(std::optional<QString>, build);
        QFETCH(QString, shown);
        QCOMPARE(AboutSettings::version(version, build), shown);
    }

    void theProgramsVersionIsTheProjects()
    {
        build();
        QCOMPARE(m_page->versionText(), QStringLiteral("Версия ") + QStringLiteral(TALVOREN_VERSION));
    }

    void theDocuments_data()
    {
        QTest::addColumn<std::optional<QString>>("cloudURL");
        QTest::addColumn<QString>("privacy");
        QTest::addColumn<bool>("opens");
        QTest::newRow("the product's site") << std::optional<QString>() << "https://talvoren.invalid/privacy?lang=ru" << true;
        QTest::newRow("the cloud service") << std::optional<QString>("https://stt.example.org:8443")
                                           << "https://stt.example.org:8443/privacy?lang=ru" << true;
        QTest::newRow("a trailing slash, joined as it is")
            << std::optional<QString>("https://stt.example.org/") << "https://stt.example.org//privacy?lang=ru" << true;
        QTest::newRow("no web address") << std::optional<QString>("file:///etc") << "file:///etc/privacy?lang=ru" << false;
        QTest::newRow("no address at all") << std::optional<QString>("облако") << "облако/privacy?lang=ru" << false;
        QTest::newRow("a login in the address: the product's site")
            << std::optional<QString>("https://anna:s3cret@stt.example.org") << "https://talvoren.invalid/privacy?lang=ru"
            << true;
    }

    void theDocuments()
    {
        QFETCH(std::optional<QString>, cloudURL);
        QFETCH(QString, privacy);
        QFETCH(bool, opens);
        if (cloudURL)
            m_sandbox->setSetting(QStringLiteral("cloudURL"), *cloudURL);
        build();
        QCOMPARE(m_page->privacyRow()->toolTip(), privacy);
        QCOMPARE(m_page->termsRow()->toolTip(), QString(privacy).replace(QStringLiteral("privacy"), QStringLiteral("terms")));
        QCOMPARE(m_page->privacyRow()->isEnabled(), opens);
        m_page->privacyRow()->click();
        m_page->termsRow()->click();
        QCOMPARE(m_desktop.opened.size(), opens ? 2 : 0);
        if (opens)
            QCOMPARE(m_desktop.opened.first(), QUrl(privacy));
    }

    void theDocumentsLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("language");
        QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << "ru";
        QTest::newRow("Russian of Kazakhstan") << QLocale(QLocale::Russian, QLocale::Kazakhstan) << "ru";
        QTest::newRow("German") << QLocale(QLocale::German) << "en";
        QTest::newRow("French") << QLocale(QLocale::French) << "en";
        QTest::newRow("none") << QLocale::c() << "en";
    }

    void theDocumentsLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, language);
        QCOMPARE(AboutSettings::documentsLanguage(locale), language);
    }

    // The mail starts with two empty lines for the user, then "—" and the product's line.
    void theMailLink()
    {
        const QUrl url = AboutSettings::supportURL(QStringLiteral("0.1.0 (7)"),
                                                   QStringLiteral("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"));
        QVERIFY(url.isValid());
        const QByteArray bytes = url.toEncoded();
        QCOMPARE(bytes,
                 QByteArray("mailto:support@talvoren.invalid?subject=Talvoren%200.1.0%20%287%29&body=%0A%0A%E2%80%94%0A"
                            "Talvoren%200.1.0%20%287%29%2C%20Debian%20GNU%2FLinux%2012%20%28bookworm%29%2C%20Linux%20"
                            "6.1.0-18-amd64"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QString("Talvoren 0.1.0 (7)"));
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                 QString("\n\n—\nTalvoren 0.1.0 (7), Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"));
    }

    void theHelpButtons()
    {
        build();
        m_page->mailButton()->click();
        m_page->logButton()->click();
        QCOMPARE(m_desktop.opened.size(), 2);
        QCOMPARE(m_desktop.opened.at(0).scheme(), QString("mailto"));
        QCOMPARE(QUrlQuery(m_desktop.opened.at(0)).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                 QStringLiteral("\n\n—\nTalvoren ") + AboutSettings::version()
                     + QStringLiteral(", Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"));
        QCOMPARE(m_desktop.opened.at(1), QUrl::fromLocalFile(Log::file()));

        // The onboarding is asked for; the settings stay.
        m_page->onboardingButton()->click();
        QCOMPARE(WindowHandOff::pending(), std::optional<QString>("onboarding"));
        QVERIFY(m_page->isVisible());
    }

    // The report is made afresh at each press; "Скопировано" stays 3 s from the first press.
    void theReportButton()
    {
        build();
        m_setup->setEngine(Setup::Status::ok(QString()));
        CopyButton *button = m_page->reportButton();
        QCOMPARE(button->text(), QString("Скопировать"));
        button->click();
        QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied.split(u'\n').size(), 5);
        QVERIFY(copied.endsWith(QStringLiteral("Engine: ok, summary: checking")));
        QCOMPARE(button->text(), QString("Скопировано"));

        m_clock->advance(2s);
        m_setup->setSummary(Setup::Status::ok(QString()));
        button->click();
        QVERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("Engine: ok, summary: ok")));
        m_clock->advance(0.9s);
        QCOMPARE(button->text(), QString("Скопировано"));
        m_clock->advance(0.1s);
        QCOMPARE(button->text(), QString("Скопировать"));
    }

    void theFooterCarriesTodaysYear()
    {
        build(nullptr, QDate(12031, 6, 1));
        QCOMPARE(m_page->footerText(), QString("© 12031 Talvoren"));
    }

    void noUpdaterNoUpdatesSection()
    {
        build();
        QVERIFY(!m_page->updatesSection());
    }

    void theUpdatesSectionDrivesTheUpdater()
    {
        StandInUpdater updater;
        build(&updater);
        QVERIFY(m_page->updatesSection());
        QVERIFY(m_page->automaticUpdates()->isOn());
        m_page->automaticUpdates()->click();
        QVERIFY(!updater.automatic);
        QVERIFY(!m_page->automaticUpdates()->isOn());
        m_page->checkUpdatesButton()->click();
        m_page->checkUpdatesButton()->click();
        QCOMPARE(updater.checks, 2);
    }

    void theCreditsOpenTheirPages()
    {
        build();
        QVERIFY(!m_page->creditsFold()->isExpanded());
        QVERIFY(m_page->creditRows().first()->isHidden());
        m_page->creditsFold()->click();
        QVERIFY(!m_page->creditRows().first()->isHidden());
        const QList<Credit> credits = AboutSettings::credits();
        QCOMPARE(m_page->creditRows().size(), credits.size());
        m_page->creditRows().first()->click();
        QCOMPARE(m_desktop.opened, QList<QUrl>{QUrl(credits.first().url)});
        QCOMPARE(m_page->creditRows().first()->accessibleName(), QStringLiteral("Открыть ") + credits.first().name);
    }

    // Every library the build links and every package the engine installs has a row that
    // names it, with its licence after the dot, and opens a public https page.
    void theCreditsNameWhatTalvorenUses()
    {
        QSet<QString> covered;
        for (const Credit &credit : AboutSettings::credits()) {
            QVERIFY2(!credit.name.isEmpty(), qPrintable(credit.url));
            QVERIFY2(credit.detail.contains(QStringLiteral(" · ")), qPrintable(credit.name));
            QVERIFY2(credit.url.startsWith(QStringLiteral("https://")) && AboutSettings::isWebPage(credit.url),
                     qPrintable(credit.name));
            for (const QString &name : credit.covers)
                covered.insert(name);
        }

        QStringList used;
        const QString cmake = readText(QStringLiteral(TALVOREN_SOURCE_DIR "/CMakeLists.txt"));
        QVERIFY(!cmake.isEmpty());
        for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("find_package\\((\\w+)")).globalMatch(cmake))
            if (m.captured(1) != QLatin1String("PkgConfig"))
                used << m.captured(1);
        for (const QRegularExpressionMatch &m :
             QRegularExpression(QStringLiteral("pkg_check_modules\\(\\w+[^)]*?IMPORTED_TARGET([^)]*)\\)")).globalMatch(cmake))
            used += m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("X11::(\\w+)")).globalMatch(cmake))
            used << m.captured(1);
        QVERIFY(used.contains(QStringLiteral("Qt6")));
        QVERIFY(used.contains(QStringLiteral("libavcodec")));
        QVERIFY(used.contains(QStringLiteral("xcb")));

        const QString pyproject = readText(QStringLiteral(TALVOREN_SOURCE_DIR "/engine/pyproject.toml"));
        QVERIFY(!pyproject.isEmpty());
        const QRegularExpression lists(QStringLiteral("(?:^dependencies|^\\w[\\w-]*)\\s*=\\s*\\[([^\\]]*)\\]"),
                                       QRegularExpression::MultilineOption);
        const qsizetype before = used.size();
        for (const QRegularExpressionMatch &list : lists.globalMatch(pyproject))
            for (const QRegularExpressionMatch &item : QRegularExpression(QStringLiteral("\"([A-Za-z0-9_.\\-]+)")).globalMatch(list.captured(1)))
                used << item.captured(1);
        QVERIFY(used.size() > before);
        QVERIFY(used.contains(QStringLiteral("faster-whisper")));

        for (const QString &name : std::as_const(used))
            QVERIFY2(covered.contains(name), qPrintable(QStringLiteral("no credit for ") + name));
    }
};

QTEST_MAIN(TestAboutSettings)
#include "tst_aboutsettings.moc"
