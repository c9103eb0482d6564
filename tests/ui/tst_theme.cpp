/*
 * Compares theme colours, fonts, window placement, language choice, day counts and avatar initials
 * with fixed expected values. Most tests come in pairs: a function ending in _data fills a table,
 * and its namesake runs once per row, fetching the columns by name. Two things are shared by the
 * whole process, the applied theme and the time zone. Tests that read the current scheme apply it
 * themselves, while the zone is set once in initTestCase, which QTest calls before the first test
 * although it stands last in the class.
 */
#include "mainwindow/placement.h"
#include "mainwindow/sidebar.h"
#include "services/appearance.h"
#include "services/locale.h"
#include "ui/avatar.h"
#include "ui/theme.h"

#include "testmain.h"

#include <QApplication>
#include <QStyle>
#include <QTest>
#include <QTimeZone>

#include <ctime>

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Matching is exact and case-sensitive: "Dark" is no appearance. The enum travels as an int so
    // that -1 can stand for an empty result.
    void appearanceFromRaw_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("expected"); // -1: no case
        QTest::newRow("system") << "system" << int(Appearance::System);
        QTest::newRow("light") << "light" << int(Appearance::Light);
        QTest::newRow("dark") << "dark" << int(Appearance::Dark);
        QTest::newRow("Dark") << "Dark" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("other") << "auto" << -1;
    }

    // A name that is recognised must also turn back into the same string, so a saved value
    // survives a round trip.
    void appearanceFromRaw()
    {
        QFETCH(QString, raw);
        QFETCH(int, expected);
        const auto a = AppearanceInfo::fromRaw(raw);
        QCOMPARE(a ? int(*a) : -1, expected);
        if (a)
            QCOMPARE(AppearanceInfo::rawValue(*a), raw);
    }

    // Expected colours are written as 0xAARRGGBB; the leading FF makes each one opaque, and rgba()
    // compares the alpha too.
    void appliedSchemeRecoloursTheApplication_data()
    {
        QTest::addColumn<int>("appearance");
        QTest::addColumn<QRgb>("base");
        QTest::addColumn<QRgb>("text");
        QTest::addColumn<QRgb>("window");
        QTest::newRow("light") << int(Appearance::Light) << QRgb(0xFFFBF8F1) << QRgb(0xFF2B2722) << QRgb(0xFFF3EEE4);
        QTest::newRow("dark") << int(Appearance::Dark) << QRgb(0xFF1C1B19) << QRgb(0xFFE9E3D9) << QRgb(0xFF242220);
    }

    void appliedSchemeRecoloursTheApplication()
    {
        QFETCH(int, appearance);
        QFETCH(QRgb, base);
        QFETCH(QRgb, text);
        QFETCH(QRgb, window);
        Theme::apply(Appearance(appearance));
        const QPalette p = QApplication::palette();
        QCOMPARE(p.color(QPalette::Base).rgba(), base);
        QCOMPARE(p.color(QPalette::Text).rgba(), text);
        QCOMPARE(p.color(QPalette::Window).rgba(), window);
        // The app's own paper colour must follow the same switch as the palette's Base, otherwise
        // custom painting and standard widgets would drift apart.
        QCOMPARE(Color::paper().current().rgba(), base);
        QCOMPARE(QApplication::style()->name().toLower(), QString("fusion"));
    }

    // resolve(false) gives the light variant and resolve(true) the dark one, whatever scheme is
    // applied. The first speaker colour differs between the two, the last is the same in both.
    void speakerColours()
    {
        const auto &s = Color::speakers();
        QCOMPARE(s.size(), size_t(8));
        QCOMPARE(s[0].resolve(false), QColor(0x85, 0x44, 0x00));
        QCOMPARE(s[0].resolve(true), QColor(0xFC, 0xA8, 0x67));
        QCOMPARE(s[7].resolve(false), s[7].resolve(true));
        Theme::apply(Appearance::Dark);
        // Kept as a plain QColor taken under the dark scheme, so the comparison after the switch
        // to light shows that this blue does not depend on the scheme.
        const QColor blue = Color::brandBlue();
        Theme::apply(Appearance::Light);
        QCOMPARE(Color::brandBlue(), blue);
        QCOMPARE(blue, QColor(10, 132, 255));
    }

    // Sizes are logical pixels: 16 px is 12 pt, so the desktop's text scaling still applies.
    void fonts()
    {
        QCOMPARE(Font::reading().pointSizeF(), 12.0);
        QCOMPARE(Font::pageTitle().pointSizeF(), 19.5);
        QCOMPARE(Font::pageTitle().weight(), QFont::Bold);
        QCOMPARE(Font::blockTitle().pointSizeF(), 11.25);
        QCOMPARE(Font::meetingTitle().styleHint(), QFont::Serif);
        // The argument is in pixels as well: 11 × 0.75 = 8.25 pt. The values above follow the same
        // ratio, so 19.5 pt stands for 26 px and 11.25 pt for 15 px.
        QCOMPARE(Font::system(11, QFont::DemiBold).pointSizeF(), 8.25);
    }

    // Builds both palettes directly, without applying either, so the result does not depend on
    // which test ran before.
    void accentIsThePaletteHighlight()
    {
        for (bool dark : {false, true}) {
            const QPalette p = Theme::palette(dark);
            QCOMPARE(p.color(QPalette::Highlight), Color::accent().resolve(dark));
            QCOMPARE(p.color(QPalette::Link), Color::accent().resolve(dark));
        }
    }

    // The sizes fit a width of 80% of the screen, at most 1480, and a height of width / 1.6, at
    // most 88% of the available height. For 1280x700 that is 1024 wide, and 1024 / 1.6 = 640 is
    // cut to 616.
    void placement_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920x1055") << QRect(0, 25, 1920, 1055) << QSize(1480, 925);
        QTest::newRow("1280x700") << QRect(0, 0, 1280, 700) << QSize(1024, 616);
        QTest::newRow("1512x945") << QRect(0, 0, 1512, 945) << QSize(1210, 756);
        // 1403 × 0.8 = 1122.4, and 1122.4 / 1.6 = 701.5 rounds to 702. Dividing the already
        // rounded 1122 would give 701.25 and so 701.
        QTest::newRow("1403x1000: height from the unrounded width") << QRect(0, 0, 1403, 1000) << QSize(1122, 702);
    }

    void placement()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        const QRect r = Placement::mainWindow(available);
        QCOMPARE(r.size(), size);
        // Centring is measured against the available area and not the screen's origin, which
        // matters for the row starting at y = 25. One pixel is allowed for whole-pixel rounding.
        QVERIFY(qAbs(r.center().x() - available.center().x()) <= 1);
        QVERIFY(qAbs(r.center().y() - available.center().y()) <= 1);
    }

    // The user's order decides, not the shipped one, and the region is ignored: "en-GB" picks "en"
    // although "ru" is shipped first. Russian is the answer whenever nothing matches, even with an
    // empty shipped list.
    void preferredLocalization_data()
    {
        QTest::addColumn<QStringList>("shipped");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("expected");
        QTest::newRow("only Russian ships") << QStringList{"ru"} << QStringList{"en-US", "de"} << "ru";
        QTest::newRow("English preferred and shipped") << QStringList{"ru", "en"} << QStringList{"en-GB", "ru"} << "en";
        QTest::newRow("nothing ships") << QStringList{} << QStringList{"en"} << "ru";
        QTest::newRow("no match falls to the source language") << QStringList{"ru", "en"} << QStringList{"fr"} << "ru";
    }

    void preferredLocalization()
    {
        QFETCH(QStringList, shipped);
        QFETCH(QStringList, preferred);
        QFETCH(QString, expected);
        QCOMPARE(Locale::preferredLocalization(shipped, preferred), expected);
    }

    void appLocaleIsRussian() { QCOMPARE(Locale::app().language(), QLocale::Russian); }

    // Counts calendar dates, not spans of 24 hours: two minutes across midnight make one day,
    // almost a full day within one date makes none, and a future date is negative.
    void daysAgo_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        const QDate today(2026, 3, 30);
        QTest::newRow("yesterday 23:59 vs today 00:01")
            << QDateTime(today.addDays(-1), QTime(23, 59)) << QDateTime(today, QTime(0, 1)) << 1;
        QTest::newRow("same day") << QDateTime(today, QTime(0, 0)) << QDateTime(today, QTime(23, 59)) << 0;
        QTest::newRow("tomorrow") << QDateTime(today.addDays(1), QTime(9, 0)) << QDateTime(today, QTime(12, 0)) << -1;
        // Europe/Berlin moves to summer time on 29 March 2026: that day has 23 hours.
        QTest::newRow("across the spring change")
            << QDateTime(QDate(2026, 3, 28), QTime(23, 30)) << QDateTime(QDate(2026, 3, 30), QTime(0, 10)) << 2;
        // ... and back on 25 October 2026: that day has 25 hours.
        QTest::newRow("across the autumn change")
            << QDateTime(QDate(2026, 10, 24), QTime(0, 30)) << QDateTime(QDate(2026, 10, 26), QTime(23, 50)) << 2;
    }

    // Dividing elapsed time by 24 hours would fail the clock-change rows. The spring pair is only
    // 23 h 40 min apart and the autumn pair 72 h 20 min, yet both must give 2.
    void daysAgo()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        QCOMPARE(Sidebar::daysAgo(date, now), days);
    }

    // Takes the first letter of the first two words, in upper case. A number as the second of
    // exactly two words is used whole, so "Спикер 12" gives "12", while a third word brings back
    // the letter rule and "С1".
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << "анна петрова" << "АП";
        QTest::newRow("three words take two") << "Анна Мария Петрова" << "АМ";
        QTest::newRow("one word") << "Вика" << "В";
        QTest::newRow("an unnamed speaker's number") << "Спикер 12" << "12";
        QTest::newRow("a number among three words") << "Спикер 12 бис" << "С1";
        QTest::newRow("underscore splits") << "SPEAKER_03" << "03";
        QTest::newRow("blanks of any kind") << "  ivan\t\u00A0petrov " << "IP";
        // This letter takes two QChars in a QString, so cutting after one would leave half a
        // surrogate pair.
        QTest::newRow("a letter outside the basic plane") << "\U0001D49C x" << "\U0001D49CX";
        QTest::newRow("no words") << "  _ " << "?";
        QTest::newRow("empty") << "" << "?";
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(Avatar::initials(name), initials);
    }

    void isLight_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("light");
        QTest::newRow("white") << QColor(Qt::white) << true;
        QTest::newRow("black") << QColor(Qt::black) << false;
        QTest::newRow("yellow") << QColor(255, 230, 0) << true;
        QTest::newRow("blue") << QColor(0, 122, 255) << false;
        // In a grey all channels are equal, so any weighting that sums to one gives the channel
        // value itself. 0.69 and 0.67 therefore bracket the limit closely without the test naming
        // it.
        QTest::newRow("just above") << QColor::fromRgbF(0.69f, 0.69f, 0.69f) << true;
        QTest::newRow("just below") << QColor::fromRgbF(0.67f, 0.67f, 0.67f) << false;
        // An invalid colour has zero channels and must count as dark, like black.
        QTest::newRow("invalid") << QColor() << false;
    }

    void isLight()
    {
        QFETCH(QColor, color);
        QFETCH(bool, light);
        QCOMPARE(Color::isLight(color), light);
    }

    void initTestCase()
    {
        // The daysAgo rows use local times, and their clock changes exist only in a zone that has
        // them. tzset makes the C library read the variable again; setting it later would leave
        // rows already built in the machine's own zone.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
