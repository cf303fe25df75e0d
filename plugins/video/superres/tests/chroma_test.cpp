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
    for (int i = 0; i < count; ++i) r.push_back(plane[size_t(y) * pitch + first + size_t(i) * step]);
    return r;
}

TEST(ZsrChroma, PackedTwiceRoundsMeansAndRepeatsTheEdges) {
    // 4 x 2 pixels: two macro-pixels a row, luma 9 everywhere.
    const Bytes in = {9, 10, 9, 100, 9, 20, 9, 50,  //
                      9, 30, 9, 0, 9, 41, 9, 255};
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
