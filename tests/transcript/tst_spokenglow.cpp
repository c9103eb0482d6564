// The spoken-word glow's geometry on a font loaded from its file, so every width is known: the
// rectangle of a word, the word under a point with its band and its edges, a pill gliding along
// a line or fading across lines, what is drawn where the ghost and the spoken pill meet, a word
// split by paragraph cuts, and a long turn laid out a step at a time.

#include "transcript/spokenglow.h"
#include "transcript/turnlayout.h"
#include "transcript/turntext.h"

#include "testmain.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

using SpokenGlow::Glide;
using SpokenGlow::Spot;
using SpokenGlow::Stroke;

namespace {

const QString fontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");

struct Drawn {
    QRectF rect;
    double opacity = 0;
};

} // namespace

class TestSpokenGlow : public QObject {
    Q_OBJECT

    QFont m_font;
    qreal m_advance = 0; // every character's
    qreal m_ascent = 0;
    qreal m_descent = 0;

    std::unique_ptr<TurnLayout> layoutOf(const QString &text, qreal width)
    {
        TurnText shown;
        shown.turn.text = text;
        return std::make_unique<TurnLayout>(shown.words(), width, m_font, TurnLayout::Colors{});
    }

    QList<Drawn> moved(const Glide &glide, const TurnLayout &layout)
    {
        QList<Drawn> out;
        SpokenGlow::move(glide, layout, [&](const QRectF &r, double a) { out.append({r, a}); });
        return out;
    }

    // The cell of characters [from, to) on the first line of a one-paragraph layout.
    QRectF cells(qsizetype from, qsizetype to, qreal top = 0) const
    {
        return {from * m_advance, top, (to - from) * m_advance, m_ascent + m_descent};
    }

private Q_SLOTS:
    void initTestCase()
    {
        const int id = QFontDatabase::addApplicationFont(fontFile);
        if (id < 0)
            QSKIP("DejaVu Sans Mono is not installed");
        m_font = QFont(QFontDatabase::applicationFontFamilies(id).first());
        m_font.setPixelSize(20);
        m_font.setHintingPreference(QFont::PreferNoHinting);
        QTextLayout probe(QStringLiteral("ab"), m_font);
        probe.beginLayout();
        QTextLine line = probe.createLine();
        probe.endLayout();
        m_advance = line.cursorToX(1);
        m_ascent = line.ascent();
        m_descent = line.descent();
        QVERIFY(m_advance > 0);
        QCOMPARE(line.cursorToX(2), 2 * m_advance);
    }

    void rectOfAWord()
    {
        const auto layout = layoutOf(QStringLiteral("один два три"), 1000);
        const QList<Spot> spots = TurnText::spots(QStringLiteral("один два три"));
        QCOMPARE(SpokenGlow::rect(spots.at(1), *layout), std::optional<QRectF>(cells(5, 8)));
        // A paragraph that is not there, and a range outside the text, have none.
        QCOMPARE(SpokenGlow::rect(Spot{1, {0, 3}}, *layout), std::nullopt);
        QCOMPARE(SpokenGlow::rect(Spot{0, {40, 3}}, *layout), std::nullopt);
    }

    // A word too long for its line is cut; its rectangle is its part on the first line.
    void aSplitWordGivesItsFirstPart()
    {
        const QString text = QStringLiteral("аа бббббббббб");
        const auto layout = layoutOf(text, 8.5 * m_advance);
        const QTextLayout &paragraph = layout->paragraph(0);
        QCOMPARE(paragraph.lineCount(), 3);
        const QList<Spot> spots = TurnText::spots(text);
        const QTextLine second = paragraph.lineAt(1);
        QCOMPARE(SpokenGlow::rect(spots.at(1), *layout),
                 std::optional<QRectF>(QRectF(0, second.y(), 8 * m_advance, m_ascent + m_descent)));
    }

