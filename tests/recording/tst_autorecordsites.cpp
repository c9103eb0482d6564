// The user's auto-record sites: reading and editing the rule text, and whether a browser that
// takes the microphone may be recorded, given what the extension reported of its tabs.

#include "recording/detect/autorecordsites.h"
#include "recording/detect/browsertabs.h"
#include "recording/detect/webplatform.h"
#include "services/defaults.h"
#include "services/settings.h"
#include "testenv.h"
#include "testmain.h"

#include <QTest>

using Opt = std::optional<QString>;
using OptList = std::optional<QStringList>;

namespace {

// The extension's reports as a test sets them: when it last made contact and the addresses
// it posted, each with its age.
class FakeTabs : public TabSource {
public:
    // Time since the last contact; nullopt stands for an extension that has never been in touch.
    std::optional<std::chrono::milliseconds> sinceContact;
    // Kept in order of arrival. The same address may occur more than once with different ages.
    QList<QPair<QString, std::chrono::milliseconds>> reports;
    // Counts calls of contactWithin() only, not of addressesWithin(). It is mutable because the
    // interface's methods are const.
    mutable int asked = 0;

    bool contactWithin(std::chrono::milliseconds window) const override
    {
        ++asked;
        // The limit is inclusive: with a window of 120 s, a contact 120 s ago still counts and one
        // 121 s ago does not.
        return sinceContact && *sinceContact <= window;
    }
    QStringList addressesWithin(std::chrono::milliseconds window) const override
    {
        QStringList out;
        for (const auto &[url, age] : reports) {
            // Age is tested per report, so an address survives if any one of its reports is recent
            // enough, and it takes the place of the first such report. With a 10 s window, A at 9
            // s, B at 3 s and A at 1 s give A, B.
            if (age <= window && !out.contains(url))
                out.append(url);
        }
        return out;
    }
};

const WebPlatform &platform(const QString &id)
{
    for (const WebPlatform &p : WebPlatform::all()) {
        if (p.id == id)
            return p;
    }
    // Aborts the run on an unknown id, so a misspelt one in a data row cannot be taken for a
    // result.
    qFatal("no platform %s", qPrintable(id));
}

using namespace std::chrono_literals;

} // namespace

// QTest columns and QFETCH carry values as QVariant, which needs these types registered. The macro
// specializes a global Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Opt)
Q_DECLARE_METATYPE(OptList)

