// Clip frames as pixels: the base image's colours, the words darkening, the underline, the paw
// and cat, the speaker line and caption, frames at the preview's scale, frames drawn into a
// caller's buffer, and the pictures agreeing with the geometry the frames rely on.

#include "clips/clipart.h"
#include "clips/clipframe.h"
#include "clips/cliptype.h"

#include "testmain.h"

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The colour of a pixel as sRGB components.
struct Rgb {
    int r, g, b;
};

Rgb at(const QImage &image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

bool near(Rgb got, Rgb want, int tolerance)
{
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance && std::abs(got.b - want.b) <= tolerance;
}

QByteArray describe(Rgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.r).arg(c.g).arg(c.b).toUtf8();
}

#define QVERIFY_NEAR(got, want, tolerance) QVERIFY2(near((got), (want), (tolerance)), describe(got).constData())

// Three words on one line, the first spoken at once; "мама" has nothing below its baseline.
Clip sample(const QList<int> &marked = {}, std::optional<QString> speaker = u"Анна Петрова"_s)
{
    Clip clip;
    const QStringList words{u"мама"_s, u"мыла"_s, u"раму."_s};
    for (int i = 0; i < words.size(); ++i)
        clip.words.append({words.at(i), 0.5 * i, 0.5 * i + 0.4, marked.contains(i)});
    clip.speaker = speaker;
    clip.caption = u"5 марта 2025 · 12:34"_s;
    clip.tint = Clip::ownTint;
    clip.sound = 1.4;
    return clip;
}

// The darkest pixel inside `box`, by the sum of its components.
QPoint darkest(const QImage &image, const QRect &box)
{
    QPoint best = box.topLeft();
    int lowest = 1000;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int sum = qRed(p) + qGreen(p) + qBlue(p);
            if (sum < lowest) {
                lowest = sum;
                best = QPoint(x, y);
            }
        }
    }
    return best;
}

// Whether any pixel in `box` is clearly darker than the card, as text is.
bool inked(const QImage &image, const QRect &box)
{
    const QPoint p = darkest(image, box);
    const Rgb c = at(image, p.x(), p.y());
    return c.r + c.g + c.b < 600;
}

} // namespace

class TestClipFrame : public QObject {
    Q_OBJECT

private:
    std::optional<ClipArt> m_art;

    ClipFrame frame(const Clip &clip)
    {
        std::optional<ClipFrame> made = ClipFrame::make(clip, *m_art);
        if (!made)
            qFatal("no frame");
        return *made;
    }

    QImage drawn(const ClipFrame &f, double t, double scale = 1)
    {
        std::optional<ClipFrame::Canvas> canvas = ClipFrame::canvas(scale);
        f.draw(*canvas, t);
        return canvas->image;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_art = ClipArt::load();
        QVERIFY(m_art);
    }

    void artNeedsBothPictures()
    {
        QVERIFY(!ClipArt::load(u"/nonexistent/cat.svg"_s, u":/talvoren/catalog/images/Clip/Paw"_s));
        QVERIFY(!ClipArt::load(u":/talvoren/catalog/images/Clip/Cat"_s, u"/nonexistent/paw.svg"_s));
    }

