/*
 * Checks the tables of known meeting applications and web platforms, and the lookups that rest on
 * them: by name, by Linux process and by web address, along with icons, tints and the stored
 * auto-record switch. Tests of whole tables walk the rows and feed each row's own keys back into
 * the lookups; the others take their cases from a slot of the same name ending in _data. Lookups
 * return pointers into the tables, or null for no match, and several tests compare those addresses
 * rather than the contents. Tests of the switch share one settings file in a temporary folder,
 * which is deleted before each case so that no stored value reaches the next.
 */
#include "recording/detect/meetingapp.h"
#include "recording/detect/siterule.h"
#include "recording/detect/webplatform.h"
#include "services/defaults.h"

#include "testmain.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using Kind = MeetingApp::Kind;
using Tint = std::optional<quint32>;

namespace {

// No match becomes an empty string, so an expected "" in a data row means that the address belongs
// to no platform.
QString platformIdOf(const QString &address)
{
    const WebPlatform *platform = WebPlatform::of(address);
    return platform ? platform->id : QString();
}

// The same convention for applications: null becomes "", and a failed comparison prints names
// instead of pointers.
QString nameOf(const MeetingApp *app)
{
    return app ? app->name : QString();
}

} // namespace

class TestMeetingApp : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Only a path. After init() there is no file behind it until a test writes one, so a Defaults
    // opened on it at once starts with nothing stored.
    QString conf() const { return m_dir.filePath("Talvoren.conf"); }

    // Replaces the whole settings file, with `body` as the lines of its [General] group. The file
    // is closed on return, which flushes the text before the caller opens it through Defaults.
    // QVERIFY leaves only this helper: after a failed open the calling test is marked failed but
    // runs on.
    void writeConf(const QString &body)
    {
        QFile f(conf());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[General]\n" + body).toUtf8());
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. A missing file
    // is no error here, as the result of the removal is not looked at.
    void init() { QFile::remove(conf()); }

    // --- The tables as a whole -------------------------------------------------------------

    void namesAndKeysAreUnique()
    {
        // One set for each sort of key, filled as the rows go by and shared by all of them. A key
        // is looked up before it is inserted, so a repeat fails at its second occurrence, whether
        // it stands in another row or twice in the same one.
        QSet<QString> names;
        QSet<QString> bundleIds;
        QSet<QString> binaries;
        QSet<QString> flatpakIds;
        QSet<QString> desktopIds;
        int bundleCount = 0;
        for (const MeetingApp &app : MeetingApp::all()) {
            QVERIFY2(!names.contains(app.name), qPrintable(app.name));
            names.insert(app.name);
            // The settings key of the auto-record switch is made from the first bundle id, so a
            // row without any would have no key to store its switch under.
            QVERIFY2(!app.bundleIDs.isEmpty(), qPrintable(app.name));
            for (const QString &id : app.bundleIDs) {
                // The call tracker's map compares bundle ids in lower case.
                QVERIFY2(!bundleIds.contains(id.toLower()), qPrintable(id));
                bundleIds.insert(id.toLower());
                ++bundleCount;
            }
            // Compared with their case kept, as MeetingApp::forProcess() does. Were two rows to
            // share a binary, the answer for that process would depend on the order of the rows.
            for (const QString &binary : app.processBinaries) {
                QVERIFY2(!binaries.contains(binary), qPrintable(binary));
                binaries.insert(binary);
            }
            for (const QString &id : app.flatpakIds) {
                QVERIFY2(!flatpakIds.contains(id), qPrintable(id));
                flatpakIds.insert(id);
            }
            // A desktop entry belongs to one application; its Flatpak ids count as entries too.
            for (const QString &id : app.desktopIds + app.flatpakIds) {
                // Because both lists go into one set, this also fails a row that repeats one of
                // its own Flatpak ids among its desktop ids.
                QVERIFY2(!desktopIds.contains(id), qPrintable(id));
                QVERIFY2(!id.isEmpty() && !id.contains(u'/'), qPrintable(id));
                desktopIds.insert(id);
            }
        }
        // The sizes are pinned, so adding or removing a row or a bundle id means changing these
        // numbers too. With at least one id in each of the 16 rows, 22 ids leave six as further
        // ids of some application.
        QCOMPARE(MeetingApp::all().size(), 16);
        QCOMPARE(bundleCount, 22);

        QSet<QString> ids;
        int siteCount = 0;
        for (const WebPlatform &platform : WebPlatform::all()) {
            QVERIFY2(!ids.contains(platform.id), qPrintable(platform.id));
            ids.insert(platform.id);
            // Icons and tints are looked up by this id with its case kept: "Zoom" as an id gets
            // the generic icon and no colour. An id stored with a capital would lose its look in
            // the same way.
            QCOMPARE(platform.id, platform.id.toLower());
            siteCount += platform.sites.size();
        }
        QCOMPARE(WebPlatform::all().size(), 11);
        QCOMPARE(siteCount, 20);
    }

    // By this pattern "vk.com/call" passes, while "zoom.us/" fails for the slash with nothing
    // after it, "VK.com" for its capitals and "localhost" for having no dot.
    void everySiteIsInItsNormalForm()
    {
        // A lower-case host without scheme or "www.", optionally "/" and one path segment.
        static const QRegularExpression form(
            QStringLiteral("^(?!www\\.)[a-z0-9-]+(\\.[a-z0-9-]+)+(/[a-z0-9_-]+)?$"));
        for (const WebPlatform &platform : WebPlatform::all()) {
            for (const QString &site : platform.sites)
                QVERIFY2(form.match(site).hasMatch(), qPrintable(site));
        }
    }

    void everySiteLeadsBackToItsOwnPlatform()
    {
        // Catches a site that an earlier platform's site would shadow, in every form a site
        // reaches the lookup.
        for (const WebPlatform &platform : WebPlatform::all()) {
            for (const QString &site : platform.sites) {
                QCOMPARE(platformIdOf(site), platform.id);
                QCOMPARE(platformIdOf("https://" + site + "/x"), platform.id);
                QCOMPARE(platformIdOf("https://www." + site.toUpper()), platform.id);
            }
        }
    }

    // --- MeetingApp::named ------------------------------------------------------------------

    void named_data()
    {
        // `found` tells whether a row carries exactly this name. The names that must fail differ
        // from a real one by case, by a space or by a missing word, so a looser comparison would
        // show up here.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << "Zoom" << true;
        QTest::newRow("two words") << "Microsoft Teams" << true;
        QTest::newRow("translated name, untranslated run") << "Яндекс Браузер" << true;
        QTest::newRow("Cyrillic and Latin mixed") << "VK Мессенджер" << true;
        QTest::newRow("lower case") << "zoom" << false;
        QTest::newRow("upper case") << "ZOOM" << false;
        QTest::newRow("padded") << " Zoom" << false;
        QTest::newRow("one word of two") << "Teams" << false;
        QTest::newRow("a bundle id is not a name") << "us.zoom.xos" << false;
        QTest::newRow("empty") << "" << false;
    }

    void named()
    {
        QFETCH(QString, name);
        QFETCH(bool, found);
        const MeetingApp *app = MeetingApp::named(name);
        QCOMPARE(app != nullptr, found);
        if (app) {
            QCOMPARE(app->name, name);
            // The row itself, not a copy: callers may compare addresses.
            QVERIFY(app >= MeetingApp::all().data()
                    && app < MeetingApp::all().data() + MeetingApp::all().size());
        }
    }

    // Compares addresses, not names. If an earlier row carried the same name, the lookup would
    // stop there and the later row would get a pointer that is not its own.
    void namedFindsTheFirstRowInOrder()
    {
        for (qsizetype i = 0; i < MeetingApp::all().size(); ++i)
            QCOMPARE(MeetingApp::named(MeetingApp::all().at(i).name), &MeetingApp::all().at(i));
    }

    // --- Icons and tints --------------------------------------------------------------------

    void appIcon_data()
    {
        // An empty Tint expects no brand colour at all, which is different from a colour whose
        // value is 0.
        QTest::addColumn<QString>("name");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<Tint>("tint");
        QTest::newRow("Zoom") << "Zoom" << Kind::Meeting << "zoom" << Tint(0x0B5CFF);
        QTest::newRow("FaceTime has a generic icon but its own colour")
            << "FaceTime" << Kind::Meeting << "video-01" << Tint(0x34C759);
        QTest::newRow("Chrome has a logo, no colour") << "Chrome" << Kind::Browser << "chrome" << Tint();
        QTest::newRow("Firefox falls back to the browser icon")
            << "Firefox" << Kind::Browser << "browser" << Tint();
        QTest::newRow("Edge falls back to the browser icon") << "Edge" << Kind::Browser << "browser" << Tint();
        QTest::newRow("Webex falls back to the call icon")
            << "Webex" << Kind::Meeting << "computer-video-call" << Tint();
        QTest::newRow("VK falls back to the call icon")
            << "VK Мессенджер" << Kind::Messenger << "computer-video-call" << Tint();
        // The maps go by name: the kind only chooses the fallback.
        QTest::newRow("unknown browser") << "Brave" << Kind::Browser << "browser" << Tint();
        QTest::newRow("unknown meeting app") << "Jami" << Kind::Meeting << "computer-video-call" << Tint();
        QTest::newRow("unknown messenger") << "Signal" << Kind::Messenger << "computer-video-call" << Tint();
        QTest::newRow("known name, other kind") << "Slack" << Kind::Browser << "slack" << Tint(0x4A154B);
        QTest::newRow("name lookup is case-sensitive") << "zoom" << Kind::Meeting << "computer-video-call" << Tint();
    }

    void appIcon()
    {
        QFETCH(QString, name);
        QFETCH(Kind, kind);
        QFETCH(QString, icon);
        QFETCH(Tint, tint);
        // Built by hand, so that names outside the table can be asked for their icon as well. The
        // bundle id is a filler and the last three lists stay empty: icon() and tint() have to
        // manage with name and kind.
        const MeetingApp app{name, {"org.example.app"}, kind, {}, {}, {}};
        QCOMPARE(app.icon(), icon);
        QCOMPARE(app.tint(), tint);
        // The real row is checked too, but only where its kind is the one under test. "Slack" as a
        // browser is skipped here, because the row of that name is a messenger, and "Brave" is
        // skipped because no row has that name.
        if (const MeetingApp *row = MeetingApp::named(name); row && row->kind == kind) {
            QCOMPARE(row->icon(), icon);
            QCOMPARE(row->tint(), tint);
        }
    }

    // The loop also holds every row to a non-empty icon, so a name without an icon of its own must
    // get one from the fallback for its kind.
    void noBrowserHasABrandColour()
    {
        for (const MeetingApp &app : MeetingApp::all()) {
            QVERIFY2(!app.icon().isEmpty(), qPrintable(app.name));
            if (app.kind == Kind::Browser)
                QVERIFY2(!app.tint(), qPrintable(app.name));
        }
    }

    void platformIcon_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<Tint>("tint");
        QTest::newRow("meet uses the Google logo") << "meet" << "google" << Tint(0x1E8E3E);
        QTest::newRow("vk") << "vk" << "vk" << Tint(0x0077FF);
        QTest::newRow("jazz: generic icon, own colour") << "jazz" << "computer-video-call" << Tint(0x21A038);
        QTest::newRow("mtslink: generic icon, own colour") << "mtslink" << "computer-video-call" << Tint(0xE30611);
        QTest::newRow("whereby: neither") << "whereby" << "computer-video-call" << Tint();
        QTest::newRow("unknown id") << "skype" << "computer-video-call" << Tint();
        QTest::newRow("id lookup is case-sensitive") << "Zoom" << "computer-video-call" << Tint();
    }

    void platformIcon()
    {
        QFETCH(QString, id);
        QFETCH(QString, icon);
        QFETCH(Tint, tint);
        // Stands in for ids the table lacks: "skype" keeps this made-up platform and so reaches
        // the fallback icon. For a known id the loop puts the real row in its place; ids are
        // unique, so at most one row does.
        WebPlatform platform{id, id, {}};
        for (const WebPlatform &row : WebPlatform::all()) {
            if (row.id == id)
                platform = row;
        }
        QCOMPARE(platform.icon(), icon);
        QCOMPARE(platform.tint(), tint);
    }

    void theSameServiceLooksTheSameAsAppAndAsSite()
    {
        // A meeting from the Zoom application and one from zoom.us sit side by side in the
        // library; they must not look like two different services.
        for (const auto &[app, platform] : {std::pair{"Zoom", "zoom.us"}, std::pair{"Microsoft Teams", "teams.live.com"}}) {
            const MeetingApp *a = MeetingApp::named(app);
            const WebPlatform *p = WebPlatform::of(platform);
            // Either lookup gives null once its row or site is gone, so both are checked before
            // use. Name, icon and tint are then compared pairwise: a colour changed for the
            // application alone, say from 0x0B5CFF for Zoom, fails here until the platform gets
            // the same one.
            QVERIFY(a && p);
            QCOMPARE(a->name, p->name);
            QCOMPARE(a->icon(), p->icon());
            QCOMPARE(a->tint(), p->tint());
        }
    }

    // --- WebPlatform::of --------------------------------------------------------------------

    void platformOf_data()
    {
        // An empty `platform` means that no site may match. The rule behind the rows is that the
        // host is the site itself or ends in a dot and the site: x.meet.google.com ends in
        // ".meet.google.com", while evilzoom.us ends in "zoom.us" without the dot and is turned
        // down.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("platform");

        QTest::newRow("room link") << "https://meet.google.com/abc-defg-hij" << "meet";
        QTest::newRow("room without scheme") << "meet.google.com/abc-defg-hij" << "meet";
        QTest::newRow("bare host") << "meet.google.com" << "meet";
        QTest::newRow("further subdomain") << "https://x.meet.google.com/abc-defg-hij" << "meet";
        QTest::newRow("subdomain at depth") << "https://a.b.c.zoom.us/j/123" << "zoom";
        QTest::newRow("www") << "https://www.zoom.us/" << "zoom";
        QTest::newRow("other scheme") << "http://us02web.zoom.us/j/85?pwd=x" << "zoom";
        QTest::newRow("custom scheme") << "zoommtg://zoom.us/join?confno=1" << "zoom";
        QTest::newRow("port") << "https://zoom.us:443/j/1" << "zoom";
        // A hard case for a URL parser: a scheme may contain dots, so "zoom.us" before the colon
        // could be read as one. It has to be taken as host and port.
        QTest::newRow("port without scheme") << "zoom.us:8443/j/1" << "zoom";
        QTest::newRow("user info") << "https://user:pw@teams.microsoft.com/l/meetup-join/x" << "teams";
        QTest::newRow("upper-case host") << "HTTPS://MEET.GOOGLE.COM/ABC-DEFG-HIJ" << "meet";
        QTest::newRow("upper-case path under a path site") << "https://VK.com/CALL/join/x" << "vk";
        QTest::newRow("query and fragment") << "https://whereby.com/room?lang=ru#top" << "whereby";
        QTest::newRow("second site of a platform") << "https://teams.cloud.microsoft/v2/" << "teams";
        // Patterns as browser extension manifests write them are accepted as addresses. A star
        // counts only as the first label of the host: *.zoom.us leads to Zoom, but meet.*.com,
        // with the star further in, leads nowhere.
        QTest::newRow("manifest pattern") << "https://*.zoom.us/*" << "zoom";
        QTest::newRow("manifest pattern, path site") << "https://vk.com/call/*" << "vk";
        QTest::newRow("manifest pattern, wildcard and path") << "https://*.vk.ru/call/*" << "vk";
        QTest::newRow("manifest pattern, look-alike") << "https://*.evilzoom.us/*" << "";
        QTest::newRow("manifest pattern, site as subdomain") << "https://*.zoom.us.evil.com/*" << "";
        QTest::newRow("manifest pattern, wildcard after user info") << "https://a@*.zoom.us/" << "zoom";
        QTest::newRow("wildcard inside a host") << "https://meet.*.com/" << "";

        // A path in a site is matched by whole segments. "/call" accepts itself and what lies
        // below it, but not "/calls" or "/callback/x", which merely begin with the same letters;
        // an address without that path is no call either.
        QTest::newRow("vk /call") << "https://vk.com/call" << "vk";
        QTest::newRow("vk /call/") << "https://vk.com/call/" << "vk";
        QTest::newRow("vk /call/room") << "https://vk.ru/call/join/abc" << "vk";
        QTest::newRow("vk /calls") << "https://vk.com/calls" << "";
        QTest::newRow("vk /callback/x") << "https://vk.com/callback/x" << "";
        QTest::newRow("vk root") << "https://vk.com/" << "";
        QTest::newRow("vk no path") << "vk.com" << "";
        QTest::newRow("vk feed") << "https://vk.com/feed" << "";
        QTest::newRow("vk call in a query only") << "https://vk.com/?to=/call" << "";
        QTest::newRow("vk mobile subdomain keeps the path rule") << "https://m.vk.com/call/x" << "vk";
        // These hosts are good for any path, unlike vk.com, where only the path tells a call from
        // the rest of the site.
        QTest::newRow("vk calls host, any path") << "https://calls.vk.com/" << "vk";
        QTest::newRow("vk calls host, deep path") << "https://calls.vk.ru/call/join/x" << "vk";

        QTest::newRow("same letters, no dot") << "https://evilzoom.us/j/1" << "";
        QTest::newRow("same letters, no dot, no scheme") << "notmeet.google.com/x" << "";
        QTest::newRow("site as a subdomain of another host") << "https://zoom.us.evil.com/j/1" << "";
        QTest::newRow("site in the path") << "https://evil.com/zoom.us" << "";
        QTest::newRow("site in the query") << "https://evil.com/?next=https://zoom.us/" << "";
        QTest::newRow("site as user info") << "https://zoom.us@evil.com/" << "";
        QTest::newRow("parent domain only") << "https://google.com/meet" << "";
        QTest::newRow("sibling subdomain") << "https://calendar.google.com/" << "";
        QTest::newRow("look-alike top level domain") << "https://zoom.usa/" << "";

        // Input without a usable host has to come back as no match. In the file address the host
        // is empty and zoom.us is merely the last part of a path.
        QTest::newRow("empty") << "" << "";
        QTest::newRow("scheme only") << "https://" << "";
        QTest::newRow("no host") << "file:///home/zoom.us" << "";
        QTest::newRow("space in host") << "https://meet google.com/" << "";
        QTest::newRow("garbage") << "::::" << "";
        QTest::newRow("words") << "not a link" << "";
    }

    void platformOf()
    {
        QFETCH(QString, address);
        QFETCH(QString, platform);
        QCOMPARE(platformIdOf(address), platform);
    }

    // The index ties this test to the order of the table: a row put in or taken out before the
    // sixth needs a new number here. The address is compared, so an equal copy would not do.
    void platformOfReturnsTheTableRow()
    {
        const WebPlatform *platform = WebPlatform::of("https://meet.jit.si/room");
        QVERIFY(platform);
        QCOMPARE(platform, &WebPlatform::all().at(5));
        QCOMPARE(platform->name, QStringLiteral("Jitsi Meet"));
    }

    // --- The site rule itself, for sites the user types -------------------------------------

    void siteRule_data()
    {
        // Host and path come already split, so these rows test the matching alone, without any URL
        // parsing in between.
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("matches");
        // A lone star accepts every host but still needs one: with an empty host it does not
        // match.
        QTest::newRow("star, any host") << "*" << "example.org" << "/" << true;
        QTest::newRow("star needs a host") << "*" << "" << "/" << false;
        QTest::newRow("empty site") << "" << "example.org" << "/" << false;
        QTest::newRow("slash only") << "/" << "example.org" << "/" << false;
        QTest::newRow("trailing slash means no path") << "example.org/" << "example.org" << "/a/b" << true;
        QTest::newRow("leading slashes are dropped") << "//example.org" << "a.example.org" << "/" << true;
        QTest::newRow("path segment exact") << "example.org/room" << "example.org" << "/room" << true;
        QTest::newRow("path segment below") << "example.org/room" << "example.org" << "/room/1" << true;
        QTest::newRow("path segment prefix only") << "example.org/room" << "example.org" << "/rooms" << false;
        QTest::newRow("path segment missing") << "example.org/room" << "example.org" << "" << false;
        QTest::newRow("deeper site path") << "example.org/a/b" << "example.org" << "/a/b/c" << true;
        QTest::newRow("deeper site path, other branch") << "example.org/a/b" << "example.org" << "/a/c" << false;
        QTest::newRow("host is a suffix without dot") << "example.org" << "myexample.org" << "/" << false;
        QTest::newRow("host shorter than site") << "meet.example.org" << "example.org" << "/" << false;
        // The suffix rule has no special case for short sites: example.org ends in ".org", so
        // "org" covers it.
        QTest::newRow("bare top level domain") << "org" << "example.org" << "/" << true;
    }

    void siteRule()
    {
        QFETCH(QString, site);
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(bool, matches);
        QCOMPARE(SiteRule::matches(site, SiteRule::Location{host, path}), matches);
    }

    void locationIsLowerCasedAndEncoded()
    {
        const auto location = SiteRule::location(QUrl("https://Meet.Example.ORG/Room%20A/X?Q=1"));
        QVERIFY(location);
        QCOMPARE(location->host, QStringLiteral("meet.example.org"));
        QCOMPARE(location->path, QStringLiteral("/room%20a/x"));
        QCOMPARE(SiteRule::location(QUrl("https://")), std::nullopt);
        QCOMPARE(SiteRule::location(QUrl()), std::nullopt);
        // No scheme is added for a URL that is already one.
        QCOMPARE(SiteRule::location(QUrl("meet.example.org/room")), std::nullopt);
        // Without a scheme QUrl takes this whole text for a path and finds no host.
        // locationOfAddress() gets plain text, as a user would type it, and has to find the host
        // all the same.
        QCOMPARE(SiteRule::locationOfAddress("meet.example.org/room"),
                 std::optional(SiteRule::Location{"meet.example.org", "/room"}));
    }

    // --- Linux process recognition ----------------------------------------------------------

    void forProcess_data()
    {
        // An empty `flatpakId` means that there is none to go by. A known one decides even when
        // the binary says nothing: electron with com.slack.Slack is Slack. An unknown one leaves
        // the choice to the binary: chrome with org.example.Wrapper is Chrome.
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QString>("flatpakId");
        QTest::addColumn<QString>("app");
        QTest::newRow("zoom") << "zoom" << "" << "Zoom";
        QTest::newRow("zoom flatpak") << "zoom" << "us.zoom.Zoom" << "Zoom";
        QTest::newRow("Debian's Firefox") << "firefox-esr" << "" << "Firefox";
        QTest::newRow("Chromium counts as Chrome") << "chromium" << "" << "Chrome";
        QTest::newRow("Chromium flatpak") << "chromium" << "org.chromium.Chromium" << "Chrome";
        QTest::newRow("Telegram tarball") << "Telegram" << "" << "Telegram";
        QTest::newRow("Telegram package") << "telegram-desktop" << "" << "Telegram";
        QTest::newRow("Yandex") << "yandex_browser" << "" << "Яндекс Браузер";
        QTest::newRow("community Teams client") << "teams-for-linux" << "" << "Microsoft Teams";
        QTest::newRow("Webex") << "CiscoCollabHost" << "" << "Webex";
        QTest::newRow("Discord") << "Discord" << "" << "Discord";
        QTest::newRow("Skype") << "skypeforlinux" << "" << "Skype";
        QTest::newRow("flatpak id decides over a generic binary") << "electron" << "com.slack.Slack" << "Slack";
        QTest::newRow("flatpak id alone") << "" << "com.discordapp.Discord" << "Discord";
        QTest::newRow("unknown flatpak, known binary") << "chrome" << "org.example.Wrapper" << "Chrome";

        QTest::newRow("binary names are case-sensitive") << "ZOOM" << "" << "";
        QTest::newRow("no prefix matching") << "zoomer" << "" << "";
        QTest::newRow("no suffix matching") << "myslack" << "" << "";
        QTest::newRow("test client") << "pacat" << "" << "";
        QTest::newRow("browser outside the table") << "brave" << "com.brave.Browser" << "";
        QTest::newRow("application name is not a binary") << "Google Chrome" << "" << "";
        // Two empty keys must not fall on a row, although some rows have no Linux names at all.
        QTest::newRow("nothing") << "" << "" << "";
    }

    void forProcess()
    {
        QFETCH(QString, binary);
        QFETCH(QString, flatpakId);
        QFETCH(QString, app);
        QCOMPARE(nameOf(MeetingApp::forProcess(binary, flatpakId)), app);
    }

    void applicationsWithoutLinuxVersionsNeverMatch()
    {
        // Arc, Safari, FaceTime and WhatsApp exist only elsewhere: whatever their macOS names,
        // a Linux process never turns into one of them.
        for (const QString name : {"Arc", "Safari", "FaceTime", "WhatsApp"}) {
            const MeetingApp *app = MeetingApp::named(name);
            QVERIFY(app);
            QVERIFY(app->processBinaries.isEmpty() && app->flatpakIds.isEmpty() && app->desktopIds.isEmpty());
            // Bundle ids and Flatpak ids are both reversed domain names and easily mixed up.
            // Passing one in the other's place shows that the process lookup does not consult the
            // bundle ids.
            for (const QString &id : app->bundleIDs)
                QCOMPARE(MeetingApp::forProcess(name, id), nullptr);
            QCOMPARE(MeetingApp::forProcess(name.toLower()), nullptr);
        }
    }

    // Each key is passed alone, with the other left empty, so it must be enough by itself.
    // Comparing addresses also catches a key that an earlier row claims first.
    void everyLinuxNameLeadsBackToItsApplication()
    {
        for (const MeetingApp &app : MeetingApp::all()) {
            for (const QString &binary : app.processBinaries)
                QCOMPARE(MeetingApp::forProcess(binary), &app);
            for (const QString &id : app.flatpakIds)
                QCOMPARE(MeetingApp::forProcess({}, id), &app);
        }
    }

    // --- The auto-record switch -------------------------------------------------------------

    void isEnabled_data()
    {
        // With nothing usable stored, the kind decides: messengers are off, browsers and meeting
        // apps on. Rows about values or keys that must be ignored store the opposite of that
        // default, so one accepted by mistake changes the result.
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("stored"); // the settings file's line, empty for none
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("messenger, nothing stored") << "Telegram" << "" << QStringList() << false;
        QTest::newRow("browser, nothing stored") << "Chrome" << "" << QStringList() << true;
        QTest::newRow("meeting app, nothing stored") << "Webex" << "" << QStringList() << true;
        QTest::newRow("messenger switched on")
            << "Telegram" << "autoRecord.ru.keepcoder.Telegram=true" << QStringList() << true;
        QTest::newRow("meeting app switched off")
            << "Zoom" << "autoRecord.us.zoom.xos=false" << QStringList() << false;
        // "off" would switch Chrome off if it were read as false. It is not read at all, so the
        // default of a browser, on, remains. The next row is the reverse: a messenger stays off in
        // spite of "1".
        QTest::newRow("text is not a Boolean")
            << "Chrome" << "autoRecord.com.google.Chrome=off" << QStringList() << true;
        QTest::newRow("number is not a Boolean")
            << "Slack" << "autoRecord.com.tinyspeck.slackmacgap=1" << QStringList() << false;
        QTest::newRow("only the first bundle id counts")
            << "Telegram" << "autoRecord.org.telegram.desktop=true" << QStringList() << false;
        QTest::newRow("second bundle id of Teams is ignored")
            << "Microsoft Teams" << "autoRecord.com.microsoft.teams=false" << QStringList() << true;
        QTest::newRow("key is case-sensitive")
            << "Zoom" << "autoRecord.US.ZOOM.XOS=false" << QStringList() << true;
        // The list starts with the program's own name; after it come the key behind a dash and its
        // value. NO beats the true in the file.
        QTest::newRow("launch argument overrides the file")
            << "Zoom" << "autoRecord.us.zoom.xos=true"
            << QStringList{"talvoren", "-autoRecord.us.zoom.xos", "NO"} << false;
        QTest::newRow("launch argument switches a messenger on")
            << "Discord" << "" << QStringList{"talvoren", "-autoRecord.com.hnc.Discord", "YES"} << true;
    }

    void isEnabled()
    {
        QFETCH(QString, app);
        QFETCH(QString, stored);
        QFETCH(QStringList, arguments);
        QFETCH(bool, enabled);
        // Even with nothing to store, a file with an empty [General] group is written. The case of
        // no file at all is left to defaultsFollowTheKind().
        writeConf(stored.isEmpty() ? QString() : stored + "\n");
        const Defaults defaults(conf(), arguments);
        const MeetingApp *row = MeetingApp::named(app);
        QVERIFY(row);
        QCOMPARE(row->isEnabled(defaults), enabled);
    }

    void setEnabledWritesTheFirstBundleIdsKey()
    {
        const MeetingApp *teams = MeetingApp::named("Microsoft Teams");
        const MeetingApp *telegram = MeetingApp::named("Telegram");
        QVERIFY(teams && telegram);
        // Spelled out in full on purpose: if the bundle ids of Teams were reordered, the key would
        // change and switches already stored under this one would go unread.
        QCOMPARE(teams->autoRecordKey(), QStringLiteral("autoRecord.com.microsoft.teams2"));
        {
            // Both switches are set against their defaults, Teams from on to off and Telegram from
            // off to on, so a write that got lost would show. This Defaults is gone at the end of
            // the block, before the file is opened again.
            Defaults defaults(conf());
            teams->setEnabled(false, defaults);
            telegram->setEnabled(true, defaults);
            QVERIFY(!teams->isEnabled(defaults));
            QVERIFY(telegram->isEnabled(defaults));
        }
        // Another reader of the same file, as the next run would be, sees the same switches
        // under the keys the file has always used.
        const Defaults reopened(conf());
        QCOMPARE(reopened.string("autoRecord.com.microsoft.teams2"), std::optional<QString>("false"));
        QCOMPARE(reopened.string("autoRecord.ru.keepcoder.Telegram"), std::optional<QString>("true"));
        // The key of Teams' other bundle id must not appear: it is not read, so a value there
        // would have no effect.
        QVERIFY(!reopened.contains("autoRecord.com.microsoft.teams"));
        QVERIFY(!teams->isEnabled(reopened));
        QVERIFY(telegram->isEnabled(reopened));
        // Other applications keep their defaults.
        QVERIFY(MeetingApp::named("Zoom")->isEnabled(reopened));
        // One untouched application of each default, Zoom on and Skype off, shows that storing two
        // switches left the others alone.
        QVERIFY(!MeetingApp::named("Skype")->isEnabled(reopened));
    }

    // Nothing has written the settings file here, so the kind alone decides. A row whose kind is
    // changed also changes whether its calls are recorded for users who never touched the switch.
    void defaultsFollowTheKind()
    {
        const Defaults empty(conf());
        for (const MeetingApp &app : MeetingApp::all())
            QCOMPARE(app.isEnabled(empty), app.kind != Kind::Messenger);
    }
};

// Icons are compared as names, not drawn, so the test needs no GUI application. The .moc include
// has to come after the class, because a class with Q_OBJECT defined in a source file needs its
// generated code in that same file.
QTEST_GUILESS_MAIN(TestMeetingApp)
#include "tst_meetingapp.moc"
