// Coarse alignment by rotated correlation: the score table, the planes, and
// recovery of known offsets and rotations of views cut from a real photo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CoarseAlign.h"
#include "Image.h"
#include "photo_views.h"
#include "turns.h"

namespace {

TEST(Correlation, TableScoresTheNormalisedProductOverTheWholeValueRange) {
    CCorrelation table;
    ASSERT_TRUE(table.Ok());
    const struct {
        int a, b, score;
    } cases[] = {
        {0, 0, 0},
        {0, 100, 0},
        {50, 50, 256},
        {-80, 80, -256},
        {10, 20, 204},
        {-10, 20, -204},
        {3, -1, -153},
        {-226, -226, 256},
        {227, 227, 256},  // the highest
                          // high-pass value is
                          // scored like every
                          // other
        {227, -226, -255},
        {227, 1, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(table.Score(c.a, c.b), c.score) << c.a << "," << c.b;
    for (int a = CCorrelation::kLowest; a <= CCorrelation::kHighest; a += 7)
        for (int b = CCorrelation::kLowest; b <= CCorrelation::kHighest; b += 5)
            EXPECT_EQ(table.Score(a, b), table.Score(b, a));
}

// A small 24-bit image from a function of (x, y, channel).
template <typename F>
void Fill(CImage& image, long w, long h, F value) {
    ASSERT_EQ(image.Create(w, h, 24), 0);
    ASSERT_EQ(image.Lock(), 0);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                image.m_pBits[y * image.m_lRowBytes + 3 * x + k] =
                    static_cast<unsigned char>(value(x, y, k));
    image.Unlock();
}

TEST(AlignPlanes, EdgeAndHighPassValuesOfKnownPixels) {
    CImage image;
    // One white pixel at (2, 2) of a black 5 x 5 image; another in the corner.
    Fill(image, 5, 5,
         [](long x, long y, int) { return (x == 2 && y == 2) || (x == 0 && y == 0) ? 255 : 0; });
    CAlignDataBuffer buffer(&image);
    ASSERT_TRUE(buffer.Ok());
    EXPECT_EQ(buffer.m_nGradThreshold, 26);
    const short* hp = buffer.m_psCorrel.get();
    EXPECT_EQ(hp[3 * (2 * 5 + 2)], 227);  // 255 - 255/9
    EXPECT_EQ(hp[3 * (2 * 5 + 3)], -28);  // 0 - 255/9
    EXPECT_EQ(hp[3 * 0], 192);            // corner window of 4: 255 - 63
    EXPECT_EQ(hp[3 * (4 * 5 + 4)], 0);
    // Next to the centre: |right - left| = 2*255, rows cancel -> 510 >> 1 = 255, capped.
    EXPECT_EQ(buffer.m_pbyGrad[2 * 5 + 1], 254);
    EXPECT_EQ(buffer.m_pbyGrad[2 * 5 + 2], 0);
    for (int i = 0; i < 25; ++i) EXPECT_LT(buffer.m_pbyGrad[i], 255);
}

TEST(AlignPlanes, RotatedPlanesMarkPixelsOutsideTheSource) {
    CImage image;
    Fill(image, 40, 30, [](long x, long y, int k) { return (x * 13 + y * 7 + k * 40) % 256; });
    CAlignDataBuffer buffer(&image);
    CRotateImage rotated(buffer.m_pbyGrad.get(), buffer.m_psCorrel.get(), 40, 30, 5 * kDegree,
                         buffer.m_nGradThreshold);
    ASSERT_TRUE(rotated.Ok());
    EXPECT_GT(rotated.m_nWidth, 40);
    EXPECT_GT(rotated.m_nHeight, 30);
    // The corners of the bounding box lie outside a turned rectangle.
    EXPECT_EQ(rotated.m_pbyGrad[0], CRotateImage::kOutside);
    const short* corner = rotated.m_psCorrel.get();
    EXPECT_EQ(corner[0] | corner[1] | corner[2], 0);
    const int centre = (rotated.m_nHeight / 2) * rotated.m_nWidth + rotated.m_nWidth / 2;
    EXPECT_NE(rotated.m_pbyGrad[centre], CRotateImage::kOutside);
}

TEST(CoarseAlign, IdenticalImagesLieOnEachOtherWithTheTopScore) {
    const Picture& photo = TestPhoto("slope/image03.jpg", 256, 256);
    CImage a, b, checkerA, checkerB;
    ToEngineImage(CutView(photo, 60, 50, 64, 48), a);
    ToEngineImage(CutView(photo, 60, 50, 64, 48), b);
    // Every strong pixel of a checkerboard has high-pass values in all channels.
    const auto checker = [](long x, long y, int k) { return ((x / 2 + y / 2) % 2) * 150 + 20 * k; };
    Fill(checkerA, 24, 24, checker);
    Fill(checkerB, 24, 24, checker);
    const struct {
        const char* name;
        CImage *first, *second;
        tagRECT range;
        double lowestScore;
    } cases[] = {
        {"photo", &a, &b, {-4, -3, 4, 3}, 2.3},
        {"checkerboard", &checkerA, &checkerB, {-1, -1, 1, 1}, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCoarseAlign align(c.first, c.second);
        long dx = 9, dy = 9;
        double angle = 1, score = 0;
        ASSERT_EQ(align.Run(dx, dy, angle, c.range, score), 0);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
        EXPECT_EQ(angle, 0.0);
        EXPECT_GE(score, c.lowestScore);
        EXPECT_LE(score, 3.0);
    }
}

TEST(CoarseAlign, FlatImagesScoreZeroAndStrongAgainstWeakScoresBelowZero) {
    CImage flat, flat2, textured;
    Fill(flat, 32, 24, [](long, long, int) { return 100; });
    Fill(flat2, 32, 24, [](long, long, int) { return 180; });
    Fill(textured, 32, 24, [](long x, long y, int) { return ((x / 2 + y / 2) % 2) * 200; });
    int strong = -1;
    CCoarseAlign bothFlat(&flat, &flat2);
    EXPECT_EQ(bothFlat.GetImageCorrel(bothFlat.m_pBufFirst.get(), bothFlat.m_pBufSecond.get(), 0, 0,
                                      strong),
              0.0);
    EXPECT_EQ(strong, 0);
    CCoarseAlign firstFlat(&flat, &textured);
    EXPECT_EQ(firstFlat.GetImageCorrel(firstFlat.m_pBufFirst.get(), firstFlat.m_pBufSecond.get(), 0,
                                       0, strong),
              -1.0);  // every counted pair is a mismatch: -256 / 256
}

TEST(CoarseAlign, RangeWithoutInteriorCellsLeavesTheOffset) {
    CImage a, b;
    Fill(a, 16, 16, [](long x, long y, int k) { return (x * 31 + y * 17 + k) % 256; });
    Fill(b, 16, 16, [](long x, long y, int k) { return (x * 31 + y * 17 + k) % 256; });
    CCoarseAlign align(&a, &b);
    long dx = 5, dy = 6;
    double angle = 1, score = 0;
    ASSERT_EQ(align.Run(dx, dy, angle, tagRECT{0, 0, 1, 8}, score), 0);
    EXPECT_EQ(dx, 5);
    EXPECT_EQ(dy, 6);
    EXPECT_EQ(angle, 0.0);
    EXPECT_EQ(score, CCoarseAlign::kNoScore);
}

TEST(CoarseAlign, RecoversOffsetsAndSmallRotationsOfViewsOfAPhoto) {
    // Views of about the coarsest level's size; the second is turned by the
    // given angle about its centre and moved by (dx, dy) in stored rows.
    const Picture& photo = TestPhoto("village/image06.jpg", 256, 256);
    const struct {
        int dx, dy, degrees;
    } cases[] = {
        {0, 0, 0}, {12, -3, 0}, {-7, 5, 1}, {20, 2, -2}, {9, -4, 3}, {-15, 0, -4}, {5, 6, 5},
    };
    const int w = 96, h = 72;
    const double left = 70, top = 90;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " " << c.degrees << " deg");
        CImage a, b;
        ToEngineImage(CutView(photo, left, top, w, h), a);
        // Stored rows run bottom-up: +dy in rows is -dy in the picture, and a
        // turn of the picture is the opposite turn of its stored rows.
        ToEngineImage(CutView(photo, left + c.dx, top - c.dy, w, h, c.degrees), b);
        CCoarseAlign align(&a, &b);
        long dx = 0, dy = 0;
        double angle = 0, score = 0;
        ASSERT_EQ(align.Run(dx, dy, angle, tagRECT{-24, -10, 24, 10}, score), 0);
        EXPECT_NEAR(dx, c.dx, 1);
        EXPECT_NEAR(dy, c.dy, 1);
        EXPECT_NEAR(angle / kDegree, c.degrees, 1.0 + 1e-9);
        EXPECT_GT(score, 0.25);
    }
}

}  // namespace
