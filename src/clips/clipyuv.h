#pragma once
// A frame's BGRA pixels (opaque, 8 bits a component, full range) into the encoder's planar
// 4:2:0 YCbCr with BT.709 coefficients in limited range, as the video stream says it holds.
// Each chroma sample is the average of its 2×2 pixels. Pure; any thread, and cheap enough that
// the drawing threads convert their own frames.

#include <QtGlobal>

namespace ClipYuv {

struct Planes {
    quint8 *y = nullptr;
    quint8 *cb = nullptr;
    quint8 *cr = nullptr;
    int yStride = 0;
    int cbStride = 0;
    int crStride = 0;
};

// The luma and chroma of one full-range RGB colour.
struct Sample {
    int y;
    int cb;
    int cr;
};
Sample of(int red, int green, int blue);

// `width` × `height` pixels (both even) of `bgra`, `stride` bytes a row, into `planes`.
void fromBgra(const uchar *bgra, qsizetype stride, int width, int height, const Planes &planes);

} // namespace ClipYuv
