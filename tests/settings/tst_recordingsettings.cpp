// The page "Запись" in a sandbox: its own home and settings, applications "installed" as desktop
// entries the test writes, a permission model over a hand-set sound server, a recorder on fake
// captures and a record hot key over a key grab that answers as each test says. The user is
// played with QTest: clicks on switches, checkboxes and buttons, keys typed into the site field.
#include "permissionsbench.h"
#include "recording/detect/autorecordsites.h"
#include "recording/detect/webplatform.h"
#include "recording/recorder.h"
#include "loglines.h"
#include "recordingbench.h"
#include "services/defaults.h"
#include "services/log.h"
#include "services/paths.h"
#include "services/reducemotion.h"
#include "services/settings.h"
#include "services/windowhandoff.h"
#include "settings/approw.h"
#include "settings/hotkeyrow.h"
#include "settings/recordingsettings.h"
#include "settings/settingscontrols.h"
#include "settings/settingsroute.h"
#include "settings/settingsscreen.h"
#include "settings/sitessection.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/buttonstyles.h"
#include "ui/checkbox.h"
#include "ui/toggleswitch.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using AppPlace = PermissionsBench::AppPlace;
// AppPlace is a column type in aSwitchWritesItsKeyAndTurnsItsTip_data, and QTest carries table
// cells through the meta-type system. The macro specialises a Qt template, so it stays outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(AppPlace)

namespace {

// Hands out a reference into the table that WebPlatform::all() gives, so that table has to outlive
// the use of the row.
const WebPlatform &platform(const QString &id)
{
    for (const WebPlatform &row : WebPlatform::all()) {
        if (row.id == id)
            return row;
    }
    // An unknown id is a mistake in the test itself: qFatal ends the whole run instead of failing
    // one check, and no return value is needed after it.
    qFatal("no platform %s", qPrintable(id));
}

// Keeps the order of `rows`, because the tests compare the order on the page and not just the set
// of names.
QStringList names(const QList<AppRow *> &rows)
{
    QStringList out;
    for (const AppRow *row : rows)
        out << row->app().name;
    return out;
}

// What the settings file holds, key by key.
QStringList storedKeys()
{
    // Looks at the file's keys and not at the getters of Settings, so a value that merely falls
    // back to its default is not mistaken for a stored one.
    return QSettings(Paths::settingsFile(), QSettings::IniFormat).allKeys();
}

// Clicks the middle of `widget` once the layouts that wait have settled (a part just unfolded
// has its place only then).
void click(QWidget *widget)
{
    // Layout requests are posted events. Without this pass a widget that was just unfolded could
    // still have its old size, and the middle worked out below would be wrong.
    QCoreApplication::processEvents();
    // The point is in the widget's own coordinates: for a widget of 24 by 24 the middle comes out
    // as (11, 11), since QRect counts its last pixel as 23.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QRect(QPoint(), widget->size()).center());
}

} // namespace

