// The counting text: which characters roll and which way, that the rest stands still in the
// picture too, that a change shows at once when motion is reduced, hidden or turned off, that
// the widget keeps its text's natural size, and what assistive technology reads.
#include "services/reducemotion.h"
#include "testmain.h"
#include "ui/countingtext.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

// Takes a CountingText from one text to another and checks it in two ways: by its cells, with
// their characters and offsets, and by comparing its pixels with a second widget that never
// rolled. Rolls are held or ended through the widget's own animation, so the checks do not wait
// for real time. Whether a change rolls depends on the shared ReduceMotion setting, which init()
// resets before each test, on the widget's own switch and on its being shown. A test that wants a
// roll therefore shows the widget before it sets the second text.
const Spring roll{0.2, 0.85};

QFont counterFont()
{
    return Font::system(12, QFont::Medium);
}

QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The flags leave out the window background, so whatever the widget does not paint stays
    // transparent. followsTheScheme() finds the ink by its opacity and would otherwise meet opaque
    // background pixels.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// The area must lie inside both images, as nothing here checks it. Its last row and column count
// too, since QRect's bottom() and right() are inclusive, and an empty area compares as equal.
bool samePixels(const QImage &a, const QImage &b, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
        }
    }
    return true;
}

// Puts the roll of `text` at `fraction` of its run and holds it there.
void holdMidRoll(CountingText &text, qreal fraction)
{
    SpringAnimation *motion = text.motion();
    QVERIFY(text.isRolling());
    // Paused first, so that the animation's timer cannot move the roll on while a test reads
    // cells, runs events or renders. Setting the time still updates a paused animation.
    motion->pause();
    motion->setCurrentTime(int(motion->duration() * fraction));
}

} // namespace

