// The corner response against its definition, and the corner search on hand-made and real
// images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "flow/cm_corners.h"
#include "test_images.h"

namespace murella {
namespace {

using testing::Image;
using testing::MakeGrey;

// Runs cmCornerMinEigenVal and cmGoodFeaturesToTrack on drawn pictures and on views of a photo,
// and compares the results with values worked out separately. ResponseByDefinition recomputes the
// response map pixel by pixel for the first test; the search tests go through Corners, which
// returns just the points found and an empty list when the call fails. The refusal tests call the
// kernel directly, so bad arguments reach it unchanged. Tests share no state, since each builds
// its own images.
std::vector<CmPoint2D32f> Corners(const _tagIPLIMAGE* image, int wanted, int minDistance,
                                  int* rc = nullptr) {
    // At least one element is made, so data() points at real storage even for a wanted count of 0
    // or less.
    std::vector<CmPoint2D32f> corners(size_t(std::max(wanted, 1)));
    int count = wanted;
    const int code = cmGoodFeaturesToTrack(image, corners.data(), &count, 0.1f, minDistance);
    if (rc) *rc = code;
    // After success count holds the number found, which may be below wanted but not above it;
    // after a failure it is not looked at.
    EXPECT_TRUE(code != 0 || count <= wanted);
    corners.resize(code == 0 ? size_t(count) : 0);
    return corners;
}

// Sobel with repeated edges, products summed over 3 x 3 with repeated edges, then
// r = ((a - 500) / 36720) (c - 500) - (b / 36720) b, stored as max(r, 0).
std::vector<int32_t> ResponseByDefinition(const _tagIPLIMAGE* image, int64_t& largest) {
    const int w = image->width, h = image->height;
    const auto p = [&](int x, int y) {
        // Clamping repeats the edge pixel, so p(-1, y) reads column 0 and p(w, y) reads column w -
        // 1.
        return int(testing::At(image, std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)));
    };
    const auto ix = [&](int x, int y) {
        return (p(x + 1, y - 1) - p(x - 1, y - 1)) + 2 * (p(x + 1, y) - p(x - 1, y)) +
               (p(x + 1, y + 1) - p(x - 1, y + 1));
    };
    const auto iy = [&](int x, int y) {
        return (p(x - 1, y + 1) - p(x - 1, y - 1)) + 2 * (p(x, y + 1) - p(x, y - 1)) +
               (p(x + 1, y + 1) - p(x + 1, y - 1));
    };
    std::vector<int32_t> out;
    largest = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The sums are 64-bit because r multiplies two of them: nine squares of up to 1020
            // reach 9363600, and (9363100 / 36720) * 9363100 would no longer fit in 32 bits.
            int64_t a = 0, b = 0, c = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i) {
                    // The position is clamped, not the derivative's inputs: at x = 0 the column i
                    // = -1 counts the products of column 0 a second time.
                    const int sx = std::clamp(x + i, 0, w - 1), sy = std::clamp(y + j, 0, h - 1);
                    a += ix(sx, sy) * ix(sx, sy);
                    b += ix(sx, sy) * iy(sx, sy);
                    c += iy(sx, sy) * iy(sx, sy);
                }
            // The divisions come first and truncate, so small values vanish: b = 36719 takes
            // nothing off. With a = c = 73940 and b = 0, r is 73440 / 36720 * 73440 = 2 * 73440 =
            // 146880. Multiplying before dividing would give other numbers than the kernel's.
            const int64_t r = a <= 500 ? 0 : ((a - 500) / 36720) * (c - 500) - (b / 36720) * b;
            largest = std::max(largest, r);
            out.push_back(int32_t(std::max<int64_t>(r, 0)));
        }
    }
    return out;
}

TEST(Corners, ResponseFollowsItsDefinitionAcrossBands) {
    // Heights 16 and 17 differ by a single row, and 4 x 1 has no row above or below, so its
    // vertical neighbours are all repeats of the one row.
    const CmSize sizes[] = {{50, 41}, {23, 16}, {23, 17}, {9, 9}, {4, 1}};
    for (const CmSize size : sizes) {
        const Image image = testing::PhotoView(1300, 1000, size);
        ASSERT_TRUE(image);
        testing::Mat response(cmCreateMat(size.height, size.width, CmMakeType(kCm32S, 1)));
        ASSERT_TRUE(response);
        int largest = 0;
        ASSERT_EQ(cmCornerMinEigenVal(image.get(), response.get(), 3, 3, &largest), 0);
        int64_t expectedLargest = 0;
        const std::vector<int32_t> expected = ResponseByDefinition(image.get(), expectedLargest);
        // The map is read as one run of width x height values, which relies on its rows following
        // each other without padding.
        const auto* values = reinterpret_cast<const int32_t*>(response->data);
        EXPECT_EQ(std::vector<int32_t>(values, values + expected.size()), expected)
            << size.width << "x" << size.height;
        EXPECT_EQ(largest, expectedLargest);
    }
}

