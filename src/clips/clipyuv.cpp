#include "clips/clipyuv.h"

namespace {

// BT.709 (Kr 0.2126, Kb 0.0722) scaled to the limited ranges 16 … 235 and 16 … 240, in units of
// 1/65536. Each row sums to exactly its range (luma) or to 0 (chroma), so grays stay gray.
constexpr int yR = 11966, yG = 40254, yB = 4064;
constexpr int bR = -6596, bG = -22189, bB = 28785;
constexpr int rR = 28785, rG = -26145, rB = -2640;

} // namespace

namespace ClipYuv {

Sample of(int red, int green, int blue)
{
    return {16 + ((yR * red + yG * green + yB * blue + (1 << 15)) >> 16), 128 + ((bR * red + bG * green + bB * blue + (1 << 15)) >> 16),
            128 + ((rR * red + rG * green + rB * blue + (1 << 15)) >> 16)};
}

// Plain loops over whole rows, which the compiler turns into vector code; a second copy for
// processors with AVX2 (chosen when the program loads) does eight pixels a step where the
// baseline's SSE2 has no 32-bit multiply.
__attribute__((target_clones("avx2", "default")))
void fromBgra(const uchar *bgra, qsizetype stride, int width, int height, const Planes &planes)
{
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const quint32 *>(bgra + stride * y);
        quint8 *out = planes.y + qsizetype(planes.yStride) * y;
        for (int x = 0; x < width; ++x) {
            const quint32 p = in[x];
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            out[x] = quint8(16 + ((yR * r + yG * g + yB * b + (1 << 15)) >> 16));
        }
    }
    for (int y = 0; y + 1 < height; y += 2) {
        const auto *top = reinterpret_cast<const quint32 *>(bgra + stride * y);
        const auto *bottom = reinterpret_cast<const quint32 *>(bgra + stride * (y + 1));
        quint8 *cb = planes.cb + qsizetype(planes.cbStride) * (y / 2);
        quint8 *cr = planes.cr + qsizetype(planes.crStride) * (y / 2);
        for (int x = 0; x < width / 2; ++x) {
            const quint32 a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            const int red = int(((a >> 16) & 0xFF) + ((b >> 16) & 0xFF) + ((c >> 16) & 0xFF) + ((d >> 16) & 0xFF));
            const int green = int(((a >> 8) & 0xFF) + ((b >> 8) & 0xFF) + ((c >> 8) & 0xFF) + ((d >> 8) & 0xFF));
            const int blue = int((a & 0xFF) + (b & 0xFF) + (c & 0xFF) + (d & 0xFF));
            // Sums of four pixels: two more bits to shift away.
            cb[x] = quint8(128 + ((bR * red + bG * green + bB * blue + (1 << 17)) >> 18));
            cr[x] = quint8(128 + ((rR * red + rG * green + rB * blue + (1 << 17)) >> 18));
        }
    }
}

} // namespace ClipYuv
