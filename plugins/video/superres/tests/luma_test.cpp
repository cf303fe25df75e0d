// Luma stages on small planes: mask, interpolation, artefact removal, classes, trained filter.
#include <gtest/gtest.h>

#include <string>

#include "zsr_test_support.h"

namespace {

using zsr::test::CentreTables;
using zsr::test::LumaFixture;

// The fixture's input doubled independently of the stages: centred, or by the 4-tap kernel
// with the input pixels at the even positions.
std::vector<uint8_t> Doubled(LumaFixture& f, bool centred) {
    std::vector<uint8_t> src(size_t(f.width) * f.rows), dst(size_t(f.width) * 2 * f.rows * 2);
    for (int y = 0; y < f.rows; ++y)
        for (int x = 0; x < f.width; ++x) src[size_t(y) * f.width + x] = f.In(y, x);
    if (centred)
        zsr::ZSR_CentredUp2x(src.data(), 1, f.width, f.rows, f.width, dst.data(), f.width * 2);
    else
        zsr::ZSR_Bicubic_SeqBuf(src.data(), dst.data(), f.width, f.rows, f.width, f.width * 2,
                                f.rows * 2, f.width * 2);
    return dst;
}

TEST(ZsrLuma, FourTapKernelOnAHandMadeRow) {
    // One source row 0, 16, 32, 48, 255 doubled: even columns copy, odd ones use the 4-tap
    // kernel away from the ends, rounded means near them, the last repeats.
    const uint8_t src[2 * 5] = {0, 16, 32, 48, 255, 0, 16, 32, 48, 255};
    uint8_t dst[4 * 10] = {};
    zsr::ZSR_Bicubic_SeqBuf(src, dst, 5, 2, 5, 10, 4, 10);
    const std::vector<uint8_t> row(dst, dst + 10);
    // column 3: (9 x (16 + 32) - 0 - 48 + 8) >> 4 = 24; column 5: (9 x 80 - 16 - 255 + 8) >> 4 = 28
    EXPECT_EQ(row, (std::vector<uint8_t>{0, 8, 16, 24, 32, 28, 48, 152, 255, 255}));
}

TEST(ZsrLuma, CentredDoublingKeepsARampAndPutsItsSamplesAQuarterPixelAside) {
    // Rows of 16 x: away from the ends the doubled rows hold 16 x - 4 and 16 x + 4 (a picture
    // halved by averaging lies so); down the columns the same. The ends repeat the edge pixel.
    constexpr int w = 12, h = 10;
    uint8_t src[w * h], dst[4 * w * h];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src[y * w + x] = uint8_t(16 * x + 8 * y);
    zsr::ZSR_CentredUp2x(src, 1, w, h, w, dst, 2 * w);
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    ASSERT_EQ(dst[(2 * y + dy) * 2 * w + 2 * x + dx],
                              16 * x + 8 * y + (dx ? 4 : -4) + (dy ? 2 : -2))
                        << y << "," << x;
    EXPECT_EQ(dst[0], 0);  // (29 x 0 + 111 x 0 - 9 x 16 + 64) >> 7 is below 0
}

TEST(ZsrLuma, SmoothFramesLeaveTheMaskEmptyAndTheFourTapResult) {
    struct Case {
        std::string name;
        int (*value)(int y, int x);
    };
    const Case cases[] = {
        {"flat", [](int, int) { return 90; }},
        {"ramp", [](int y, int x) { return 3 * x + y; }},
    };
    for (int format : {kZsrPacked, kZsrPlanar}) {
        for (const bool centred : {true, false}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name + (format == kZsrPacked ? " packed" : " planar") +
                             (centred ? " centred" : ""));
                LumaFixture f(40, 24, 2, format);
                for (int y = 0; y < f.rows; ++y)
                    for (int x = 0; x < f.width; ++x) f.In(y, x) = uint8_t(c.value(y, x));
                zsr::ZSR_PreProcess(&f.region, 0.5f, centred);
                for (uint8_t m : f.mask) EXPECT_EQ(m, 0);
                const std::vector<uint8_t> expected = Doubled(f, centred);
                for (int y = 0; y < f.rows * 2; ++y)
                    for (int x = 0; x < f.width * 2; ++x)
                        ASSERT_EQ(f.Work(y, x), expected[size_t(y) * f.width * 2 + x]);
            }
        }
    }
}

// A vertical step from 40 to 140 in the middle: two columns of edge flags.
void DrawStep(LumaFixture& f) {
    for (int y = 0; y < f.rows; ++y)
        for (int x = 0; x < f.width; ++x) f.In(y, x) = uint8_t(x < f.width / 2 ? 40 : 140);
}

