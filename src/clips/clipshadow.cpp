#include "clips/clipshadow.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The widths of three box filters whose sequence is closest to a Gaussian of `sigma`.
std::array<int, 3> boxWidths(double sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
    const int small = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i)
        widths[size_t(i)] = std::max(1, i < small ? lower : upper);
    return widths;
}

// One box pass over `count` values `stride` apart, with zeros outside.
void boxPass(float *values, int count, int stride, int radius, std::vector<float> &line)
{
    line.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        line[size_t(i)] = values[size_t(i) * size_t(stride)];
    const float scale = 1.0f / float(2 * radius + 1);
    double sum = 0;
    for (int i = 0; i <= std::min(radius, count - 1); ++i)
        sum += line[size_t(i)];
    for (int i = 0; i < count; ++i) {
        values[size_t(i) * size_t(stride)] = float(sum) * scale;
        const int enter = i + radius + 1;
        const int leave = i - radius;
        if (enter < count)
            sum += line[size_t(enter)];
        if (leave >= 0)
            sum -= line[size_t(leave)];
    }
}

} // namespace

namespace ClipShadow {

void blur(std::vector<float> &values, int width, int height, double sigma)
{
    if (width <= 0 || height <= 0 || !(sigma > 0.2))
        return;
    const std::array<int, 3> widths = boxWidths(sigma);
    // How far the three passes together spread a value.
    int spread = 0;
    for (const int w : widths)
        spread += (w - 1) / 2;
    std::vector<float> line;
    // Box filters may be applied in any order, so all rows first, then all columns; each only
    // over the stretch that holds anything, widened by the spread: a shape's blur costs its own
    // area, not its bounding box's.
    for (int y = 0; y < height; ++y) {
        float *row = values.data() + size_t(y) * size_t(width);
        int first = 0;
        while (first < width && row[first] == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (row[last] == 0)
            --last;
        const int from = std::max(0, first - spread);
        const int to = std::min(width, last + spread + 1);
        for (const int w : widths) {
            if (w >= 3)
                boxPass(row + from, to - from, 1, (w - 1) / 2, line);
        }
    }
    for (int x = 0; x < width; ++x) {
        float *column = values.data() + x;
        const auto at = [&](int y) { return column[size_t(y) * size_t(width)]; };
        int first = 0;
        while (first < height && at(first) == 0)
            ++first;
        if (first == height)
            continue;
        int last = height - 1;
        while (at(last) == 0)
            --last;
        const int from = std::max(0, first - spread);
        const int to = std::min(height, last + spread + 1);
        for (const int w : widths) {
            if (w >= 3)
                boxPass(column + size_t(from) * size_t(width), to - from, width, (w - 1) / 2, line);
        }
    }
}

void cast(QImage &target, const QRectF &bounds, const std::function<void(QPainter &)> &paint,
          const QColor &color, QPointF offset, double blurRadius, const QRectF &within)
{
    if (color.alpha() == 0 || bounds.isEmpty())
        return;
    const double sigma = std::max(0.0, blurRadius / 2);
    const double reach = std::ceil(3 * sigma) + 1;
    QRectF shown = bounds.translated(offset).adjusted(-reach, -reach, reach, reach) & QRectF(target.rect());
    if (!within.isNull())
        shown &= within;
    if (shown.isEmpty())
        return;
    // What the shadow in `shown` comes from: the shape within a blur's reach.
    const QRectF area = shown.translated(-offset).adjusted(-reach, -reach, reach, reach)
        & bounds.adjusted(-reach, -reach, reach, reach);
    if (area.isEmpty())
        return;

    // A wide blur loses nothing at a coarser grid.
    const int factor = sigma >= 8 ? 4 : sigma >= 2 ? 2 : 1;
    const QPointF origin(std::floor(area.left()), std::floor(area.top()));
    const int w = int(std::ceil((area.right() - origin.x()) / factor)) + 1;
    const int h = int(std::ceil((area.bottom() - origin.y()) / factor)) + 1;
    QImage coverage(w, h, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(1.0 / factor, 1.0 / factor);
        p.translate(-origin);
        paint(p);
    }
    std::vector<float> values(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        for (int x = 0; x < w; ++x)
            values[size_t(y) * size_t(w) + size_t(x)] = qAlpha(row[x]) * (1.0f / 255);
    }
    blur(values, w, h, sigma / factor);

    // The columns of each coarse row that hold any shadow, so empty stretches cost nothing.
    constexpr float faint = 0.5f / 255;
    std::vector<int> first(size_t(h), w), last(size_t(h), -1);
    for (int y = 0; y < h; ++y) {
        const float *row = values.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            if (row[x] > faint) {
                first[size_t(y)] = std::min(first[size_t(y)], x);
                last[size_t(y)] = x;
            }
        }
    }

    // Premultiplied colour and opacity in 1/256ths, for integer blending.
    const int opacity = int(std::lround(color.alphaF() * 256));
    const int red = color.red(), green = color.green(), blue = color.blue();
    const int top = int(shown.top()), bottom = int(std::ceil(shown.bottom()));
    const int leftmost = int(shown.left()), rightmost = int(std::ceil(shown.right()));
    // Where each device column falls on the coarse grid, worked out once.
    std::vector<int> column(size_t(std::max(0, rightmost - leftmost)));
    std::vector<float> weight(column.size());
    for (int x = leftmost; x < rightmost; ++x) {
        const double mx = (x + 0.5 - offset.x() - origin.x()) / factor - 0.5;
        const int x0 = int(std::floor(mx));
        column[size_t(x - leftmost)] = x0;
        weight[size_t(x - leftmost)] = float(mx - x0);
    }
    // One coarse row between the two around a device row, with a zero on either side.
    std::vector<float> between(size_t(w) + 2);
    for (int y = top; y < bottom; ++y) {
        const double my = (y + 0.5 - offset.y() - origin.y()) / factor - 0.5;
        const int y0 = int(std::floor(my));
        const float fy = float(my - y0);
        int from = w, to = -1;
        for (const int r : {y0, y0 + 1}) {
            if (r >= 0 && r < h && last[size_t(r)] >= 0) {
                from = std::min(from, first[size_t(r)]);
                to = std::max(to, last[size_t(r)]);
            }
        }
        if (to < 0)
            continue;
        const float *upper = y0 >= 0 && y0 < h ? values.data() + size_t(y0) * size_t(w) : nullptr;
        const float *lower = y0 + 1 >= 0 && y0 + 1 < h ? values.data() + size_t(y0 + 1) * size_t(w) : nullptr;
        between[size_t(from)] = 0;
        between[size_t(to) + 2] = 0;
        for (int x = from; x <= to; ++x) {
            const float u = upper ? upper[x] : 0.0f;
            const float v = lower ? lower[x] : 0.0f;
            between[size_t(x) + 1] = u + (v - u) * fy;
        }
        // Device columns whose coarse position falls within [from - 1, to].
        const int xs = std::max(leftmost, int(std::floor((from - 1 + 0.5) * factor + origin.x() + offset.x() - 0.5)));
        const int xe = std::min(rightmost, int(std::ceil((to + 1 + 0.5) * factor + origin.x() + offset.x() + 0.5)));
        auto *line = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = xs; x < xe; ++x) {
            const int x0 = column[size_t(x - leftmost)];
            if (x0 < from - 1 || x0 > to)
                continue;
            const float fx = weight[size_t(x - leftmost)];
            const float l = between[size_t(x0) + 1];
            const float r = between[size_t(x0) + 2];
            const int a = std::min(int((l + (r - l) * fx) * float(opacity) + 0.5f), 256);
            if (a <= 0)
                continue;
            const QRgb d = line[x];
            const int keep = 256 - a;
            line[x] = qRgba((red * a + qRed(d) * keep) >> 8, (green * a + qGreen(d) * keep) >> 8,
                            (blue * a + qBlue(d) * keep) >> 8, (255 * a + qAlpha(d) * keep) >> 8);
        }
    }
}

} // namespace ClipShadow
