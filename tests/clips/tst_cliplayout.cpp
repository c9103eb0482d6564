// The word layout of a clip with words of given widths: the size ladder, line breaks, the
// column's edges, the vertical centring and the limits that make a cut invalid.

#include "clipfixture.h"
#include "testmain.h"
#include "clips/cliplayout.h"
#include "clips/cliptype.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks the clip's word layout by handing it word widths and comparing the resulting spots, each
// a line number, left and right edges and a baseline, with figures worked out by hand. Most cases
// call make at one fixed size with invented widths, so no font affects them. The fit cases pass a
// measuring callback that scales a width with the size and records each call, which shows the
// order in which sizes are tried. The last cases measure real text through ClipType. Slots ending
// in _data fill the rows for the slot of the same name, which Qt Test runs once per row.
class TestClipLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ladder_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("lines");
        // The line count follows from the other columns: baselines run from top to 1100 at most.
        // At 88 that is (1100 - 518) / 188.571 = 3.09, so three steps below the first baseline and
        // four lines.
        QTest::newRow("88") << 88.0 << 887.59 << 188.571 << 518.0 << 4;
        QTest::newRow("78") << 78.0 << 898.21 << 167.143 << 508.0 << 4;
        QTest::newRow("70") << 70.0 << 900.0 << 150.0 << 500.0 << 5;
        QTest::newRow("62") << 62.0 << 900.0 << 132.857 << 492.0 << 5;
        QTest::newRow("54") << 54.0 << 900.0 << 115.714 << 484.0 << 6;
        QTest::newRow("48") << 48.0 << 900.0 << 102.857 << 478.0 << 7;
        QTest::newRow("42") << 42.0 << 900.0 << 90.0 << 472.0 << 7;
        QTest::newRow("38") << 38.0 << 900.0 << 81.429 << 468.0 << 8;
    }
    void ladder()
    {
        QFETCH(double, size);
        QFETCH(double, right);
        QFETCH(double, height);
        QFETCH(double, top);
        QFETCH(int, lines);
        // Ties the rows to the real ladder: a size dropped from ClipLayout::sizes fails here,
        // though a newly added one needs its own row.
        QVERIFY(std::find(ClipLayout::sizes.begin(), ClipLayout::sizes.end(), size) != ClipLayout::sizes.end());
        // The tolerances are half a unit of the last decimal written in the rows, two decimals for
        // the edge and three for the height.
        QVERIFY(qAbs(ClipLayout::rightEdge(size) - right) < 0.005);
        QVERIFY(qAbs(ClipLayout::lineHeight(size) - height) < 0.0005);
        QCOMPARE(ClipLayout::top(size), top);
        QCOMPARE(ClipLayout::mostLines(size), lines);

        // As many lines as fit, each of one word as wide as the column; one more fails.
        // A hair narrower than the column, so that rounding cannot push it over the edge.
        const double column = ClipLayout::rightEdge(size) - ClipLayout::left - 1e-6;
        const QList<double> full(lines, column);
        const std::optional<ClipLayout> layout = ClipLayout::make(full, 10, size);
        QVERIFY(layout);
        QCOMPARE(layout->lines, lines);
        QCOMPARE(layout->size, size);
        // Of the height left between the last baseline and 1100, 40% goes above the block. With
        // five lines at 70 nothing is left, 1100 - 500 - 4 * 150 = 0, so the first baseline stays
        // at 500.
        const double first = top + (1100 - top - ClipLayout::lineHeight(size) * (lines - 1)) * 0.4;
        for (int i = 0; i < lines; ++i) {
            const ClipLayout::Spot &spot = layout->spots.at(i);
            QCOMPARE(spot.line, i);
            QCOMPARE(spot.x0, 132.0);
            QVERIFY(qAbs(spot.base - (first + ClipLayout::lineHeight(size) * i)) < 1e-9);
        }
        QVERIFY(!ClipLayout::make(QList<double>(lines + 1, column), 10, size));
    }

    // The second word starts one space after the first ends, 232 + 18 = 250. One line leaves 600
    // free, so the baseline is 500 + 600 * 0.4 = 740.
    void singleLineAt70()
    {
        const std::optional<ClipLayout> layout = ClipLayout::make({100, 200}, 18, 70);
        QVERIFY(layout);
        QCOMPARE(layout->lines, 1);
        QCOMPARE(layout->spots, (QList<ClipLayout::Spot>{{0, 132, 232, 740}, {0, 250, 450, 740}}));
    }

    void breaks_data()
    {
        QTest::addColumn<QList<double>>("widths");
        QTest::addColumn<QList<ClipLayout::Spot>>("spots");
        // Size 70: column 132 … 900, space 20, two lines: baselines 680 and 830.
        QTest::newRow("exactly to the edge stays")
            << QList<double>{400, 348, 10}
            << QList<ClipLayout::Spot>{{0, 132, 532, 680}, {0, 552, 900, 680}, {1, 132, 142, 830}};
        // 552 + 349 = 901 passes the edge at 900, so the word moves to the left edge of the next
        // line and the space before it is dropped.
        QTest::newRow("one point over moves down")
            << QList<double>{400, 349, 10}
            << QList<ClipLayout::Spot>{{0, 132, 532, 680}, {1, 132, 481, 830}, {1, 501, 511, 830}};
        // After the first word only 900 - 162 = 738 is left, yet 768 fills an empty line exactly
        // and is still accepted.
        QTest::newRow("a word as wide as the column on a line of its own")
            << QList<double>{10, 768}
            << QList<ClipLayout::Spot>{{0, 132, 142, 680}, {1, 132, 900, 830}};
    }
    void breaks()
    {
        QFETCH(QList<double>, widths);
        QFETCH(QList<ClipLayout::Spot>, spots);
        const std::optional<ClipLayout> layout = ClipLayout::make(widths, 20, 70);
        QVERIFY(layout);
        QCOMPARE(layout->spots, spots);
        QCOMPARE(layout->lines, spots.last().line + 1);
    }

    void tooWide_data()
    {
        QTest::addColumn<QList<double>>("widths");
        QTest::newRow("first word") << QList<double>{769};
        QTest::newRow("a later word") << QList<double>{10, 20, 769, 10};
        QTest::newRow("no words") << QList<double>{};
    }
    void tooWide()
    {
        // Never an empty line: a word wider than the column fails the whole layout.
        QFETCH(QList<double>, widths);
        QVERIFY(!ClipLayout::make(widths, 20, 70));
    }

    void fitTriesSmallerSizes_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("size");
        // One word `width` points wide at size 70, scaling with the size.
        QTest::newRow("fits at the largest") << 500.0 << 88.0;
        // 880 against 755.59 at 88 and 780 against 766.21 at 78 both fail; 700 fits the 768 at 70.
        QTest::newRow("too wide for 88 and 78") << 700.0 << 70.0;
        QTest::newRow("one point over at 70") << 769.0 << 62.0;
        // Even at 38 the word is 814.3 wide, over 768. A size of 0 in a row stands for no layout.
        QTest::newRow("fits nowhere") << 1500.0 << 0.0;
    }
    void fitTriesSmallerSizes()
    {
        QFETCH(double, width);
        QFETCH(double, size);
        QList<double> measured;
        const ClipLayout::Measure measure = [&](const QStringList &words, double at) {
            measured.append(at);
            ClipLayout::Widths w;
            for (qsizetype i = 0; i < words.size(); ++i)
                w.words.append(width * at / 70);
            w.space = at / 4;
            return std::optional<ClipLayout::Widths>(w);
        };
        const std::optional<ClipLayout> layout = ClipLayout::fit({u"слово"_s}, measure);
        QCOMPARE(layout.has_value(), size > 0);
        if (layout)
            QCOMPARE(layout->size, size);
        // Measured anew at every size tried, largest first.
        const QList<double> ladder(ClipLayout::sizes.begin(), ClipLayout::sizes.end());
        QCOMPARE(measured, ladder.mid(0, measured.size()));
        // The search has to stop at the first size that fits: a result of 70 means three
        // measurements, 88, 78 and 70. With no fit the whole ladder is measured.
        QCOMPARE(measured.size(), size > 0 ? ladder.indexOf(size) + 1 : ladder.size());
    }

    void noWordsAtAnySize()
    {
        QVERIFY(!ClipLayout::fit({}, ClipFixture::proportional()));
        for (const double size : ClipLayout::sizes)
            QVERIFY(!ClipLayout::make({}, 10, size));
    }

    void realFace()
    {
        // The clip's face scales exactly with the size, whatever the machine's hinting.
        const std::optional<double> at70 = ClipType::width(u"Привет,"_s, ClipType::Face::Words, 70);
        const std::optional<double> at35 = ClipType::width(u"Привет,"_s, ClipType::Face::Words, 35);
        QVERIFY(at70 && at35);
        QVERIFY(*at70 > 100 && *at70 < 400);
        QVERIFY(qAbs(*at70 - 2 * *at35) < 1e-9);
        // Kerning counts: "AV" is narrower than "A" and "V" apart.
        const double pair = *ClipType::width(u"AV"_s, ClipType::Face::Words, 70);
        const double apart = *ClipType::width(u"A"_s, ClipType::Face::Words, 70) + *ClipType::width(u"V"_s, ClipType::Face::Words, 70);
        QVERIFY(pair < apart);
        const std::optional<ClipLayout::Widths> w = ClipLayout::widths({u"Привет,"_s, u"мир"_s}, 70);
        QVERIFY(w);
        // A word's width in the list is that of the word alone; the space is kept apart in its own
        // field.
        QCOMPARE(w->words.first(), *at70);
        QVERIFY(w->space > 5 && w->space < 40);
    }

    void elided_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("room");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits whole") << u"Анна"_s << 300.0 << false;
        QTest::newRow("long name") << u"Константин Константинопольский-Задунайский"_s << 283.06 << true;
        QTest::newRow("no room at all") << u"Анна"_s << 1.0 << true;
    }
    void elided()
    {
        QFETCH(QString, text);
        QFETCH(double, room);
        QFETCH(bool, cut);
        const QString out = ClipType::elided(text, ClipType::Face::Name, 30, room);
        if (!cut) {
            QCOMPARE(out, text);
            return;
        }
        QVERIFY(out.endsWith(u"…"_s));
        // Spaces before the cut are dropped, so the ellipsis touches the last letter.
        QVERIFY(!out.contains(u" …"_s));
        QVERIFY(text.startsWith(out.chopped(1)));
        // With no room for even one letter the result is the bare ellipsis, which may itself be
        // wider than the room, so its width is not checked.
        if (out.size() > 1) {
            QVERIFY(*ClipType::width(out, ClipType::Face::Name, 30) <= room);
            // One more character would not fit.
            const QString longer = text.left(out.size()) + u"…"_s;
            // The added character may be a space that was dropped before the ellipsis; the longer
            // text could then still fit, so that case is let through.
            QVERIFY(*ClipType::width(longer, ClipType::Face::Name, 30) > room || text.at(out.size() - 1).isSpace());
        }
    }
};


QTEST_MAIN(TestClipLayout)
#include "tst_cliplayout.moc"
