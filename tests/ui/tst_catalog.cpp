// The asset catalogue: every name loads as its kind, the typed names follow the naming rule, the
// artwork matches the geometry the views draw over it, and the committed files are the ones the
// scripts make.
#include "platform/linux/audiosinksoundoutput.h"
#include "services/assetdata.h"
#include "ui/assets.h"
#include "ui/icon.h"
#include "ui/talvorenasset.h"
#include "ui/theme.h"

#include "testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMovie>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The macro must expand to a string literal, because it is joined to the path at compile time. The
// path leads into the source tree, so the tests that use it compare the files on disk, not what
// the asset lookups return.
const QString catalogue = QStringLiteral(TALVOREN_SOURCE_DIR "/resources/catalog");

// Only full alpha counts, so a picture made of nothing but faint, half transparent pixels fails. A
// null image has no rows, skips the loop and gives false as well.
bool hasOpaquePixel(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return true;
    return false;
}

// The alpha of `name` drawn at its own size scaled by `scale`, at a point in its own units.
int alphaAt(const QString &name, const QPointF &point, qreal scale = 1)
{
    // The scale lets a caller probe between whole units: at scale 4 the point (46, 4) becomes
    // pixel (184, 16). A point off the image, or a null image, gives -1, which equals neither 0
    // nor 255, so both kinds of check fail on it.
    const QSizeF units = Assets::naturalSize(name);
    const QImage image = Assets::image(name, (units * scale).toSize());
    const QPoint p = (point * scale).toPoint();
    return image.valid(p) ? qAlpha(image.pixel(p)) : -1;
}

// Draws at natural size, rounded to whole pixels. There is no bounds check as in alphaAt, so the
// point must lie within the picture.
QColor colorAt(const QString &name, const QPointF &point)
{
    const QImage image = Assets::image(name, Assets::naturalSize(name).toSize());
    // fromRgba keeps the pixel's alpha; the plain QColor constructor from a QRgb would make every
    // colour opaque, and the alpha check on the eye whites would mean nothing.
    return QColor::fromRgba(image.pixel(point.toPoint()));
}

} // namespace

