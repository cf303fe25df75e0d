/*
 * Drives the look-up-table cascade from a table built in memory through to window scores,
 * comparing each step with numbers worked out by hand. BuildLutTable packs stages into words, and
 * the loader checks them and expands them into one block. That block is then bound to a pair of
 * integral images and set to a scale, in that order, before a window can run. Each window first
 * gets a contrast factor, which the stage runners use to turn rectangle differences into bins and
 * bins into stage sums. The fixtures do this set-up once in Build, so their tests differ only in
 * which windows they run and how.
 */
#include "cascade/lut_cascade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cascade_fixture.h"
#include "mmem/zf_cv_alloc.h"

namespace {

using namespace lutcascade;
using cascadetest::Feature;
using cascadetest::Integrals;

// FreeCascade takes the address of the pointer, so the deleter passes that of its own copy. The
// null pool must match the one Load allocates with.
struct CascadeDeleter {
  void operator()(ScaledLutCascade* c) const { FreeCascade(&c, nullptr); }
};
using CascadePtr = std::unique_ptr<ScaledLutCascade, CascadeDeleter>;

// A refused table gives an empty pointer, so tests assert on the result before they touch the
// cascade.
CascadePtr Load(const std::vector<int32_t>& table, int32_t n) {
  return CascadePtr(zfLoadHidScaledHaarCascade(table.data(), table.size(), n, nullptr));
}

// The root is rounded down over the full 64-bit range. Values such as 2^60 - 1 catch a
// floating-point short cut: a double rounds it to 2^60, whose root is 2^30, one too many.
TEST(LutCascadeTest, IntegerSquareRoot) {
  struct Case {
    uint64_t value;
    uint32_t root;
  };
  const Case cases[] = {{0, 0},
                        {15, 3},
                        {16, 4},
                        {uint64_t{1} << 40, 1u << 20},
                        {(uint64_t{1} << 40) - 1, (1u << 20) - 1},
                        {(uint64_t{1} << 60) - 1, (1u << 30) - 1},
                        {99999999999ull, 316227},
                        {~uint64_t{0}, 0xFFFFFFFFu},
                        {uint64_t{0xFFFFFFFE} * 0xFFFFFFFE, 0xFFFFFFFEu}};
  // The value goes in as two 32-bit halves, low word first.
  for (const auto& c : cases) EXPECT_EQ(zfSqrt64(uint32_t(c.value), uint32_t(c.value >> 32)), c.root) << c.value;
}

// Inner-window corners and areas at ratio 1.15 from exponent 3, for both window sizes.
TEST(LutCascadeTest, InnerWindowPerScale) {
  // The inner window is the window less one pixel on each side, scaled and rounded to nearest. For
  // 20 x 14 at scale 0 the factor is 1.15^3 = 1.520875: border 1.52 gives 2, width 18 x 1.520875 =
  // 27.4 gives 27, and height 12 x 1.520875 = 18.3 gives 18.
  struct Case {
    int32_t width, height, scales;
    int32_t border[6], w[6], h[6];
  };
  const Case cases[] = {
      {20, 14, 5, {2, 2, 2, 2, 3}, {27, 31, 36, 42, 48}, {18, 21, 24, 28, 32}},
      {19, 12, 6, {2, 2, 2, 2, 3, 3}, {26, 30, 34, 39, 45, 52}, {15, 17, 20, 23, 27, 31}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    TableStage stage;
    // The corners depend on the window size and not on the features, but a table without stages is
    // refused, so one small feature is put in.
    stage.features.push_back(Feature(4, {0, 0, 2, 2}, {2, 0, 2, 2}, 0, 1));
    const auto table = BuildLutTable(c.width, c.height, {stage}, 4);
    auto cascade = Load(table, c.scales);
    ASSERT_TRUE(cascade);
    Integrals image(72, 65);
    zfInitialOneTimeForSetImages(cascade.get(), &image.sum, &image.sqsum, 1.15f, c.scales, 3);
    for (int32_t s = 0; s < c.scales; ++s) {
      SCOPED_TRACE(testing::Message() << "scale " << s);
      const int32_t row = 73, b = c.border[s];
      EXPECT_EQ(cascade->windowArea[s], c.w[s] * c.h[s]);
      // Corners run top left, top right, bottom left, bottom right, as element indices into the
      // 73-wide integral image. For 20 x 14 at scale 0 they are 148, 175, 1462 and 1489.
      EXPECT_EQ(cascade->sumCorners[0][s], b * row + b);
      EXPECT_EQ(cascade->sumCorners[1][s], b * row + b + c.w[s]);
      EXPECT_EQ(cascade->sumCorners[2][s], (b + c.h[s]) * row + b);
      EXPECT_EQ(cascade->sumCorners[3][s], (b + c.h[s]) * row + b + c.w[s]);
      // Both integral images have the same dimensions, so a corner has the same index in each.
      EXPECT_EQ(cascade->sqsumCorners[3][s], cascade->sumCorners[3][s]);
    }
  }
}

TEST(LutCascadeTest, LoadedBlockEndsWithThePerScaleBlocks) {
  TableStage stage;
  stage.features = {Feature(1, {0, 0, 4, 4}, {0, 0, 4, 2}, 0, 1), Feature(3, {0, 0, 4, 4}, {1, 1, 2, 2}, 0, 1)};
  const auto table = BuildLutTable(20, 14, {stage}, 4);
  EXPECT_EQ(table[3], 32 + 48);
  // This size counts the four per-scale blocks asked for in BuildLutTable. The load below asks for
  // five, so the end of the block is measured with zfLoadedCascadeBytes and not with this word.
  EXPECT_EQ(table[0], 420 + 36 + 2 * 268 + 4 * 80);
  auto cascade = Load(table, 5);
  ASSERT_TRUE(cascade);
  const int64_t bytes = zfLoadedCascadeBytes(table.data(), table.size(), 5);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(cascade->scaleBlocks) + 5 * 80,
            reinterpret_cast<uint8_t*>(cascade.get()) + bytes);
  EXPECT_EQ(cascade->stageCount, 1);
  EXPECT_EQ(cascade->scaleCount, 5);
  // Counts are indexed by type - 1, so entry 0 is type 1 and entry 2 is type 3.
  EXPECT_EQ(cascade->stages[0].typeCounts[0], 1);
  EXPECT_EQ(cascade->stages[0].typeCounts[2], 1);
  // Only the type-3 feature has an R1 starting at x = 1, so this shows that it kept its place
  // after the type-1 feature and that its bytes were copied intact.
  EXPECT_EQ(cascade->stages[0].features[1].rects[1][0], 1);

  // A pool too small for the block gives null.
  std::vector<uint8_t> small(256);
  MHandle pool = MMemMgrCreate(small.data(), uint32_t(small.size()));
  EXPECT_EQ(zfLoadHidScaledHaarCascade(table.data(), table.size(), 5, pool), nullptr);
}

// Each case spoils one thing in a table that validates, so a refusal can only come from that one
// change. The size query and the loader must both refuse, the first with -1 and the second with
// null.
TEST(LutCascadeTest, DamagedTablesAreRefused) {
  TableStage stage;
  stage.threshold = -5;
  stage.features = {Feature(2, {0, 0, 9, 9}, {3, 0, 3, 4}, 0, 1)};  // B = (0, 0, 9, 4)
  const auto good = BuildLutTable(12, 8, {stage}, 4);
  ASSERT_STREQ(ValidateLutTable(good.data(), good.size()), "");
  struct Case {
    const char* name;
    size_t word;
    int32_t value;
    int32_t extraWords;
    int32_t scales;
  };
  // Words 14 and 15 pack R0 and R1 as x, y, w, h from the low byte up. Moving R1 to x = 10 with
  // width 3 ends at 13 in a 12-wide window. Giving R0 width 3, equal to R1's, turns the bands
  // upright, so B starts at y = 0 - 4 = -4.
  const Case cases[] = {
      {"stage count not the sum of the type counts", 6, 2, 0, 1},
      {"negative type count", 8, -1, 0, 1},
      {"loaded size not matching the counts", 0, 9999, 0, 1},
      {"per-scale block bytes not matching", 3, 48, 0, 1},
      {"no stages", 1, 0, 0, 1},
      {"negative per-scale block count", 2, -4, 0, 1},
      {"rectangle past the window's right edge", 15, 10 | 3 << 16 | 4 << 24, 0, 1},
      {"middle band above the window (type 2 upright)", 14, 3 << 16 | 9 << 24, 0, 1},
      {"a word too many", 0, 0, 1, 1},
      {"a word missing", 0, 0, -1, 1},
      {"no scales", 0, 0, 0, 0},
      {"nine scales", 0, 0, 0, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = good;
    // The length and scale-count cases carry word 0 and value 0 as fillers. Writing those would
    // zero the loaded size, and the table would be refused for the wrong reason.
    if (c.extraWords == 0 && c.scales == 1) table[c.word] = c.value;
    if (c.extraWords > 0) table.push_back(0);
    if (c.extraWords < 0) table.pop_back();
    EXPECT_EQ(zfLoadedCascadeBytes(table.data(), table.size(), c.scales), -1);
    EXPECT_EQ(zfLoadHidScaledHaarCascade(table.data(), table.size(), c.scales, nullptr), nullptr);
  }
}

// Which rectangle a type builds from the stored bytes, at scale 1 and scale 2.
TEST(LutCascadeTest, FeatureRectanglesPerType) {
  struct Case {
    int32_t type;
    std::array<uint8_t, 4> r0, r1;
    int32_t outer[4];  // x, y, w, h of B (C for type 3), unscaled
  };
  // R0's height is 0 in these rows and the tables still validate: the outer size comes from R1,
  // while R0's width only picks the direction. In the first type-2 row the widths match, so B
  // starts one R1 height higher, at 3 - 2 = 1, and is 3 x 2 = 6 tall. In the second they differ,
  // so B starts one R1 width to the left, at 4 - 3 = 1, and is 9 wide.
  const Case cases[] = {
      {1, {1, 1, 3, 0}, {1, 2, 3, 2}, {1, 1, 3, 4}},  // w1 = w0: height doubled
      {1, {1, 1, 4, 0}, {1, 2, 3, 2}, {1, 1, 6, 2}},  // else width doubled
      {2, {0, 0, 3, 0}, {2, 3, 3, 2}, {2, 1, 3, 6}}, {2, {0, 0, 4, 0}, {4, 3, 3, 2}, {1, 3, 9, 2}},
      {3, {0, 0, 0, 0}, {2, 3, 3, 2}, {2, 3, 6, 4}}, {4, {0, 1, 3, 0}, {4, 3, 3, 2}, {0, 1, 3, 2}},
      {4, {0, 1, 5, 0}, {4, 3, 3, 2}, {0, 1, 2, 3}},  // transposed
      {5, {1, 0, 2, 0}, {2, 3, 2, 2}, {1, 0, 2, 6}}, {6, {1, 0, 1, 0}, {2, 3, 2, 2}, {1, 0, 8, 2}},
  };
  for (const auto& c : cases) {
    // Whole factors leave nothing to round, so the expected corners are plain multiples of the
    // stored bytes.
    for (uint32_t factor : {1u << 24, 2u << 24}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " outer " << c.outer[0] << "," << c.outer[1] << " factor "
                                      << (factor >> 24));
      TableStage stage;
      stage.features = {Feature(c.type, c.r0, c.r1, 0, 1)};
      const auto table = BuildLutTable(20, 14, {stage}, 4);
      ASSERT_STREQ(ValidateLutTable(table.data(), table.size()), "");
      auto cascade = Load(table, 1);
      ASSERT_TRUE(cascade);
      Integrals image(60, 40);
      const uint32_t factors[1] = {factor};
      zfInitialOneTimeForSetImages(cascade.get(), &image.sum, &image.sqsum, 1.0f, 1, 0);
      zfInitialSetImagesFix(cascade.get(), &image.sum, &image.sqsum, factors, 1, 0);
      // The corners in current are read only after scale 0 has been selected here.
      zfSetImagesForHaarClassifierCascade(cascade.get(), 0);
      const int32_t k = int32_t(factor >> 24), row = 61;
      const int32_t* cur = cascade->stages[0].features[0].current;
      const int32_t x = c.outer[0] * k, y = c.outer[1] * k, w = c.outer[2] * k, h = c.outer[3] * k;
      // Entries 0 to 3 are the outer rectangle's corners and 4 to 7 are A's, each top left to
      // bottom right. For the first type-2 row at factor 2, B is (4, 2, 6, 12), giving 126, 132,
      // 858 and 864, while A runs from 370 to 620.
      EXPECT_EQ(cur[0], y * row + x);
      EXPECT_EQ(cur[1], y * row + x + w);
      EXPECT_EQ(cur[2], (y + h) * row + x);
      EXPECT_EQ(cur[3], (y + h) * row + x + w);
      EXPECT_EQ(cur[4], c.r1[1] * k * row + c.r1[0] * k) << "A at R1";
      EXPECT_EQ(cur[7], (c.r1[1] + c.r1[3]) * k * row + (c.r1[0] + c.r1[2]) * k);
    }
  }
}

// The scaled value must be clamped to 0..47 before it indexes the 48-entry look-up table. The
// large rows fail if a product is cut to 32 bits or overflows 64, since the sign could flip and
// choose the opposite end. A k of 2^27 is the largest factor, that of a window whose root is 1.
TEST(LutCascadeTest, BinsClampAndDoNotWrap) {
  struct Case {
    int64_t value;
    uint32_t k;
    int32_t offset, scale, bin;
  };
  const Case cases[] = {
      {0, 1 << 20, 0, 1 << 20, 0},
      {1 << 14, 1, 0, 5 << 20, 5},           // (2^14 >> 14) x 5 x 2^20 >> 20
      {-(1 << 20), 1 << 20, 0, 1 << 20, 0},  // below 0: bin 0
      {1 << 30, 1 << 20, 0, 1 << 20, 47},    // above 47: bin 47
      // 4,000,000 x 2^27 wraps a 32-bit word to a negative number; in 64 bits it is large.
      {4000000, 1u << 27, 0, 1 << 10, 47},
      {-4000000, 1u << 27, 0, 1 << 10, 0},
      {int64_t{1} << 30, 1u << 27, 0, std::numeric_limits<int32_t>::max(), 47},  // product beyond 64 bits
      {int64_t{1} << 30, 1u << 27, 0, std::numeric_limits<int32_t>::min(), 0},
      {int64_t{1} << 40, 1u << 27, 0, 1, 47},
      {-(int64_t{1} << 40), 1u << 27, 0, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LutBin(c.value, c.k, c.offset, c.scale), c.bin) << c.value << " k " << c.k;
}

// A 10 x 8 image, a 6 x 4 window at scale 1 (inner window 4 x 2 at (1, 1)), a type-1 and a
// type-4 feature. Factors, bins and sums worked out by hand from the pixels.
struct HandTable : ::testing::Test {
  Integrals image{10, 8};
  std::vector<int32_t> table;
  // Declared last, so it is destroyed first, while the images it was bound to still exist.
  CascadePtr cascade;

  void Build(int32_t stages) {
    // The cast wraps values above 255: pixel (9, 7) is 243 + 35 = 278, stored as 22. Sums worked
    // out by hand must use the wrapped pixels.
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 10; ++x)
        image.at(x, y) = uint8_t(x * x * 3 + y * 5 + (x * y) % 7 + ((x + y) % 3 ? 0 : 17));
    image.Integrate();
    TableStage first, second;
    first.threshold = 14000;
    // Listed type 4 first: the table stores type 1 first all the same.
    first.features = {Feature(4, {0, 0, 3, 4}, {3, 0, 3, 4}, 0, 800),
                      Feature(1, {0, 0, 6, 4}, {0, 0, 6, 2}, -200000000, 4000)};
    // A stage passes only on a sum strictly above its threshold, so 3999 lets a look-up value of
    // exactly 4000 through.
    second.threshold = 3999;
    second.features = {Feature(4, {0, 0, 3, 4}, {3, 0, 3, 4}, 0, 800)};
    std::vector<TableStage> list = {first};
    if (stages == 2) list.push_back(second);
    table = BuildLutTable(6, 4, list, 4);
    cascade = Load(table, 1);
    ASSERT_TRUE(cascade);
    // The order matters: first the images and window geometry, then the features with their
    // factors, and last the choice of scale 0 for the window factor and for the features.
    zfInitialOneTimeForSetImages(cascade.get(), &image.sum, &image.sqsum, 1.0f, 1, 0);
    zfInitialSetImagesFix(cascade.get(), &image.sum, &image.sqsum, cascadetest::UnitFactors(), 1, 0);
    zfOneTimeForSetImages(cascade.get(), 0);
    zfSetImagesForHaarClassifierCascade(cascade.get(), 0);
  }

  // All 25 windows in row order with their factors.
  void Windows(std::vector<int32_t>& offsets, std::vector<uint32_t>& factors) {
    // A 6 x 4 window fits a 10 x 8 image at 10 - 6 + 1 = 5 columns and 8 - 4 + 1 = 5 rows.
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 5; ++x) {
        uint32_t k = 0;
        ASSERT_EQ(zfRunPositionTb(cascade.get(), image.Offset(x, y), &k), 1);
        offsets.push_back(image.Offset(x, y));
        factors.push_back(k);
      }
  }
};

