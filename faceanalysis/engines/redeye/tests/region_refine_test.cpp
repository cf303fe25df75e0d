/*
 * Tests the steps that decide whether a labelled region is a compact spot or part of a larger area
 * of similar colour. Expansion floods outwards from a region over small colour steps and stores
 * the size it reached in the record, and the size filter then removes regions that grew too large;
 * the pipeline test runs the refinement as one call. Growth differs in that it adds pixels to the
 * label map itself. The calls work on a caller-supplied scratch buffer, sized here at one byte per
 * pixel.
 */
#include "redeye/region_refine.h"

#include <gtest/gtest.h>

#include "label_fixture.h"

namespace {

using namespace redeye;
using redeyetest::LabelFixture;
using redeyetest::Ycc;

constexpr Ycc kRed{80, 120, 180};

// The rectangle must lie inside the size x size picture, since the loops index the rows without a
// bounds check.
std::vector<std::string> Patch(int32_t size, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  std::vector<std::string> rows(size_t(size), std::string(size_t(size), '.'));
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) rows[size_t(y)][size_t(x)] = '#';
  return rows;
}

TEST(RegionRefine, ExpansionMeasuresTheColourContinuousPatch) {
  struct Case {
    const char* name;
    Ycc around;
    bool leaks;
  };
  // A step has to stay below 6: the fading red differs by 4, 2 and 4 in Y, Cb and Cr and is
  // flooded, while a difference of exactly 6 in luma or in Cr stops the expansion.
  const Case cases[] = {
      {"same red all around", kRed, true},
      {"red fading within the steps", Ycc{84, 122, 176}, true},
      {"skin 6 darker", Ycc{86, 120, 180}, false},
      {"chroma 6 apart", Ycc{80, 120, 174}, false},
  };
  for (const Case& c : cases) {
    LabelFixture f(Patch(40, 18, 18, 3, 3), 100, c.around);
    f.Paint(kRed);
    f.Label(8);
    std::vector<uint8_t> scratch(40 * 40);
    EXPECT_EQ(TRegionLabel_RegionExpand_4YUV(f.pool_.get(), &f.label_, f.image_.bytes.data(), scratch.data(), 6, 6, 200,
                                             0, 16),
              0);
    const TRegion& r = f.Region(0);
    if (c.leaks) {
      // Reaching any one of the three limits marks a leak, so the test does not depend on which of
      // them the flood meets first.
      EXPECT_TRUE(r.nArea >= 200 || r.nRight - r.nLeft >= 16 || r.nBottom - r.nTop >= 16) << c.name;
    } else {
      EXPECT_EQ(r.nArea, 9) << c.name;
      EXPECT_EQ(r.nLeft, 18) << c.name;
      EXPECT_EQ(r.nBottom, 20) << c.name;
    }
    // The map is not changed by the expansion.
    EXPECT_EQ(f.At(17, 19), 0) << c.name;
    EXPECT_EQ(f.At(19, 19), 1) << c.name;
    EXPECT_EQ(f.pool_.Blocks(), 3u) << c.name;
  }
}

TEST(RegionRefine, PipelineDropsRegionsThatLeakAndKeepsCompactOnes) {
  struct Case {
    const char* name;
    Ycc around;
    int32_t result, area;
  };
  const Case cases[] = {
      {"red background", kRed, -1, 0},
      {"dark skin around", Ycc{120, 115, 150}, 1, 9},
  };
  for (const Case& c : cases) {
    LabelFixture f(Patch(40, 18, 18, 3, 3), 100, c.around);
    f.Paint(kRed);
    f.Label(8);
    std::vector<uint8_t> scratch(40 * 40);
    EXPECT_EQ(
        TRegionLabel_RegionRefine_Optimized(f.pool_.get(), &f.label_, f.image_.bytes.data(), scratch.data(), 6, 6),
        c.result)
        << c.name;
    // With a result of -1 no region is left, so there is no area to check.
    if (c.result > 0) {
      EXPECT_EQ(f.Region(0).nArea, c.area) << c.name;
    }
  }
}

