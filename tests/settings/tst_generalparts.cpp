// The pieces of the general tab that are views of their own: the folder label and the
// appearance picker, drawn for real and read back by their pixels.
#include "manualclock.h"
#include "menubar/menubar.h"
#include "services/defaults.h"
#include "services/settings.h"
#include "services/reducemotion.h"
#include "services/windowhandoff.h"
#include "settings/folderlabel.h"
#include "settings/settingscontrols.h"
#include "settings/themepicker.h"
#include "testenv.h"
#include "testmain.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The thumbnail drawn at four pixels a point, so that a pixel next to the dividing line is
// clearly on one side of it.
QImage thumbnail(Appearance appearance)
{
    constexpr int scale = 4;
    QImage image(QSize(104, 68) * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before parts of it are painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Lets the thumbnail be painted in its own points, 104 by 68, while the image receives four
    // times as many pixels each way.
    painter.scale(scale, scale);
    ThemeThumbnail::paint(painter, QRectF(0, 0, 104, 68), appearance);
    // The painter must let go of the image before it is returned, since it would otherwise still
    // be active on it.
    painter.end();
    return image;
}

// The colour at (x, y) in points of the thumbnail.
QColor at(const QImage &image, qreal x, qreal y)
{
    // The factor must equal the scale used in thumbnail(). For example x = 61.48 gives 245.92,
    // which is cut to pixel column 245.
    return image.pixelColor(int(x * 4), int(y * 4));
}

bool isDark(const QColor &color)
{
    // Lightness is the mean of the strongest and the weakest channel. A grey of 89 gives 0.349 and
    // counts as dark, a grey of 90 gives 0.353 and does not.
    return color.lightnessF() < 0.35;
}

} // namespace

class TestGeneralParts : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