// Stage sums of the 25 windows (row by row) under the first stage, worked out by hand.
const int32_t kFirstStageSums[25] = {0,     7000, 13000, 17000, 18000, 3000,  11000, 15000, 18000,
                                     17000, 2000, 10000, 14000, 18000, 1000,  3000,  10000, 14000,
                                     18000, 2000, 7000,  13000, 17000, 20000, 3000};

TEST_F(HandTable, FactorsOfHandPickedWindows) {
  Build(1);
  // The factor is 2^27 divided by the root and rounded down, so 134217728 / 151 gives 888859. The
  // 8 in the sum below is the area of the 4 x 2 inner window.
  struct Case {
    int32_t x, y;
    uint32_t factor;
  };
  // (0, 0): inner sum 314, squares 15176, 8 x 15176 - 314^2 = 22812, root 151.
  const Case cases[] = {{0, 0, 888859}, {2, 1, 543391}, {4, 4, 375960}, {1, 3, 615677}};
  for (const auto& c : cases) {
    uint32_t k = 0;
    EXPECT_EQ(zfRunPositionTb(cascade.get(), image.Offset(c.x, c.y), &k), 1);
    EXPECT_EQ(k, c.factor) << c.x << "," << c.y;
  }
}

// At (0, 0) the factor is 888859. Type 4 is right half less left half, 788 - 236 = 552; 552 x
// 888859 >> 14 is 29946, and x 800 >> 20 gives bin 22, worth 2000. Type 1 is top less bottom, 443
// - 581 = -138; subtracting the offset of -200000000 from the product leaves 77337458, >> 14 is
// 4720, and x 4000 >> 20 gives bin 18, worth -2000. The stage sum is 0, the first entry of
// kFirstStageSums.
TEST_F(HandTable, OneStageSumsSurvivorsAndScores) {
  Build(1);
  std::vector<int32_t> offsets;
  std::vector<uint32_t> factors;
  Windows(offsets, factors);
  std::vector<int32_t> sums(25);
  // Starting at 100 shows that the runner adds its margins to the scores already there.
  std::vector<int64_t> scores(25, 100);
  // The count is both input and output: it goes in as the number of windows and comes back as the
  // number saved. The 99 shows that survivors is overwritten.
  uint32_t survivors = 99, count = 25;
  zfRunLookTbOrigin(cascade.get(), scores.data(), nullptr, offsets.data(), factors.data(), sums.data(), &survivors,
                    &count, nullptr, nullptr);
  // Sums above 14000 survive; the two windows at exactly 14000 do not.
  std::vector<int32_t> expected;
  std::vector<int64_t> expectedScores;
  for (int i = 0; i < 25; ++i)
    if (kFirstStageSums[i] > 14000) {
      expected.push_back(image.Offset(i % 5, i / 5));
      expectedScores.push_back(100 + kFirstStageSums[i] - 14000);
    }
  ASSERT_EQ(survivors, 9u);
  EXPECT_EQ(count, 0u) << "no save buffer: the count word is cleared";
  // Survivors are moved to the front of the arrays in their original order, so only the first nine
  // entries mean anything now.
  EXPECT_EQ(std::vector<int32_t>(offsets.begin(), offsets.begin() + 9), expected);
  EXPECT_EQ(std::vector<int64_t>(scores.begin(), scores.begin() + 9), expectedScores);

  // The state member keeps every window and its margin.
  std::vector<int32_t> all;
  std::vector<uint32_t> allFactors;
  // The run above compacted its arrays in place, so the full window list has to be built again.
  Windows(all, allFactors);
  // The 7s must vanish: unlike the runner above, this one overwrites the margins and does not add
  // to them.
  std::vector<int64_t> margins(25, 7);
  zfRunLookTbOrigin_State(cascade.get(), margins.data(), all.data(), allFactors.data(), sums.data(), 25);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(margins[i], kFirstStageSums[i] - 14000) << i;
}

