#include "clips/cliptype.h"

#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <array>

namespace {

constexpr int faceCount = 4;

// One face as this thread holds it: loaded at one pixel per design unit, so that shaping gives
// design units and every size is an exact multiple.
struct LoadedFace {
    bool tried = false;
    QRawFont font;
    double unitsPerEm = 0;
    QHash<QString, double> widths;  // in design units, per text
};

// Measured texts are the words of clips; a bound keeps a long session from growing it forever.
constexpr qsizetype widthCacheLimit = 20000;

LoadedFace *loaded(ClipType::Face face)
{
    thread_local std::array<LoadedFace, faceCount> faces;
    LoadedFace &slot = faces[size_t(face)];
    if (!slot.tried) {
        slot.tried = true;
        QRawFont probe(ClipType::file(face), 12, QFont::PreferNoHinting);
        if (probe.isValid() && probe.unitsPerEm() > 0) {
            slot.unitsPerEm = probe.unitsPerEm();
            slot.font = QRawFont(ClipType::file(face), slot.unitsPerEm, QFont::PreferNoHinting);
        }
    }
    return slot.font.isValid() ? &slot : nullptr;
}

// Shapes `text` as one line in design units.
double shape(const LoadedFace &face, const QString &text, QList<QGlyphRun> *runs = nullptr)
{
    QTextLayout layout(text);
    layout.setRawFont(face.font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return 0;
    }
    line.setLineWidth(1e9);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    if (runs) {
        *runs = layout.glyphRuns();
        // Glyph positions are relative to the line's top; the caller wants the baseline.
        for (QGlyphRun &run : *runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF &p : positions)
                p.ry() -= line.ascent();
            run.setPositions(positions);
        }
    }
    return line.naturalTextWidth();
}

} // namespace

namespace ClipType {

QString file(Face face)
{
    // Debian's fonts-noto-core.
    static const QString folder = QStringLiteral("/usr/share/fonts/truetype/noto/");
    switch (face) {
    case Face::Words:
        return folder + QStringLiteral("NotoSerif-Regular.ttf");
    case Face::Brand:
        return folder + QStringLiteral("NotoSerif-Bold.ttf");
    case Face::Name:
        // The name wants a semibold, which the package does not have: Noto Sans comes in Regular
        // and Bold files only, with no variable file, and the two cannot be blended (their
        // outlines are built differently). A Regular thickened by a stroke would grow every
        // letter's height as well as its weight; the designed Bold is the nearer cut.
        return folder + QStringLiteral("NotoSans-Bold.ttf");
    case Face::Caption:
        return folder + QStringLiteral("NotoSans-Regular.ttf");
    }
    return {};
}

std::optional<double> width(const QString &text, Face face, double size)
{
    LoadedFace *f = loaded(face);
    if (!f)
        return std::nullopt;
    auto cached = f->widths.constFind(text);
    double units;
    if (cached != f->widths.constEnd()) {
        units = *cached;
    } else {
        units = shape(*f, text);
        if (f->widths.size() >= widthCacheLimit)
            f->widths.clear();
        f->widths.insert(text, units);
    }
    return units * size / f->unitsPerEm;
}

QPainterPath path(const QString &text, Face face, double size)
{
    LoadedFace *f = loaded(face);
    if (!f || text.isEmpty())
        return {};
    QList<QGlyphRun> runs;
    shape(*f, text, &runs);
    QPainterPath units;
    for (const QGlyphRun &run : std::as_const(runs)) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
            units.addPath(font.pathForGlyph(glyphs.at(i)).translated(positions.at(i)));
    }
    const double k = size / f->unitsPerEm;
    return QTransform::fromScale(k, k).map(units);
}

QString elided(const QString &text, Face face, double size, double room)
{
    const std::optional<double> whole = width(text, face, size);
    if (!whole || *whole <= room)
        return text;
    static const QString ellipsis = QStringLiteral("…");
    // Cut only between user-perceived characters. Widths grow with the beginning taken, so the
    // longest one that fits is found by bisection, which keeps a very long name cheap.
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        ends.append(at);
    const auto candidate = [&](qsizetype i) {
        QString head = text.left(ends.at(i));
        while (!head.isEmpty() && head.back().isSpace())
            head.chop(1);
        return head.isEmpty() ? QString() : head + ellipsis;
    };
    const auto fits = [&](qsizetype i) {
        const QString c = candidate(i);
        const std::optional<double> w = c.isEmpty() ? std::nullopt : width(c, face, size);
        return w && *w <= room;
    };
    // Every end before `low` fits; none from `high` on does.
    qsizetype low = 0, high = ends.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (fits(mid))
            low = mid + 1;
        else
            high = mid;
    }
    if (low > 0)
        return candidate(low - 1);
    return ellipsis;
}

} // namespace ClipType