class TestAutoRecordSites : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultsListEverySite()
    {
        const QString text = AutoRecordSites::defaults();
        QVERIFY(text.endsWith('\n'));
        // The final line break would otherwise yield an empty last entry and make the count 21.
        const QStringList sites = text.split('\n', Qt::SkipEmptyParts);
        // A fixed number on purpose: the comparison with the table below would follow a change of
        // the table silently, while this line makes it visible.
        QCOMPARE(sites.size(), 20);
        QStringList expected;
        for (const WebPlatform &p : WebPlatform::all())
            expected += p.sites;
        QCOMPARE(sites, expected);
        // Reading the default text back must give the same sites in the same order.
        QCOMPARE(AutoRecordSites::parse(text), expected);
    }

    void site_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Opt>("site");
        QTest::newRow("spaces, capitals, comment") << "  Zoom.US  # work calls" << Opt("zoom.us");
        QTest::newRow("tab and no-break space") << "\tmeet.google.com\u00a0" << Opt("meet.google.com");
        QTest::newRow("comment only") << "# nothing" << Opt();
        QTest::newRow("blank") << "   " << Opt();
        QTest::newRow("lone hash") << "#" << Opt();
        QTest::newRow("star") << "*" << Opt("*");
        QTest::newRow("star with comment") << "* # all" << Opt("*");
        QTest::newRow("pasted link keeps only the host")
            << "https://www.Zoom.us/j/123?pwd=x" << Opt("zoom.us");
        // Without a scheme the path counts as intended and is kept; only the closing slash is
        // dropped.
        QTest::newRow("typed path keeps the path") << "zoom.us/rooms/" << Opt("zoom.us/rooms");
        QTest::newRow("typed path with www") << "www.vk.com/call" << Opt("vk.com/call");
        QTest::newRow("only www") << "www." << Opt();
        // Reading a line does not judge whether it can be a site. Refusing input is left to
        // adding(), which turns down a word without a dot.
        QTest::newRow("no URL at all") << "foo bar" << Opt("foo bar");
        // The capital letter is lowered before it is encoded: К would be d0 9a in UTF-8, but the
        // expected text starts with d0 ba, which is к. The hex digits are in lower case as well.
        QTest::newRow("non-ASCII path is lower case") << "example.com/Комната" << Opt("example.com/%d0%ba%d0%be%d0%bc%d0%bd%d0%b0%d1%82%d0%b0");
    }

    void site()
    {
        QFETCH(QString, line);
        QFETCH(Opt, site);
        // Compares optionals, so a line without a site (nullopt) is not confused with a site that
        // is an empty string.
        QCOMPARE(AutoRecordSites::site(line), site);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sites");
        QTest::newRow("CR LF, empty line, comment")
            << "zoom.us\r\nmeet.google.com\n\n# comment\n" << QStringList{"zoom.us", "meet.google.com"};
        // Reading reports the lines as they are and does not merge repeats.
        QTest::newRow("duplicates kept") << "a.com\na.com\n" << QStringList{"a.com", "a.com"};
        // Besides CR, the text may be broken by vertical tab, form feed, next line, line separator
        // and paragraph separator, which can come in with pasted text.
        QTest::newRow("every line break")
            << QStringLiteral("a.com\u000bb.com\u000cc.com\rd.com\u0085e.com\u2028f.com\u2029g.com")
            << QStringList{"a.com", "b.com", "c.com", "d.com", "e.com", "f.com", "g.com"};
        QTest::newRow("empty") << "" << QStringList();
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sites);
        QCOMPARE(AutoRecordSites::parse(text), sites);
    }

    void expanded_data()
    {
        QTest::addColumn<QStringList>("sites");
        QTest::addColumn<QStringList>("expected");
        // Naming one host of a platform brings in its other hosts; the one already there is not
        // repeated.
        QTest::newRow("one Teams host") << QStringList{"teams.live.com"}
                                        << QStringList{"teams.live.com", "teams.microsoft.com", "teams.cloud.microsoft"};
        QTest::newRow("custom only") << QStringList{"a.com", "b.org"} << QStringList{"a.com", "b.org"};
        QTest::newRow("empty") << QStringList() << QStringList();
        // The given sites keep their order and come first. The missing ones follow by platform in
        // table order, not in the order typed: 8x8.vc precedes the calls.vk.com group although
        // vk.ru/call was entered before meet.jit.si.
        QTest::newRow("platforms in table order")
            << QStringList{"vk.ru/call", "meet.jit.si"}
            << QStringList{"vk.ru/call", "meet.jit.si", "8x8.vc", "calls.vk.com", "calls.vk.ru", "vk.com/call"};
    }

    void expanded()
    {
        QFETCH(QStringList, sites);
        QFETCH(QStringList, expected);
        QCOMPARE(AutoRecordSites::expanded(sites), expected);
    }

    void custom()
    {
        // zoom.us and meet.google.com belong to known platforms and are left out, as is the
        // comment. What remains keeps its repeats.
        QCOMPARE(AutoRecordSites::custom("zoom.us\nmy.example\n# c\nmeet.google.com\nmy.example\n"),
                 (QStringList{"my.example", "my.example"}));
    }

    // Every edit the settings screen makes, on the text as stored.
    void edits_data()
    {
        // Chooses the function under test: "add" and "remove" take a site as their argument, "on"
        // and "off" a platform id.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Opt>("result");

        // nullopt means the input was refused, which differs from handing back the unchanged text.
        QTest::newRow("adding a word without a dot") << "add" << "zoom" << "a.com\n" << Opt();
        QTest::newRow("adding a blank") << "add" << "  # x" << "a.com\n" << Opt();
        QTest::newRow("adding star") << "add" << "*" << "a.com\n" << Opt("a.com\n*\n");
        // The teams.microsoft.com line is taken from its old place and all hosts of the platform
        // are appended in table order. The comment and a.com stay where they were.
        QTest::newRow("adding a platform site switches it all on")
            << "add" << "teams.live.com" << "# mine\nteams.microsoft.com\na.com\n"
            << Opt("# mine\na.com\nteams.microsoft.com\nteams.live.com\nteams.cloud.microsoft\n");
        // A.com reads as a.com, which is already listed, so the text comes back exactly as it was,
        // even without a closing line break. Removing a site that is not there, in the last row,
        // does add the break.
        QTest::newRow("adding a listed site") << "add" << "A.com" << "a.com # x" << Opt("a.com # x");
        QTest::newRow("adding after a line without a break") << "add" << "b.org" << "a.com" << Opt("a.com\nb.org\n");
        QTest::newRow("adding to the empty text") << "add" << "https://www.b.org/x" << "" << Opt("b.org\n");
        // Both spellings of the zoom.us line go, the second together with its trailing comment.
        // The line that is kept loses its CR LF ending and is written with a plain line break.
        QTest::newRow("switching off keeps comments and others")
            << "off" << "zoom" << "# work\nzoom.us\na.com\r\nZOOM.us # again\n" << Opt("# work\na.com\n");
        QTest::newRow("switching on moves the platform to the end, complete")
            << "on" << "jitsi" << "8x8.vc\na.com\n" << Opt("a.com\nmeet.jit.si\n8x8.vc\n");
        // The result is an empty text, not nullopt: the edit succeeded and no site is left.
        QTest::newRow("switching off the last lines") << "off" << "zoom" << "zoom.us\n" << Opt("");
        QTest::newRow("removing a site present twice")
            << "remove" << "a.com" << "a.com\n# keep\nb.org\nwww.a.com # again\n" << Opt("# keep\nb.org\n");
        QTest::newRow("removing what is not there") << "remove" << "c.net" << "a.com" << Opt("a.com\n");
    }

    void edits()
    {
        QFETCH(QString, edit);
        QFETCH(QString, argument);
        QFETCH(QString, text);
        QFETCH(Opt, result);
        Opt actual;
        if (edit == "add")
            actual = AutoRecordSites::adding(argument, text);
        else if (edit == "remove")
            actual = AutoRecordSites::removing(argument, text);
        else
            actual = AutoRecordSites::setting(platform(argument), edit == "on", text);
        QCOMPARE(actual, result);
    }

    void storedText()
    {
        TempHome home;
        Defaults::resetStandard();
        // With nothing stored, the default list applies.
        QCOMPARE(AutoRecordSites::text(), AutoRecordSites::defaults());
        Settings::setAutoRecordSites(QString());
        Defaults::resetStandard();
        // A stored empty text must read back as present. If it came back as nullopt, a user who
        // cleared the list would get the default sites again.
        QCOMPARE(Settings::autoRecordSites(), Opt(""));
        QCOMPARE(AutoRecordSites::text(), QString());
        // The comma, the hash and the line breaks must come through storage unchanged.
        Settings::setAutoRecordSites("zoom.us\n# a, b\n");
        Defaults::resetStandard();
        QCOMPARE(AutoRecordSites::text(), QString("zoom.us\n# a, b\n"));
        Defaults::resetStandard();
    }

    void tabsOfBrowsers_data()
    {
        QTest::addColumn<QString>("browser");
        // -1 stands for an extension that has never been in contact.
        QTest::addColumn<int>("sinceContactS");
        QTest::addColumn<OptList>("urls");
        const QStringList both{"https://meet.google.com/abc", "https://zoom.us/j/1"};
        QTest::newRow("Chrome in contact") << "Chrome" << 119 << OptList(both);
        // This row and the next pin the limit: 120 s ago still counts, 121 s ago does not.
        QTest::newRow("Chrome, contact 120 s ago") << "Chrome" << 120 << OptList(both);
        QTest::newRow("Chrome, contact 121 s ago") << "Chrome" << 121 << OptList();
        QTest::newRow("Chrome, never") << "Chrome" << -1 << OptList();
        QTest::newRow("Edge") << "Edge" << 1 << OptList(both);
        QTest::newRow("Yandex") << "Яндекс Браузер" << 1 << OptList(both);
        // Contact is recent and reports exist, yet the answer is nullopt: for Arc, Safari and
        // Firefox the reports are not used at all. That differs from an empty list, which would
        // mean that no tab is open.
        QTest::newRow("Arc") << "Arc" << 1 << OptList();
        QTest::newRow("Safari") << "Safari" << 1 << OptList();
        QTest::newRow("Firefox") << "Firefox" << 1 << OptList();
        QTest::newRow("Zoom") << "Zoom" << 1 << OptList();
    }

    void tabsOfBrowsers()
    {
        QFETCH(QString, browser);
        QFETCH(int, sinceContactS);
        QFETCH(OptList, urls);
        FakeTabs tabs;
        if (sinceContactS >= 0)
            tabs.sinceContact = std::chrono::seconds(sinceContactS);
        // In arrival order, each once; a report older than 10 s no longer names an open tab.
        tabs.reports = {{"https://meet.google.com/abc", 9s},
                        {"https://zoom.us/j/1", 3s},
                        {"https://meet.google.com/abc", 1s},
                        {"https://old.example/", 11s}};
        QCOMPARE(BrowserTabs::urls(browser, tabs), urls);
    }

    void bundlesKeepFiveRows()
    {
        const auto &rows = BrowserTabs::bundles();
        QCOMPARE(rows.size(), 5);
        // Rows are checked by position, so reordering the table fails here as well.
        QCOMPARE(rows.at(1), (QPair<QString, QString>("Chrome", "com.google.Chrome")));
        QCOMPARE(rows.at(3).first, QString("Яндекс Браузер"));
    }

    void skipReason_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<Opt>("stored");
        QTest::addColumn<int>("sinceContactS");
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QStringList>("old");
        QTest::addColumn<Opt>("reason");
        QTest::addColumn<bool>("asksTabs"); // whether the extension's reports are consulted

        // Nothing stored, so the default sites apply. This is not the same as Opt(""), which means
        // the user has chosen no site.
        const Opt unset;
        // The messages are compared letter by letter, so a change of wording in the application
        // has to be repeated here.
        const QString noSites = "микрофон у Chrome, но сайтов автозаписи не выбрано — не пишем";
        const QString noContact = "микрофон у %1, но вкладки у него не спросить (нет связи с расширением Talvoren) — не пишем";
        const QString noTab = "микрофон у Chrome, но сайтов автозаписи во вкладках нет — не пишем";

        QTest::newRow("no contact") << "Chrome" << unset << -1 << QStringList() << QStringList()
                                    << Opt(noContact.arg("Chrome")) << true;
        // Contact and tabs are judged separately: the extension is in touch, but its only report
        // is 30 s old and so names no open tab. The reason is therefore the missing site, not the
        // missing contact.
        QTest::newRow("contact but only old snapshots")
            << "Chrome" << unset << 2 << QStringList() << QStringList{"https://meet.google.com/abc"} << Opt(noTab)
            << true;
        QTest::newRow("contact, no snapshot at all") << "Chrome" << unset << 2 << QStringList() << QStringList()
                                                     << Opt(noTab) << true;
        // A rule covers subdomains and ignores capitals: zoom.us matches us05web.ZOOM.us.
        QTest::newRow("snapshot on a subdomain")
            << "Chrome" << unset << 2 << QStringList{"https://us05web.ZOOM.us/j/1?pwd=x"} << QStringList() << Opt()
            << true;
        // The subdomain match needs a dot in front of the site, so evilzoom.us does not match
        // zoom.us.
        QTest::newRow("host that only ends with the letters")
            << "Chrome" << unset << 2 << QStringList{"https://evilzoom.us/j/1"} << QStringList() << Opt(noTab)
            << true;
        QTest::newRow("site with a path: /call") << "Chrome" << Opt("vk.com/call") << 2
                                                << QStringList{"https://vk.com/call"} << QStringList() << Opt() << true;
        QTest::newRow("site with a path: /call/x") << "Chrome" << Opt("vk.com/call") << 2
                                                  << QStringList{"https://vk.com/call/x"} << QStringList() << Opt()
                                                  << true;
        // A path matches by whole segments: vk.com/call accepts /call and /call/x but not /calls,
        // although the letters begin the same.
        QTest::newRow("site with a path: /calls")
            << "Chrome" << Opt("zoom.us\nvk.com/call") << 2 << QStringList{"https://vk.com/calls"} << QStringList()
            << Opt(noTab) << true;
        // The stored host differs from the one in the tab; the match comes from widening the list
        // to all hosts of the platform.
        QTest::newRow("one Teams host enables the platform")
            << "Chrome" << Opt("teams.live.com") << 2 << QStringList{"https://teams.microsoft.com/x"} << QStringList()
            << Opt() << true;
        QTest::newRow("an address without a scheme is no page")
            << "Chrome" << unset << 2 << QStringList{"zoom.us/j/1"} << QStringList() << Opt(noTab) << true;
        // The star allows every page, so the tabs need not be known: recording goes ahead without
        // any contact, and the extension is not consulted.
        QTest::newRow("star, no contact") << "Chrome" << Opt("*") << -1 << QStringList() << QStringList() << Opt()
                                          << false;
        // With no site to look for, the answer is settled before the tabs are consulted, even
        // though a matching one is open.
        QTest::newRow("empty stored list") << "Chrome" << Opt("") << 2 << QStringList{"https://zoom.us/j/1"}
                                           << QStringList() << Opt(noSites) << false;
        QTest::newRow("comments only") << "Chrome" << Opt("# none\n") << 2 << QStringList() << QStringList()
                                       << Opt(noSites) << false;
        // The reason speaks of missing contact although contact was 2 s ago, because the
        // extension's reports do not count for this browser.
        QTest::newRow("Firefox") << "Firefox" << unset << 2 << QStringList{"https://zoom.us/j/1"} << QStringList()
                                 << Opt(noContact.arg("Firefox")) << false;
        QTest::newRow("Safari") << "Safari" << unset << 2 << QStringList{"https://zoom.us/j/1"} << QStringList()
                                << Opt(noContact.arg("Safari")) << false;
        // Site rules bind browsers only. An application outside the browser table gives no reason
        // to skip, even with an empty site list; the next row shows the same for an unknown name.
        QTest::newRow("meeting application") << "Zoom" << Opt("") << -1 << QStringList() << QStringList() << Opt()
                                             << false;
        QTest::newRow("name outside the table") << "Opera" << unset << -1 << QStringList() << QStringList() << Opt()
                                                << false;
    }

    void skipReason()
    {
        QFETCH(QString, app);
        QFETCH(Opt, stored);
        QFETCH(int, sinceContactS);
        QFETCH(QStringList, recent);
        QFETCH(QStringList, old);
        QFETCH(Opt, reason);
        QFETCH(bool, asksTabs);

        TempHome home;
        Defaults::resetStandard();
        // Stored only if the row has a value, so that "unset" really tests the case of no stored
        // entry.
        if (stored)
            Settings::setAutoRecordSites(*stored);
        FakeTabs tabs;
        if (sinceContactS >= 0)
            tabs.sinceContact = std::chrono::seconds(sinceContactS);
        // The ages lie on either side of the 10 s limit for open tabs: 30 s is too old, while the
        // 2 s used for the recent ones is within it.
        for (const QString &url : old)
            tabs.reports.append({url, 30s});
        for (const QString &url : recent)
            tabs.reports.append({url, 2s});

        QCOMPARE(AutoRecordSites::skipReason(app, tabs), reason);
        // Only a browser the extension can run in is ever looked up.
        QCOMPARE(tabs.asked > 0, asksTabs);
        Defaults::resetStandard();
    }
};

// Runs with a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestAutoRecordSites)
#include "tst_autorecordsites.moc"