TEST_F(HandTable, TwoStagesAndTheSingleWindowAgree) {
  Build(2);
  std::vector<int32_t> offsets;
  std::vector<uint32_t> factors;
  Windows(offsets, factors);
  std::vector<int32_t> sums(25);
  std::vector<int64_t> scores(25, 0);
  uint32_t survivors = 0, count = 25;
  zfRunLookTbOrigin(cascade.get(), scores.data(), nullptr, offsets.data(), factors.data(), sums.data(), &survivors,
                    &count, nullptr, nullptr);
  // The score is the sum of the margins over both stages. Window (3, 0) has 17000 - 14000 = 3000
  // from the first and 5000 - 3999 = 1001 from the second, which makes 4001.
  struct Survivor {
    int32_t x, y;
    int64_t score;
  };
  // Second stage: the type-4 look-up value must exceed 3999 (bin 24 and up).
  const Survivor expected[] = {{3, 0, 4001}, {2, 1, 1001}, {3, 1, 4001}, {3, 2, 5001},
                               {3, 3, 5001}, {2, 4, 3001}, {3, 4, 6001}};
  ASSERT_EQ(survivors, 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(offsets[i], image.Offset(expected[i].x, expected[i].y)) << i;
    EXPECT_EQ(scores[i], expected[i].score) << i;
  }
  // One window at a time: rejected at stage 1, at stage 2, or passing with the same score.
  struct Single {
    int32_t x, y, result;
    int64_t score;
  };
  // The result is the number of the rejecting stage, counted from 1, or -1 for a pass. Window (2,
  // 2) sums to exactly 14000 and fails stage 1. Window (4, 0) fails stage 2 and keeps the 4000 it
  // earned in stage 1.
  const Single singles[] = {{0, 0, 1, 0}, {2, 2, 1, 0}, {4, 0, 2, 4000}, {3, 4, -1, 6001}, {2, 1, -1, 1001}};
  for (const auto& s : singles) {
    int64_t score = -1;
    EXPECT_EQ(zfRunHaarClassifierCascade(cascade.get(), s.x, s.y, &score), s.result) << s.x << "," << s.y;
    EXPECT_EQ(score, s.score) << s.x << "," << s.y;
  }
}

