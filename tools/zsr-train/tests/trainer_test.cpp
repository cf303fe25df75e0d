// The table generator: fallbacks, the blob's layout, and that it is deterministic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "scenes.h"
#include "trainer.h"

namespace {

using zsr_train::FillFallbacks;

// Its TearDown runs after the last test, when no scene is being drawn any more.
class ReleaseFonts : public ::testing::Environment {
    void TearDown() override { zsr_train::ReleaseSceneFonts(); }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const kReleaseFonts = ::testing::AddGlobalTestEnvironment(new ReleaseFonts);

TEST(ZsrTrainFallback, ReproducesTheCentredInterpolationOnASmoothRamp) {
    // A ramp 2x + 4y doubled by the fixed centred interpolation; every 2 x 2 block recomputed
    // from the diamond of input pixels with the fallback coefficients must give the same
    // bytes (but for the rounding of the interpolation's two passes).
    const int w = 24, h = 20;
    // The doubled picture has 2w * 2h = 48 * 40 = 1920 bytes, which is 4 * w * h. The brightest
    // ramp value is 2 * 23 + 4 * 19 = 122, so nothing is clipped.
    std::vector<uint8_t> low(size_t(w) * h), up(size_t(4 * w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) low[size_t(y) * w + x] = uint8_t(2 * x + 4 * y);
    zsr::ZSR_CentredUp2x(low.data(), 1, w, h, w, up.data(), 2 * w);
    auto tables = std::make_unique<zsr::Tables>();
    FillFallbacks(*tables);
    int blocks = 0;
    // The margin of 2 is the reach of the diamond, so its samples stay inside the picture.
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x) {
            uint8_t s[zsr::kDiamond];
            for (int i = 0; i < zsr::kDiamond; ++i)
                s[i] = low[size_t(y + zsr::kDiamondDy[i]) * w + size_t(x + zsr::kDiamondDx[i])];
            uint8_t block[2 * 2];
            zsr::ZSR_TrainingUpscaleDMD(block, s, 2, *tables);
            // Top left byte of the doubled block: x = 3, y = 2 gives 4 * 48 + 6 = 198. The four
            // positions follow the order of the bytes in block.
            const size_t at = size_t(2 * y) * 2 * w + size_t(2 * x);
            const size_t positions[4] = {at, at + 1, at + 2 * w, at + 2 * w + 1};
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(block[k], up[positions[k]], 1) << y << "," << x << " position " << k;
            ++blocks;
        }
    EXPECT_GT(blocks, 0);
}

TEST(ZsrTrainKernel, TheCommittedCentredKernelIsTheFitOfThePanoramaPhotos) {
    std::vector<zsr_train::GreyImage> photos;
    // Directory order is unspecified but does not matter: the sums consist of multiples of a
    // quarter, which a double adds exactly at this magnitude.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::string(QUILLORA_TESTDATA_DIR) + "/panorama")) {
        if (entry.path().extension() != ".jpg") continue;
        photos.emplace_back();
        ASSERT_TRUE(zsr_train::LoadPhotoLuma(entry.path().string(), photos.back())) << entry.path();
    }
    // Reports a missing or extra photo as such, before it could show up as a puzzling difference
    // in the kernel.
    ASSERT_EQ(photos.size(), 13u);
    EXPECT_EQ(zsr_train::FitQuarterKernel(photos),
              std::vector<int>(std::begin(zsr::kQuarterTaps), std::end(zsr::kQuarterTaps)));
}

TEST(ZsrTrainBlob, SerializesLittleEndianAndLoadsBack) {
    auto tables = std::make_unique<zsr::Tables>();
    FillFallbacks(*tables);
    // Index 6 is byte offset 24, the range checked below. The other value is the last float of the
    // last table, so it must form the final four bytes.
    tables->srParaD[6] = 1.f;
    tables->dcParaDb[zsr::kClasses * zsr::kDiamond - 1] = -2.f;
    const std::vector<uint8_t> blob = zsr_train::SerializeTables(*tables);
    // Written as a number, 372736 floats of four bytes, so that a changed table size fails here
    // instead of passing unnoticed.
    ASSERT_EQ(blob.size(), size_t(1490944));
    // SRParaD[6] = 1.0f = 0x3F800000, stored low byte first.
    EXPECT_EQ((std::vector<uint8_t>(blob.begin() + 24, blob.begin() + 28)),
              (std::vector<uint8_t>{0, 0, 0x80, 0x3F}));
    EXPECT_EQ((std::vector<uint8_t>(blob.end() - 4, blob.end())),
              (std::vector<uint8_t>{0, 0, 0, 0xC0}));
    auto loaded = std::make_unique<zsr::Tables>();
    ASSERT_EQ(zsr::ZSR_LoadSRPara(blob.data(), blob.size(), loaded.get()), 1);
    // Compares bytes rather than values, so even the sign of a zero has to survive the round trip.
    EXPECT_EQ(std::memcmp(loaded.get(), tables.get(), sizeof(zsr::Tables)), 0);
}

TEST(ZsrTrainScenes, AreDeterministicAndNotBlank) {
    // Together these cover the four kinds: text with lines, lines with shapes, shapes with
    // stripes, and lines with stripes. Indices 2 and 5 also get noise.
    for (int index : {0, 1, 2, 5}) {
        SCOPED_TRACE(index);
        const zsr_train::GreyImage a = zsr_train::RenderScene(index, 128),
                                   b = zsr_train::RenderScene(index, 128);
        EXPECT_EQ(a.pixels, b.pixels);
        double mean = 0, var = 0;
        for (uint8_t p : a.pixels) mean += p;
        mean /= double(a.pixels.size());
        for (uint8_t p : a.pixels) var += (p - mean) * (p - mean);
        // A picture of one single grey would have a standard deviation of 0; this asks for more
        // than 5 grey levels.
        EXPECT_GT(std::sqrt(var / double(a.pixels.size())), 5.0);
    }
    EXPECT_NE(zsr_train::RenderScene(0, 64).pixels, zsr_train::RenderScene(1, 64).pixels);
}

TEST(ZsrTrainScenes, AreaDownscaleRoundsBlockMeans) {
    // The blocks are columns 0-1 and 2-3 across both rows, with sums 3 and 61. The first mean,
    // 0.75, would become 0 if it were cut off instead of rounded.
    zsr_train::GreyImage in{4, 2, {0, 1, 10, 10, 1, 1, 20, 21}};
    const zsr_train::GreyImage out = zsr_train::AreaDownscale2x(in);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 1);
    EXPECT_EQ(out.pixels, (std::vector<uint8_t>{1, 15}));  // (3 + 2) >> 2, (61 + 2) >> 2
}

