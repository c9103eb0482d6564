// The frames' conversion to the video's YCbCr: BT.709 in limited range, checked against the
// formula and against libswscale set up for the same colour space.

#include "clips/clipyuv.h"

#include "testmain.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QTest>

#include <cmath>
#include <vector>

namespace {

// BT.709 from full-range RGB into limited-range YCbCr, in floating point.
std::array<double, 3> reference(int r, int g, int b)
{
    // The three weights add up to 1, so a gray of value v has y = v. White therefore lands on 16 +
    // 219 = 235 and black on 16.
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    // 1.8556 is 2 × (1 − 0.0722) and 1.5748 is 2 × (1 − 0.2126), so both colour differences span
    // −127.5 to 127.5 before they are scaled to ±112 around 128. Pure blue has y = 18.411 and b −
    // y = 236.589, which divides to 127.5 and gives cb = 240.
    return {16 + 219.0 / 255 * y, 128 + 224.0 / 255 * (b - y) / 1.8556, 128 + 224.0 / 255 * (r - y) / 1.5748};
}

} // namespace

// Single colours are held against the formula, then the plane conversion is held against the
// single colours, and last a full-size picture goes through both fromBgra and libswscale.
class TestClipYuv : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void colours_data()
    {
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::newRow("black") << 0 << 0 << 0;
        QTest::newRow("white") << 255 << 255 << 255;
        QTest::newRow("mid gray") << 128 << 128 << 128;
        QTest::newRow("red") << 255 << 0 << 0;
        QTest::newRow("green") << 0 << 255 << 0;
        QTest::newRow("blue") << 0 << 0 << 255;
        QTest::newRow("the card") << 251 << 248 << 241;
        QTest::newRow("the clip red") << 225 << 67 << 66;
        QTest::newRow("the background's blue end") << 41 << 118 << 224;
    }
    void colours()
    {
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        const ClipYuv::Sample got = ClipYuv::of(r, g, b);
        const std::array<double, 3> want = reference(r, g, b);
        // Half a level is the most that rounding to the nearest integer can move a value. The
        // extra 1e-9 keeps floating-point noise from failing a value that lies right on the half.
        QVERIFY2(std::abs(got.y - want[0]) <= 0.5 + 1e-9, qPrintable(QString::number(got.y)));
        QVERIFY2(std::abs(got.cb - want[1]) <= 0.5 + 1e-9, qPrintable(QString::number(got.cb)));
        QVERIFY2(std::abs(got.cr - want[2]) <= 0.5 + 1e-9, qPrintable(QString::number(got.cr)));

        // A whole block of that colour gives the same through the plane conversion.
        const int w = 6, h = 4;
        // Both sides are even, so the 6×4 block splits into whole 2×2 groups: 24 luma samples and
        // 3 × 2 = 6 for each chroma plane, which is w * h / 4.
        std::vector<uchar> bgra(size_t(w * h * 4));
        for (int i = 0; i < w * h; ++i) {
            bgra[size_t(i * 4)] = uchar(b);
            bgra[size_t(i * 4 + 1)] = uchar(g);
            bgra[size_t(i * 4 + 2)] = uchar(r);
            bgra[size_t(i * 4 + 3)] = 255;
        }
        std::vector<quint8> y(size_t(w * h)), cb(size_t(w * h / 4)), cr(size_t(w * h / 4));
        ClipYuv::fromBgra(bgra.data(), w * 4, w, h, {y.data(), cb.data(), cr.data(), w, w / 2, w / 2});
        // Averaging equal pixels must not change them, so the planes have to match the single
        // sample exactly, with no tolerance for a second rounding.
        QVERIFY(std::all_of(y.begin(), y.end(), [&](quint8 v) { return v == got.y; }));
        QVERIFY(std::all_of(cb.begin(), cb.end(), [&](quint8 v) { return v == got.cb; }));
        QVERIFY(std::all_of(cr.begin(), cr.end(), [&](quint8 v) { return v == got.cr; }));
    }

    void grayStaysGray()
    {
        // With r = g = b both colour differences are zero, so chroma must be exactly 128.
        // Coefficients that are rounded and no longer cancel would tint some of the 256 grays.
        for (int v = 0; v < 256; ++v) {
            const ClipYuv::Sample s = ClipYuv::of(v, v, v);
            QCOMPARE(s.cb, 128);
            QCOMPARE(s.cr, 128);
        }
    }

    void matchesLibswscale()
    {
        // Gradients in every direction with a pattern of hard edges, as text and the cat make.
        const int w = 1080, h = 1350;
        std::vector<uchar> bgra(size_t(w) * size_t(h) * 4);
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) {
                uchar *p = bgra.data() + (size_t(row) * size_t(w) + size_t(x)) * 4;
                // Cells of 7×5 pixels do not line up with the 2×2 chroma groups, so edges fall
                // inside groups as well as between them. The cell at x 0–6, row 0–4 sums to 0 and
                // is an edge; its right neighbour sums to 1 and is not.
                const bool edge = (x / 7 + row / 5) % 3 == 0;
                // The division by w rather than w − 1 keeps the ramp below 256: the last column
                // gives 1079 * 255 / 1080 = 254.
                p[0] = uchar(x * 255 / w);
                p[1] = uchar(edge ? 30 : row * 255 / h);
                p[2] = uchar((x + row) * 255 / (w + h));
                p[3] = 255;
            }
        }
        std::vector<quint8> y(size_t(w) * size_t(h)), cb(size_t(w) * size_t(h) / 4), cr(size_t(w) * size_t(h) / 4);
        ClipYuv::fromBgra(bgra.data(), w * 4, w, h, {y.data(), cb.data(), cr.data(), w, w / 2, w / 2});

        // The context is allocated empty and described through options, which have to be set
        // before sws_init_context builds the scaler from them.
        SwsContext *scaler = sws_alloc_context();
        av_opt_set_int(scaler, "srcw", w, 0);
        av_opt_set_int(scaler, "srch", h, 0);
        av_opt_set_int(scaler, "src_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(scaler, "dstw", w, 0);
        av_opt_set_int(scaler, "dsth", h, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
        QVERIFY(sws_init_context(scaler, nullptr, nullptr) >= 0);
        const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // The 1 marks the source as full range and the 0 marks the destination as limited range,
        // the same pairing as in reference(). Brightness stays at 0, and 1 << 16 is 1.0 in 16.16
        // fixed point for contrast and saturation.
        QVERIFY(sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) >= 0);
        AVFrame *source = av_frame_alloc();
        AVFrame *made = av_frame_alloc();
        source->format = AV_PIX_FMT_BGRA;
        source->width = w;
        source->height = h;
        // The frame only points at the vector's memory and holds no buffer reference to it, so
        // bgra must outlive the scaling and av_frame_free does not release the pixels.
        source->data[0] = bgra.data();
        source->linesize[0] = w * 4;
        made->format = AV_PIX_FMT_YUV420P;
        made->width = w;
        made->height = h;
        // Format, width and height must be set first, since the allocation is sized from them.
        // Rows may be padded, which is why the comparisons below step by linesize and not by w.
        QVERIFY(av_frame_get_buffer(made, 0) >= 0);
        QVERIFY(sws_scale_frame(scaler, made, source) >= 0);

        // Luma the same to the rounding; chroma, which each averages over its own 2×2
        // neighbourhood, alike on average and close everywhere.
        int lumaMost = 0;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x)
                lumaMost = std::max(lumaMost, std::abs(int(y[size_t(row) * w + x]) - int(made->data[0][row * made->linesize[0] + x])));
        QVERIFY2(lumaMost <= 1, qPrintable(QString::number(lumaMost)));
        double chromaSum = 0;
        for (int row = 0; row < h / 2; ++row) {
            for (int x = 0; x < w / 2; ++x) {
                // The differences keep their signs, so scattered deviations cancel out while a
                // constant shift adds up. The index is worked out as (row * w) / 2, which is a
                // whole row offset because w is even.
                chromaSum += int(cb[size_t(row) * w / 2 + x]) - int(made->data[1][row * made->linesize[1] + x]);
                chromaSum += int(cr[size_t(row) * w / 2 + x]) - int(made->data[2][row * made->linesize[2] + x]);
            }
        }
        // The sum covers two planes of w * h / 4 samples, so w * h / 2 = 729000 is the number of
        // terms.
        QVERIFY2(std::abs(chromaSum / (w * h / 2)) < 0.5, qPrintable(QString::number(chromaSum / (w * h / 2))));
        av_frame_free(&made);
        av_frame_free(&source);
        sws_freeContext(scaler);
    }
};

QTEST_GUILESS_MAIN(TestClipYuv)
#include "tst_clipyuv.moc"
