// The 5 x 5 Gaussian reduction against its definition with reflected edges.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/cm_pyramid.h"
#include "kernel_runs.h"
#include "test_images.h"

namespace murella {
namespace {

// Mirrors an index about the edge pixel without repeating it: for n = 5, -1 becomes 1 and 6
// becomes 2. The loop is needed for tiny images, where one reflection may land outside again: for
// n = 2, -2 goes to 2 and then to 0. With n = 1 it would bounce between 1 and -1 for ever, hence
// the early return.
int ReflectInto(int i, int n) {
    if (n == 1) return 0;
    while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
    return i;
}

// Destination pixel (x, y) = (sum of k(i) k(j) src(2x + i, 2y + j) + 128) >> 8, k = 1 4 6 4 1.
std::vector<uint8_t> ReducedByDefinition(const _tagIPLIMAGE* image) {
    static constexpr int k[5] = {1, 4, 6, 4, 1};
    const int w = image->width, h = image->height;
    std::vector<uint8_t> out;
    for (int y = 0; y < (h + 1) / 2; ++y) {
        for (int x = 0; x < (w + 1) / 2; ++x) {
            int sum = 0;
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i)
                    sum += k[i + 2] * k[j + 2] *
                           testing::At(image, ReflectInto(2 * x + i, w), ReflectInto(2 * y + j, h));
            // The weights add up to 16 x 16 = 256, so the shift by 8 normalises and the 128 rounds
            // to nearest. The largest case, (255 * 256 + 128) >> 8, is 255 and fits the byte
            // without clamping.
            out.push_back(uint8_t((sum + 128) >> 8));
        }
    }
    return out;
}

TEST(KernelReduction, FollowsTheDefinitionAtEverySize) {
    const CmSize sizes[] = {{8, 6}, {2, 2}, {5, 7}, {9, 3},   {1, 1},   {4, 2},  {2, 5},
                            {3, 3}, {7, 1}, {1, 6}, {11, 10}, {15, 14}, {6, 11}, {33, 19}};
    for (const CmSize size : sizes)
        for (const bool white : {false, true}) {
            SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << " " << white);
            // High-contrast pixels so that every weight shows; white ones give the largest sums.
            const testing::Image image = testing::MakeGrey(size, [&](int x, int y) {
                return white ? 255 : (x * 97 + y * 61 + x * y * 13) % 256;
            });
            ASSERT_TRUE(image);
            EXPECT_EQ(testing::Reduced(image.get()), ReducedByDefinition(image.get()));
        }
}

TEST(KernelReduction, TwoByTwoIsTheMeanOfItsPixels) {
    const int pixels[4] = {10, 200, 33, 255};
    const testing::Image image =
        testing::MakeGrey({2, 2}, [&](int x, int y) { return pixels[y * 2 + x]; });
    ASSERT_TRUE(image);
    // Reflection gives both pixels of a row the weight 8 (1 + 6 + 1 and 4 + 4), so each of the
    // four pixels weighs 64. Here the mean 124.5 rounds up to 125.
    EXPECT_EQ(testing::Reduced(image.get()),
              std::vector<uint8_t>{uint8_t((64 * (10 + 200 + 33 + 255) + 128) >> 8)});
}

TEST(KernelReduction, PhotoCropsFollowTheDefinition) {
    const CmSize sizes[] = {{64, 48}, {63, 47}, {45, 30}};
    for (const CmSize size : sizes) {
        const testing::Image image = testing::PhotoView(900, 800, size);
        ASSERT_TRUE(image);
        EXPECT_EQ(testing::Reduced(image.get()), ReducedByDefinition(image.get()))
            << size.width << "x" << size.height;
    }
}

TEST(KernelReduction, BufferSizesAndRefusals) {
    struct Case {
        int width, height, type, code, size;
    };
    // The size follows the longer side, so 100 x 50 and 50 x 100 need the same bytes, and 64-bit
    // floats take twice as much per element.
    const Case cases[] = {
        {100, 50, kCm8U, 0, 100 * 8 * 6},
        {50, 100, kCm32F, 0, 100 * 8 * 6},
        {50, 100, kCm64F, 0, 100 * 16 * 6},
        {50, 100, kCm16S, -14, 0},
        {0, 100, kCm8U, -1, 0},
    };
    for (const Case& c : cases) {
        int size = 0;
        EXPECT_EQ(icmPyrDownGetBufSize_Gauss5x5_C1R(c.width, c.height, c.type, &size), c.code);
        EXPECT_EQ(size, c.size);
    }
    // The buffer exceeds the 4 * 8 * 6 = 192 bytes that a 4 x 2 image needs, so the refusals below
    // come from the other arguments.
    uint8_t src[16] = {}, dst[4] = {}, buffer[256] = {};
    EXPECT_EQ(icmPyrDownG5x5_8u_C1R(src, 3, dst, 2, {3, 2}, buffer),
              -1);  // the even part takes even sizes
    EXPECT_EQ(icmPyrDown_Gauss5x5_8u_C1R(src, 2, dst, 2, {4, 2}, buffer),
              -1);  // step below the width
    EXPECT_EQ(icmPyrDown_Gauss5x5_8u_C1R(nullptr, 4, dst, 2, {4, 2}, buffer), -2);
}

}  // namespace
}  // namespace murella
