// Q14 arithmetic, the banded Sobel and box filters against whole-image definitions, and the
// filter state's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kernel/cm_box.h"
#include "kernel/cm_fixed.h"
#include "kernel/cm_sobel.h"
#include "kernel_runs.h"
#include "test_images.h"

namespace murella {
namespace {

// Checks the integer kernel routines against slow references written straight from their formulas.
// The Sobel and box tests run an image uncut and again in bands of the heights listed in
// kBandSplits29, and expect the same output, so the filter state has to carry rows from one band
// to the next. The remaining tests fix the kernel coefficients and the codes returned for
// arguments that are refused.
TEST(KernelQ14, ProductIsTheFloorOfTheExactProduct) {
    // In Q14 the value 16384 is 1.0. Its neighbours and both signs are here because rounding goes
    // wrong first around whole values and below zero.
    const int32_t values[] = {
        0,       1,        -1,     3,     -3,          1536,         5120,
        16383,   16384,    -16384, 16385, 255 * 16384, -255 * 16384, 2 * 255 * 16384,
        2089000, -2089000, 123456, -98765};
    for (int32_t a : values) {
        for (int32_t b : values) {
            const int64_t exact = int64_t{a} * b;
            // Division in C++ truncates toward zero, so negative products are rounded down by
            // hand: -3 * 1 gives -((3 + 16383) / 16384) = -1, where plain division would give 0.
            const int64_t floorDiv = exact >= 0 ? exact / 16384 : -((-exact + 16383) / 16384);
            // A quotient that does not fit in 32 bits has no correct answer to compare with.
            if (floorDiv > INT32_MAX || floorDiv < INT32_MIN) continue;
            // Only magnitudes the kernel meets: one side at most a weight or a Scharr derivative.
            if (std::min(std::abs(int64_t{a}), std::abs(int64_t{b})) > 2089000) continue;
            EXPECT_EQ(icmMulQ14(a, b), floorDiv) << a << " x " << b;
        }
    }
    // Entry i is the byte i in Q14, so the last one is 255 * 16384 = 4177920.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(icm8x32fpTab[i], i * 16384);
}

// The Sobel derivative with edge pixels repeated, straight from its 3 x 3 kernels.
std::vector<int16_t> SobelByDefinition(const _tagIPLIMAGE* image, bool xDerivative) {
    const int w = image->width, h = image->height;
    const auto p = [&](int x, int y) {
        // Positions outside the image read the nearest edge pixel.
        return int(testing::At(image, std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)));
    };
    std::vector<int16_t> out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v = 0;
            for (int k = -1; k <= 1; ++k) {
                // The weights 1, 2, 1 run across the direction of the derivative.
                const int smooth = k == 0 ? 2 : 1;
                v += xDerivative ? smooth * (p(x + 1, y + k) - p(x - 1, y + k))
                                 : smooth * (p(x + k, y + 1) - p(x + k, y - 1));
            }
            // The weights add up to 4, so the value stays within 4 * 255 = 1020 and fits in 16
            // bits.
            out.push_back(int16_t(v));
        }
    }
    return out;
}

// Each list that is not empty adds up to the 29 rows of the test images; the empty one leaves the
// image uncut. Bands of one or two rows are shorter than the 3-row window, so an output row there
// needs rows from several calls.
const std::vector<std::vector<int>> kBandSplits29 = {
    {},
    {1, 28},
    {28, 1},
    {9, 9, 9, 2},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1},
    {3, 17, 9},
    std::vector<int>(29, 1),
};

TEST(KernelSobel, BandsGiveTheWholeImageResult) {
    const testing::Image image = testing::PhotoView(1000, 760, {37, 29});
    ASSERT_TRUE(image);
    for (const bool x : {true, false}) {
        // Worked out once for each direction, since the result must not depend on the cuts.
        const std::vector<int16_t> expected = SobelByDefinition(image.get(), x);
        for (const std::vector<int>& bands : kBandSplits29)
            EXPECT_EQ(testing::BandedSobel(image.get(), x ? 1 : 0, x ? 0 : 1, bands), expected)
                << (x ? "x" : "y") << " in " << bands.size() << " bands";
    }
}