TEST(ZsrLuma, PreProcessStrengthZeroKeepsTheInputButStillMarksEdges) {
    LumaFixture f(40, 24);
    DrawStep(f);
    const std::vector<uint8_t> input = f.in;
    zsr::ZSR_PreProcess(&f.region, 0.f, true);
    for (int y = 0; y < f.rows; ++y)  // the scratch plane holds the pre-sharpened input
        for (int x = 0; x < f.width; ++x)
            ASSERT_EQ(f.scratch[size_t(y) * f.region.maskPitch + x], f.In(y, x));
    EXPECT_EQ(f.in, input);
    EXPECT_EQ(f.Mask(10, 20), 255);
    EXPECT_EQ(f.Mask(10, 10), 0);

    LumaFixture g(40, 24);
    DrawStep(g);
    zsr::ZSR_PreProcess(&g.region, 0.5f, true);
    // p = 0.5 steepens the step: the dark side darkens and the bright side brightens.
    EXPECT_LT(g.scratch[size_t(10) * g.region.maskPitch + 19], 40);
    EXPECT_GT(g.scratch[size_t(10) * g.region.maskPitch + 20], 140);
    EXPECT_EQ(g.mask, f.mask);
}

TEST(ZsrLuma, DeblockingLevelsOutsideOneToSixtyFourLeaveTheInput) {
    auto tables = std::make_unique<zsr::Tables>();
    std::memset(tables.get(), 0, sizeof(zsr::Tables));
    for (int i = 0; i < zsr::kClasses * zsr::kDiamond; ++i)
        tables->dcParaD[i] = tables->dcParaDa[i] = tables->dcParaDb[i] = 1.f / 13;  // a box blur
    struct Case {
        int level;
        bool changes;
    };
    for (const Case c :
         {Case{0, false}, Case{65, false}, Case{-3, false}, Case{8, true}, Case{64, true}}) {
        SCOPED_TRACE(c.level);
        LumaFixture f(32, 32);
        for (size_t i = 0; i < f.in.size(); ++i) f.in[i] = uint8_t(100 + (i * 7919) % 9);
        const std::vector<uint8_t> before = f.in;
        const _tag_ZSR_PARAM param{1.f, 0.5f, 1, 1, c.level};
        zsr::ZSR_VideoLumUpscaler(&f.region, &param, *tables);
        EXPECT_EQ(f.in != before, c.changes);
        EXPECT_TRUE(std::all_of(f.out.begin(), f.out.end(), [](uint8_t b) { return b == 0xAB; }));
        // The two outer rows and columns are never changed.
        for (int x = 0; x < f.width; ++x) EXPECT_EQ(f.In(1, x), before[size_t(f.width) + x]);
    }
}

TEST(ZsrLuma, ArtefactRemovalReadsUnfilteredNeighboursAndSkipsDeviantPixels) {
    auto tables = std::make_unique<zsr::Tables>();
    std::memset(tables.get(), 0, sizeof(zsr::Tables));
    for (int c = 0; c < zsr::kClasses; ++c) {  // half the centre, half the sample two rows up
        tables->dcParaDa[c * zsr::kDiamond + 6] = 0.5f;
        tables->dcParaDa[c * zsr::kDiamond + 0] = 0.5f;
    }
    LumaFixture f(16, 16, 2, kZsrPacked);
    f.In(8, 8) = 141;  // one bright pixel in a field of 128: deviation 1.85
    zsr::ZSR_DeCompressiondArtifactsY(&f.region, 8, *tables);
    EXPECT_EQ(f.In(8, 8), 134);   // (141 + 128) / 2, truncated
    EXPECT_EQ(f.In(10, 8), 134);  // from the unfiltered 141 above it, not the filtered 134
    EXPECT_EQ(f.In(7, 8), 128);
    for (size_t i = 1; i < f.in.size(); i += 2) ASSERT_EQ(f.in[i], 77);  // chroma untouched

    LumaFixture g(16, 16);
    g.In(8, 8) = 255;  // deviation 18.2 is above level 8: kept
    zsr::ZSR_DeCompressiondArtifactsY(&g.region, 8, *tables);
    EXPECT_EQ(g.In(8, 8), 255);
}

TEST(ZsrLuma, ACodeAndItsComplementShareAClass) {
    struct Case {
        int code, cls;
    };
    for (const Case c :
         {Case{0, 0}, Case{4095, 4095}, Case{4096, 4095}, Case{8191, 0}, Case{5000, 3191}}) {
        EXPECT_EQ(zsr::FoldCode(c.code), c.cls) << c.code;
        EXPECT_EQ(zsr::FoldCode(8191 - c.code), c.cls) << c.code;
    }
    const uint8_t samples[zsr::kDiamond] = {10,  200, 30,  180, 50,  160, 70,
                                            140, 90,  120, 110, 100, 5};
    uint8_t inverted[zsr::kDiamond];
    for (int i = 0; i < zsr::kDiamond; ++i) inverted[i] = uint8_t(255 - samples[i]);
    EXPECT_EQ(zsr::DiamondClass(samples), zsr::DiamondClass(inverted));
    EXPECT_LT(zsr::DiamondClass(samples), 4096);
}