TEST_F(HandTable, FlatWindowHasNoFactor) {
  Build(1);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 10; ++x) image.at(x, y) = 90;
  // Integrate refills the same buffers, so the cascade bound in Build sees the new pixels without
  // being bound again.
  image.Integrate();
  uint32_t k = 12345;
  // Eight inner pixels of 90 give 8 x 64800 - 720^2 = 0. With a root of 0 there is nothing to
  // divide by, so the call returns 0 and leaves the factor alone; the single-window call likewise
  // leaves the score.
  EXPECT_EQ(zfRunPositionTb(cascade.get(), image.Offset(1, 1), &k), 0);
  EXPECT_EQ(k, 12345u);
  int64_t score = 77;
  EXPECT_EQ(zfRunHaarClassifierCascade(cascade.get(), 1, 1, &score), 0);
  EXPECT_EQ(score, 77);
}

// A 12 x 10 image and eight one-feature stages, bound at scale 1; every stage passes everything
// unless the first is given a threshold of its own.
struct LutCascadeBatchTest : ::testing::Test {
  Integrals image{12, 10};
  std::vector<int32_t> table;
  CascadePtr cascade;

  // Look-up values lie between -20000 and 27000, so a threshold of -1000000 passes any window and
  // 1000000 rejects any.
  void Build(int32_t firstThreshold = -1000000) {
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 12; ++x) image.at(x, y) = uint8_t((x * 37 + y * 11) % 251);
    image.Integrate();
    std::vector<TableStage> stages(8);
    for (auto& s : stages) {
      s.threshold = -1000000;
      s.features = {Feature(4, {0, 0, 2, 3}, {2, 0, 2, 3}, 0, 1 << 10)};
    }
    stages[0].threshold = firstThreshold;
    table = BuildLutTable(6, 4, stages, 4);
    cascade = Load(table, 1);
    ASSERT_TRUE(cascade);
    zfInitialOneTimeForSetImages(cascade.get(), &image.sum, &image.sqsum, 1.0f, 1, 0);
    zfInitialSetImagesFix(cascade.get(), &image.sum, &image.sqsum, cascadetest::UnitFactors(), 1, 0);
    zfOneTimeForSetImages(cascade.get(), 0);
    zfSetImagesForHaarClassifierCascade(cascade.get(), 0);
  }
};