    void artAgreesWithItsGeometry()
    {
        const ClipArt::Pictures pictures = m_art->pictures(1);
        QCOMPARE(pictures.cat.size(), QSize(602, 684));
        const auto catPixel = [&](QPointF frame) {
            const QPointF p = frame - ClipArt::catRect.topLeft();
            return pictures.cat.pixel(int(p.x()), int(p.y()));
        };
        // The eyes are white where the table says, and the pupils' rest lies inside them.
        for (const ClipArt::Eye &eye : ClipArt::eyes) {
            QVERIFY(qRed(catPixel(eye.centre)) > 240 && qBlue(catPixel(eye.centre)) > 230);
            QVERIFY(qAlpha(catPixel(eye.centre + QPointF(eye.radius - 8, 0))) == 255);
        }
        // The left outline: opaque just inside it, clear outside its stroke (which slants at the
        // bottom).
        for (const ClipArt::EdgePoint &point : ClipArt::leftEdge) {
            QVERIFY2(qAlpha(catPixel(QPointF(point.x + 6, point.y))) == 255, qPrintable(QString::number(point.y)));
            QVERIFY2(qAlpha(catPixel(QPointF(point.x - 10, point.y))) == 0, qPrintable(QString::number(point.y)));
        }
        // The paw's anchor and its toe, (52.8, 66.7) before it unscaled, lie on the paw, and the
        // toe is its tip: the paw's top edge.
        const double detail = ClipArt::pawDetail;
        const auto pawAlpha = [&](QPointF frame) {
            const QPointF p = (frame - ClipArt::pawRect.topLeft()) * detail;
            return qAlpha(pictures.paw.pixel(int(p.x()), int(p.y())));
        };
        QCOMPARE(pawAlpha(ClipArt::pawAnchor), 255);
        const QPointF toe = ClipArt::pawAnchor - QPointF(52.8, 66.7);
        QCOMPARE(pawAlpha(toe + QPointF(0, 3)), 255);
        const int column = int((toe.x() - ClipArt::pawRect.left()) * detail);
        int top = 0;
        while (top < pictures.paw.height() && qAlpha(pictures.paw.pixel(column, top)) < 128)
            ++top;
        QVERIFY(qAbs(ClipArt::pawRect.top() + top / detail - toe.y()) < 3);
    }

    void room_data()
    {
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("room");
        QTest::newRow("the name's height") << 317.6 << 451.0613;
        QTest::newRow("the caption's under a name") << 369.2 << 488.5577;
        QTest::newRow("above the outline clamps to its start") << 100.0 << 486 - 0.071 * 302.1 - 10;
        QTest::newRow("below the outline clamps to its end") << 500.0 << 600 - 0.071 * 702.1 - 10;
    }
    void room()
    {
        QFETCH(double, top);
        QFETCH(double, room);
        QVERIFY(qAbs(ClipArt::room(top) - room) < 0.001);
    }

    void base()
    {
        const ClipFrame f = frame(sample());
        const QImage &base = f.base();
        QCOMPARE(base.size(), QSize(1080, 1350));
        // The background's two ends, beyond the soft light of the top-left corner.
        QVERIFY_NEAR(at(base, 0, 1349), (Rgb{41, 118, 224}), 3);
        QVERIFY_NEAR(at(base, 1079, 0), (Rgb{109, 84, 184}), 3);
        // The light brightens the top-left corner.
        QVERIFY(at(base, 2, 2).r > 41 + 20);
        // The card, and its shadow below and to the right.
        QVERIFY_NEAR(at(base, 100, 1150), (Rgb{251, 248, 241}), 1);
        QVERIFY_NEAR(at(base, 900, 700), (Rgb{251, 248, 241}), 1);
        const Rgb belowCard = at(base, 600, 1230);
        const Rgb farBelow = at(base, 600, 1345);
        QVERIFY(belowCard.r + belowCard.g + belowCard.b < farBelow.r + farBelow.g + farBelow.b - 30);
        // The brand line: white letters centred at the bottom.
        bool white = false;
        for (int x = 440; x < 640 && !white; ++x)
            white = near(at(base, x, 1290), Rgb{255, 255, 255}, 2);
        QVERIFY(white);
    }