TEST(Corners, ResponseRefusals) {
    const Image image = MakeGrey({10, 10}, [](int, int) { return 0; });
    testing::Mat response(cmCreateMat(10, 10, CmMakeType(kCm32S, 1)));
    // cmCreateMat takes rows before columns, so this one is 10 wide and 9 high, one row short of
    // the image.
    testing::Mat smaller(cmCreateMat(9, 10, CmMakeType(kCm32S, 1)));
    testing::Mat floats(cmCreateMat(10, 10, CmMakeType(kCm32F, 1)));
    const Image colour(cmCreateImage({10, 10}, kCmDepth8U, 3));
    int largest = 0;
    struct Case {
        const char* what;
        int rc, code;
    };
    // Each row spoils one argument and keeps the others valid, so the returned code belongs to
    // that argument. The calls run while the table is built.
    const Case cases[] = {
        {"size", cmCornerMinEigenVal(image.get(), smaller.get(), 3, 3, &largest), -105},
        {"colour", cmCornerMinEigenVal(colour.get(), response.get(), 3, 3, &largest), -14},
        {"float response", cmCornerMinEigenVal(image.get(), floats.get(), 3, 3, &largest), -14},
        {"block 5", cmCornerMinEigenVal(image.get(), response.get(), 5, 3, &largest), -14},
        {"null", cmCornerMinEigenVal(nullptr, response.get(), 3, 3, &largest), -2},
        {"no largest", cmCornerMinEigenVal(image.get(), response.get(), 3, 3, nullptr), -2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rc, c.code) << c.what;
}

TEST(Corners, FlatImageHasNone) {
    const Image flat = MakeGrey({64, 48}, [](int, int) { return 117; });
    ASSERT_TRUE(flat);
    // Starting from -1 shows that the 0 comes from the call: finding no corner is a success with a
    // count of 0.
    int rc = -1;
    EXPECT_TRUE(Corners(flat.get(), 8, 10, &rc).empty());
    EXPECT_EQ(rc, 0);
}

TEST(Corners, OfTwoEqualCornersTooCloseOnlyTheFirstIsKept) {
    // Two equal bright dots 7 pixels apart: their responses are the same, shifted.
    const Image dots =
        MakeGrey({48, 40}, [](int x, int y) { return y == 20 && (x == 20 || x == 27) ? 255 : 0; });
    ASSERT_TRUE(dots);
    // The dots are 7 apart, under the distance of 10, so one has to go; with equal responses the
    // left one is expected to win.
    const std::vector<CmPoint2D32f> kept = Corners(dots.get(), 8, 10);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_LE(std::abs(kept[0].x - 20), 1);
    EXPECT_LE(std::abs(kept[0].y - 20), 1);
    // At a distance of 5 both stay.
    const std::vector<CmPoint2D32f> both = Corners(dots.get(), 8, 5);
    ASSERT_EQ(both.size(), 2u);
    // The order is checked as well as the places: the left dot comes first.
    EXPECT_LE(std::abs(both[0].x - 20), 1);
    EXPECT_LE(std::abs(both[1].x - 27), 1);
}

TEST(Corners, CheckerboardCrossings) {
    constexpr int kSquare = 20, kColumns = 8, kRows = 6;
    const Image board = MakeGrey({kColumns * kSquare, kRows * kSquare}, [](int x, int y) {
        return ((x / kSquare + y / kSquare) & 1) ? 230 : 20;
    });
    ASSERT_TRUE(board);
    // 8 x 6 squares meet in 7 x 5 = 35 inner crossings. Fifty corners are asked for below, so the
    // count is set by the picture and not by the limit.
    constexpr int kCrossings = (kColumns - 1) * (kRows - 1);
    const std::vector<CmPoint2D32f> found = Corners(board.get(), 50, 10);
    ASSERT_EQ(found.size(), size_t(kCrossings));
    std::vector<int> hits(kCrossings, 0);
    // k and m number a crossing from 1. A corner at x = 39 gives lround(39.5 / 20) = 2, the
    // crossing between pixels 39 and 40.
    for (const CmPoint2D32f& c : found) {
        // The crossing lies between pixels kSquare k - 1 and kSquare k.
        const int k = int(std::lround((c.x + 0.5f) / kSquare)),
                  m = int(std::lround((c.y + 0.5f) / kSquare));
        ASSERT_TRUE(k >= 1 && k < kColumns && m >= 1 && m < kRows) << c.x << "," << c.y;
        // The true crossing is at a half pixel, such as 39.5, so the four pixels around it are
        // about 0.71 away and pass.
        EXPECT_LE(std::hypot(c.x - (kSquare * k - 0.5f), c.y - (kSquare * m - 0.5f)), 1.0f)
            << c.x << "," << c.y;
        ++hits[(m - 1) * (kColumns - 1) + (k - 1)];
    }
    // The size check alone would accept one crossing found twice and another missed; one hit in
    // each cell rules that out.
    EXPECT_EQ(hits, std::vector<int>(kCrossings, 1));
}

TEST(Corners, WantedCountAndRefusals) {
    const Image photo = testing::PhotoView(900, 900, {360, 240});
    ASSERT_TRUE(photo);
    for (const int wanted : {1, 3, 8, 20}) {
        const std::vector<CmPoint2D32f> found = Corners(photo.get(), wanted, 10);
        EXPECT_EQ(found.size(), size_t(wanted));
        for (const CmPoint2D32f& c : found) {
            // In a 360 x 240 view these limits keep corners off the outermost ring of pixels.
            EXPECT_TRUE(c.x >= 1 && c.x <= 358 && c.y >= 1 && c.y <= 238) << c.x << "," << c.y;
        }
    }
    const Image colour(cmCreateImage({32, 32}, kCmDepth8U, 3));
    CmPoint2D32f corners[4];
    struct Case {
        const char* what;
        const CmArr* image;
        CmPoint2D32f* out;
        int count, code;
    };
    const Case cases[] = {
        {"three channels", colour.get(), corners, 4, -12},
        {"count 0", photo.get(), corners, 0, -14},
        {"count -1", photo.get(), corners, -1, -14},
        {"null corners", photo.get(), nullptr, 4, -2},
        {"null image", nullptr, corners, 4, -2},
    };
    for (const Case& c : cases) {
        // The call takes the count by pointer and can write to it, so it gets a copy and the table
        // stays const.
        int count = c.count;
        EXPECT_EQ(cmGoodFeaturesToTrack(c.image, c.out, &count, 0.1f, 10), c.code) << c.what;
    }
}

}  // namespace
}  // namespace murella