// Eight stages that pass everything: the callback and the save buffer.
TEST_F(LutCascadeBatchTest, CallbackStopAndSaveBuffer) {
  Build();
  struct Case {
    int32_t stopAfter;  // stage calls before the callback says stop; -1 never
    uint32_t survivors, saved;
    int32_t calls;
  };
  // The callback is asked once after each stage, and a stop drops all survivors. Windows are saved
  // at the sixth stage: stopping on the fourth call saves none, while stopping on the seventh
  // still leaves four saved.
  const Case cases[] = {{-1, 4, 4, 8}, {0, 0, 0, 1}, {3, 0, 0, 4}, {6, 0, 4, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "stop after " << c.stopAfter);
    std::vector<int32_t> offsets = {image.Offset(0, 0), image.Offset(3, 2), image.Offset(5, 5), image.Offset(6, 1)};
    std::vector<uint32_t> factors(4);
    // Factors and offsets are made afresh for each case, because a run rearranges them.
    for (size_t i = 0; i < 4; ++i) ASSERT_EQ(zfRunPositionTb(cascade.get(), offsets[i], &factors[i]), 1);
    std::vector<int32_t> sums(4), save(4, -1);
    struct Calls {
      int32_t made = 0, stopAfter;
    } calls{0, c.stopAfter};
    auto callback = [](int32_t first, void* user) -> int32_t {
      auto* k = static_cast<Calls*>(user);
      EXPECT_EQ(first, 0);
      // The count before the increment is compared, so 0 stops on the first call and -1 can never
      // match.
      return k->made++ == k->stopAfter ? 1 : 0;
    };
    uint32_t survivors = 0, count = 4;
    zfRunLookTbOrigin_Mini(cascade.get(), 0, save.data(), offsets.data(), factors.data(), sums.data(), &survivors,
                           &count, callback, &calls);
    EXPECT_EQ(survivors, c.survivors);
    EXPECT_EQ(count, c.saved);
    EXPECT_EQ(calls.made, c.calls);
  }
  // The smile engine lowers the stage count: only those stages run.
  cascade->stageCount = 2;
  std::vector<int32_t> offsets = {image.Offset(0, 0)};
  std::vector<uint32_t> factors(1);
  zfRunPositionTb(cascade.get(), offsets[0], &factors[0]);
  std::vector<int32_t> sums(1), save(1, -1);
  int32_t calls = 0;
  uint32_t survivors = 0, count = 1;
  // Returning 0 lets the scan go on; the two calls counted show that the callback is also asked
  // after the last stage.
  zfRunLookTbOrigin_Mini(
      cascade.get(), 0, save.data(), offsets.data(), factors.data(), sums.data(), &survivors, &count,
      [](int32_t, void* user) { return ++*static_cast<int32_t*>(user), 0; }, &calls);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(survivors, 1u);
}