class TestCountingText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(false));
    }

    void cleanupTestCase()
    {
        ReduceMotion::install(nullptr);
    }

    void onlyChangedDigitsRoll_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Per character of `to`: 'r' rolls, '.' stands still.
        QTest::addColumn<QString>("rolling");
        QTest::addColumn<bool>("up");
        QTest::newRow("next match") << "3 из 12" << "4 из 12" << "r......" << true;
        QTest::newRow("previous match") << "4 из 12" << "3 из 12" << "r......" << false;
        // Lined up at their right ends, the old leading 1 meets the new 2 and the new 1 meets
        // nothing, so both roll. Lined up at the left, the 1 would have stood still.
        QTest::newRow("wrap to the last") << "1 из 12" << "12 из 12" << "rr......" << true;
        QTest::newRow("a percent gains a digit") << "9 %" << "10 %" << "rr.." << true;
        QTest::newRow("a percent, last place") << "41 %" << "42 %" << ".r.." << true;
        QTest::newRow("a clock tick") << "01:15" << "01:16" << "....r" << true;
        QTest::newRow("a clock's minute") << "01:59" << "02:00" << ".r.rr" << true;
        // All seven characters are expected to roll, even the second colon, although counted from
        // the right it meets a colon in the old text.
        QTest::newRow("an hour begins") << "59:59" << "1:00:00" << "rrrrrrr" << true;
        QTest::newRow("matches found") << "Не найдено" << "1 из 3" << "rrrrrr" << true;
        QTest::newRow("nothing found") << "1 из 3" << "Не найдено" << "rrrrrrrrrr" << false;
    }

    void onlyChangedDigitsRoll()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, rolling);
        QFETCH(bool, up);

        CountingText text(counterFont(), Color::ink(), roll);
        text.setText(from);
        text.show();
        text.setText(to);
        QCOMPARE(text.size(), text.sizeHint());
        holdMidRoll(text, 0.1);

        const QList<CountingText::Cell> cells = text.cells();
        QVERIFY(cells.size() >= to.size());
        for (qsizetype i = 0; i < to.size(); ++i) {
            const CountingText::Cell &cell = cells[i];
            QCOMPARE(cell.to, to.mid(i, 1));
            if (rolling[i] == u'r') {
                QVERIFY2(cell.rolls(), qPrintable(QString::number(i)));
                // Counting up the new digit comes from below (a positive offset) and the old one
                // leaves upwards.
                QCOMPARE(cell.toOffset > 0, up);
                // The comparison above is not enough when counting down: an offset of 0 is not
                // positive either and would pass for a character that does not move.
                QVERIFY(cell.toOffset != 0);
                if (!cell.from.isEmpty())
                    QCOMPARE(cell.fromOffset < 0, up);
            } else {
                QVERIFY2(!cell.rolls(), qPrintable(QString::number(i)));
                QCOMPARE(cell.toOffset, 0.0);
            }
        }
        // Whatever leaves without a place of its own still moves the same way.
        for (qsizetype i = to.size(); i < cells.size(); ++i) {
            QVERIFY(cells[i].to.isEmpty());
            QCOMPARE(cells[i].fromOffset < 0, up);
        }

        // On screen: the still characters are drawn exactly as at rest, the rolling ones not.
        CountingText rest(counterFont(), Color::ink(), roll);
        rest.setText(to);
        rest.resize(rest.sizeHint());
        QCOMPARE(rest.size(), text.size());
        const QImage moving = render(text);
        const QImage still = render(rest);
        for (qsizetype i = 0; i < to.size(); ++i) {
            // Cell rectangles are fractional. Rounding them outwards can reach past the widget,
            // and the intersection brings the area back inside both images, as samePixels() needs.
            const QRect area = cells[i].rect.toAlignedRect().intersected(text.rect());
            // A space paints nothing, so it looks the same even while it rolls. In "1 из 3" the
            // characters at 1 and 4 are marked 'r' but could never differ in the picture.
            if (to.at(i).isSpace() || area.isEmpty())
                continue;
            QCOMPARE(samePixels(moving, still, area), rolling[i] != u'r');
        }

        // The roll settles on the new text.
        text.motion()->setCurrentTime(text.motion()->duration());
        for (const CountingText::Cell &cell : text.cells()) {
            QCOMPARE(cell.toOffset, 0.0);
        }
        QVERIFY(samePixels(render(text), still, text.rect()));
    }

    void changesAtOnceWhenItMustNotMove_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("animated");
        QTest::addColumn<bool>("shown");
        // Each row has exactly one reason not to roll, with the other two settings allowing it, so
        // a failure points to the reason that was ignored.
        QTest::newRow("reduce motion") << true << true << true;
        QTest::newRow("turned off by its owner") << false << false << true;
        QTest::newRow("hidden") << false << true << false;
    }

    void changesAtOnceWhenItMustNotMove()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, animated);
        QFETCH(bool, shown);
        ReduceMotion::install(std::make_shared<FixedReduceMotion>(reduceMotion));
        CountingText text(counterFont(), Color::ink(), roll);
        text.setAnimated(animated);
        text.setText(QStringLiteral("00:09"));
        if (shown)
            text.show();
        text.setText(QStringLiteral("00:10"));
        QVERIFY(!text.isRolling());
        QCOMPARE(text.text(), QStringLiteral("00:10"));
        for (const CountingText::Cell &cell : text.cells()) {
            QCOMPARE(cell.toOffset, 0.0);
        }
        if (!shown)
            return;
        CountingText rest(counterFont(), Color::ink(), roll);
        rest.setText(QStringLiteral("00:10"));
        rest.resize(rest.sizeHint());
        QVERIFY(samePixels(render(text), render(rest), text.rect()));
    }

    void turningTheRollOffEndsARollUnderWay()
    {
        CountingText text(counterFont(), Color::ink(), roll);
        text.setText(QStringLiteral("1"));
        text.show();
        text.setText(QStringLiteral("2"));
        holdMidRoll(text, 0.1);
        // The roll is held and cannot run out by itself, so only this call can have ended it.
        text.setAnimated(false);
        QVERIFY(!text.isRolling());
        QCOMPARE(text.cells().first().toOffset, 0.0);
    }

    void keepsItsNaturalSize()
    {
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        auto *text = new CountingText(Font::system(34, QFont::Medium), Color::ink(), Spring{0.25, 0.85});
        layout->addWidget(text);
        // The stretch takes the spare part of the 600 pixels; the text is left with the width it
        // asks for.
        layout->addStretch();
        text->setText(QStringLiteral("11:11"));
        row.resize(600, 100);
        row.show();
        const QSize ones = text->size();
        QCOMPARE(ones, text->sizeHint());
        QCOMPARE(ones.height(), int(std::ceil(QFontMetricsF(text->font()).height())));

        // Digits of equal width: a clock does not change width as it counts.
        text->setText(QStringLiteral("18:48"));
        // A layout answers a changed size hint through posted events, so the size is compared only
        // after these have run.
        QApplication::processEvents();
        QCOMPARE(text->sizeHint(), ones);
        QCOMPARE(text->size(), ones);

        // A longer text takes its new natural width at once, also in the middle of its roll.
        text->setText(QStringLiteral("1:18:48"));
        holdMidRoll(*text, 0.2);
        QApplication::processEvents();
        QVERIFY(text->sizeHint().width() > ones.width());
        QCOMPARE(text->size(), text->sizeHint());
        qreal cells = 0;
        for (const CountingText::Cell &cell : text->cells()) {
            // Cells without a new character belong to what is leaving and take no part in the
            // width. The sum is rounded up once, not per cell: three cells of 7.4 would make 22.2
            // and so 23, not 24.
            if (!cell.to.isEmpty())
                cells += cell.rect.width();
        }
        QCOMPARE(text->sizeHint().width(), int(std::ceil(cells)));
    }

    void accessibleTextFollows()
    {
        CountingText text(counterFont(), Color::ink(), roll);
        text.show();
        text.setText(QStringLiteral("2 из 5"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&text);
        QVERIFY(accessible);
        // The whole new text at once, not the text as it rolls.
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("2 из 5"));
        text.setText(QStringLiteral("Не найдено"));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Не найдено"));
        // Set before the text changes, to show that a later setText() does not replace it.
        // Clearing it below makes the name follow the shown text again.
        text.setAccessibleText(QStringLiteral("Записано 00:05"));
        text.setText(QStringLiteral("00:05"));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Записано 00:05"));
        text.setAccessibleText({});
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("00:05"));
    }

    void followsTheScheme()
    {
        // The theme is shared by the whole program. The guard puts it back even when a failed
        // comparison returns from the test early.
        const auto restore = qScopeGuard([] { Theme::apply(Appearance::Light); });
        Theme::apply(Appearance::Light);
        CountingText text(Font::system(34, QFont::Bold), Color::ink(), roll);
        text.setText(QStringLiteral("88"));
        text.resize(text.sizeHint());
        const auto darkest = [](const QImage &image) {
            // The most opaque pixel is the ink itself.
            QRgb best = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                        best = image.pixel(x, y);
                }
            }
            // Going through QColor makes the alpha opaque, so that the result can be compared with
            // the rgb() of the expected ink.
            return QColor::fromRgba(best).rgb();
        };
        QCOMPARE(darkest(render(text)), Color::ink().resolve(false).rgb());
        Theme::apply(Appearance::Dark);
        QCOMPARE(darkest(render(text)), Color::ink().resolve(true).rgb());
    }
};

QTEST_MAIN(TestCountingText)
#include "tst_countingtext.moc"