    void speakerLine_data()
    {
        QTest::addColumn<std::optional<QString>>("speaker");
        QTest::addColumn<bool>("dot");
        QTest::newRow("with a name") << std::optional<QString>(u"Анна"_s) << true;
        QTest::newRow("name switched off") << std::optional<QString>() << false;
    }
    void speakerLine()
    {
        QFETCH(std::optional<QString>, speaker);
        QFETCH(bool, dot);
        const QImage base = frame(sample({}, speaker)).base();
        const Rgb centre = at(base, 143, 334);
        if (dot) {
            QVERIFY_NEAR(centre, (Rgb{110, 86, 207}), 1);
            QVERIFY(inked(base, QRect(168, 318, 60, 32)));
            // The caption under the name, from x = 168 on its baseline 392.
            QVERIFY(inked(base, QRect(168, 372, 60, 22)));
            QVERIFY(!inked(base, QRect(132, 372, 30, 30)));
        } else {
            QVERIFY_NEAR(centre, (Rgb{251, 248, 241}), 1);
            QVERIFY(!inked(base, QRect(168, 380, 200, 20)));
            // The caption moves up to baseline 362 and left to x = 132.
            QVERIFY(inked(base, QRect(132, 342, 40, 22)));
            QVERIFY(!inked(base, QRect(100, 342, 31, 22)));
            QVERIFY(!inked(base, QRect(132, 372, 300, 30)));
        }
    }

