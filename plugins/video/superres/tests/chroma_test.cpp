// Chroma and plain luma doubling on tiny hand-made frames.
#include <gtest/gtest.h>

#include "superres/zsr.h"
#include "zsr_internal.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Column(const Bytes& plane, int pitch, int x, int rows) {
    Bytes c;
    for (int y = 0; y < rows; ++y) c.push_back(plane[size_t(y) * pitch + x]);
    return c;
}
Bytes Row(const Bytes& plane, int pitch, int y, int count, int step = 1, int first = 0) {
    Bytes r;
    for (int i = 0; i < count; ++i)
        r.push_back(plane[size_t(y) * pitch + first + size_t(i) * step]);
    return r;
}

TEST(ZsrChroma, PackedTwiceRoundsMeansAndRepeatsTheEdges) {
    // 4 x 2 pixels: two macro-pixels a row, luma 9 everywhere.
    const Bytes in = {9, 10, 9, 100, 9, 20, 9, 50,  //
                      9, 30, 9, 0,   9, 41, 9, 255};
    Bytes out(16 * 4, 0);
    zsr::ZSR_BilinearUp_UV_YUY2(in.data(), 8, out.data(), 16, 4, 2);
    EXPECT_EQ(Row(out, 16, 0, 4, 4, 1), (Bytes{10, 15, 20, 20}));
    EXPECT_EQ(Row(out, 16, 0, 4, 4, 3), (Bytes{100, 75, 50, 50}));
    EXPECT_EQ(Row(out, 16, 2, 4, 4, 1), (Bytes{30, 36, 41, 41}));
    EXPECT_EQ(Row(out, 16, 2, 4, 4, 3), (Bytes{0, 128, 255, 255}));
    EXPECT_EQ(Row(out, 16, 1, 4, 4, 1), (Bytes{20, 26, 31, 31}));
    EXPECT_EQ(Row(out, 16, 1, 4, 4, 3), (Bytes{50, 102, 153, 153}));
    // The last row is the whole row before it, luma bytes included.
    EXPECT_EQ(Row(out, 16, 3, 16), Row(out, 16, 2, 16));
    EXPECT_EQ(Row(out, 16, 0, 4, 4, 0), (Bytes{0, 0, 0, 0}));
}

TEST(ZsrChroma, PackedTwiceCentredOnTheLumaOfARun) {
    // 16 x 8 pixels (8 macro-pixels a row), luma 9, chroma ramps U = 16 k + 8 j and
    // V = 200 - 16 k. Each output macro-pixel lies a quarter of an input one before or after
    // the input it comes from, across and down, so away from the edges the ramps come out
    // there (within rounding). Only chroma bytes are written, only the band's rows.
    constexpr int n = 8, rows = 8, pitch = 4 * n;
    Bytes in(size_t(pitch) * rows);
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < n; ++k) {
            uint8_t* m = &in[size_t(j) * pitch + 4 * k];
            m[0] = m[2] = 9, m[1] = uint8_t(16 * k + 8 * j), m[3] = uint8_t(200 - 16 * k);
        }
    Bytes out(size_t(2 * pitch) * 2 * rows, 7);
    zsr::ZSR_CentredUp_UV_YUY2(in.data(), pitch, out.data(), 2 * pitch, 2 * n, rows, 0, rows);
    for (int y = 4; y < 2 * rows - 4; ++y)
        for (int m = 4; m < 2 * n - 4; ++m) {
            const double k = m / 2 + (m & 1 ? 0.25 : -0.25), j = y / 2 + (y & 1 ? 0.25 : -0.25);
            const uint8_t* o = &out[size_t(y) * 2 * pitch + 4 * size_t(m)];
            ASSERT_NEAR(o[1], 16 * k + 8 * j, 1) << y << "," << m;
            ASSERT_NEAR(o[3], 200 - 16 * k, 1) << y << "," << m;
            ASSERT_EQ(o[0], 7);
            ASSERT_EQ(o[2], 7);
        }
    // The lower half alone as a band reads the rows above it and gives the same rows.
    Bytes band(out.size(), 7);
    zsr::ZSR_CentredUp_UV_YUY2(in.data(), pitch, band.data(), 2 * pitch, 2 * n, rows, rows / 2,
                               rows);
    EXPECT_EQ(Row(band, 2 * pitch, rows + 1, 2 * pitch), Row(out, 2 * pitch, rows + 1, 2 * pitch));
    EXPECT_EQ(Row(band, 2 * pitch, rows - 1, 2 * pitch), Bytes(size_t(2 * pitch), 7));
    // A flat frame stays flat to its edges.
    Bytes flat(in.size(), 90), flatOut(out.size(), 0);
    zsr::ZSR_CentredUp_UV_YUY2(flat.data(), pitch, flatOut.data(), 2 * pitch, 2 * n, rows, 0, rows);
    for (size_t i = 1; i < flatOut.size(); i += 2) ASSERT_EQ(flatOut[i], 90) << i;
}

