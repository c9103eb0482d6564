#include "transcript/spokenglow.h"

#include "transcript/turnlayout.h"

#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace SpokenGlow {

namespace {

// A line's band reaches this far above and below its glyphs for hit tests.
constexpr qreal band = 4;

// The cell of each character (grapheme) of `line` that lies in [from, to): its start offset
// and its left and right edges.
template <typename Visit> void cells(const QTextLayout &layout, const QTextLine &line, qsizetype from, qsizetype to,
                                    Visit &&visit)
{
    const int lineStart = line.textStart();
    const int lineEnd = lineStart + line.textLength();
    int c = int(std::max<qsizetype>(from, lineStart));
    // Start on a character boundary.
    if (c > lineStart && !layout.isValidCursorPosition(c))
        c = layout.previousCursorPosition(c);
    const int end = int(std::min<qsizetype>(to, lineEnd));
    while (c < end) {
        int next = layout.nextCursorPosition(c);
        if (next <= c)
            next = c + 1;
        next = std::min(next, lineEnd);
        const qreal a = line.cursorToX(c);
        const qreal b = line.cursorToX(next);
        if (!visit(c, std::min(a, b), std::max(a, b)))
            return;
        c = next;
    }
}

QRectF lineBox(const QTextLine &line, qreal top)
{
    return {line.x(), top + line.y(), line.naturalTextWidth(), line.ascent() + line.descent()};
}

} // namespace

std::optional<QRectF> rect(const Spot &spot, const TurnLayout &layout)
{
    if (spot.paragraph < 0 || spot.paragraph >= layout.paragraphCount() || spot.range.length <= 0)
        return std::nullopt;
    const QTextLayout &paragraph = layout.paragraph(int(spot.paragraph));
    const qreal top = layout.paragraphTop(int(spot.paragraph));
    for (int i = 0; i < paragraph.lineCount(); ++i) {
        const QTextLine line = paragraph.lineAt(i);
        std::optional<QRectF> united;
        const qreal y = top + line.y();
        const qreal height = line.ascent() + line.descent();
        cells(paragraph, line, spot.range.position, spot.range.end(), [&](int, qreal left, qreal right) {
            const QRectF cell(left, y, right - left, height);
            united = united ? united->united(cell) : cell;
            return true;
        });
        if (united)
            return united;
    }
    return std::nullopt;
}

std::optional<Spot> word(const QPointF &point, const TurnLayout &layout, const QList<Spot> &words)
{
    // From the first paragraph whose lines' bands reach down to the point.
    for (int p = layout.paragraphBelow(point.y() - band); p < layout.paragraphCount(); ++p) {
        const qreal top = layout.paragraphTop(p);
        if (point.y() < top - band)
            return std::nullopt;
        const QTextLayout &paragraph = layout.paragraph(p);
        for (int i = 0; i < paragraph.lineCount(); ++i) {
            const QTextLine line = paragraph.lineAt(i);
            const QRectF box = lineBox(line, top);
            if (point.y() < box.top() - band || point.y() >= box.bottom() + band)
                continue;
            // The first line whose band holds the point decides.
            std::optional<int> hit;
            cells(paragraph, line, line.textStart(), line.textStart() + line.textLength(),
                  [&](int c, qreal left, qreal right) {
                      if (left <= point.x() && point.x() < right) {
                          hit = c;
                          return false;
                      }
                      return true;
                  });
            if (!hit)
                return std::nullopt;
            const std::optional<qsizetype> word = wordAt(words, layout.paragraphRanges(), p, *hit);
            if (!word)
                return std::nullopt;
            return words.at(*word);
        }
    }
    return std::nullopt;
}