    // The second paragraph begins with its em space; its words are found in its own layout.
    void wordsOfTheSecondParagraph()
    {
        const QString text = QString(QStringLiteral("Первая фраза. ")).repeated(25) + QStringLiteral("Вторая часть.");
        const auto layout = layoutOf(text, 4000);
        QCOMPARE(layout->paragraphCount(), 2);
        const QList<Spot> spots = TurnText::spots(text);
        const Spot last = spots.last();
        QCOMPARE(last.paragraph, 1);
        const std::optional<QRectF> rect = SpokenGlow::rect(last, *layout);
        QVERIFY(rect);
        const QTextLayout &second = layout->paragraph(1);
        QCOMPARE(rect->left(), second.lineAt(0).cursorToX(int(last.range.position)));
        QCOMPARE(rect->top(), layout->paragraphTop(1) + second.lineAt(0).y());
        // Pointing at the em space that opens the paragraph gives none; at its first word, that word.
        const qreal y = rect->center().y();
        QCOMPARE(SpokenGlow::word(QPointF(second.lineAt(0).cursorToX(0) + 1, y), *layout, spots), std::nullopt);
        const auto opening = std::find_if(spots.begin(), spots.end(), [](const Spot &s) { return s.paragraph == 1; });
        QCOMPARE(opening->range.position, 1);
        QCOMPARE(SpokenGlow::word(QPointF(second.lineAt(0).cursorToX(2) + 1, y), *layout, spots),
                 std::optional<Spot>(*opening));
    }

    void wordUnderAPoint_data()
    {
        QTest::addColumn<QPointF>("point"); // in characters across, and lines down
        QTest::addColumn<int>("word");      // -1: none
        // "раз, два три " on the first line, "четырнадцатого" on the second (the width holds 14.5
        // characters), the second line one character longer.
        QTest::newRow("inside the first word") << QPointF(1.5, 0.5) << 0;
        QTest::newRow("the comma after it") << QPointF(3.5, 0.5) << 0;
        QTest::newRow("the space after the comma") << QPointF(4.5, 0.5) << 0;
        QTest::newRow("3 px above the line") << QPointF(6.5, -3) << 1;
        QTest::newRow("5 px above the line") << QPointF(6.5, -5) << -1;
        QTest::newRow("in the gap, near both lines") << QPointF(6.5, 1.2) << 1;
        QTest::newRow("right of the line's end") << QPointF(13.5, 0.5) << -1;
        QTest::newRow("right of it in the gap, over the next line's glyph") << QPointF(13.5, 1.2) << -1;
        QTest::newRow("the second line") << QPointF(8.5, 1.5) << 3;
    }

    void wordUnderAPoint()
    {
        QFETCH(QPointF, point);
        QFETCH(int, word);
        const QString text = QStringLiteral("раз, два три четырнадцатого");
        std::shared_ptr<const TurnLayout> layout = layoutOf(text, 14.5 * m_advance);
        const QTextLayout &paragraph = layout->paragraph(0);
        QCOMPARE(paragraph.lineCount(), 2);
        const QTextLine first = paragraph.lineAt(0);
        const QTextLine second = paragraph.lineAt(1);
        // Lines down: 0 is the first line's top, 1 its bottom and 2 the second line's bottom;
        // 1.2 stands for the middle of the 7-pixel gap; negative ones are pixels above.
        qreal y = 0;
        if (point.y() < 0)
            y = point.y();
        else if (point.y() <= 1)
            y = point.y() * (first.ascent() + first.descent());
        else if (point.y() < 1.3)
            y = first.ascent() + first.descent() + 3.5;
        else
            y = second.y() + (point.y() - 1) * (second.ascent() + second.descent());
        const QList<Spot> spots = TurnText::spots(text);
        const std::optional<Spot> hit = SpokenGlow::word(QPointF(point.x() * m_advance, y), *layout, spots);
        const std::optional<Spot> expected = word < 0 ? std::nullopt : std::optional<Spot>(spots.at(word));
        QCOMPARE(hit, expected);
        // A row's lookups give the same word by its index.
        LayoutBox box;
        box.layout = layout;
        QCOMPARE(box.index(QPointF(point.x() * m_advance, y), text),
                 word < 0 ? std::nullopt : std::optional<qsizetype>(word));
    }

    // On one line a single pill slides, stretched in the middle of the way; at the ends it sits
    // exactly on the words, at full opacity throughout.
    void aGlideAlongALine()
    {
        const QString text = QStringLiteral("аб вгд еёжзи");
        const auto layout = layoutOf(text, 1000);
        const QList<Spot> spots = TurnText::spots(text);
        const QRectF f = cells(0, 2);
        const QRectF t = cells(7, 12);
        const double s = std::min(0.25 * std::abs(t.center().x() - f.center().x()), 10.0);
        const QList<Drawn> middle = moved(Glide{spots.at(0), spots.at(2), 0.5}, *layout);
        QCOMPARE(middle.size(), 1);
        QCOMPARE(middle.first().opacity, 1.0);
        QVERIFY(qAbs(middle.first().rect.left() - ((f.left() + t.left()) / 2 - s / 2)) < 1e-9);
        QVERIFY(qAbs(middle.first().rect.width() - ((f.width() + t.width()) / 2 + s)) < 1e-9);
        QCOMPARE(middle.first().rect.top(), t.top());
        const QList<Drawn> start = moved(Glide{spots.at(0), spots.at(2), 0}, *layout);
        QVERIFY(qAbs(start.first().rect.left() - f.left()) < 1e-9 && qAbs(start.first().rect.width() - f.width()) < 1e-9);
        const QList<Drawn> end = moved(Glide{spots.at(0), spots.at(2), 1}, *layout);
        QVERIFY(qAbs(end.first().rect.left() - t.left()) < 1e-9 && qAbs(end.first().rect.width() - t.width()) < 1e-9);
    }