TEST(ZsrChroma, PlanarTwice) {
    const Bytes in = {0, 10, 255, 100, 101, 0};
    Bytes out(6 * 4, 0);
    zsr::ZSR_BilinearUp_UV_YV12(in.data(), 3, out.data(), 6, 3, 2);
    EXPECT_EQ(Row(out, 6, 0, 6), (Bytes{0, 5, 10, 133, 255, 255}));
    EXPECT_EQ(Row(out, 6, 1, 6), (Bytes{50, 53, 56, 92, 128, 128}));
    EXPECT_EQ(Row(out, 6, 2, 6), (Bytes{100, 101, 101, 51, 0, 0}));
    EXPECT_EQ(Row(out, 6, 3, 6), Row(out, 6, 2, 6));
}

TEST(ZsrChroma, PlanarFourTimesTruncates) {
    const Bytes in = {0, 100, 200, 40};
    Bytes out(8 * 8, 0);
    zsr::ZSR_BilinearUp4X_UV_YV12(in.data(), 2, out.data(), 8, 2, 2);
    EXPECT_EQ(Row(out, 8, 0, 8), (Bytes{0, 25, 50, 75, 100, 100, 100, 100}));
    EXPECT_EQ(Row(out, 8, 4, 8), (Bytes{200, 160, 120, 80, 40, 40, 40, 40}));
    EXPECT_EQ(Column(out, 8, 0, 8), (Bytes{0, 50, 100, 150, 200, 200, 200, 200}));
    EXPECT_EQ(Column(out, 8, 3, 8), (Bytes{75, 76, 77, 78, 80, 80, 80, 80}));
    EXPECT_EQ(Column(out, 8, 4, 8), (Bytes{100, 85, 70, 55, 40, 40, 40, 40}));
}

TEST(ZsrChroma, LinearDoublingOfAPackedFrame) {
    // 4 x 2 pixels, source pitch 16 and destination pitch 16 (both rounded up to 16).
    Bytes in(16 * 2, 0);
    const Bytes row0 = {0, 10, 100, 30, 50, 20, 50, 40}, row1 = {200, 50, 0, 70, 10, 60, 20, 80};
    std::copy(row0.begin(), row0.end(), in.begin());
    std::copy(row1.begin(), row1.end(), in.begin() + 16);
    Bytes out(16 * 4, 0xEE);
    EXPECT_EQ(LinearUpConvertYUY2D(in.data(), out.data(), 4, 2), 0);
    EXPECT_EQ(Row(out, 16, 0, 8, 2), (Bytes{0, 50, 100, 75, 50, 50, 50, 50}));
    EXPECT_EQ(Row(out, 16, 2, 8, 2), (Bytes{200, 100, 0, 5, 10, 15, 20, 20}));
    EXPECT_EQ(Row(out, 16, 1, 8, 2), (Bytes{100, 75, 50, 40, 30, 33, 35, 35}));
    EXPECT_EQ(Row(out, 16, 3, 16), Row(out, 16, 2, 16));
    EXPECT_EQ(Row(out, 16, 0, 4, 4, 1), (Bytes{10, 15, 20, 20}));
    EXPECT_EQ(Row(out, 16, 1, 4, 4, 3), (Bytes{50, 55, 60, 60}));
}

}  // namespace