// Most tests ask Assets, Icon and AssetData by name and probe the result; the last two tests read
// the files under `catalogue` directly. A slot ending in _data fills the table for the slot of the
// same name, which runs once for each row.
class TestCatalog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyNameLoadsAsItsKind()
    {
        int icons = 0, artwork = 0, data = 0, colors = 0;
        for (const CatalogEntry &entry : TalvorenAsset::all) {
            const QString name = QString::fromUtf8(entry.name);
            switch (entry.kind) {
            case CatalogEntry::Kind::Color:
                QVERIFY2(Assets::color(name), entry.name);
                ++colors;
                break;
            case CatalogEntry::Kind::Data:
                // Presence is checked before the value is dereferenced; an entry that exists but
                // holds no bytes fails too.
                QVERIFY2(AssetData::named(name) && !AssetData::named(name)->isEmpty(), entry.name);
                ++data;
                break;
            case CatalogEntry::Kind::Image:
                // The catalogue has one Image kind for both icons and artwork; a folder in the
                // name tells them apart. "Cat/About" is artwork, loaded at its default size, while
                // "mic-01" is an icon.
                if (name.contains(QLatin1Char('/'))) {
                    QVERIFY2(!Assets::image(name).isNull(), entry.name);
                    QVERIFY2(hasOpaquePixel(Assets::image(name)), entry.name);
                    ++artwork;
                } else {
                    // An icon is a mask: drawn at 24 pixels it has opaque pixels in the colour asked.
                    const QImage icon = Icon::pixmap(name, 24, QColor(10, 20, 30), 1).toImage();
                    QVERIFY2(hasOpaquePixel(icon), entry.name);
                    ++icons;
                }
                break;
            }
        }
        // Exact counts, so adding or removing an asset means changing a number here. They also
        // keep the loop from passing over an empty or shortened list.
        QCOMPARE(icons, 136);
        QCOMPARE(artwork, 5);
        QCOMPARE(data, 6);
        QCOMPARE(colors, 1);
    }

    void iconsTakeTheCallersColour()
    {
        for (const QColor &color : {QColor(Qt::white), QColor(0x2B, 0x27, 0x22), QColor(229, 72, 77)}) {
            const QImage icon = Icon::pixmap(QStringLiteral("record-solid"), 24, color, 1).toImage();
            // (12, 12) is the middle of the 24 pixel icon, well inside the solid shape, where no
            // edge smoothing mixes the colour.
            const QColor middle = QColor::fromRgba(icon.pixel(12, 12));
            // Alpha is compared on its own because rgb() reports every colour as opaque and would
            // hide a half transparent pixel.
            QCOMPARE(middle.alpha(), 255);
            QCOMPARE(middle.rgb(), color.rgb());
        }
    }

    void renderedIconsAreKept()
    {
        const QPixmap a = Icon::pixmap(QStringLiteral("mic-01"), 16, Qt::red, 2);
        const QPixmap b = Icon::pixmap(QStringLiteral("mic-01"), 16, Qt::red, 2);
        // Equal cache keys mean both pixmaps share the same pixels; a second rendering would have
        // got a new key.
        QCOMPARE(a.cacheKey(), b.cacheKey());
        // size() counts device pixels: 16 at a ratio of 2 is 32.
        QCOMPARE(a.size(), QSize(32, 32));
        QVERIFY(Assets::renderer(QStringLiteral("mic-01")) == Assets::renderer(QStringLiteral("mic-01")));
    }

    void soundsAreWav()
    {
        for (const char *name : {"Sounds/done", "Sounds/granted", "Sounds/recordStart", "Sounds/recordStop", "Sounds/welcome"}) {
            // A missing sound becomes an empty array, which does not parse, so it fails under its
            // name at the next check.
            const auto wav = AudioSinkSoundOutput::parseWav(AssetData::named(QString::fromLatin1(name)).value_or(QByteArray()));
            QVERIFY2(wav, name);
            QCOMPARE(wav->format.sampleFormat(), QAudioFormat::Int16);
            // The size limit below relies on this: one channel of 2-byte samples at 48000 a second
            // for 1.5 seconds is 144000 bytes.
            QCOMPARE(wav->format.channelCount(), 1);
            // Short: under a second and a half.
            QVERIFY2(wav->size < 2 * 48000 * 3 / 2, name);
        }
        // The RIFF and WAVE marks alone are not enough; there is no complete chunk after them.
        QVERIFY(!AudioSinkSoundOutput::parseWav("RIFF....WAVEjunk"));
        QVERIFY(!AudioSinkSoundOutput::parseWav(QByteArray()));
    }

    void theMovieHasFramesAndPlaysFromMemory()
    {
        QObject owner;
        QMovie *movie = Assets::movie(QStringLiteral("Animations/CatListening"), &owner);
        QVERIFY(movie);
        QVERIFY(movie->isValid());
        // QMovie reports 0 when the format cannot tell its frame count, so this fails for that as
        // well as for a still picture.
        QVERIFY(movie->frameCount() > 1);
        // Decodes the first frame without starting the movie, so currentImage() has a picture and
        // no event loop is needed.
        QVERIFY(movie->jumpToFrame(0));
        const QImage frame = movie->currentImage();
        QVERIFY(frame.hasAlphaChannel());
        // Width to height 1078 : 1000.
        QVERIFY(qAbs(double(frame.width()) / frame.height() - 1.078) < 0.01);
        QVERIFY(!Assets::movie(QStringLiteral("Animations/Nothing"), &owner));
    }

    void typedNames_data()
    {
        // The rule for icons: a capital or the start of a number begins a new part after a dash,
        // and all is lower case, so mic01Solid is "mic-01-solid".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("arrowUpRight01") << QString::fromUtf8(TalvorenAsset::arrowUpRight01.name) << "arrow-up-right-01";
        QTest::newRow("aiBrain02") << QString::fromUtf8(TalvorenAsset::aiBrain02.name) << "ai-brain-02";
        QTest::newRow("mic01Solid") << QString::fromUtf8(TalvorenAsset::mic01Solid.name) << "mic-01-solid";
        QTest::newRow("telemostSolid") << QString::fromUtf8(TalvorenAsset::telemostSolid.name) << "telemost-solid";
        QTest::newRow("accentColor") << QString::fromUtf8(TalvorenAsset::accentColor.name) << "AccentColor";
        QTest::newRow("Sounds::recordStart") << QString::fromUtf8(TalvorenAsset::Sounds::recordStart.name) << "Sounds/recordStart";
        // A folder becomes a scope, and the first letter of the name turns small.
        // "Sounds/recordStart" already starts small, so the identifier alone does not tell how the
        // asset is spelled.
        QTest::newRow("Cat::hangingHeadphones") << QString::fromUtf8(TalvorenAsset::Cat::hangingHeadphones.name)
                                                << "Cat/HangingHeadphones";
        QTest::newRow("Animations::catListening") << QString::fromUtf8(TalvorenAsset::Animations::catListening.name)
                                                  << "Animations/CatListening";
        QTest::newRow("Clip::paw") << QString::fromUtf8(TalvorenAsset::Clip::paw.name) << "Clip/Paw";
    }

    void typedNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QCOMPARE(typed, name);
    }

    void typedAccessorsLoad()
    {
        // The theme's accent and the catalogue's colour must stay the same value.
        QCOMPARE(TalvorenAsset::accentColor.color(), Color::accent().current());
        QVERIFY(!TalvorenAsset::Cat::about.image().isNull());
        QVERIFY(TalvorenAsset::Sounds::done.data().startsWith("RIFF"));
    }

    void namesOutsideTheCatalogueGiveNothing()
    {
        QVERIFY(Assets::image(QStringLiteral("no-such-icon")).isNull());
        QVERIFY(Assets::image(QStringLiteral("Cat/Sitting")).isNull());
        QVERIFY(Icon::pixmap(QStringLiteral("no-such-icon"), 24, Qt::black, 1).isNull());
        QVERIFY(!AssetData::named(QStringLiteral("Sounds/beep")));
        // An image is no data asset, and a path that climbs out of the data folder is nothing.
        QVERIFY(!AssetData::named(QStringLiteral("Cat/About")));
        QVERIFY(!AssetData::named(QStringLiteral("../images/Cat/About")));
        // Lookups take the asset's name, not the identifier: the colour is "AccentColor", and case
        // counts.
        QVERIFY(!Assets::color(QStringLiteral("accentColor")));
        QVERIFY(!TalvorenColors{"NoColor"}.colorIfPresent());
        QVERIFY(!TalvorenData{"Sounds/none"}.dataIfPresent());
    }

    // The eyes are drawn live over the artwork's eye whites: the whites must be where the poses
    // put the eyes, and the clip pictures where the clip frames put their eyes, outline and toe.
    void eyeWhitesAreWhereTheEyesAre_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<QPointF>("eye");     // fraction of width and height
        QTest::addColumn<double>("radius");   // fraction of width
        QTest::newRow("about, first") << "Cat/About" << 0.9194 << QPointF(0.6331, 0.3511) << 0.0822;
        QTest::newRow("about, second") << "Cat/About" << 0.9194 << QPointF(0.3555, 0.3528) << 0.0822;
        QTest::newRow("hanging, first") << "Cat/Hanging" << 1.2117 << QPointF(0.3559, 0.462) << 0.0805;
        QTest::newRow("hanging, second") << "Cat/Hanging" << 1.2117 << QPointF(0.6276, 0.462) << 0.0805;
        // Clip frames: the cat drawn into (429, -245, 601.5, 684).
        QTest::newRow("clip, first") << "Clip/Cat" << 601.5 / 684 << QPointF((631.8 - 429) / 601.5, (129.2 + 245) / 684) << 45.2 / 601.5;
        // Frame coordinates less the picture's origin, over its size: (796.7 - 429) / 601.5 is
        // about 0.611 across and (127.2 + 245) / 684 about 0.544 down.
        QTest::newRow("clip, second") << "Clip/Cat" << 601.5 / 684 << QPointF((796.7 - 429) / 601.5, (127.2 + 245) / 684) << 45.7 / 601.5;
    }

    void eyeWhitesAreWhereTheEyesAre()
    {
        QFETCH(QString, name);
        QFETCH(double, aspect);
        QFETCH(QPointF, eye);
        QFETCH(double, radius);
        const QSizeF units = Assets::naturalSize(name);
        // Checked first, since the eye's fractions of width and height fit only a picture of this
        // shape.
        QVERIFY(qAbs(units.width() / units.height() - aspect) < 0.002);
        const QPointF centre(eye.x() * units.width(), eye.y() * units.height());
        // The radius is a fraction of the width in both directions, so the eye is a circle even
        // though the picture is not square.
        const double r = radius * units.width();
        // White at the centre and near the rim, in all four directions; not white just outside.
        for (const QPointF &d : {QPointF(0, 0), QPointF(0.85, 0), QPointF(-0.85, 0), QPointF(0, 0.85), QPointF(0, -0.85)}) {
            const QColor c = colorAt(name, centre + d * r);
            QVERIFY2(c.alpha() == 255 && c.lightness() > 240, qPrintable(QStringLiteral("%1 at %2,%3").arg(name).arg(d.x()).arg(d.y())));
        }
        // Only the right side is probed, at 1.3 radii, and by lightness alone.
        QVERIFY(colorAt(name, centre + QPointF(1.3 * r, 0)).lightness() < 200);
    }

    void theClipCatFollowsItsLeftOutline()
    {
        // (y, x) points of the outline in frame coordinates; the picture starts at (429, -245).
        const QList<QPointF> edge = {{290, 486}, {320, 499}, {350, 518}, {380, 551}, {410, 600}};
        for (const QPointF &p : edge) {
            // The list holds y first, so p.x() is the height. {290, 486} becomes (486 - 429, 290 +
            // 245) = (57, 535): the picture must be opaque at (63, 535) and empty at (47, 535).
            const QPointF at(p.y() - 429, p.x() + 245);
            QVERIFY2(alphaAt(QStringLiteral("Clip/Cat"), at + QPointF(6, 0)) == 255, qPrintable(QString::number(p.x())));
            // The outline slants, so its edge line is crossed further out on the left.
            QVERIFY2(alphaAt(QStringLiteral("Clip/Cat"), at - QPointF(10, 0)) == 0, qPrintable(QString::number(p.x())));
        }
    }

    void theClipPawTouchesWithItsToe()
    {
        // Drawn into (494, 799.5, 111.5, 105.5) and anchored at (592.8, 867.7); the toe that touches
        // the words lies 0.9 × (52.8, 66.7) up and left of the anchor at full size, (46, 1.5) here.
        QVERIFY(qAbs(Assets::naturalSize(QStringLiteral("Clip/Paw")).width() - 111.5) < 0.01);
        QVERIFY(qAbs(Assets::naturalSize(QStringLiteral("Clip/Paw")).height() - 105.5) < 0.01);
        // Scale 4 turns the half units of 111.5 × 105.5 into a whole 446 × 422 pixels. The probe
        // sits 2.5 units below the toe's tip, inside the shape.
        QCOMPARE(alphaAt(QStringLiteral("Clip/Paw"), QPointF(46, 4), 4), 255);
        QCOMPARE(alphaAt(QStringLiteral("Clip/Paw"), QPointF(592.8 - 494, 867.7 - 799.5), 4), 255);
    }

    void vendoredIconsMatchTheRecordedHashes()
    {
        QFile sums(catalogue + QStringLiteral("/icons/SHA256SUMS"));
        QVERIFY(sums.open(QIODevice::ReadOnly));
        int checked = 0;
        for (const QByteArray &line : sums.readAll().split('\n')) {
            // The newline at the end of the file leaves an empty last piece.
            if (line.trimmed().isEmpty())
                continue;
            // Hash first, file name last; taking the two ends works whether one space or two stand
            // between them, but a name must not contain a space itself.
            const QList<QByteArray> parts = line.split(' ');
            QFile file(catalogue + QStringLiteral("/icons/") + QString::fromUtf8(parts.last()));
            QVERIFY2(file.open(QIODevice::ReadOnly), parts.last().constData());
            // toHex() writes small letters, so the recorded hashes must too.
            QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex(), parts.first());
            // The count goes with the 136 icons above: 136 less two, plus the licence, is 135. A
            // vendored icon added without a line in the sums is not noticed here, only by the
            // count of icons.
            ++checked;
        }
        // Every icon but our own two, and the licence.
        QCOMPARE(checked, 135);
    }

    void makeSoundsWritesTheCommittedBytes()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
            QSKIP("needs sox (scripts/setup installs it)");
        // The script writes to a folder of its own, removed when the test ends, so the committed
        // sounds stay untouched.
        QTemporaryDir out;
        QProcess script;
        script.start(QStringLiteral("bash"), {QStringLiteral(TALVOREN_SOURCE_DIR "/scripts/make-sounds"), out.path()});
        // False when bash does not start or the script runs past a minute; the exit code means
        // something only after this.
        QVERIFY(script.waitForFinished(60000));
        QCOMPARE(script.exitCode(), 0);
        for (const char *name : {"done", "granted", "recordStart", "recordStop", "welcome"}) {
            QFile made(out.filePath(QString::fromLatin1(name) + ".wav"));
            QFile committed(catalogue + "/Sounds/" + QString::fromLatin1(name) + ".wav");
            QVERIFY(made.open(QIODevice::ReadOnly) && committed.open(QIODevice::ReadOnly));
            const QByteArray bytes = made.readAll();
            QVERIFY2(bytes == committed.readAll(), name);
            // Peaks at or below -3 dBFS: 16-bit samples within 0.708 of full scale.
            const auto wav = AudioSinkSoundOutput::parseWav(bytes);
            QVERIFY(wav);
            // The samples begin at the parsed offset, past the headers; size is in bytes, so half
            // of it is the number of samples.
            const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData() + wav->offset);
            // Samples are widened to int before qAbs, since 32768, the size of the lowest sample,
            // does not fit 16 bits. The limit below comes to 23199.
            int peak = 0;
            for (qsizetype i = 0; i < wav->size / 2; ++i)
                peak = qMax(peak, qAbs(int(samples[i])));
            QVERIFY2(peak <= int(32768 * 0.708), name);
        }
    }

    // Qt Test calls this before the first test wherever it stands in the class, so the catalogue
    // is set up before any lookup.
    void initTestCase() { Assets::init(); }
};

QTEST_MAIN(TestCatalog)
#include "tst_catalog.moc"