TEST(KernelSobel, SmallAndThinImages) {
    // With a width of 1 both side neighbours are the pixel itself, so the x derivative is 0; a
    // height of 1 does the same for y.
    const CmSize sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {3, 2}};
    for (const CmSize size : sizes) {
        const testing::Image image =
            testing::MakeGrey(size, [](int x, int y) { return (x * 151 + y * 71) % 256; });
        ASSERT_TRUE(image);
        for (const bool x : {true, false})
            EXPECT_EQ(testing::BandedSobel(image.get(), x ? 1 : 0, x ? 0 : 1),
                      SobelByDefinition(image.get(), x))
                << size.width << "x" << size.height << (x ? " x" : " y");
    }
}

TEST(KernelSobel, ConstantImageHasNoDerivativeEvenAtItsEdges) {
    const testing::Image image = testing::MakeGrey({13, 11}, [](int, int) { return 200; });
    ASSERT_TRUE(image);
    // If the outside were read as 0 instead of repeated, the left column's x derivative would be 4
    // * 200 = 800.
    const std::vector<int16_t> zero(13 * 11, 0);
    // The bands of 9 and 2 rows add up to the height of 11.
    for (const std::vector<int>& bands : {std::vector<int>{}, std::vector<int>{9, 2}}) {
        EXPECT_EQ(testing::BandedSobel(image.get(), 1, 0, bands), zero);
        EXPECT_EQ(testing::BandedSobel(image.get(), 0, 1, bands), zero);
    }
}

TEST(KernelBox, BandsGiveTheWholeImageSums) {
    const CmSize size = {23, 29};
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Nine values of up to 1000000 sum to at most 9000000, well inside 32 bits.
    std::uniform_int_distribution<int32_t> value(-1000000, 1000000);
    std::vector<int32_t> values(size_t(size.width) * size.height * 3);
    for (int32_t& v : values) v = value(random);
    std::vector<int32_t> expected;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int32_t sum = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        const int sx = std::clamp(x + i, 0, size.width - 1),
                                  sy = std::clamp(y + j, 0, size.height - 1);
                        // The three channels are interleaved and summed apart, so the index steps
                        // by 3 and c picks the channel.
                        sum += values[(size_t(sy) * size.width + sx) * 3 + c];
                    }
                expected.push_back(sum);
            }
    for (const std::vector<int>& bands : kBandSplits29)
        EXPECT_EQ(testing::BandedBox(values, size, bands), expected) << bands.size() << " bands";
    // In a 1 x 1 image the nine positions of the window all read the one pixel, so 5 becomes 45,
    // -6 becomes -54 and 7 becomes 63.
    const std::vector<int32_t> one = {5, -6, 7};
    EXPECT_EQ(testing::BandedBox(one, {1, 1}, {}), (std::vector<int32_t>{45, -54, 63}));
}

TEST(KernelFilters, SobelKernels) {
    struct Case {
        int order, aperture, code;
        std::vector<int> kernel;
    };
    // Order 0 smooths, while the kernels of orders 1 and 2 add up to 0 and so give nothing on a
    // constant image. Aperture 1 is accepted for order 0 only.
    const Case cases[] = {
        {0, 3, 0, {1, 2, 1}},  {1, 3, 0, {-1, 0, 1}},
        {2, 3, 0, {1, -2, 1}}, {1, 5, 0, {-1, -2, 0, 2, 1}},
        {0, 1, 0, {1}},        {1, 1, -11, {}},
        {3, 7, -11, {}},       {1, 4, -11, {}},
        {1, 9, -11, {}},
    };
    for (const Case& c : cases) {
        // Seven entries hold the largest aperture tried with a plausible size; only the first
        // c.aperture of them are compared.
        int kernel[7] = {};
        EXPECT_EQ(icmCalcKer(c.order, c.aperture, kernel), c.code) << c.order << "/" << c.aperture;
        if (c.code == 0) {
            EXPECT_EQ(std::vector<int>(kernel, kernel + c.aperture), c.kernel);
        }
    }
}