TEST(RegionRefine, RegionsAtTheLimitsAreNotExaminedAndThenRemoved) {
  struct Case {
    const char* name;
    int32_t w, h;
  };
  // Each case reaches one limit only: 17 x 1 has extent 16 but area 17, while 14 x 15 has area 210
  // but extents 13 and 14.
  for (const Case& c : {Case{"extent 16", 17, 1}, Case{"area 210", 14, 15}}) {
    LabelFixture f(Patch(40, 5, 5, c.w, c.h), 100, Ycc{120, 115, 150});
    f.Paint(kRed);
    f.Label(8);
    // Red neighbours that an examined region would take in.
    f.image_.Set(4, 5, kRed);
    std::vector<uint8_t> scratch(40 * 40);
    TRegionLabel_RegionExpand_4YUV(f.pool_.get(), &f.label_, f.image_.bytes.data(), scratch.data(), 6, 6, 200, 0, 16);
    EXPECT_EQ(f.Region(0).nArea, c.w * c.h) << c.name;
    EXPECT_EQ(TRegionLabel_RemoveRegionSize(f.pool_.get(), &f.label_, 200, 0, 16, 1), 0) << c.name;
  }
}

TEST(RegionRefine, ExpansionWithoutASeedOnTheCentreRowLeavesTheRegion) {
  // The whole picture is the same red, so a flood from either dot would cover all 30 pixels. An
  // area that stays at 2 shows that none started: the box spans rows 0 to 4, and its centre row 2
  // is empty.
  LabelFixture f({"#.....", "......", "......", "......", ".....#"}, 100, kRed);
  f.Label(8);
  // Make the two dots one region whose centre row holds none of its pixels.
  f.label_.pLabelMap[4 * 6 + 5] = 1;
  TRegion& r = f.label_.pRegions[0];
  r.nArea = 2, r.nLeft = 0, r.nTop = 0, r.nRight = 5, r.nBottom = 4;
  f.label_.nCount = 1;
  std::vector<uint8_t> scratch(6 * 5);
  TRegionLabel_RegionExpand_4YUV(f.pool_.get(), &f.label_, f.image_.bytes.data(), scratch.data(), 6, 6, 200, 0, 16);
  EXPECT_EQ(r.nArea, 2);
  EXPECT_EQ(r.nRight, 5);
}

TEST(RegionRefine, GrowthAddsNeighboursThatContinueTheRegionsRedness) {
  // Region 2 x 2 of byte redness 143 (Cr 140); the background's redness is 41 (Cr 60), so the
  // threshold is 92. The candidate pixel sits diagonally above-left of the region.
  struct Case {
    const char* name;
    Ycc candidate;
    bool joins;
  };
  // The threshold is the midpoint (143 + 41) / 2 = 92. Even Cr 127 has a byte redness of 126 at
  // this luma, so the rejected candidates fail on other tests: Cr not above 128, the blue
  // difference, or the luma step.
  const Case cases[] = {
      {"slightly red", Ycc{100, 128, 131}, true},  {"Cr 128", Ycc{100, 128, 128}, false},
      {"Cr 127", Ycc{100, 127, 127}, false},       {"blue difference too large", Ycc{100, 124, 131}, false},
      {"luma step 12", Ycc{112, 128, 131}, false}, {"luma step 11", Ycc{111, 128, 131}, true},
  };
  for (const Case& c : cases) {
    LabelFixture f(Patch(20, 8, 8, 2, 2), 100, Ycc{100, 128, 60});
    f.Paint(Ycc{100, 128, 140});
    f.image_.Set(7, 7, c.candidate);
    f.Label(8);
    std::vector<uint8_t> scratch(20 * 20);
    EXPECT_EQ(TRegionLabel_RegionGrow_Optimized(f.pool_.get(), &f.label_, f.image_.bytes.data(), scratch.data(), 12, 32,
                                                200, 16),
              1);
    EXPECT_EQ(f.At(7, 7) == 1, c.joins) << c.name;
    EXPECT_EQ(f.Region(0).nArea, c.joins ? 5 : 4) << c.name;
    EXPECT_EQ(f.Region(0).nLeft, c.joins ? 7 : 8) << c.name;
    // This pixel still has the background's redness of 41, below 92, so touching the newly joined
    // pixel does not bring it in.
    EXPECT_EQ(f.At(7, 8), 0) << c.name;  // the pixel below the diagonal stays out
  }
}

}  // namespace
