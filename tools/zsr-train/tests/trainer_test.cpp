// The table generator: fallbacks, the blob's layout, and that it is deterministic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scenes.h"
#include "trainer.h"

namespace {

using zsr_train::FillFallbacks;

class ReleaseFonts : public ::testing::Environment {
    void TearDown() override { zsr_train::ReleaseSceneFonts(); }
};
const auto* const kReleaseFonts = ::testing::AddGlobalTestEnvironment(new ReleaseFonts);

TEST(ZsrTrainFallback, ReproducesTheFourTapResultOnASmoothRamp) {
    // A ramp 2x + 4y doubled by the fixed 4-tap interpolation; every 2 x 2 block recomputed
    // from its diamond with the fallback coefficients must give the same bytes.
    const int w = 24, h = 20;
    std::vector<uint8_t> low(size_t(w) * h), up(size_t(4 * w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) low[size_t(y) * w + x] = uint8_t(2 * x + 4 * y);
    zsr::ZSR_Bicubic_SeqBuf(low.data(), up.data(), w, h, w, 2 * w, 2 * h, 2 * w);
    auto tables = std::make_unique<zsr::Tables>();
    FillFallbacks(*tables);
    int blocks = 0;
    for (int y = 4; y < 2 * h - 6; y += 2)
        for (int x = 4; x < 2 * w - 6; x += 2) {
            uint8_t s[zsr::kDiamond];
            for (int i = 0; i < zsr::kDiamond; ++i)
                s[i] = up[size_t(y + 2 * zsr::kDiamondDy[i]) * 2 * w + size_t(x + 2 * zsr::kDiamondDx[i])];
            uint8_t block[2 * 2];
            zsr::ZSR_TrainingUpscaleDMD(block, s, 2, *tables);
            const size_t at = size_t(y) * 2 * w + x;
            ASSERT_EQ(block[0], up[at]) << y << "," << x;
            ASSERT_EQ(block[1], up[at + 1]) << y << "," << x;
            ASSERT_EQ(block[2], up[at + 2 * w]) << y << "," << x;
            ASSERT_EQ(block[3], up[at + 2 * w + 1]) << y << "," << x;
            ++blocks;
        }
    EXPECT_GT(blocks, 0);
}

TEST(ZsrTrainBlob, SerializesLittleEndianAndLoadsBack) {
    auto tables = std::make_unique<zsr::Tables>();
    FillFallbacks(*tables);
    tables->dcParaDb[zsr::kClasses * zsr::kDiamond - 1] = -2.f;
    const std::vector<uint8_t> blob = zsr_train::SerializeTables(*tables);
    ASSERT_EQ(blob.size(), size_t(1490944));
    // SRParaD[6] = 1.0f = 0x3F800000, stored low byte first.
    EXPECT_EQ((std::vector<uint8_t>(blob.begin() + 24, blob.begin() + 28)), (std::vector<uint8_t>{0, 0, 0x80, 0x3F}));
    EXPECT_EQ((std::vector<uint8_t>(blob.end() - 4, blob.end())), (std::vector<uint8_t>{0, 0, 0, 0xC0}));
    auto loaded = std::make_unique<zsr::Tables>();
    ASSERT_EQ(zsr::ZSR_LoadSRPara(blob.data(), blob.size(), loaded.get()), 1);
    EXPECT_EQ(std::memcmp(loaded.get(), tables.get(), sizeof(zsr::Tables)), 0);
}

TEST(ZsrTrainScenes, AreDeterministicAndNotBlank) {
    for (int index : {0, 1, 2, 5}) {
        SCOPED_TRACE(index);
        const zsr_train::GreyImage a = zsr_train::RenderScene(index, 128), b = zsr_train::RenderScene(index, 128);
        EXPECT_EQ(a.pixels, b.pixels);
        double mean = 0, var = 0;
        for (uint8_t p : a.pixels) mean += p;
        mean /= double(a.pixels.size());
        for (uint8_t p : a.pixels) var += (p - mean) * (p - mean);
        EXPECT_GT(std::sqrt(var / double(a.pixels.size())), 5.0);
    }
    EXPECT_NE(zsr_train::RenderScene(0, 64).pixels, zsr_train::RenderScene(1, 64).pixels);
}

TEST(ZsrTrainScenes, AreaDownscaleRoundsBlockMeans) {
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
        EXPECT_EQ(s.fitted + s.fellBack, zsr::kClasses);
        EXPECT_GT(s.fellBack, 0);  // so few scenes leave classes without enough samples
    }
    // A class that fell back keeps the fixed coefficients.
    auto fallback = std::make_unique<zsr::Tables>();
    FillFallbacks(*fallback);
    int kept = 0;
    for (int c = 0; c < zsr::kClasses; ++c)
        kept += std::memcmp(a.tables->srParaD + c * zsr::kSRRecord, fallback->srParaD + c * zsr::kSRRecord,
                            sizeof(float) * zsr::kSRRecord) == 0;
    EXPECT_EQ(kept, a.stats[0].fellBack);
}

}  // namespace