// A first stage that rejects every window ends the scan: the later stages never run, so the
// callback (asked after each stage with survivors) is never asked.
TEST_F(LutCascadeBatchTest, NoSurvivorEndsTheScan) {
  Build(1000000);
  std::vector<int32_t> offsets = {image.Offset(0, 0), image.Offset(3, 2), image.Offset(5, 5)};
  std::vector<uint32_t> factors(3);
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(zfRunPositionTb(cascade.get(), offsets[i], &factors[i]), 1);
  std::vector<int32_t> sums(3), save(3, -1);
  std::vector<int64_t> scores(3, 0);
  int32_t calls = 0;
  uint32_t survivors = 99, count = 3;
  zfRunLookTbOrigin(
      cascade.get(), scores.data(), save.data(), offsets.data(), factors.data(), sums.data(), &survivors, &count,
      [](int32_t, void* user) { return ++*static_cast<int32_t*>(user), 0; }, &calls);
  EXPECT_EQ(survivors, 0u);
  EXPECT_EQ(count, 0u) << "the sixth stage never ran, so nothing was saved";
  EXPECT_EQ(calls, 0);
  // The -1 fill must survive, which shows that the buffer itself was not written, beyond the count
  // being 0.
  EXPECT_EQ(save, std::vector<int32_t>(3, -1));
}