// Each test prepares the world first (installed entries, stored sites, the recorder's switch, key
// answers) and then has the page built over it. The helpers below read the page's rows and the
// settings file separately, so a test can check that what is shown and what is stored agree. Home,
// bench and page are new for each test and each data row; the log file and the reduced motion
// setting are shared by the whole run.
class TestRecordingSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Works in a folder inside m_home and lends its models to m_page. The order of these members
    // matters: they are destroyed from the last to the first, so the page goes before the bench
    // and the bench before its home.
    std::unique_ptr<RecordingBench> m_bench;
    std::unique_ptr<RecordingSettings> m_page;
    // How often the sites section rang its bell, which is how it reports a refused entry. init()
    // sets it back to zero.
    int m_bells = 0;
    // Lives outside the per-test home, because one log file serves the whole run while homes come
    // and go.
    QTemporaryDir m_logFolder;
    std::unique_ptr<LogLines> m_log;

    PermissionsBench &permissions() { return m_bench->permissions(); }

    // Called after a test has prepared its entries and settings. May be called again in the same
    // test to see what a new page makes of the stored state.
    void build()
    {
        // On a second call the new page is made while the old one still stands; the assignment
        // then destroys the old one, and pointers to its rows and boxes with it.
        m_page = m_bench->page();
        QVERIFY(m_page);
        // The bell belongs to the section, so it has to be set again for each page built.
        m_page->sitesSection()->setBell([this] { ++m_bells; });
    }

    // Valid only after build(). Tests that make a RecordingSettings of their own leave m_page
    // empty and must not come through here.
    SitesSection &sites() const { return *m_page->sitesSection(); }

    // Finds a row by the name shown on the page, not by the desktop id: an installed "chromium" is
    // found as "Chrome". Applications are searched before browsers, and a name without a row gives
    // null.
    AppRow *row(const QString &name) const
    {
        for (AppRow *row : m_page->appRows() + m_page->browserRows()) {
            if (row->app().name == name)
                return row;
        }
        return nullptr;
    }

    // The boxes carry no id, so the lookup goes by position: box i has to belong to entry i of
    // WebPlatform::all(). A section that orders its boxes in another way breaks this helper. An
    // unknown id gives null.
    CheckBox *box(const QString &id) const
    {
        for (qsizetype i = 0; i < WebPlatform::all().size(); ++i) {
            if (WebPlatform::all().at(i).id == id)
                return sites().serviceBoxes().at(i);
        }
        return nullptr;
    }

    // Types `text` into the site field and presses Return.
    void typeAndReturn(const QString &text)
    {
        // Key clicks insert at the cursor and do not replace what the field holds, so the field
        // should be empty before. After an accepted or already listed site the section has cleared
        // it.
        QLineEdit *field = sites().field();
        field->setFocus();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Reads the sites from the rows, in the order of ownRows(), and not from the stored text;
    // stored() gives the other side.
    QStringList ownSites() const
    {
        QStringList out;
        for (const SettingsRow *row : sites().ownRows())
            out << SitesSection::siteOf(row);
        return out;
    }

    // The marker keeps a setting that was never written apart from one written as an empty text,
    // which a plain value_or of an empty string would merge.
    static QString stored() { return Settings::autoRecordSites().value_or(QStringLiteral("<none>")); }

private Q_SLOTS:
    // Runs once before the first test. With motion reduced, rows reach their end state at once;
    // ownRowsOpenAndCloseInPlace is the one test that changes this, and it puts it back.
    void initTestCase()
    {
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(true));
        Log::setFile(m_logFolder.filePath(QStringLiteral("Talvoren.log")));
        // The reader takes its path from Log::file(), so the log has to be pointed at the
        // temporary folder first.
        m_log = std::make_unique<LogLines>(Log::file());
    }

    // QTest calls this before each test and again before each row of a data-driven one, so rows of
    // a table do not see each other's settings.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        // Defaults is shared by the process. It is reset once the new home stands, so values from
        // the test before do not answer here.
        Defaults::resetStandard();
        QDir().mkpath(m_home->file(QStringLiteral("bench")));
        m_bench = std::make_unique<RecordingBench>(m_home->file(QStringLiteral("bench")));
        m_bells = 0;
        // The route is shared too: allowSwitchesTheTabOfTheSameScreen leaves it on the permissions
        // tab, and the same test needs it to start on this one.
        SettingsRoute::shared().setTab(SettingsTab::Recording);
        WindowHandOff::reset();
    }

    // Takes things down in the reverse order of init(): the page lets go of the bench's models
    // before they vanish, and the home goes last because the bench and the settings live in it.
    void cleanup()
    {
        m_page.reset();
        m_bench.reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    // ---- applications and browsers ----

    void rowsOfEachSectionInTableOrder()
    {
        // The entries are installed in another order than the page shows them: "slack" comes first
        // here and last in the list expected below, so the order of installation cannot pass for
        // the table's order.
        QVERIFY(permissions().installApp(QStringLiteral("slack")));
        QVERIFY(permissions().installApp(QStringLiteral("org.telegram.desktop"), {}, AppPlace::Flatpak));
        QVERIFY(permissions().installApp(QStringLiteral("Zoom")));
        QVERIFY(permissions().installApp(QStringLiteral("teams-for-linux"), {}, AppPlace::User));
        QVERIFY(permissions().installApp(QStringLiteral("microsoft-edge"), {}, AppPlace::User));
        QVERIFY(permissions().installApp(QStringLiteral("firefox-esr")));
        QVERIFY(permissions().installApp(QStringLiteral("chromium")));
        // The user removed Skype from the menu: the system's entry no longer counts.
        QVERIFY(permissions().installApp(QStringLiteral("skypeforlinux")));
        // The same id in the user's place, with the last flag set, masks the system's entry, which
        // is why Skype is absent from the names expected below.
        QVERIFY(permissions().installApp(QStringLiteral("skypeforlinux"), {}, AppPlace::User, true));
        build();
        // The extra parentheses keep the commas of the braced list from being read as further
        // arguments of the macro.
        QCOMPARE(names(m_page->appRows()), (QStringList{"Zoom", "Microsoft Teams", "Telegram", "Slack"}));
        // Different entries stand behind one shown name: "chromium" makes the Chrome row and
        // "firefox-esr" the Firefox row.
        QCOMPARE(names(m_page->browserRows()), (QStringList{"Chrome", "Firefox", "Edge"}));
        QVERIFY(m_page->appsSection()->isVisible());
        QVERIFY(m_page->browsersSection()->isVisible());
    }

    // An empty system gives empty row lists, yet the sections are not hidden: their headers still
    // have to be there.
    void withNothingInstalledTheSectionsKeepTheirFooters()
    {
        build();
        QVERIFY(m_page->appRows().isEmpty());
        QVERIFY(m_page->browserRows().isEmpty());
        QVERIFY(m_page->appsSection()->isVisible());
        QCOMPARE(m_page->appsSection()->header(), QStringLiteral("Приложения"));
        QCOMPARE(m_page->browsersSection()->header(), QStringLiteral("Браузеры"));
    }

    void iconsComeFromTheEntry_data()
    {
        // "file" is a mark and no path: QTest fills this table before init() has made the home, so
        // the test itself replaces the mark with the real path. The other cells are used as they
        // stand.
        QTest::addColumn<QString>("icon");
        QTest::addColumn<AppIconView::Source>("source");
        QTest::newRow("an image file") << "file" << AppIconView::Source::ImageFile;
        QTest::newRow("a web address is never fetched") << "https://example.com/zoom.png" << AppIconView::Source::Catalogue;
        QTest::newRow("a file that is no picture") << "/etc/hostname.png" << AppIconView::Source::Catalogue;
        QTest::newRow("no icon") << "" << AppIconView::Source::Catalogue;
    }

    void iconsComeFromTheEntry()
    {
        QFETCH(QString, icon);
        QFETCH(AppIconView::Source, source);
        if (icon == QLatin1String("file")) {
            icon = m_home->file(QStringLiteral("opt/zoom/zoom.png"));
            // QImage::save does not create folders, so the path has to exist before the picture is
            // written.
            QDir().mkpath(QFileInfo(icon).absolutePath());
            QImage picture(48, 48, QImage::Format_ARGB32);
            picture.fill(Qt::blue);
            QVERIFY(picture.save(icon));
        }
        QVERIFY(permissions().installApp(QStringLiteral("Zoom"), icon));
        build();
        QVERIFY(row(QStringLiteral("Zoom")));
        QCOMPARE(row(QStringLiteral("Zoom"))->icon()->source(), source);
        // The size holds for each source: the picture of 48 by 48 is shown at 24 by 24, just like
        // an icon from the catalogue.
        QCOMPARE(row(QStringLiteral("Zoom"))->icon()->size(), QSize(24, 24));
    }

    void unsetSwitchesFollowTheKind()
    {
        for (const char *id : {"Zoom", "teams-for-linux", "telegram-desktop", "slack", "discord", "skypeforlinux",
                                  "vk-messenger", "chromium", "firefox", "microsoft-edge", "yandex-browser", "webex"})
            QVERIFY(permissions().installApp(QString::fromLatin1(id)));
        build();
        // Counts the rows before the loop. An id that found no row would otherwise just be
        // skipped, and the check of its switch with it.
        QCOMPARE(m_page->appRows().size() + m_page->browserRows().size(), 12);
        for (AppRow *row : m_page->appRows() + m_page->browserRows()) {
            const bool messenger = row->app().kind == MeetingApp::Kind::Messenger;
            // With nothing stored, a messenger starts off and each other kind starts on: Telegram
            // off, Microsoft Teams and Chrome on.
            QVERIFY2(row->toggle()->isOn() == !messenger, qPrintable(row->app().name));
        }
    }

    // The keys are spelled out in full because they differ from the desktop ids:
    // "org.telegram.desktop" is stored under "autoRecord.ru.keepcoder.Telegram". Building them
    // from the id, or renaming one, would lose the choices users have stored.
    void aSwitchWritesItsKeyAndTurnsItsTip_data()
    {
        QTest::addColumn<QString>("desktopId");
        QTest::addColumn<AppPlace>("place");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("before");
        QTest::newRow("a messenger found by its Flatpak id")
            << "org.telegram.desktop" << AppPlace::Flatpak << "Telegram" << "autoRecord.ru.keepcoder.Telegram" << false;
        QTest::newRow("a meeting application with two bundle ids")
            << "teams-for-linux" << AppPlace::User << "Microsoft Teams" << "autoRecord.com.microsoft.teams2" << true;
        QTest::newRow("Chromium under Chrome's key")
            << "chromium" << AppPlace::System << "Chrome" << "autoRecord.com.google.Chrome" << true;
    }

    // Clicks the switch twice and follows key, switch and tip together. For the Telegram row,
    // which starts off, the first click stores true and the second stores false.
    void aSwitchWritesItsKeyAndTurnsItsTip()
    {
        QFETCH(QString, desktopId);
        QFETCH(AppPlace, place);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(bool, before);
        QVERIFY(permissions().installApp(desktopId, {}, place));
        // With automatic recording off the section is disabled and the clicks below would change
        // nothing.
        m_bench->recorder().setAutoRecord(true);
        build();
        AppRow *app = row(name);
        QVERIFY(app);
        const QString on = QStringLiteral("Звонки в %1 записываются сами").arg(name);
        const QString off = QStringLiteral("Звонки в %1 не записываются сами — только вручную").arg(name);
        QCOMPARE(app->toolTip(), before ? on : off);

        click(app->toggle());
        // The getter gives an optional, so a key that was not written fails here even where the
        // default would have the same value.
        QCOMPARE(Defaults::standard().boolean(key), std::optional<bool>(!before));
        QCOMPARE(app->toggle()->isOn(), !before);
        QCOMPARE(app->toolTip(), before ? off : on);
        click(app->toggle());
        // Back at its starting position the switch still has an explicit value stored; the key is
        // not removed when it equals the default.
        QCOMPARE(Defaults::standard().boolean(key), std::optional<bool>(before));
        QCOMPARE(app->toolTip(), before ? on : off);
    }

    void showingThePageWritesNothing()
    {
        QVERIFY(permissions().installApp(QStringLiteral("Zoom")));
        QVERIFY(permissions().installApp(QStringLiteral("org.telegram.desktop"), {}, AppPlace::Flatpak));
        QVERIFY(permissions().installApp(QStringLiteral("chromium")));
        QVERIFY(storedKeys().isEmpty());
        build();
        // The page's own reading of the permissions has come back as well.
        QTRY_VERIFY(permissions().permissions().isLoaded());
        // Handles what the arrival of the permissions has posted, so a late write would be in the
        // file before the second look.
        QCoreApplication::processEvents();
        QCOMPARE(storedKeys(), QStringList());
    }

    // ---- the first section ----

    void theWarningFollowsThePermissions()
    {
        // Nothing has been read yet: every status is undetermined.
        auto page = std::make_unique<RecordingSettings>(m_bench->models());
        // isHidden() tells the warning's own flag. isVisible() would be false for any child of a
        // page not yet shown and would prove nothing here.
        QVERIFY(!page->permissionWarning()->isHidden());
        QVERIFY(!permissions().permissions().isLoaded());
        // Shown, the page reads them once: both are granted.
        page->show();
        // The reading answers later, through the event loop, so the check is repeated until it
        // holds.
        QTRY_VERIFY(page->permissionWarning()->isHidden());
        QVERIFY(permissions().permissions().isLoaded());

        RecordingSettings *same = page.get();
        // Takes away first the system sound, then the microphone with the sound given back. Either
        // one missing is enough for the warning; it goes only when both are granted.
        permissions().setSystemAudio(false);
        QVERIFY(permissions().refresh());
        QVERIFY(!same->permissionWarning()->isHidden());
        permissions().setSystemAudio(true);
        permissions().setMicrophone(false);
        QVERIFY(permissions().refresh());
        QVERIFY(!same->permissionWarning()->isHidden());
        permissions().setMicrophone(true);
        QVERIFY(permissions().refresh());
        QVERIFY(same->permissionWarning()->isHidden());
    }

    void allowSwitchesTheTabOfTheSameScreen()
    {
        permissions().setMicrophone(false);
        // The screen makes its own page for the tab the shared route names, so this test needs no
        // build().
        SettingsScreen screen(m_bench->models());
        screen.show();
        auto *page = qobject_cast<RecordingSettings *>(screen.page());
        QVERIFY(page);
        QTRY_VERIFY(page->permissionWarning()->isVisible());
        // The click leads the screen to another tab, so `page` is not touched after it; what
        // follows asks the route and the screen.
        click(page->allowButton());
        QCOMPARE(SettingsRoute::shared().tab(), SettingsTab::Permissions);
        QCOMPARE(screen.tab(), SettingsTab::Permissions);
        // No window was asked for.
        QCOMPARE(WindowHandOff::pending(), std::nullopt);
    }

    void autoRecordOffDimsTheLowerSections()
    {
        QVERIFY(permissions().installApp(QStringLiteral("Zoom")));
        build();
        // Automatic recording is off in a new home, so the page starts dimmed without any
        // preparation.
        QVERIFY(!m_bench->recorder().autoRecord());
        const QList<QWidget *> lower{m_page->appsSection(), m_page->browsersSection(), m_page->sitesSection()};
        for (QWidget *section : lower) {
            QVERIFY(!section->isEnabled());
            QVERIFY(section->graphicsEffect());
        }
        // A click on a dimmed switch or checkbox changes nothing.
        click(row(QStringLiteral("Zoom"))->toggle());
        // Unfolded through the model and not by a click, because the section is disabled and a
        // click on its row would do nothing. The box needs a place before it can be clicked.
        sites().servicesShown().setValue(true);
        click(box(QStringLiteral("meet")));
        // An empty list also shows that unfolding the services leaves no key in the settings.
        QCOMPARE(storedKeys(), QStringList());
        // The first section stays usable.
        QVERIFY(m_page->hotKeyRow()->picker()->isEnabled());
        QVERIFY(m_page->autoRecordSwitch()->isEnabled());

        // This one click has to reach the recorder, the settings file and the three sections; each
        // is checked on its own below.
        click(m_page->autoRecordSwitch());
        QVERIFY(m_bench->recorder().autoRecord());
        QCOMPARE(Settings::autoRecord(Defaults::standard()), std::optional<bool>(true));
        for (QWidget *section : lower) {
            QVERIFY(section->isEnabled());
            QVERIFY(!section->graphicsEffect());
        }
        click(row(QStringLiteral("Zoom"))->toggle());
        // Zoom has no stored value and is no messenger, so it starts on and the first click that
        // counts stores false.
        QCOMPARE(Defaults::standard().boolean(QStringLiteral("autoRecord.us.zoom.xos")), std::optional<bool>(false));

        // Switched off elsewhere (the tray), the page follows.
        m_bench->recorder().setAutoRecord(false);
        QVERIFY(!m_page->autoRecordSwitch()->isOn());
        QVERIFY(!m_page->sitesSection()->isEnabled());
    }

    // ---- meeting sites ----

    void uncheckingAServiceCountsAndStores()
    {
        m_bench->recorder().setAutoRecord(true);
        build();
        DisclosureRow *services = sites().servicesRow();
        QCOMPARE(services->accessibleValue(), QStringLiteral("Свёрнуто"));
        QVERIFY(!sites().servicesGrid()->isVisible());
        QCOMPARE(SitesSection::countText(11, 11), QStringLiteral("все 11"));

        click(services);
        QVERIFY(sites().servicesGrid()->isVisible());
        QVERIFY(box(QStringLiteral("meet"))->isChecked());
        click(box(QStringLiteral("meet")));
        QVERIFY(!box(QStringLiteral("meet"))->isChecked());
        // Nothing was stored before the click, so the expected text starts from the defaults: the
        // first edit writes the complete list without this service's sites, not just the
        // difference.
        QCOMPARE(stored(), AutoRecordSites::setting(platform("meet"), false, AutoRecordSites::defaults()));
        QVERIFY(!AutoRecordSites::parse(stored()).contains(QStringLiteral("meet.google.com")));
        QCOMPARE(SitesSection::countText(10, 11), QStringLiteral("10 из 11"));

        // Checked again, its sites come back at the end, after an own site added meanwhile.
        typeAndReturn(QStringLiteral("calls.example.org"));
        // The own site is already at the end when the service returns, so the stored text ends
        // with calls.example.org and then meet.google.com, each on its own line.
        click(box(QStringLiteral("meet")));
        QVERIFY(stored().endsWith(QStringLiteral("calls.example.org\nmeet.google.com\n")));
        QVERIFY(box(QStringLiteral("meet"))->isChecked());
        // The tip names every site of the service, in the order of its table entry.
        QCOMPARE(box(QStringLiteral("teams"))->toolTip(),
                 QStringLiteral("teams.microsoft.com, teams.live.com, teams.cloud.microsoft"));
    }

    void theServicesValueCounts()
    {
        // One of the three Teams sites is enough for its box to be checked. With zoom.us that
        // makes two services, hence "2 из 11" below, and neither line counts as an own site.
        Settings::setAutoRecordSites(QStringLiteral("zoom.us\nteams.live.com\n"));
        m_bench->recorder().setAutoRecord(true);
        build();
        QCOMPARE(sites().servicesRow()->accessibleName(), QStringLiteral("Известные сервисы"));
        QCOMPARE(ownSites(), QStringList());
        QVERIFY(box(QStringLiteral("zoom"))->isChecked());
        QVERIFY(box(QStringLiteral("teams"))->isChecked());
        QVERIFY(!box(QStringLiteral("meet"))->isChecked());
        const QList<QLabel *> labels = sites().servicesRow()->findChildren<QLabel *>();
        const bool shows = std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *label) {
            return label->text() == QStringLiteral("2 из 11") && !label->isHidden();
        });
        QVERIFY(shows);
    }

    void typingAKnownSiteSwitchesItsWholeServiceOn()
    {
        m_bench->recorder().setAutoRecord(true);
        build();
        sites().servicesShown().setValue(true);
        // Takes out the three Teams sites first, so that their return can come only from the
        // typing below.
        click(box(QStringLiteral("teams")));
        QVERIFY(!box(QStringLiteral("teams"))->isChecked());

        typeAndReturn(QStringLiteral("WWW.TEAMS.LIVE.COM"));
        QVERIFY(box(QStringLiteral("teams"))->isChecked());
        for (const QString &site : platform("teams").sites)
            QVERIFY2(AutoRecordSites::parse(stored()).contains(site), qPrintable(site));
        QCOMPARE(ownSites(), QStringList());
        QCOMPARE(sites().field()->text(), QString());
        QCOMPARE(m_bells, 0);
    }

    // A refusal rings the bell, keeps the text for correction and stores nothing. The button and
    // the Return key have to agree: where the button is disabled, Return is refused.
    void aWordWithoutADotIsRefused()
    {
        m_bench->recorder().setAutoRecord(true);
        build();
        QTest::keyClicks(sites().field(), QStringLiteral("intranet"));
        QVERIFY(!sites().addButton()->isEnabled());
        QTest::keyClick(sites().field(), Qt::Key_Return);
        QCOMPARE(m_bells, 1);
        QCOMPARE(sites().field()->text(), QStringLiteral("intranet"));
        QCOMPARE(stored(), QStringLiteral("<none>"));
        // A comment alone is no site either.
        sites().field()->setText(QStringLiteral("# only a note"));
        QVERIFY(!sites().addButton()->isEnabled());
        QTest::keyClick(sites().field(), Qt::Key_Return);
        QCOMPARE(m_bells, 2);
        sites().field()->setText(QStringLiteral("intranet.corp"));
        QVERIFY(sites().addButton()->isEnabled());
    }

    void aSiteAlreadyListedClearsTheFieldSilently()
    {
        m_bench->recorder().setAutoRecord(true);
        build();
        QTest::keyClicks(sites().field(), QStringLiteral("example.org"));
        QVERIFY(sites().addButton()->isEnabled());
        // Adds by the button here, since the other tests add with Return.
        click(sites().addButton());
        QCOMPARE(ownSites(), QStringList{"example.org"});
        const QString before = stored();

        // Scheme, capital letters and the closing slash fall away, leaving example.org, which is
        // already listed. Unlike a refused word this clears the field without a bell, and the
        // stored text stays the same to the letter.
        typeAndReturn(QStringLiteral("https://Example.org/"));
        QCOMPARE(sites().field()->text(), QString());
        QCOMPARE(stored(), before);
        QCOMPARE(m_bells, 0);
        QCOMPARE(ownSites(), QStringList{"example.org"});
    }

    void ownSitesAreShownAsTheyAreAndRemoved_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("shown");
        // The star is taken although it has no dot. It is stored as "*" and shown in words, so
        // `site` and `shown` differ in this row alone.
        QTest::newRow("any site") << "*" << "*" << "Любой сайт";
        // Host and path are both lowered and the closing slash is dropped, but the path stays part
        // of the site.
        QTest::newRow("a section of a site") << "Rooms.Example.org/Team/" << "rooms.example.org/team"
                                             << "rooms.example.org/team";
        QTest::newRow("markup stays text") << "<b>x</b>.example" << "<b>x</b>.example" << "<b>x</b>.example";
    }

    void ownSitesAreShownAsTheyAreAndRemoved()
    {
        QFETCH(QString, typed);
        QFETCH(QString, site);
        QFETCH(QString, shown);
        m_bench->recorder().setAutoRecord(true);
        build();
        typeAndReturn(typed);
        QCOMPARE(ownSites(), QStringList{site});
        SettingsRow *own = sites().ownRows().first();
        QVERIFY(own->isVisible());
        const QList<OneLineLabel *> labels = own->findChildren<OneLineLabel *>();
        // Compares the label's raw text: for the markup row the tags have to be there as typed.
        const bool shows = std::any_of(labels.cbegin(), labels.cend(),
                                       [&](const OneLineLabel *label) { return label->text() == shown && !label->isHidden(); });
        QVERIFY(shows);
        auto *remove = qobject_cast<QAbstractButton *>(own->trailing());
        QVERIFY(remove);
        QCOMPARE(remove->toolTip(), QStringLiteral("Убрать сайт"));
        // The accessible name uses the stored site and not the words shown, so the star's button
        // reads "Убрать *".
        QCOMPARE(remove->accessibleName(), QStringLiteral("Убрать %1").arg(site));

        // Becomes null by itself when the row is deleted, so the checks below can tell a row that
        // is hidden from one that is gone.
        const QPointer<SettingsRow> gone(own);
        click(remove);
        QCOMPARE(ownSites(), QStringList());
        QVERIFY(!AutoRecordSites::parse(stored()).contains(site));
        // The row may still exist right after the click, as long as it is out of sight; the
        // deletion itself may wait for the event loop, so the next line waits for it.
        QVERIFY(!gone || gone->isHidden());
        QTRY_VERIFY(!gone);
    }

    // A site added opens its row from nothing in its place; a site removed closes its row and
    // takes it out of the box once closed. Under reduced motion both happen at once.
    void ownRowsOpenAndCloseInPlace_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("moving") << false;
        QTest::newRow("motion reduced") << true;
    }

    // Follows two orders side by side: ownSites() for the rows that count, and boxOrder for the
    // widgets that stand in the box. They differ just while a removed row is closing.
    void ownRowsOpenAndCloseInPlace()
    {
        QFETCH(bool, reduceMotion);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(reduceMotion));
        // A failed check returns from the test at once; the guard restores reduced motion on that
        // way out as well, so the later tests do not wait for animations.
        const auto restore = qScopeGuard([] { ReduceMotion::install(std::make_shared<FixedReduceMotion>(true)); });
        Settings::setAutoRecordSites(QStringLiteral("first.example.org\nthird.example.org\n"));
        m_bench->recorder().setAutoRecord(true);
        build();
        // Walks all rows of the box and keeps those that carry a site. A closing row is still
        // among them although ownSites() has dropped it.
        const auto boxOrder = [&] {
            QStringList out;
            for (QWidget *row : sites().rows())
                if (auto *own = qobject_cast<SettingsRow *>(row); own && !SitesSection::siteOf(own).isEmpty())
                    out << SitesSection::siteOf(own);
            return out;
        };
        // Rows the page is built with stand still; a row that has moved stands as they do.
        const int restMinimum = sites().ownRows().first()->minimumHeight();
        // At rest means that nothing of the animation is left: no height limit, the usual minimum
        // and no effect. A leftover limit would cut off a row that later needs more height.
        const auto settled = [restMinimum](const SettingsRow *row) {
            return row->maximumHeight() == QWIDGETSIZE_MAX && row->minimumHeight() == restMinimum
                && !row->graphicsEffect();
        };
        for (SettingsRow *row : sites().ownRows())
            QVERIFY(settled(row));
        QWidget *addRow = sites().field()->parentWidget();
        // Lets the layout place the rows before the position is read; the later check that the add
        // row moved down is measured from here.
        QCoreApplication::processEvents();
        const int addRowTop = addRow->y();

        typeAndReturn(QStringLiteral("second.example.org"));
        QCOMPARE(ownSites(), (QStringList{"first.example.org", "third.example.org", "second.example.org"}));
        QCOMPARE(boxOrder(), ownSites());
        SettingsRow *added = sites().ownRows().last();
        QVERIFY(added->isVisible());
        // With motion reduced the row is at rest as soon as it is added; with motion it must not
        // be, or nothing would have been animated.
        QCOMPARE(settled(added), reduceMotion);
        if (!reduceMotion)
            QVERIFY(added->maximumHeight() < added->sizeHint().height());
        QTRY_VERIFY(settled(added));
        QTRY_COMPARE(added->height(), added->sizeHint().height());
        QTRY_VERIFY(addRow->y() > addRowTop);

        const QPointer<SettingsRow> first(sites().ownRows().first());
        click(qobject_cast<QAbstractButton *>(first->trailing()));
        // The list and the box part here: the site is off the list at once, while under motion its
        // widget stays in the box until it has closed.
        QCOMPARE(ownSites(), (QStringList{"third.example.org", "second.example.org"}));
        QCOMPARE(boxOrder().contains(QStringLiteral("first.example.org")), !reduceMotion);
        QTRY_VERIFY(!boxOrder().contains(QStringLiteral("first.example.org")));
        QCOMPARE(boxOrder(), ownSites());
        QTRY_VERIFY(!first);
        // A site that comes back while its old row closes gets a new row in its new place.
        const QPointer<SettingsRow> third(sites().ownRows().first());
        click(qobject_cast<QAbstractButton *>(third->trailing()));
        typeAndReturn(QStringLiteral("third.example.org"));
        QCOMPARE(ownSites(), (QStringList{"second.example.org", "third.example.org"}));
        // While the old row closes, the box can hold the third site twice, before and after the
        // second one. The orders agree once the old row has left.
        QTRY_COMPARE(boxOrder(), ownSites());
        for (SettingsRow *row : sites().ownRows())
            QTRY_VERIFY(settled(row));
    }

    void aCommentLineSurvivesEveryEdit()
    {
        const QString comment = QStringLiteral("# рабочие созвоны");
        // With a text stored, the defaults no longer apply: the Google Meet box is checked from
        // its line and the Zoom box is not. The comment line must not turn into an own site.
        Settings::setAutoRecordSites(comment + QStringLiteral("\nmeet.google.com\n"));
        m_bench->recorder().setAutoRecord(true);
        build();
        sites().servicesShown().setValue(true);
        QCOMPARE(ownSites(), QStringList());
        QVERIFY(box(QStringLiteral("meet"))->isChecked());
        QVERIFY(!box(QStringLiteral("zoom"))->isChecked());

        // Compares whole lines, so the comment has to survive unchanged and on a line of its own.
        const auto stillThere = [&] { return AutoRecordSites::lines(stored()).contains(comment); };
        click(box(QStringLiteral("zoom")));
        QVERIFY(stillThere());
        typeAndReturn(QStringLiteral("calls.example.org"));
        QVERIFY(stillThere());
        QCOMPARE(ownSites(), QStringList{"calls.example.org"});
        click(qobject_cast<QAbstractButton *>(sites().ownRows().first()->trailing()));
        QVERIFY(stillThere());
        click(box(QStringLiteral("meet")));
        click(box(QStringLiteral("zoom")));
        QVERIFY(stillThere());
        // After the last site is gone the comment alone remains. The setting is still present, so
        // the services do not come back through the defaults.
        QCOMPARE(AutoRecordSites::lines(stored()), QStringList{comment});
        QCOMPARE(ownSites(), QStringList());
    }

    // ---- the record hot key ----

    void theHotKeyStoresAndRegistersOnlyTheUsersChanges()
    {
        FakeHotKeys &keys = *m_bench->keys();
        // The fake refuses this one combination with code 10. Combinations without an entry are
        // granted, as the pick of optionShiftR shows below.
        keys.answers.insert(QStringLiteral("controlOptionR"), 10);
        build();
        HotKeyRow &hotKey = *m_page->hotKeyRow();
        SettingsCombo &picker = *hotKey.picker();
        QCOMPARE(picker.labels(), (QStringList{"Нет", "Ctrl+Alt+Super+R", "Ctrl+Alt+R", "Alt+Shift+R"}));
        QCOMPARE(picker.value(), QStringLiteral("off"));
        const QString normal = QStringLiteral("Начать и остановить запись из любого приложения");
        const QString taken = QStringLiteral("Это сочетание уже занято другой программой — выбери другое");
        QCOMPARE(hotKey.subtitle(), normal);
        // Building the page neither grabs a key nor stores one: the picker shows "off" while the
        // setting is still absent.
        QVERIFY(keys.grabbed.isEmpty());
        QCOMPARE(Settings::recordShortcut(), std::nullopt);

        // Empties the reader, so the next take() holds just the lines this pick causes.
        m_log->take();
        picker.pick(QStringLiteral("controlOptionR"));
        QCOMPARE(hotKey.subtitle(), taken);
        // The log has to be flushed before it is read, or the line could still be on its way to
        // the file.
        Log::flush();
        QCOMPARE(m_log->take(), QStringList{"сочетание записи Ctrl+Alt+R не зарегистрировалось (код 10)"});
        QCOMPARE(hotKey.subtitleLabel()->color().resolve(), Color::warning().current());
        QCOMPARE(hotKey.warning(), HotKeyRow::Warning::Taken);
        // The refused choice stays picked and stored.
        QCOMPARE(picker.value(), QStringLiteral("controlOptionR"));
        QCOMPARE(Settings::recordShortcut(), std::optional<QString>(QStringLiteral("controlOptionR")));

        picker.pick(QStringLiteral("optionShiftR"));
        QCOMPARE(hotKey.subtitle(), normal);
        QCOMPARE(hotKey.subtitleLabel()->color().resolve(), Color::inkSoft().current());
        QCOMPARE(keys.held, std::optional<RecordShortcut>(RecordShortcut::OptionShiftR));

        // The same option again is no change: nothing is registered.
        const qsizetype grabs = keys.grabbed.size();
        picker.pick(QStringLiteral("optionShiftR"));
        QCOMPARE(keys.grabbed.size(), grabs);

        picker.pick(QStringLiteral("controlOptionR"));
        QCOMPARE(hotKey.warning(), HotKeyRow::Warning::Taken);
        picker.pick(QStringLiteral("off"));
        QCOMPARE(hotKey.subtitle(), normal);
        QCOMPARE(keys.held, std::nullopt);
        // "off" is stored as a choice of its own, unlike the absent setting at the start of this
        // test.
        QCOMPARE(Settings::recordShortcut(), std::optional<QString>(QStringLiteral("off")));
    }

    void aRebuiltPageShowsTheNormalSubtitle()
    {
        m_bench->keys()->answers.insert(QStringLiteral("controlOptionCommandR"), 10);
        build();
        m_page->hotKeyRow()->picker()->pick(QStringLiteral("controlOptionCommandR"));
        QCOMPARE(m_page->hotKeyRow()->warning(), HotKeyRow::Warning::Taken);
        const qsizetype grabs = m_bench->keys()->grabbed.size();

        // The second page reads the same settings. The warning is the answer to a pick and is not
        // stored, so the choice comes back and the warning does not.
        build();
        QCOMPARE(m_page->hotKeyRow()->picker()->value(), QStringLiteral("controlOptionCommandR"));
        QCOMPARE(m_page->hotKeyRow()->warning(), HotKeyRow::Warning::None);
        QCOMPARE(m_page->hotKeyRow()->subtitle(), QStringLiteral("Начать и остановить запись из любого приложения"));
        QCOMPARE(m_bench->keys()->grabbed.size(), grabs);
    }

    // Two ways to the same warning: a grab that answers -1 for each combination, and a
    // RecordHotKey that was given no grab.
    void aDesktopWithoutGlobalHotKeysSaysSo_data()
    {
        QTest::addColumn<bool>("keyGrab");
        QTest::newRow("the grab has no way to grab keys") << true;
        QTest::newRow("no key grab at all") << false;
    }

    void aDesktopWithoutGlobalHotKeysSaysSo()
    {
        QFETCH(bool, keyGrab);
        // Declared before the page that gets its address, so it is destroyed after the page.
        RecordHotKey none;
        if (keyGrab) {
            for (RecordShortcut shortcut : RecordShortcut::allCases())
                m_bench->keys()->answers.insert(shortcut.rawValue(), -1);
        }
        // A copy local to this test: exchanging the hot key in it leaves the bench's own models
        // alone.
        SettingsModels models = m_bench->models();
        if (!keyGrab)
            models.hotKey = &none;
        RecordingSettings page(models);
        page.show();
        HotKeyRow &hotKey = *page.hotKeyRow();
        hotKey.picker()->pick(QStringLiteral("optionShiftR"));
        // The code decides the warning: -1 gives Unavailable, where 10 gave Taken in the tests
        // above.
        QCOMPARE(hotKey.warning(), HotKeyRow::Warning::Unavailable);
        QCOMPARE(hotKey.subtitle(), QStringLiteral("На этом рабочем столе глобальные сочетания клавиш недоступны"));
        QCOMPARE(hotKey.subtitleLabel()->color().resolve(), Color::warning().current());
        // Choosing no key clears the warning even here, since there is nothing left to register.
        hotKey.picker()->pick(QStringLiteral("off"));
        QCOMPARE(hotKey.warning(), HotKeyRow::Warning::None);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output is included below,
// after the definition.
QTEST_MAIN(TestRecordingSettings)
#include "tst_recordingsettings.moc"