TEST(ZsrTrain, TwoRunsGiveIdenticalBytesAndEveryClassIsCounted) {
    zsr_train::TrainOptions options;
    options.scenes = 2;
    options.sceneSize = 96;
    options.jpegQualities = {25};
    const zsr_train::TrainResult a = zsr_train::Train(options), b = zsr_train::Train(options);
    EXPECT_EQ(zsr_train::SerializeTables(*a.tables), zsr_train::SerializeTables(*b.tables));
    ASSERT_EQ(a.stats.size(), 4u);
    for (const zsr_train::TableStats& s : a.stats) {
        SCOPED_TRACE(s.name);
        // A class is either fitted or left at its fallback, so the two counts must add up to the
        // number of classes.
        EXPECT_EQ(s.fitted + s.fellBack, zsr::kClasses);
        EXPECT_GT(s.fellBack, 0);  // so few scenes leave classes without enough samples
    }
    // A class that fell back keeps the fixed coefficients.
    auto fallback = std::make_unique<zsr::Tables>();
    FillFallbacks(*fallback);
    int kept = 0;
    for (int c = 0; c < zsr::kClasses; ++c)
        kept += std::memcmp(a.tables->srParaD + c * zsr::kSRRecord,
                            fallback->srParaD + c * zsr::kSRRecord,
                            sizeof(float) * zsr::kSRRecord) == 0;
    // Checks both directions: a class that fell back must be unchanged to the bit, and a fitted
    // one must differ from its fixed coefficients somewhere. Entry 0 of the stats is SRParaD, the
    // table compared here.
    EXPECT_EQ(kept, a.stats[0].fellBack);
}

}  // namespace