void move(const Glide &glide, const TurnLayout &layout, const std::function<void(const QRectF &, double)> &draw)
{
    const std::optional<QRectF> f = glide.from ? rect(*glide.from, layout) : std::nullopt;
    const std::optional<QRectF> t = glide.to ? rect(*glide.to, layout) : std::nullopt;
    const double p = glide.progress;
    if (!f && !t)
        return;
    if (f && !t) {
        draw(*f, 1 - p);
        return;
    }
    if (!f) {
        draw(*t, p);
        return;
    }
    if (std::abs(f->center().y() - t->center().y()) < 1) {
        const double s = std::sin(M_PI * p) * std::min(0.25 * std::abs(t->center().x() - f->center().x()), 10.0);
        const double x = f->left() + p * (t->left() - f->left()) - 0.5 * s;
        const double width = f->width() + p * (t->width() - f->width()) + s;
        draw(QRectF(x, t->top(), width, t->height()), 1);
        return;
    }
    draw(*f, 1 - p);
    draw(*t, p);
}

double overlap(const Glide &glide, const Glide &ghost)
{
    if (!ghost.to)
        return 0;
    double w = 0;
    if (ghost.to == glide.to)
        w += glide.progress;
    if (ghost.to == glide.from)
        w += 1 - glide.progress;
    return w;
}

Look Look::of(const QColor &color, bool dark)
{
    return dark ? Look{color, 0.5, 0.12} : Look{color, 0.32, 0.4};
}

QList<Stroke> strokes(const Glide &glide, const Glide &ghost, bool editing, const Look &look, const TurnLayout &layout)
{
    QList<Stroke> out;
    const double w = overlap(glide, ghost);
    move(ghost, layout, [&](const QRectF &r, double a) {
        if (editing) {
            if (a > 0.01)
                out.append({Stroke::Kind::Underline, r, a * std::min(look.strength * 2.6, 1.0), 0});
        } else {
            const double opacity = a * 0.45 * (1 - w);
            if (opacity > 0.01)
                out.append({Stroke::Kind::Ghost, r, opacity, 0});
        }
    });
    move(glide, layout, [&](const QRectF &r, double a) {
        if (a > 0.01)
            out.append({Stroke::Kind::Spoken, r, a, look.sheen});
    });
    return out;
}

namespace {

// ---- blurred pills -------------------------------------------------------------------------

// A separable Gaussian blur of a premultiplied image, in place.
void blur(QImage &image, qreal sigma)
{
    if (sigma < 0.05)
        return;
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const float k = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        kernel[size_t(i + radius)] = k;
        sum += k;
    }
    for (float &k : kernel)
        k /= sum;

    const int w = image.width();
    const int h = image.height();
    std::vector<float> buffer(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int i = -radius; i <= radius; ++i) {
                const int xi = x + i;
                if (xi < 0 || xi >= w)
                    continue;
                const QRgb px = line[xi];
                const float k = kernel[size_t(i + radius)];
                acc[0] += k * float(qAlpha(px));
                acc[1] += k * float(qRed(px));
                acc[2] += k * float(qGreen(px));
                acc[3] += k * float(qBlue(px));
            }
            float *out = &buffer[(size_t(y) * size_t(w) + size_t(x)) * 4];
            std::copy(acc, acc + 4, out);
        }
    }
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            float acc[4] = {0, 0, 0, 0};
            for (int i = -radius; i <= radius; ++i) {
                const int yi = y + i;
                if (yi < 0 || yi >= h)
                    continue;
                const float *in = &buffer[(size_t(yi) * size_t(w) + size_t(x)) * 4];
                const float k = kernel[size_t(i + radius)];
                for (int c = 0; c < 4; ++c)
                    acc[c] += k * in[c];
            }
            auto clamp = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int a = clamp(acc[0]);
            auto channel = [&](float v) { return std::min(clamp(v), a); };
            reinterpret_cast<QRgb *>(image.scanLine(y))[x] =
                qRgba(channel(acc[1]), channel(acc[2]), channel(acc[3]), a);
        }
    }
}

enum class Part { Halo, Body };

