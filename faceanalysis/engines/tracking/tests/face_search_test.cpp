#include "tracking/frame_search.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "micro_table.h"
#include "mmem/zf_cv_alloc.h"
#include "tracking/frame_pipeline.h"
#include "tracking/window_tests.h"

namespace {

using zftest::EngineFixture;

TEST(WindowTests, UniformWindowFailsBothPreFilters) {
  for (uint8_t grey : {1, 90, 255}) {
    SCOPED_TRACE(int(grey));
    EngineFixture engine(64, 64);
    engine.Paint([&](int, int) { return zftest::Colour{grey, 128, 128}; });
    FaceEngineState& s = engine.state();
    int32_t grid[12];
    PreCalculateSigFilter(grid, 20, s.sum);
    const auto* sum = reinterpret_cast<const int32_t*>(s.sum->pixels);
    EXPECT_EQ(zfSixSeg1_feature(grid, sum, 10 * 65 + 10), 0) << "sides 100g against 40g in the middle";
    fpzf_GetHaarEdgeSumMap(&s, 1);
    EXPECT_EQ(zfHaarEdge(s.uprightEdgeSum, 10, 10, 20, (20 * 20) >> 4, 1), 0);
    fpzf_GetHaarEdgeSumMap(&s, 2);
    EXPECT_EQ(zfHaarEdge(s.turnedEdgeSum, 10, 10, 20, (20 * 20) >> 4, 0), 0);
  }
}

TEST(WindowTests, EdgesPassTheEdgeTest) {
  // Horizontal dark lines every 6 rows: the upright line detector fires, the turned one does not.
  EngineFixture engine(64, 64);
  engine.Paint([](int, int y) { return zftest::Colour{uint8_t(y % 6 < 2 ? 20 : 200), 128, 128}; });
  FaceEngineState& s = engine.state();
  fpzf_GetHaarEdgeSumMap(&s, 1);
  fpzf_GetHaarEdgeSumMap(&s, 2);
  EXPECT_EQ(zfHaarEdge(s.uprightEdgeSum, 10, 10, 20, 25, 1), 1);
  EXPECT_EQ(zfHaarEdge(s.turnedEdgeSum, 10, 10, 20, 25, 0), 0);
}

TEST(CascadeEvaluation, BinsAreClamped) {
  const LutBinPair bin{8192 - (0 - 385024), 1 << 21};  // bin 24 from v = 0 on
  struct Case {
    int64_t value;
    int32_t bin;
  };
  const Case cases[] = {{-1, 23}, {0, 24}, {16383, 24}, {16384, 25}, {-(int64_t{1} << 40), 0}, {int64_t{1} << 40, 47},
                        {int64_t{3} << 31, 47}};
  for (const auto& c : cases) EXPECT_EQ(zf::FeatureBin(c.value, bin), c.bin) << c.value;
}

TEST(CascadeEvaluation, StageMarginOfOnePassesZeroRejects) {
  struct Case {
    int32_t lut, stageWord;
    bool face;
    int32_t score;
  };
  // One stage of one feature whose look-up table holds lut everywhere: margin = lut - (word - 358).
  const Case cases[] = {{1000, 1357, true, 0}, {1000, 1358, false, 0}, {5000, 358, true, 4}, {-1, 358, false, 0}};
  for (const auto& c : cases) {
    zftest::MicroFeature f{1, {2, 3, 8, 5}, {0, 3, 4, 5}};
    f.lut = c.lut;
    const auto table = zftest::MicroTable({{f}}, 20, c.stageWord);
    LutHaarCascade* cascade = fpzf_LoadLUTHidCascade(nullptr, table.data(), table.size(), 1);
    ASSERT_NE(cascade, nullptr);
    std::vector<int32_t> sum(30 * 30, 0);
    CvMat mat = cvMat(30, 30, CV_32SC1, sum.data());
    fpzf_zfInitialCascade(cascade, &mat, &mat);
    const zf::CascadeVerdict v = zf::EvaluateWindow(*cascade, sum.data(), 31, 0, 0, 1);
    EXPECT_EQ(v.face, c.face) << c.lut << " " << c.stageWord;
    EXPECT_EQ(v.score, c.score);
    void* block = cascade;
    zf_cvFree(nullptr, &block);
  }
}

TEST(FrameSearch, LargestScaleAndFaceLevels) {
  struct Case {
    const char* what;
    int32_t W, H, levels;
    int32_t level0;
    double s0;
  };
  // 100 x 100: m = 4.95, s0 = 1.2^8 = 4.30 (windows of 86), level 10 - 1 - 8 = 1.
  const Case cases[] = {
      {"100 x 100", 100, 100, 10, 1, 4.2998},
      {"560 x 420", 560, 420, 17, 0, 18.4884},
      {"22 pixels: scale 1 only", 22, 100, 10, 9, 1.0},
      {"21 pixels: nothing to search", 21, 100, 10, 10, 1 / 1.2},
  };
  for (const auto& c : cases) {
    int32_t level0;
    double s0;
    zf::LargestScale(c.W, c.H, c.levels, &level0, &s0);
    EXPECT_EQ(level0, c.level0) << c.what;
    EXPECT_NEAR(s0, c.s0, 1e-3) << c.what;
  }
  EXPECT_EQ(int(20 * 4.29981696 + 0.5), 86);
  struct FaceCase {
    const char* what;
    int32_t size, level;
  };
  // From level 1 at 4.30: sizes in window units 20 x 1.2^k.
  const FaceCase faces[] = {{"near a scale", 60, 3}, {"nearer the larger of two scales", 33, 6},
                            {"larger than the largest", 200, 0}};
  for (const auto& f : faces) EXPECT_EQ(zf::FaceLevel(f.size, 1, 4.29981696), f.level) << f.what;
  // From 5.0: a face of 110 (5.5) lies exactly between 5.0 and 6.0 and takes the smaller scale.
  EXPECT_EQ(zf::FaceLevel(110, 3, 5.0), 3);
  EXPECT_EQ(zf::FaceLevel(111, 3, 5.0), 2);
}

// Whole frames on drawn pictures: what the search does around tracked faces and small pictures.
TEST(FrameSearch, TinyPictureRunsNoSearch) {
  EngineFixture engine(21, 60, 3);
  engine.Paint([](int x, int y) { return zftest::Colour{uint8_t((x * 37 + y * 11) & 0xFF), 128, 128}; });
  ASSERT_TRUE(zf::ComputeIntegrals(engine.pool(), engine.state()));
  CvMemStorage* storage = zf::CreateSequenceStorage();
  const uint64_t before = engine.PoolFreeBytes();
  EXPECT_EQ(fpzf_zfHaarDetectObjects(engine.pool(), &engine.list(), &engine.state(), engine.handle()->cascade,
                                     &engine.result(), storage, 1, nullptr, nullptr),
            0);
  EXPECT_EQ(engine.list().count, 0);
  EXPECT_EQ(engine.PoolFreeBytes(), before);
  zf::ReleaseSequenceStorage(&storage);
}

}  // namespace