TEST(ZsrLuma, EdgeDirectedInterpolation) {
    int equal[16];
    for (const int v : {0, 77, 255}) {
        std::fill(std::begin(equal), std::end(equal), v);
        for (const uint8_t fallback : {uint8_t(0), uint8_t(200)})
            EXPECT_EQ(zsr::ZSR_AbsnEDI_INT(equal, fallback), fallback);
    }
    // Samples 4a + b dark for b = 0, 1 and bright for b = 2, 3: D1 = D2 = 600, K = 800, 800, 400,
    // 400. K3 wins the tie, its candidate (p13 + p2 + 1) >> 1 = 120; with Kmin above half of
    // Kavg (600) it is blended 1:3 with the fallback.
    int edge[16];
    for (int i = 0; i < 16; ++i) edge[i] = (i % 4) < 2 ? 20 : 220;
    EXPECT_EQ(zsr::ZSR_AbsnEDI_INT(edge, 0), 30);
    EXPECT_EQ(zsr::ZSR_AbsnEDI_INT(edge, 200), 180);
}

TEST(ZsrLuma, HandMadeTablesShowTheClassAndItsCoefficients) {
    auto tables = std::make_unique<zsr::Tables>();
    std::memset(tables.get(), 0, sizeof(zsr::Tables));
    const uint8_t samples[zsr::kDiamond] = {100, 10, 20, 30, 40, 50, 60, 70, 80, 90, 110, 120, 130};
    const int cls = zsr::DiamondClass(samples);
    float* rec = tables->srParaD + cls * zsr::kSRRecord;
    rec[0] = 1.f;                            // top-left: sample 0
    rec[13 + 6] = 0.5f, rec[13 + 7] = 0.5f;  // top-right: mean of the centre and its right
    rec[26 + 6] = 9.f;                       // bottom-left: limited to 255
    rec[39 + 12] = -1.f;                     // bottom-right: limited to 0
    uint8_t block[2 * 4] = {1, 1, 1, 1, 1, 1, 1, 1};
    zsr::ZSR_TrainingUpscaleDMD(block, samples, 4, *tables);
    EXPECT_EQ(block[0], 100);
    EXPECT_EQ(block[1], 65);
    EXPECT_EQ(block[4], 255);
    EXPECT_EQ(block[5], 0);
    EXPECT_EQ(block[2], 1);  // outside the 2 x 2 block

    // Another class reads another (empty) record.
    uint8_t flipped[zsr::kDiamond];
    std::copy(std::begin(samples), std::end(samples), flipped);
    std::swap(flipped[0], flipped[1]);
    ASSERT_NE(zsr::DiamondClass(flipped), cls);
    zsr::ZSR_TrainingUpscaleDMD(block, flipped, 4, *tables);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 0);
}

TEST(ZsrLuma, TrainedFilterRunsOnlyInsideTheMaskOnTheUnfilteredInput) {
    // Every class: each position of the block takes the input pixel to the left of its own.
    auto left = std::make_unique<zsr::Tables>();
    std::memset(left.get(), 0, sizeof(zsr::Tables));
    for (int c = 0; c < zsr::kClasses; ++c)
        for (int k = 0; k < 4; ++k) left->srParaD[c * zsr::kSRRecord + k * zsr::kDiamond + 5] = 1.f;
    LumaFixture f(40, 24);
    DrawStep(f);
    zsr::ZSR_PreProcess(&f.region, 0.5f, true);
    const std::vector<uint8_t> before = f.work;
    zsr::ZSR_VideoTrainSpatialUpScaler(&f.region, *left);
    int sites = 0, besideSites = 0;
    auto isSite = [&](int by, int bx) {
        return by >= 4 && by < f.rows * 2 - 4 && bx >= 4 && bx < f.width * 2 - 4 &&
               f.Mask(by / 2, bx / 2) == 255;
    };
    for (int y = 0; y < f.rows * 2; ++y)
        for (int x = 0; x < f.width * 2; ++x) {
            const int by = y & ~1, bx = x & ~1;
            const size_t i = size_t(y) * f.region.workPitch + x;
            if (!isSite(by, bx)) {
                ASSERT_EQ(f.work[i], before[i]) << y << "," << x;
                continue;
            }
            // The pre-sharpened input pixel, even where the site to the left has been filtered.
            ASSERT_EQ(f.work[i], f.scratch[size_t(by / 2) * f.region.maskPitch + bx / 2 - 1])
                << y << "," << x;
            sites += y == by && x == bx;
            besideSites += y == by && x == bx && isSite(by, bx - 2);
        }
    EXPECT_GT(sites, 0);
    EXPECT_GT(besideSites, 0);
}

}  // namespace