TEST(LutCascadeTest, IntegralImagesMatchTheirDefinition) {
  Integrals image(72, 65);
  for (int32_t y = 0; y < 65; ++y)
    for (int32_t x = 0; x < 72; ++x) image.at(x, y) = uint8_t(255 - (x * y) % 13);
  image.Integrate();
  // The totals are kept in 64 bits, yet they fit the 32-bit entries: 4680 pixels of at most 255^2
  // make no more than 304317000.
  int64_t sum = 0, squares = 0;
  for (int32_t y = 0; y < 65; ++y)
    for (int32_t x = 0; x < 72; ++x) sum += image.at(x, y), squares += image.at(x, y) * image.at(x, y);
  EXPECT_EQ(image.sums.back(), sum);
  EXPECT_EQ(image.squares.back(), squares);
  EXPECT_EQ(image.sums[0], 0);
  // Rows are 73 entries long, so this is entry (1, 1), which covers pixel (0, 0) alone.
  EXPECT_EQ(image.squares[73 + 1], 255 * 255);
}

TEST(LutCascadeTest, VersionRecords) {
  for (const CascadeVersion* v : {Zovanta_Smile_Detection_GetVersion(), Zovanta_Blink_Detection_GetVersion()}) {
    EXPECT_EQ(v->major, 1);
    EXPECT_EQ(v->minor, 5);
    EXPECT_EQ(v->build, 3000);
    EXPECT_EQ(v->revision, 64);
    EXPECT_STREQ(v->version, "1.5.3000.64");
    EXPECT_STREQ(v->date, "10/17/2008");
  }
  // Entries are powers of 1.15 with 24 fraction bits, cut to whole numbers: entry 3 is 1.15^3 =
  // 1.520875. The double table holds six decimals, so 1.15^5 appears as 2.011357.
  EXPECT_EQ(factorTable115[0], 1u << 24);
  EXPECT_EQ(factorTable115[3], uint32_t(1.520875 * (1 << 24)));
  EXPECT_DOUBLE_EQ(scale115[5], 2.011357);
}

}  // namespace