// How the two layers of a pill look before they are blurred.
constexpr qreal haloBlur = 3.5; // standard deviation, in logical pixels
constexpr qreal bodyBlur = 0.4;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// Draws the unblurred layer for the pill rectangle `R` (already grown from the word).
void drawLayer(QPainter &painter, Part part, const QRectF &R, double sheen, const Look &look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (part == Part::Halo) {
        const QRectF halo = R.adjusted(-3, -1, 3, 1);
        QPainterPath capsule;
        capsule.addRoundedRect(halo, halo.height() / 2, halo.height() / 2);
        painter.fillPath(capsule, withAlpha(look.color, look.strength * 0.55));
        return;
    }
    const qreal radius = 0.42 * R.height();
    QPainterPath pill;
    pill.addRoundedRect(R, radius, radius);
    QLinearGradient body(R.center().x(), R.top(), R.center().x(), R.bottom());
    body.setColorAt(0, withAlpha(look.color, look.strength * 0.55));
    body.setColorAt(1, withAlpha(look.color, look.strength * 1.15));
    painter.fillPath(pill, body);
    if (sheen > 0) {
        QLinearGradient shine(R.center().x(), R.top(), R.center().x(), R.top() + 0.45 * R.height());
        shine.setColorAt(0, withAlpha(Qt::white, sheen));
        shine.setColorAt(1, withAlpha(Qt::white, 0));
        painter.fillPath(pill, shine);
    }
}

qreal blurOf(Part part)
{
    return part == Part::Halo ? haloBlur : bodyBlur;
}

// How far the blurred layer reaches beyond the pill rectangle, on each side.
QMarginsF reachOf(Part part)
{
    const qreal spread = std::ceil(blurOf(part) * 3) + 1;
    return part == Part::Halo ? QMarginsF(3 + spread, 1 + spread, 3 + spread, 1 + spread)
                              : QMarginsF(spread, spread, spread, spread);
}