    // From the last word of a line to the first of the next the two pills cross-fade: no pill
    // travels diagonally.
    void aGlideAcrossLinesCrossFades()
    {
        const QString text = QStringLiteral("раз два три четыре");
        const auto layout = layoutOf(text, 8.5 * m_advance);
        const QList<Spot> spots = TurnText::spots(text);
        const QList<Drawn> drawn = moved(Glide{spots.at(1), spots.at(2), 0.25}, *layout);
        QCOMPARE(drawn.size(), 2);
        QCOMPARE(drawn.at(0).rect, *SpokenGlow::rect(spots.at(1), *layout));
        QCOMPARE(drawn.at(0).opacity, 0.75);
        QCOMPARE(drawn.at(1).rect, *SpokenGlow::rect(spots.at(2), *layout));
        QCOMPARE(drawn.at(1).opacity, 0.25);
    }

    // A glide to none fades out on its word; one to a word with no rectangle does the same.
    void aGlideToNoneFadesOut()
    {
        const auto layout = layoutOf(QStringLiteral("раз два"), 1000);
        const QList<Spot> spots = TurnText::spots(QStringLiteral("раз два"));
        for (const std::optional<Spot> &to : {std::optional<Spot>(), std::optional<Spot>(Spot{4, {0, 2}})}) {
            const QList<Drawn> drawn = moved(Glide{spots.at(1), to, 0.3}, *layout);
            QCOMPARE(drawn.size(), 1);
            QCOMPARE(drawn.first().rect, cells(4, 7));
            QCOMPARE(drawn.first().opacity, 0.7);
        }
        QVERIFY(moved(Glide{}, *layout).isEmpty());
        QVERIFY(Glide{}.atRest());
    }