TEST(KernelFilters, StateRefusals) {
    struct Case {
        const char* what;
        int code;
        int rc;
    };
    CmFilterState* s = nullptr;
    // The argument is evaluated before the body runs, so this frees the state that the call has
    // just made and passes its code on. Without it the next row would overwrite s and leak the
    // state.
    const auto made = [&](int rc) {
        icmFilterFree(&s);
        return rc;
    };
    // Aperture 4 has no kernel in icmCalcKer and gives -11, while aperture 5 has one but is still
    // refused here, with -14. The row without an output pointer skips made because it leaves no
    // state to free.
    const Case cases[] = {
        {"sobel 3 x", 0, made(icmSobelInitAlloc(10, kCmFilter8u, 3, 1, 0, &s))},
        {"sobel 3 y", 0, made(icmSobelInitAlloc(10, kCmFilter8u, 3, 0, 1, &s))},
        {"sobel aperture 5", -14, made(icmSobelInitAlloc(10, kCmFilter8u, 5, 1, 0, &s))},
        {"sobel second order", -14, made(icmSobelInitAlloc(10, kCmFilter8u, 3, 2, 0, &s))},
        {"sobel mixed", -14, made(icmSobelInitAlloc(10, kCmFilter8u, 3, 1, 1, &s))},
        {"sobel 16-bit source", -14, made(icmSobelInitAlloc(10, kCmFilter16s, 3, 1, 0, &s))},
        {"sobel aperture 4", -11, made(icmSobelInitAlloc(10, kCmFilter8u, 4, 1, 0, &s))},
        {"sobel order 3", -11, made(icmSobelInitAlloc(10, kCmFilter8u, 7, 3, 0, &s))},
        {"sobel width 0", -1, made(icmSobelInitAlloc(0, kCmFilter8u, 3, 1, 0, &s))},
        {"sobel no out", -2, icmSobelInitAlloc(10, kCmFilter8u, 3, 1, 0, nullptr)},
        {"box 3 channels", 0, made(icmBlurInitAlloc(10, kCmFilter32s, 3, {3, 3}, &s))},
        {"box 1 channel", -14, made(icmBlurInitAlloc(10, kCmFilter32s, 1, {3, 3}, &s))},
        {"box 5 x 5", -14, made(icmBlurInitAlloc(10, kCmFilter32s, 3, {5, 5}, &s))},
        {"box float", -14, made(icmBlurInitAlloc(10, kCmFilter32f, 3, {3, 3}, &s))},
        {"state 5 channels", -102,
         made(icmFilterInitAlloc(10, kCmFilter8u, 5, {3, 3}, {1, 1}, 0, 1, &s))},
        {"state anchor outside", -11,
         made(icmFilterInitAlloc(10, kCmFilter8u, 1, {3, 3}, {3, 1}, 0, 1, &s))},
        {"state type 2", -14, made(icmFilterInitAlloc(10, 2, 1, {3, 3}, {1, 1}, 0, 1, &s))},
        {"state empty kernel", -1,
         made(icmFilterInitAlloc(10, kCmFilter8u, 1, {0, 3}, {0, 0}, 0, 1, &s))},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rc, c.code) << c.what;

    uint8_t src[4] = {};
    int16_t dst[4];
    // The steps are in bytes: 4 for the source and 8 for four 16-bit results. The null state is
    // the only bad argument.
    EXPECT_EQ(icmSobel_8u16s_C1R(src, 4, dst, 8, {4, 1}, nullptr, kCmBandWhole), -13);
    // This state is made for rows of 2 pixels, so the 4-pixel row below must be refused.
    ASSERT_EQ(icmSobelInitAlloc(2, kCmFilter8u, 3, 1, 0, &s), 0);
    EXPECT_EQ(icmSobel_8u16s_C1R(src, 4, dst, 8, {4, 1}, s, kCmBandWhole),
              -1);  // wider than the state
    icmFilterFree(&s);
    // Freeing also clears the caller's pointer, which lets made free s again and again.
    EXPECT_EQ(s, nullptr);
}

}  // namespace
}  // namespace murella