// The layer rendered and blurred for a pill rectangle of `size`, at pixel ratio `dpr`; the
// image covers the rectangle grown by reachOf(part).
QImage render(Part part, QSizeF size, double sheen, const Look &look, qreal dpr)
{
    const QMarginsF reach = reachOf(part);
    const QSizeF full(size.width() + reach.left() + reach.right(), size.height() + reach.top() + reach.bottom());
    QImage image(QSize(int(std::ceil(full.width() * dpr)), int(std::ceil(full.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(dpr, dpr);
        drawLayer(painter, part, QRectF(QPointF(reach.left(), reach.top()), size), sheen, look);
    }
    blur(image, blurOf(part) * dpr);
    image.setDevicePixelRatio(dpr);
    return image;
}

// Draws `source` of `image` into `target` as QPainter::drawImage does. Qt's raster engine hands
// a blend of more than about a hundred spans to its thread pool and waits for it; an image drawn
// smoothly at a fraction of a pixel makes two or three spans a row, so each piece of a pill some
// fifty rows tall would hold the GUI thread until other threads had run, longer the busier the
// machine, several times a frame. Clipped to bands of whole device rows, each blend stays on this
// thread, and every pixel comes out as the single draw makes it.
constexpr int bandRows = 24;

void drawImage(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source)
{
    const QTransform device = painter.deviceTransform();
    const QRectF area = device.mapRect(target);
    const int top = int(std::floor(area.top()));
    const int bottom = int(std::ceil(area.bottom()));
    if (device.type() > QTransform::TxScale || bottom - top <= bandRows) {
        painter.drawImage(target, image, source);
        return;
    }
    const QTransform logical = device.inverted();
    const qreal left = std::floor(area.left()) - 1;
    const qreal width = std::ceil(area.right()) + 1 - left;
    for (int y = top; y < bottom; y += bandRows) {
        painter.save();
        painter.setClipRect(logical.mapRect(QRectF(left, y, width, std::min(bandRows, bottom - y))), Qt::IntersectClip);
        painter.drawImage(target, image, source);
        painter.restore();
    }
}

// The pill's blurred layers are horizontally even in their middle, so one image per height
// serves every width: its two ends are drawn as they are and its middle column stretched. A
// pill too narrow for that gets an image of its own size. Both kinds are kept, the exact ones
// only for the last few sizes.
class PillCache {
public:
    void draw(QPainter &painter, Part part, const QRectF &R, double sheen, const Look &look)
    {
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QMarginsF reach = reachOf(part);
        const QRectF target = R.marginsAdded(reach);
        // The stretchable template: the rounded ends plus the blur's reach on both sides of a
        // middle that the blur leaves even.
        const qreal end = (part == Part::Halo ? (R.height() + 2) / 2 : 0.42 * R.height()) + blurOf(part) * 3 + 2;
        const qreal templateWidth = 2 * end + 2;
        if (R.width() >= templateWidth) {
            const QImage &image = cached(part, QSizeF(templateWidth, R.height()), sheen, look, dpr, true);
            const qreal side = reach.left() + end;
            const qreal imageWidth = image.width() / dpr;
            const qreal h = target.height();
            // Source rectangles in device pixels, targets in logical ones.
            auto source = [&](qreal x, qreal w) { return QRectF(x * dpr, 0, w * dpr, image.height()); };
            drawImage(painter, QRectF(target.left(), target.top(), side, h), image, source(0, side));
            drawImage(painter, QRectF(target.right() - side, target.top(), side, h), image,
                      source(imageWidth - side, side));
            const qreal middle = target.width() - 2 * side;
            if (middle > 0)
                drawImage(painter, QRectF(target.left() + side, target.top(), middle, h), image,
                          source(side, std::min<qreal>(1, imageWidth - 2 * side)));
            return;
        }
        const QImage &image = cached(part, R.size(), sheen, look, dpr, false);
        drawImage(painter, QRectF(target.topLeft(), QSizeF(image.width() / dpr, image.height() / dpr)), image,
                  QRectF(0, 0, image.width(), image.height()));
    }

private:
    struct Key {
        int part;
        qint64 width; // hundredths of a pixel
        qint64 height;
        QRgb color;
        int strength; // thousandths
        int sheen;
        int dpr;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const
        {
            return qHashMulti(0, k.part, k.width, k.height, k.color, k.strength, k.sheen, k.dpr);
        }
    };

    const QImage &cached(Part part, QSizeF size, double sheen, const Look &look, qreal dpr, bool keep)
    {
        const Key key{int(part),
                      qint64(std::llround(size.width() * 100)),
                      qint64(std::llround(size.height() * 100)),
                      look.color.rgba(),
                      int(std::lround(look.strength * 1000)),
                      int(std::lround(sheen * 1000)),
                      int(std::lround(dpr * 100))};
        if (keep) {
            auto it = m_templates.find(key);
            if (it == m_templates.end()) {
                // Only a few heights and colours ever show; a runaway set is started afresh.
                if (m_templates.size() > 64)
                    m_templates.clear();
                it = m_templates.emplace(key, render(part, size, sheen, look, dpr)).first;
            }
            return it->second;
        }
        for (auto it = m_exact.begin(); it != m_exact.end(); ++it) {
            if (it->first == key) {
                m_exact.splice(m_exact.begin(), m_exact, it);
                return m_exact.front().second;
            }
        }
        m_exact.emplace_front(key, render(part, size, sheen, look, dpr));
        if (m_exact.size() > 48)
            m_exact.pop_back();
        return m_exact.front().second;
    }

    std::unordered_map<Key, QImage, KeyHash> m_templates;
    std::list<std::pair<Key, QImage>> m_exact;
};

PillCache &pills()
{
    static PillCache cache;
    return cache;
}

} // namespace

void glow(QPainter &painter, const QRectF &r, double opacity, double sheen, const Look &look)
{
    if (opacity <= 0.01)
        return;
    const QRectF R = r.adjusted(-5, -2, 5, 2);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(painter.opacity() * opacity);
    pills().draw(painter, Part::Halo, R, 0, look);
    pills().draw(painter, Part::Body, R, sheen, look);
    painter.restore();
}

void paint(QPainter &painter, const QList<Stroke> &strokes, const Look &look, const QPointF &origin)
{
    for (const Stroke &stroke : strokes) {
        const QRectF r = stroke.rect.translated(origin);
        switch (stroke.kind) {
        case Stroke::Kind::Underline: {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            QPen pen(withAlpha(look.color, stroke.opacity), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.drawLine(QPointF(r.left(), r.bottom() + 1), QPointF(r.right(), r.bottom() + 1));
            painter.restore();
            break;
        }
        case Stroke::Kind::Ghost:
        case Stroke::Kind::Spoken:
            glow(painter, r, stroke.opacity, stroke.sheen, look);
            break;
        }
    }
}

} // namespace SpokenGlow