    // Where the spoken pill has arrived on the ghost's word the ghost is not drawn; on the word
    // it is leaving the ghost grows back as it leaves.
    void theGhostGivesWayToTheSpokenPill()
    {
        const auto layout = layoutOf(QStringLiteral("раз два три"), 1000);
        const QList<Spot> spots = TurnText::spots(QStringLiteral("раз два три"));
        const SpokenGlow::Look look = SpokenGlow::Look::of(Qt::red, false);
        const Glide ghost{std::nullopt, spots.at(1), 1};
        const QList<Stroke> arrived = SpokenGlow::strokes(Glide{spots.at(0), spots.at(1), 1}, ghost, false, look, *layout);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.first().kind, Stroke::Kind::Spoken);
        QCOMPARE(arrived.first().sheen, 0.4);
        const QList<Stroke> leaving = SpokenGlow::strokes(Glide{spots.at(1), spots.at(2), 0.6}, ghost, false, look, *layout);
        QCOMPARE(leaving.first().kind, Stroke::Kind::Ghost);
        QVERIFY(qAbs(leaving.first().opacity - 0.45 * 0.6) < 1e-9);
        QCOMPARE(leaving.last().kind, Stroke::Kind::Spoken);
        QCOMPARE(SpokenGlow::overlap(Glide{spots.at(1), spots.at(2), 0.6}, ghost), 0.4);
    }

    // With Alt held the ghost is a line under the word: 0.832 opaque in light, fully in dark.
    void theGhostUnderlinesWhileEditing_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("opacity");
        QTest::newRow("light") << false << 0.32 * 2.6;
        QTest::newRow("dark") << true << 1.0;
    }

    void theGhostUnderlinesWhileEditing()
    {
        QFETCH(bool, dark);
        QFETCH(double, opacity);
        const auto layout = layoutOf(QStringLiteral("раз два"), 1000);
        const QList<Spot> spots = TurnText::spots(QStringLiteral("раз два"));
        const QList<Stroke> drawn = SpokenGlow::strokes(Glide{}, Glide{std::nullopt, spots.at(1), 1}, true,
                                                        SpokenGlow::Look::of(Qt::blue, dark), *layout);
        QCOMPARE(drawn.size(), 1);
        QCOMPARE(drawn.first().kind, Stroke::Kind::Underline);
        QVERIFY(qAbs(drawn.first().opacity - opacity) < 1e-9);
        QCOMPARE(drawn.first().rect, cells(4, 7));
    }

    // A pill is painted around its word in the speaker's colour; nothing at all at 0.01.
    void aPillPaintsAroundItsWord()
    {
        QImage image(200, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            SpokenGlow::glow(painter, QRectF(60, 30, 40, 20), 0.01, 0.4, SpokenGlow::Look::of(Qt::red, false));
        }
        QCOMPARE(image.pixelColor(80, 40).alpha(), 0);
        {
            QPainter painter(&image);
            // Wide enough to be drawn from the stretched image, and narrow enough to get its own.
            SpokenGlow::glow(painter, QRectF(60, 30, 90, 20), 1, 0.4, SpokenGlow::Look::of(Qt::red, true));
            SpokenGlow::glow(painter, QRectF(10, 30, 6, 20), 1, 0, SpokenGlow::Look::of(Qt::red, true));
        }
        const QColor middle = image.pixelColor(105, 45);
        QVERIFY(middle.alpha() > 100);
        QVERIFY(middle.red() > 3 * middle.green());
        QVERIFY(image.pixelColor(13, 45).alpha() > 100);
        // Soft at its edge, and gone well away from it.
        QVERIFY(image.pixelColor(105, 28).alpha() < middle.alpha());
        QCOMPARE(image.pixelColor(105, 2).alpha(), 0);
    }

    // A word split by cuts without a blank is one word: its rectangle is where it begins, and a
    // point over any part of it gives it, but not over the indent of a paragraph it runs on into.
    void aWordSplitByACutIsOneWord()
    {
        const QString text = QStringLiteral("начало ") + QString(6000, u'ж') + QStringLiteral(" конец");
        const auto layout = layoutOf(text, 40.5 * m_advance);
        QVERIFY(layout->isComplete());
        QCOMPARE(layout->paragraphCount(), 4);
        const QList<Spot> spots = TurnText::spots(text);
        const std::optional<QRectF> rect = SpokenGlow::rect(spots.at(1), *layout);
        QVERIFY(rect);
        QVERIFY(rect->bottom() <= layout->paragraphBottom(0));
        const auto under = [&](int paragraph, int line, qreal x) {
            const QTextLine at = layout->paragraph(paragraph).lineAt(line);
            const QPointF point(x * m_advance, layout->paragraphTop(paragraph) + at.y() + at.height() / 2);
            return SpokenGlow::word(point, *layout, spots);
        };
        QCOMPARE(under(0, 0, 2.5), std::optional<Spot>(spots.at(0)));
        QCOMPARE(under(1, 0, 5.5), std::optional<Spot>(spots.at(1)));
        QCOMPARE(under(2, 3, 20.5), std::optional<Spot>(spots.at(1)));
        QCOMPARE(under(1, 0, 0.5), std::nullopt);
        QCOMPARE(under(3, 0, 3.5), std::optional<Spot>(spots.at(2)));
    }

    // A long turn is laid out a step at a time from its top; its height counts the rest at an
    // estimate until it is all laid out, as it would be in one go.
    void aLongTurnIsLaidOutAStepAtATime()
    {
        QString text;
        while (text.size() < 60'000)
            text += QStringLiteral("слово ");
        TurnText turn;
        turn.turn.text = text;
        const ComposedText shown = turn.words();
        TurnLayout layout(shown, 40 * m_advance, m_font, TurnLayout::Colors{});
        QVERIFY(!layout.isComplete());
        QVERIFY(layout.paragraphCount() < shown.paragraphs().size());
        qreal laid = 0;
        for (int p = 0; p < layout.paragraphCount(); ++p)
            laid = std::max(laid, layout.paragraphTop(p) + layout.paragraph(p).boundingRect().bottom());
        const qreal estimated = layout.height();
        QVERIFY(estimated > laid);
        int steps = 0;
        while (!layout.layOutMore())
            ++steps;
        QVERIFY(steps > 3);
        QCOMPARE(layout.paragraphCount(), shown.paragraphs().size());
        QVERIFY2(std::abs(estimated - layout.height()) < 0.5 * layout.height(),
                 qPrintable(QStringLiteral("%1 against %2").arg(estimated).arg(layout.height())));
        // Each paragraph follows the one before it.
        for (int p = 1; p < layout.paragraphCount(); ++p)
            QVERIFY(layout.paragraphTop(p) > layout.paragraphTop(p - 1));
    }
};

QTEST_MAIN(TestSpokenGlow)
#include "tst_spokenglow.moc"