private Q_SLOTS:
    // Set once for the whole class, because the tests read ring strengths and pixels without
    // waiting for an animation to finish.
    void initTestCase() { ReduceMotion::install(std::make_shared<FixedReduceMotion>(true)); }

    void init()
    {
        // The temporary home is made first here and removed last in cleanup, with the standard
        // store reset in between, so that an appearance stored by one test does not reach the
        // next.
        m_home = std::make_unique<TempHome>();
        Defaults::resetStandard();
        // The theme belongs to the whole application and some tests change it, so each test starts
        // again from light.
        Theme::apply(Appearance::Light);
    }

    void cleanup()
    {
        WindowHandOff::reset();
        Defaults::resetStandard();
        m_home.reset();
    }

    // The settings' copy button confirms for 1.6 s from the first click; a second click a
    // second later copies again without lengthening it.
    void theCopyButtonConfirmsFromTheFirstClick()
    {
        auto clock = std::make_shared<ManualClock>();
        const QString text = "claude mcp add --scope user talvoren -- uv run";
        CopyButton *button = settingsCopyButton("Скопировать команду", text, clock);
        // The button is created without a parent and returned as a bare pointer, so the test takes
        // over deleting it.
        std::unique_ptr<CopyButton> owned(button);
        button->click();
        QCOMPARE(QApplication::clipboard()->text(), text);
        QCOMPARE(button->text(), QString("Скопировано"));
        clock->advance(1s);
        // Emptied so that the text found after the second click can only come from that click.
        QApplication::clipboard()->clear();
        button->click();
        QCOMPARE(QApplication::clipboard()->text(), text);
        // 1 s and 599 ms make 1.599 s since the first click, just short of the end. The 2 ms
        // further down pass it at 1.601 s; a confirmation restarted by the second click would last
        // until 2.6 s.
        clock->advance(599ms);
        QCOMPARE(button->text(), QString("Скопировано"));
        QCOMPARE(button->iconName(), QString("tick-02"));
        clock->advance(2ms);
        QCOMPARE(button->text(), QString("Скопировать команду"));
        QCOMPARE(button->iconName(), QString("copy-01"));
        // Now at 2.601 s, just past the moment when a timer started by the second click would have
        // run out. The label must not change again.
        clock->advance(1s);
        QCOMPARE(button->text(), QString("Скопировать команду"));
    }

    void tilde_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the home folder itself") << "/home/me" << "~";
        QTest::newRow("the home folder with a slash") << "/home/me/" << "~";
        QTest::newRow("under the home folder") << "/home/me/.local/share/Talvoren" << "~/.local/share/Talvoren";
        // The path begins with the same characters as the home folder, but the next one is X and
        // not a slash. A plain prefix test would wrongly show "~X/Talvoren".
        QTest::newRow("a sibling that starts like it") << "/home/meX/Talvoren" << "/home/meX/Talvoren";
        QTest::newRow("elsewhere") << "/media/disk/Talvoren" << "/media/disk/Talvoren";
        QTest::newRow("the root") << "/" << "/";
    }

    void tilde()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        // The home folder is passed in, so the rows do not depend on who runs the test.
        QCOMPARE(FolderLabel::abbreviated(path, QStringLiteral("/home/me")), shown);
    }

    void theLabelShowsTheHomeAsATildeAndTheWholePathOnHover()
    {
        // The path lies in the temporary home, and the label finds that home by itself, unlike the
        // function tested above, which is given one.
        const QString path = m_home->file("Музыка/Talvoren");
        FolderLabel label(QStringLiteral("Папка встреч"), path);
        label.resize(500, 50);
        label.show();
        QCOMPARE(label.shownPath(), QString("~/Музыка/Talvoren"));
        QCOMPARE(label.pathLine()->toolTip(), ToolTip::plain(path));
        QCOMPARE(label.firstLineText(), QString("Папка встреч"));
    }

    void aLongPathIsCutInTheMiddle()
    {
        // The forty letters make the path far too long for a label 200 wide.
        const QString path = QStringLiteral("/media/внешний-диск/") + QString(40, QLatin1Char('x'))
            + QStringLiteral("/глубоко/Talvoren");
        FolderLabel label(QStringLiteral("Папка встреч"), path);
        label.resize(200, 50);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const QString shown = label.shownPath();
        // The ellipsis replaces the middle, so both the start, which tells the disk, and the last
        // folder stay readable. The tooltip still carries the uncut path.
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY(shown.startsWith(QStringLiteral("/media")));
        QVERIFY(shown.endsWith(QStringLiteral("Talvoren")));
        QCOMPARE(label.pathLine()->toolTip(), ToolTip::plain(path));
        // Wider again: the whole path comes back.
        label.resize(900, 50);
        // The cut is made anew from the full path at each width, not from the text already
        // shortened.
        QCOMPARE(label.shownPath(), path);
    }

    void titlesAndNotesAreShownAsWritten()
    {
        FolderLabel label(QStringLiteral("<b>x</b>"), QStringLiteral("/tmp"), QStringLiteral("<i>1 ГБ</i> & more"));
        QTextDocument shown;
        // The line's text is HTML, so title and note must be escaped in it. QTextDocument
        // interprets it as a reader would see it, and plain text that still shows the tags proves
        // the escaping.
        shown.setHtml(label.firstLine()->text());
        QCOMPARE(shown.toPlainText(), QString("<b>x</b> · <i>1 ГБ</i> & more"));
        QCOMPARE(label.firstLineText(), QString("<b>x</b> · <i>1 ГБ</i> & more"));
        // Removing the note takes the dot between title and note away with it.
        label.setNote(std::nullopt);
        shown.setHtml(label.firstLine()->text());
        QCOMPARE(shown.toPlainText(), QString("<b>x</b>"));
    }

    void theDiagonalRunsFrom62To38Percent()
    {
        // The system thumbnail shows both schemes, split by a slanted line. At the top 62 % of 104
        // is 64.48, so the probes stand at 61.48 and 67.48. By two points down the line has moved
        // left by about 0.7, well inside the margin of three.
        const QImage image = thumbnail(Appearance::System);
        // Top rows: the backdrop, light left of 62 % of the width, dark right of it.
        QVERIFY(!isDark(at(image, 0.62 * 104 - 3, 2)));
        QVERIFY(isDark(at(image, 0.62 * 104 + 3, 2)));
        // Bottom rows: the window, light left of 38 %, dark right of it.
        QVERIFY(!isDark(at(image, 0.38 * 104 - 3, 66)));
        QVERIFY(isDark(at(image, 0.38 * 104 + 3, 66)));
        // The line slants: at the bottom the point right of 38 % but left of 62 % is dark, at the
        // top the same column is light.
        QVERIFY(isDark(at(image, 52, 66)));
        QVERIFY(!isDark(at(image, 52, 2)));
    }

    void theDiagonalPath()
    {
        // With a width of 100 the x values read directly as percentages. Elements are numbered in
        // the order the path was built, so index 0 is its start at the top and index 3 the end of
        // the slanted line at the bottom.
        const QPainterPath path = ThemeThumbnail::diagonal(QRectF(0, 0, 100, 50));
        QCOMPARE(path.elementAt(0).x, 62.0);
        QCOMPARE(path.elementAt(0).y, 0.0);
        QCOMPARE(path.elementAt(3).x, 38.0);
        QCOMPARE(path.elementAt(3).y, 50.0);
    }

    void eachThumbnailKeepsItsOwnSchemeWhateverTheApplicationShows_data()
    {
        QTest::addColumn<Appearance>("application");
        QTest::newRow("application light") << Appearance::Light;
        QTest::newRow("application dark") << Appearance::Dark;
    }

    void eachThumbnailKeepsItsOwnSchemeWhateverTheApplicationShows()
    {
        QFETCH(Appearance, application);
        // Applied before either thumbnail is painted, so colours taken from the current theme
        // would make one of the two wrong.
        Theme::apply(application);
        const QImage dark = thumbnail(Appearance::Dark);
        const QImage light = thumbnail(Appearance::Light);
        // Three points spread over the picture, so that a single part drawn in the wrong scheme is
        // noticed.
        for (const QPointF &point : {QPointF(6, 5), QPointF(30, 40), QPointF(80, 50)}) {
            QVERIFY(isDark(at(dark, point.x(), point.y())));
            QVERIFY(!isDark(at(light, point.x(), point.y())));
        }
        // Beyond dark or light, the backdrop must be the exact well colour of the thumbnail's own
        // scheme.
        QCOMPARE(at(dark, 6, 5), Color::well().resolve(true));
        QCOMPARE(at(light, 6, 5), Color::well().resolve(false));
    }

    void theItemsSayWhatTheyAre()
    {
        ThemePicker picker;
        picker.setSelection(Appearance::Dark);
        QStringList names;
        for (ThemeItem *item : picker.items()) {
            // Read through Qt's accessibility layer, which is what a screen reader gets. Qt owns
            // the interface, so it is not deleted here.
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
            QVERIFY(face);
            names << face->text(QAccessible::Name);
            // Radio buttons of one choice: the chosen one checked.
            QCOMPARE(face->role(), QAccessible::RadioButton);
            QVERIFY(face->state().checkable);
            // checked is a bit-field, and the cast gives QCOMPARE two plain bools to compare.
            QCOMPARE(bool(face->state().checked), item->appearance() == Appearance::Dark);
        }
        QCOMPARE(names, (QStringList{"Тема: Как в системе", "Тема: Светлая", "Тема: Тёмная"}));
        QCOMPARE(picker.item(Appearance::System)->toolTip(),
                 QString("Светлая днём, тёмная вечером — как настроено в системе"));
        QCOMPARE(picker.item(Appearance::Light)->toolTip(), QString("Светлая"));
        QCOMPARE(picker.item(Appearance::Dark)->toolTip(), QString("Тёмная"));
    }

    void aClickStoresTheChoiceAndTheWholeApplicationFollows()
    {
        // The tray's start-up wiring is what applies the setting to the application.
        MenuBar bar;
        // Must run before the first click, or the choice would be stored without the palette
        // following it.
        bar.start([](const QString &) {});
        QCOMPARE(QApplication::palette().color(QPalette::Window), Color::sheet().resolve(false));

        ThemePicker picker;
        picker.resize(picker.sizeHint().expandedTo(QSize(500, 0)));
        // The picker just reports the choice. This connection stores it, the store announces the
        // change, and the tray then applies the theme, so the click below tests the whole chain.
        connect(&picker, &ThemePicker::picked, &picker, [](Appearance a) { Settings::setAppearance(a); });
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy written(&Defaults::notifier(), &DefaultsNotifier::changed);

        QTest::mouseClick(picker.item(Appearance::Dark), Qt::LeftButton);
        QCOMPARE(Defaults::standard().string("appearance"), std::optional<QString>("dark"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), Color::sheet().resolve(true));
        QVERIFY(Theme::isDark());

        // The same choice again is written again.
        written.clear();
        // The choice is not compared with the stored one first: a click on the selected item still
        // makes exactly one write.
        QTest::mouseClick(picker.item(Appearance::Dark), Qt::LeftButton);
        QCOMPARE(written.size(), 1);

        QTest::mouseClick(picker.item(Appearance::Light), Qt::LeftButton);
        QCOMPARE(Defaults::standard().string("appearance"), std::optional<QString>("light"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), Color::sheet().resolve(false));
    }

    void theRingMarksTheChoiceOnly()
    {
        ThemePicker picker;
        picker.setSelection(Appearance::Light);
        picker.resize(500, picker.sizeHint().height());
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        for (ThemeItem *item : picker.items()) {
            QCOMPARE(item->isSelected(), item->appearance() == Appearance::Light);
            // Exact ends of the scale are expected at once, with no value in between.
            QCOMPARE(item->ringStrength(), item->appearance() == Appearance::Light ? 1.0 : 0.0);
            // The ring is drawn in the accent colour at the thumbnail's margin.
            const QImage image = item->grab().toImage();
            // grab() returns device pixels, so positions in points are multiplied by this ratio
            // before a pixel is read.
            const qreal ratio = image.devicePixelRatio();
            // The middle of the ring's line, 1.75 above the thumbnail.
            const QRectF thumb = item->thumbnailRect();
            const QColor edge = image.pixelColor(int(thumb.center().x() * ratio), int((thumb.top() - 1.75) * ratio));
            const QColor accent = Color::accent().current();
            // The ring's line is smoothed and may blend with what lies beside it, so each channel
            // may differ from the accent by up to 39.
            const bool accented = qAbs(edge.red() - accent.red()) < 40 && qAbs(edge.blue() - accent.blue()) < 40
                && qAbs(edge.green() - accent.green()) < 40;
            QCOMPARE(accented, item->appearance() == Appearance::Light);
        }
    }
};

QTEST_MAIN(TestGeneralParts)
#include "tst_generalparts.moc"
