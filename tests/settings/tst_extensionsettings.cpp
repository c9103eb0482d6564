// The tab "Расширение" over an extension link of its own, a wall clock and a steady clock the
// test sets itself: the status and the time of the last contact at their edges, the install
// steps and their copy buttons, and the sites read from manifests of every shape.
#include "manualclock.h"
#include "testmain.h"
#include "recording/bridge/extensionlink.h"
#include "recording/detect/webplatform.h"
#include "services/defaults.h"
#include "services/filemanager.h"
#include "services/locale.h"
#include "settings/extensionsettings.h"
#include "settings/extensionsteps.h"
#include "settings/settingscontrols.h"
#include "ui/buttonstyles.h"
#include "ui/copybutton.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Records the folders it is asked to reveal instead of opening a window, so a test can compare
// both the paths and the number of requests.
class ShownFiles : public FileManager {
public:
    void reveal(const QString &path) override { shown << path; }
    QStringList shown;
};

// The moment at which the tests stamp contacts and from which they count ages. The early afternoon
// matters for day words: 26 hours later is 16:00 on the next day, which makes the contact "вчера".
const QDateTime start = QDateTime(QDate(2026, 3, 5), QTime(14, 0));

} // namespace

class TestExtensionSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The link gets a bare pointer to this store, and the page is handed the link by reference, so
    // the store must outlive the link and the link must outlive the page.
    std::unique_ptr<Defaults> m_store;
    std::unique_ptr<ExtensionLink> m_link;
    // Steady time for the page's redraws and the copy buttons. It is independent of m_now:
    // advancing it does not age a contact, and setting m_now does not fire a timer.
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<ExtensionSettings> m_page;
    // Wall time, read through lambdas that capture this, so link and page see a new value at their
    // next call without being told of the change.
    QDateTime m_now;

    // A link whose contacts are stamped with the test's wall clock.
    void makeLink()
    {
        // The settings file lies in the test's own temporary folder, so no contact recorded by
        // another test or by the user is found in it.
        m_store = std::make_unique<Defaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        m_link = std::make_unique<ExtensionLink>(m_store.get(), [this] { return m_now; });
    }

    // Contacts reported before this call are what the page shows first; later ones test how it
    // updates. Leaving out the folder stands for a program that has no extension folder to offer.
    void build(const std::optional<QString> &folder = std::nullopt)
    {
        m_page = std::make_unique<ExtensionSettings>(
            ExtensionSettings::Context{*m_link, folder, [this] { return m_now; }, m_clock});
        m_page->resize(651, 620);
        m_page->show();
    }

    QString folderWith(const QByteArray &manifest)
    {
        const QString folder = m_dir->filePath(QStringLiteral("extension"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/manifest.json"));
        // The folder name is fixed, so a second call within one test replaces the earlier
        // manifest; truncating keeps no tail of a longer one.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(manifest);
        return folder;
    }

private Q_SLOTS:
    // Runs before each row of a data table as well, so rows share neither contacts nor elapsed
    // time.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_shared<ManualClock>();
        m_now = start;
        makeLink();
    }

    void cleanup()
    {
        // The reverse of the order of creation, since the page uses the link and the link uses the
        // store.
        m_page.reset();
        m_link.reset();
        m_store.reset();
        // Takes out the recorder that the copy button test installs, so that it does not stay in
        // place for the tests after it.
        FileManager::install(nullptr);
    }

    // ---- the sites ------------------------------------------------------------------------------

    void theSitesComeFromTheManifest_data()
    {
        // The rows below fix one rule: a single part of the wrong shape voids the whole list, even
        // when valid patterns stand beside it.
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QStringList>("sites");
        // The patterns *.zoom.us and zoom.us belong to one site and give one name. Names keep the
        // order in which they first appear, across scripts.
        QTest::newRow("one site twice, across scripts")
            << QByteArray("{\"name\":\"x\",\"content_scripts\":[{\"matches\":[\"https://*.zoom.us/*\"]},"
                          "{\"js\":[\"a.js\"],\"matches\":[\"https://zoom.us/j/*\",\"https://*.meet.google.com/*\"]}]}")
            << QStringList{"Zoom", "Google Meet"};
        // An unknown site is named by its host, without the leading "*." and in lower case. That
        // makes both patterns example.org, so it is listed once.
        QTest::newRow("a host of no known site")
            << QByteArray("{\"content_scripts\":[{\"matches\":[\"https://*.Example.org/*\",\"https://example.org/call\"]}]}")
            << QStringList{"example.org"};
        // These two patterns have no host to look up and are shown as written, while the known
        // site after them still gets its name.
        QTest::newRow("patterns without a host")
            << QByteArray("{\"content_scripts\":[{\"matches\":[\"<all_urls>\",\"file:///*\",\"https://*.whereby.com/*\"]}]}")
            << QStringList{"<all_urls>", "file:///*", "Whereby"};
        // The first script alone would give Zoom. The second has no matches, so the result is
        // empty rather than partial.
        QTest::newRow("a script without matches")
            << QByteArray("{\"content_scripts\":[{\"matches\":[\"https://*.zoom.us/*\"]},{\"js\":[\"b.js\"]}]}")
            << QStringList{};
        // A bare string is not taken as a list of one.
        QTest::newRow("matches that are no list")
            << QByteArray("{\"content_scripts\":[{\"matches\":\"https://*.zoom.us/*\"}]}") << QStringList{};
        QTest::newRow("a pattern that is no text")
            << QByteArray("{\"content_scripts\":[{\"matches\":[\"https://*.zoom.us/*\",7]}]}") << QStringList{};
        QTest::newRow("a script that is no object")
            << QByteArray("{\"content_scripts\":[{\"matches\":[\"https://*.zoom.us/*\"]},\"x\"]}") << QStringList{};
        QTest::newRow("no scripts") << QByteArray("{\"name\":\"Talvoren\"}") << QStringList{};
        QTest::newRow("scripts that are no list") << QByteArray("{\"content_scripts\":{}}") << QStringList{};
        QTest::newRow("a list at the top") << QByteArray("[{\"matches\":[\"https://*.zoom.us/*\"]}]") << QStringList{};
        // The final brace is missing, so the text does not parse, although the Zoom pattern in it
        // is complete.
        QTest::newRow("not JSON") << QByteArray("{\"content_scripts\":[{\"matches\":[\"https://*.zoom.us/*\"]}]")
                                  << QStringList{};
    }

    void theSitesComeFromTheManifest()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QStringList, sites);
        const QString folder = folderWith(manifest);
        // Checked at both ends: the function that reads the manifest, and the chips of a page
        // built over the same folder.
        QCOMPARE(ExtensionSettings::platforms(folder), sites);
        build(folder);
        QCOMPARE(m_page->chips(), sites);
        // The section keeps its header and footer with no chips at all.
        QVERIFY(!m_page->sitesSection()->isHidden());
        QCOMPARE(m_page->sitesSection()->header(), QString("Где узнаёт спикеров"));
    }

    void noFolderOrNoManifestNamesNoSite()
    {
        QCOMPARE(ExtensionSettings::platforms(std::nullopt), QStringList{});
        // The temporary folder exists but holds no manifest.json, because this test does not call
        // folderWith.
        QCOMPARE(ExtensionSettings::platforms(m_dir->path()), QStringList{});
    }

    // The extension that ships with the program names every known meeting site, in the
    // table's order.
    void theShippedExtensionNamesEveryKnownSite()
    {
        QStringList names;
        for (const WebPlatform &platform : WebPlatform::all())
            names << platform.name;
        // Reads the manifest from the source tree. A site added to the table without a pattern in
        // the manifest, or placed in another order there, fails this comparison.
        QCOMPARE(ExtensionSettings::platforms(QStringLiteral(TALVOREN_SOURCE_DIR "/extension")), names);
    }

    // ---- the status -----------------------------------------------------------------------------

    void theStatusAndTheAgeAtTheirEdges_data()
    {
        // The age is in seconds from the contact to the moment the page is built. An empty value
        // means no contact at all, a negative one a contact later than the page's present.
        QTest::addColumn<std::optional<int>>("age");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("ago");
        QTest::newRow("never") << std::optional<int>() << "Не установлено" << "";
        // A clock set back after the contact gives a negative age, which counts as fresh, not as
        // an error.
        QTest::newRow("stamped in the future") << std::optional<int>(-300) << "На связи" << "только что";
        QTest::newRow("59 s") << std::optional<int>(59) << "На связи" << "только что";
        QTest::newRow("60 s") << std::optional<int>(60) << "На связи" << "1 минуту назад";
        // Minutes are rounded down, 119 s being one whole minute, and the link still counts as
        // live. One second later both the status and the text change.
        QTest::newRow("119 s") << std::optional<int>(119) << "На связи" << "1 минуту назад";
        QTest::newRow("120 s") << std::optional<int>(120) << "Установлено" << "2 минуты назад";
        // Once the contact falls on the previous calendar day, the day word replaces the number of
        // hours.
        QTest::newRow("a day and a bit") << std::optional<int>(26 * 3600) << "Установлено" << "вчера";
    }

    void theStatusAndTheAgeAtTheirEdges()
    {
        QFETCH(std::optional<int>, age);
        QFETCH(QString, status);
        QFETCH(QString, ago);
        if (age)
            m_link->saw(std::nullopt, std::nullopt);
        // The contact above was stamped while m_now was still start. Moving the time before it
        // would make the age zero in each row.
        m_now = start.addSecs(age.value_or(0));
        build();
        QCOMPARE(m_page->statusPill()->text(), status);
        // isHidden reads the row's own flag, which does not depend on whether the window around it
        // is on screen.
        QCOMPARE(!m_page->lastSeenRow()->isHidden(), age.has_value());
        if (age)
            QCOMPARE(ExtensionSettings::value(m_page->lastSeenRow()), ago);
    }

    // Without any change of the link the page catches up within 30 s.
    void thePageRedrawsEveryThirtySeconds()
    {
        m_link->saw(QStringLiteral("zoom"), std::nullopt);
        m_now = start.addSecs(50);
        build();
        QCOMPARE(m_page->statusPill()->text(), QString("На связи"));
        QCOMPARE(ExtensionSettings::value(m_page->lastSeenRow()), QString("только что"));
        // The contact is now 121 s old, past the limit of 120 s, but setting the variable notifies
        // nobody. The page notices at its next redraw.
        m_now = start.addSecs(121);
        // After 29 s the old status must still stand; the one second that follows completes the 30
        // s and triggers the redraw.
        m_clock->advance(29s);
        QCOMPARE(m_page->statusPill()->text(), QString("На связи"));
        m_clock->advance(1s);
        QCOMPARE(m_page->statusPill()->text(), QString("Установлено"));
        QCOMPARE(ExtensionSettings::value(m_page->lastSeenRow()), QString("2 минуты назад"));
        // A contact shows at once.
        m_link->saw(std::nullopt, QStringLiteral("1.4.2"));
        // The steady clock did not move since the last check, so this change comes from the link's
        // own notice. The contact is stamped with the present m_now, which makes its age zero.
        QCOMPARE(m_page->statusPill()->text(), QString("На связи"));
        QCOMPARE(ExtensionSettings::value(m_page->versionRow()), QString("1.4.2"));
    }

    void whatTheExtensionReportedIsShownAsItCame_data()
    {
        QTest::addColumn<std::optional<QString>>("platform");
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<QString>("platformShown");
        // The platform row is hidden in this case, so the empty text in the last column is never
        // compared.
        QTest::newRow("a hello, no call yet") << std::optional<QString>() << std::optional<QString>("2.0") << "";
        QTest::newRow("a site of the table") << std::optional<QString>("telemost") << std::optional<QString>()
                                             << "Яндекс Телемост";
        // The lookup is case-sensitive: "telemost" is found and gets its display name, while
        // "Telemost" is not and is shown as received.
        QTest::newRow("a site outside it") << std::optional<QString>("Telemost") << std::optional<QString>()
                                           << "Telemost";
        // Both texts come from the extension, so tags in them must appear as characters.
        QTest::newRow("markup") << std::optional<QString>("<i>meet</i>") << std::optional<QString>("<b>1.0</b>")
                                << "<i>meet</i>";
    }

    void whatTheExtensionReportedIsShownAsItCame()
    {
        QFETCH(std::optional<QString>, platform);
        QFETCH(std::optional<QString>, version);
        QFETCH(QString, platformShown);
        m_link->saw(platform, version);
        build();
        QCOMPARE(!m_page->platformRow()->isHidden(), platform.has_value());
        QCOMPARE(!m_page->versionRow()->isHidden(), version.has_value());
        if (platform)
            QCOMPARE(ExtensionSettings::value(m_page->platformRow()), platformShown);
        if (version) {
            QCOMPARE(ExtensionSettings::value(m_page->versionRow()), *version);
            auto *label = qobject_cast<QLabel *>(m_page->versionRow()->trailing());
            // A QLabel left at its default format guesses from the text and would show
            // "<b>1.0</b>" as a bold 1.0. The format is checked as well because text() returns the
            // same string either way.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->text(), *version);
        }
    }

    // ---- installing -----------------------------------------------------------------------------

    void theStepsFoldAwayOnceTheExtensionSpoke()
    {
        // An empty manifest names no site, but the steps need just a folder. No contact exists
        // yet, so they stand open and there is no fold button.
        build(folderWith("{}"));
        QCOMPARE(m_page->installSection()->header(), QString("Как поставить"));
        QVERIFY(m_page->installFold()->isHidden());
        QVERIFY(m_page->showsSteps());
        QCOMPARE(m_page->steps()->steps().size(), 4);

        // The contact arrives while the page is open. The section loses its header, the fold
        // button appears in its place, and the steps close without a click.
        m_link->saw(QStringLiteral("zoom"), std::nullopt);
        QCOMPARE(m_page->installSection()->header(), QString());
        QVERIFY(!m_page->installFold()->isHidden());
        QCOMPARE(m_page->installFold()->text(), QString("Поставить в другой браузер"));
        QVERIFY(!m_page->showsSteps());
        // The button is a toggle: the first click opens the steps, the second closes them again.
        m_page->installFold()->click();
        QVERIFY(m_page->showsSteps());
        m_page->installFold()->click();
        QVERIFY(!m_page->showsSteps());
    }

    void theCopyButtonsPutExactlyTheirTextOnTheClipboard()
    {
        // Held by the test too, so that the recorded paths can be read after the click.
        auto shown = std::make_shared<ShownFiles>();
        FileManager::install(shown);
        const QString folder = folderWith("{}");
        build(folder);
        ExtensionSteps *steps = m_page->steps();
        // Puts known text on the clipboard first, so the checks below cannot pass on something
        // left there by an earlier copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("что-то прежнее"));

        steps->addressButton()->click();
        // One format and no other: with an HTML or URL form beside it, the program pasted into
        // could choose that instead of the plain text.
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("chrome://extensions"));
        QCOMPARE(steps->addressButton()->text(), QString("Скопировано"));
        // The labels are independent: the path's button still offers to copy.
        QCOMPARE(steps->pathButton()->text(), QString("Скопировать путь"));

        // The two confirmations overlap. The address is copied at 0 s and the path at 1 s, and
        // each label holds for 1.6 s from its own click.
        m_clock->advance(1s);
        steps->pathButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), folder);
        // The path must be a plain one, not a file URL, because it is pasted into a folder dialog.
        QVERIFY(!QGuiApplication::clipboard()->text().contains(QStringLiteral("://")));
        // Now at 1.6 s: the address button is back to its own label, while the path button is 0.6
        // s into its confirmation. It returns at 2.6 s, after the next second.
        m_clock->advance(0.6s);
        QCOMPARE(steps->addressButton()->text(), QString("chrome://extensions"));
        QCOMPARE(steps->pathButton()->text(), QString("Скопировано"));
        m_clock->advance(1s);
        QCOMPARE(steps->pathButton()->text(), QString("Скопировать путь"));

        steps->revealButton()->click();
        // Comparing the whole list also proves that one click asks once, and that the copy buttons
        // reveal nothing.
        QCOMPARE(shown->shown, QStringList{folder});
    }

    void withoutAFolderOnlyStepThreeIsOff()
    {
        build();
        ExtensionSteps *steps = m_page->steps();
        // Copying the browser's address needs no folder, so this button stays usable when the two
        // that depend on the folder are off.
        QVERIFY(steps->addressButton()->isEnabled());
        QVERIFY(!steps->pathButton()->isEnabled());
        QVERIFY(!steps->revealButton()->isEnabled());
        QCOMPARE(steps->steps().at(0)->detail(), QString("Chrome, Chromium, Edge и другие"));
        // The list counts from zero, so index 2 is the third step. Its text speaks of the folder
        // in general, as there is no path to offer.
        QCOMPARE(steps->steps().at(2)->detail(),
                 QString("Нажми Ctrl+L, вставь путь к папке расширения и нажми «Выбрать»"));
        QCOMPARE(steps->revealButton()->toolTip(), QString("Показать папку расширения в файловом менеджере"));
        QCOMPARE(m_page->chips(), QStringList{});
    }

    // ---- relative dates -------------------------------------------------------------------------

    void relativeDatesTakeTheLargestWholeUnit_data()
    {
        // Seconds back from start; a negative number lies in the future.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // Units are cut, not rounded: 5400 s is 1.5 hours and gives one hour.
        QTest::newRow("an hour and a half") << qint64(5400) << "1 час назад";
        QTest::newRow("three hours") << qint64(3 * 3600) << "3 часа назад";
        QTest::newRow("two days") << qint64(2 * 86400 + 60) << "позавчера";
        QTest::newRow("five days") << qint64(5 * 86400) << "5 дней назад";
        // Eight days hold one whole week, so the week takes over from the days; five days, in the
        // row above, do not.
        QTest::newRow("eight days") << qint64(8 * 86400) << "на прошлой неделе";
        QTest::newRow("seventy days") << qint64(70 * 86400) << "2 месяца назад";
        // 800 days are two whole years, 730 days, and a remainder that is dropped.
        QTest::newRow("two years") << qint64(800 * 86400) << "2 года назад";
        // 30 hours after 14:00 is 20:00 on the next day, so the day word is used for the future
        // too.
        QTest::newRow("tomorrow") << qint64(-30 * 3600) << "завтра";
    }

    void relativeDatesTakeTheLargestWholeUnit()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(Locale::relativeDate(start.addSecs(-seconds), start), text);
    }
};

QTEST_MAIN(TestExtensionSettings)
#include "tst_extensionsettings.moc"