    void nameSizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short: the largest") << u"Анна"_s << 40.0 << false;
        QTest::newRow("a little long: smaller") << u"Анна Смирнова"_s << -1.0 << false;
        QTest::newRow("very long: cut at 30") << u"Анастасия Константинопольская-Преображенская"_s << 30.0 << true;
    }
    void nameSizes()
    {
        QFETCH(QString, name);
        QFETCH(double, size);
        QFETCH(bool, cut);
        const ClipFrame::Line line = ClipFrame::nameLine(name);
        const auto width = [&](double at) { return *ClipType::width(name, ClipType::Face::Name, at); };
        if (size > 0) {
            QCOMPARE(line.size, size);
        } else {
            // The largest whole size that fits, between the two ends.
            QVERIFY(width(40) > ClipFrame::nameRoom());
            QVERIFY2(line.size < 40 && line.size > 30, qPrintable(QString::number(line.size)));
            QVERIFY(width(line.size) <= ClipFrame::nameRoom());
            QVERIFY(width(line.size + 1) > ClipFrame::nameRoom());
        }
        QVERIFY(line.size == std::round(line.size));
        QCOMPARE(line.text.endsWith(u"…"_s), cut);
        QVERIFY(*ClipType::width(line.text, ClipType::Face::Name, line.size) <= 283.06);
        QVERIFY(qAbs(ClipFrame::nameRoom() - 283.06) < 0.005);
        if (cut) {
            // Drawn within the room: nothing of it right of 168 + 283.06.
            const QImage base = frame(sample({}, name)).base();
            QVERIFY(inked(base, QRect(400, 318, 50, 32)));
            QVERIFY(!inked(base, QRect(453, 310, 150, 45)));
        }
    }

    void captionSizes()
    {
        QVERIFY(qAbs(ClipFrame::captionRoom(true) - 320.56) < 0.005);
        QVERIFY(qAbs(ClipFrame::captionRoom(false) - 330.73) < 0.005);
        QCOMPARE(ClipFrame::captionLine(u"5 марта 2025 · 12:34"_s, true).size, 30.0);
        const ClipFrame::Line tight = ClipFrame::captionLine(u"28 сентября 2025 · 1:02:05 · и ещё очень много слов"_s, true);
        QCOMPARE(tight.size, 22.0);
        QVERIFY(tight.text.endsWith(u"…"_s));
    }

    void wordsDarken()
    {
        const ClipFrame f = frame(sample());
        const ClipLayout::Spot &spot = f.layout().spots.first();
        const QRect box(int(spot.x0), int(spot.base - f.layout().size * 0.5), int(spot.x1 - spot.x0),
                        int(f.layout().size * 0.5));
        const double onset = f.motion().spoken.front();
        const QImage spoken = drawn(f, onset + 0.09);
        const QPoint p = darkest(spoken, box);
        QVERIFY_NEAR(at(spoken, p.x(), p.y()), (Rgb{43, 39, 34}), 3);
        QVERIFY_NEAR(at(drawn(f, 0), p.x(), p.y()), (Rgb{179, 170, 158}), 3);
        // Halfway through it is between the two.
        const Rgb half = at(drawn(f, onset + 0.045), p.x(), p.y());
        QVERIFY(half.r > 60 && half.r < 165);
        // The last word is still pale while the first is dark.
        const ClipLayout::Spot &last = f.layout().spots.last();
        const QRect lastBox(int(last.x0), int(last.base - f.layout().size * 0.5), int(last.x1 - last.x0),
                            int(f.layout().size * 0.5));
        const QPoint q = darkest(drawn(f, 0), lastBox);
        QVERIFY_NEAR(at(spoken, q.x(), q.y()), (Rgb{179, 170, 158}), 3);
    }

    void underline()
    {
        const ClipFrame f = frame(sample({0}));
        QCOMPARE(int(f.motion().runs.size()), 1);
        const ClipMotion::Run &run = f.motion().runs.front();
        const int x = int((run.x0 + run.x1) / 2);
        const int y = int(run.y);
        // None at the start; the clip red once the paw has moved on to the next word.
        QVERIFY_NEAR(at(drawn(f, 0), x, y), (Rgb{251, 248, 241}), 2);
        QVERIFY_NEAR(at(drawn(f, run.to + 0.1), x, y), (Rgb{225, 67, 66}), 2);
        // Without a mark there is no underline at that time either.
        const ClipFrame plain = frame(sample());
        QVERIFY_NEAR(at(drawn(plain, run.to + 0.1), x, y), (Rgb{251, 248, 241}), 2);
    }

    void pawAboveAtTheStart()
    {
        const ClipFrame f = frame(sample({0}));
        QVERIFY(f.motion().step(0).toe.y() < 0);
        const QImage start = drawn(f, 0);
        // Nothing red on the card: no paw, no arm, no underline yet.
        for (int y = 300; y < 1200; y += 3) {
            for (int x = 70; x < 1010; x += 3) {
                const Rgb c = at(start, x, y);
                QVERIFY2(!(c.r > 150 && c.g < 120), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
        // While the first word is said the paw is on the card below it.
        const QPointF toe = f.motion().step(1.2).toe;
        QVERIFY(toe.y() > 400);
        const QImage speaking = drawn(f, 1.2);
        int red = 0;
        for (int y = int(toe.y()) - 10; y < int(toe.y()) + 80; y += 2) {
            for (int x = int(toe.x()) - 10; x < int(toe.x()) + 110; x += 2) {
                const Rgb c = at(speaking, x, y);
                red += c.r > 180 && c.g < 110 ? 1 : 0;
            }
        }
        QVERIFY(red > 200);
    }

    void armIsSeamless()
    {
        // Late in the clip the paw is low and the arm comes a long way down beside the card.
        Clip clip = sample();
        clip.words.append({u"и"_s, 1.5, 1.9, false});
        clip.words.append({u"окно"_s, 2.0, 2.4, false});
        clip.words.append({u"тоже."_s, 2.5, 2.9, false});
        const ClipFrame f = frame(clip);
        const double t = f.motion().spoken.back() + 0.2;
        const double s = f.layout().size / 70;
        const QPointF end = f.motion().step(t).toe + 0.9 * s * QPointF(52.8, 66.7) - QPointF(0, 12 * s);
        const double corner = end.y() + 36 * s * 0.043695244036964564 - 40 * s;
        QVERIFY(corner > 700);
        const QImage image = drawn(f, t);
        // Below the cat and above the corner every row beside the card's edge looks the same:
        // the arm's way down, its glow and shadow, the card.
        int most = 0;
        for (int y = 470; y + 1 < int(corner) - 4; ++y) {
            for (int x = 940; x < 1016; ++x) {
                const Rgb a = at(image, x, y), b = at(image, x, y + 1);
                most = std::max({most, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            }
        }
        QVERIFY2(most <= 2, qPrintable(QString::number(most)));
        // And the arm is there: red in the middle of its way down.
        QVERIFY_NEAR(at(image, 985, 600), (Rgb{225, 67, 66}), 30);
    }

    void previewScale()
    {
        const ClipFrame f = frame(sample({1}));
        const double t = 1.9;
        const QImage full = drawn(f, t);
        const QImage preview = drawn(f, t, 0.75);
        QCOMPARE(preview.size(), QSize(810, 1012));
        // Exactly three quarters (1350 rows do not make a whole number of them).
        QImage reduced(preview.size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&reduced);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.scale(0.75, 0.75);
            p.drawImage(0, 0, full);
        }
        double total = 0;
        int far = 0;
        for (int y = 0; y < preview.height(); ++y) {
            for (int x = 0; x < preview.width(); ++x) {
                const Rgb a = at(preview, x, y);
                const Rgb b = at(reduced, x, y);
                const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                total += d;
                far += d > 48 ? 1 : 0;
            }
        }
        const double pixels = double(preview.width()) * preview.height();
        QVERIFY2(total / pixels < 2.0, qPrintable(QString::number(total / pixels)));
        QVERIFY2(far < pixels * 0.002, qPrintable(QString::number(far)));
    }

    void wrappedBuffer()
    {
        const ClipFrame f = frame(sample({0, 1}));
        const qsizetype stride = 1080 * 4 + 64;
        QByteArray memory(stride * 1350, '\x55');
        std::optional<ClipFrame::Canvas> wrapped =
            ClipFrame::canvas(1, reinterpret_cast<uchar *>(memory.data()), stride);
        QVERIFY(wrapped);
        QCOMPARE(wrapped->image.bytesPerLine(), stride);
        const double t = 1.45;
        f.draw(*wrapped, t);
        const QImage owned = drawn(f, t);
        // Drawn into the caller's memory, not a copy, and the same as an image of its own.
        QCOMPARE(static_cast<const void *>(wrapped->image.constBits()), static_cast<const void *>(memory.constData()));
        for (int y = 0; y < 1350; ++y)
            QVERIFY(std::memcmp(memory.constData() + stride * y, owned.constScanLine(y), 1080 * 4) == 0);
        // The padding at the end of each line is left alone.
        QCOMPARE(memory.at(stride - 1), '\x55');
    }

    void canvasRefused_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<qsizetype>("bytesPerLine");
        QTest::newRow("no size") << 0.0 << qsizetype(0);
        QTest::newRow("negative") << -1.0 << qsizetype(0);
        QTest::newRow("lines too short") << 1.0 << qsizetype(1080 * 4 - 4);
        QTest::newRow("lines not whole pixels") << 1.0 << qsizetype(1080 * 4 + 2);
    }
    void canvasRefused()
    {
        QFETCH(double, scale);
        QFETCH(qsizetype, bytesPerLine);
        QByteArray memory(1080 * 4 * 1351, 0);
        QVERIFY(!ClipFrame::canvas(scale, reinterpret_cast<uchar *>(memory.data()), bytesPerLine));
    }

    void tooLongForAFrame()
    {
        Clip clip = sample();
        clip.words.append({QString(80, u'ш'), 2, 2.4, false});
        QVERIFY(!ClipFrame::make(clip, *m_art));
    }

    void copiesShareAndDrawAlike()
    {
        const ClipFrame f = frame(sample({2}));
        const ClipFrame copy = f;
        QCOMPARE(drawn(copy, 2.2), drawn(f, 2.2));
        QCOMPARE(&copy.base(), &f.base());
    }
};

QTEST_MAIN(TestClipFrame)
#include "tst_clipframe.moc"
