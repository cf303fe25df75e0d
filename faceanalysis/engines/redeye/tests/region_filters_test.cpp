/*
 * Runs the filters that remove red-eye candidate regions one at a time, each on a picture small
 * enough for the verdict to be worked out by hand. A case labels a mask through LabelFixture, then
 * either overwrites fields of the region's record or relies on the colours painted in and around
 * it, depending on what the filter reads. Removal shows as a negative nIndex, and the tests look
 * there because the returned count still includes removed records. Label has to run before a
 * record is altered, since it builds the records.
 */
#include "redeye/region_filters.h"

#include <gtest/gtest.h>

#include "label_fixture.h"

namespace {

using namespace redeye;
using redeyetest::kSkin;
using redeyetest::LabelFixture;
using redeyetest::Ycc;

// Both chroma bytes sit at the neutral 128, so grey has a signed redness of 0 whatever its luma.
constexpr Ycc kGrey{100, 128, 128};
constexpr Ycc kBlue{100, 200, 100};
constexpr Ycc kPupil{60, 120, 180};

// A square mask of `side` pixels centred in a size x size picture.
std::vector<std::string> CentredSquare(int32_t size, int32_t side) {
  std::vector<std::string> rows(size_t(size), std::string(size_t(size), '.'));
  // The division rounds down, so an odd remainder shifts the square towards the top left: size 12
  // with side 3 starts at 4, leaving 4 pixels before it and 5 after.
  const int32_t start = (size - side) / 2;
  for (int32_t y = start; y < start + side; ++y)
    for (int32_t x = start; x < start + side; ++x) rows[size_t(y)][size_t(x)] = '#';
  return rows;
}

TEST(RegionFilters, ShapeKeepsRoughlySquareBoxes) {
  struct Case {
    int32_t width, height;
    bool kept;
  };
  // No single ratio of the sides separates these cases: 3 x 8 (0.375) is kept while 6 x 12 (0.5)
  // is removed, so the verdict also depends on how large the box is.
  for (const Case c : {Case{4, 12, false}, Case{1, 4, false}, Case{3, 8, true}, Case{1, 1, true}, Case{8, 3, true},
                       Case{6, 12, false}, Case{7, 12, true}}) {
    LabelFixture f({"#"});
    f.Label(4);
    TRegion& r = f.label_.pRegions[0];
    // Box edges are inclusive, hence the - 1. The mask stays a single pixel, so the verdict
    // follows from the box fields and not from the labelled pixels.
    r.nLeft = 0, r.nTop = 0, r.nRight = c.width - 1, r.nBottom = c.height - 1;
    EXPECT_EQ(TRegionLabel_RemoveRegionShape(f.pool_.get(), &f.label_, g_nThre_Coarse_RegionShape), 1);
    EXPECT_EQ(r.nIndex >= 0, c.kept) << c.width << " x " << c.height;
  }
}

TEST(RegionFilters, ColourKeepsRedHuesOfEnoughSaturation) {
  struct Case {
    const char* name;
    int16_t y, u, v, in, out;
    bool kept;
  };
  const Case cases[] = {
      {"hue 17, saturation 26", 99, -8, 12, 20, 0, true},
      {"hue 18", 25, -13, 18, 20, 0, false},
      {"hue 309", 25, 11, 18, 20, 0, false},
      {"hue 310", 25, 10, 17, 20, 0, true},
      {"saturation 25", 55, -3, 8, 20, 0, false},
      {"contrast 10", 99, -8, 12, 20, 10, false},
      {"too dark", 24, -1, 20, 20, 0, false},
      {"blue dominates", 99, 20, 22, 20, 0, false},
  };
  for (const Case& c : cases) {
    LabelFixture f({"#"});
    f.Label(4);
    TRegion& r = f.label_.pRegions[0];
    // The chroma means are signed, with 128 already subtracted. The filter is handed no image, so
    // the record has to carry everything it judges.
    r.nMeanY = c.y, r.nMeanCb = c.u, r.nMeanCr = c.v, r.nRedIn = c.in, r.nRedOut = c.out;
    TRegionLabel_RemoveRegionColor(f.pool_.get(), &f.label_, g_nThre_Coarse_RegionColor);
    EXPECT_EQ(r.nIndex >= 0, c.kept) << c.name;
  }
}

TEST(RegionFilters, NearRegionLetsOnlyAnEarlierRedderRegionRemoveALaterOne) {
  struct Case {
    const char* name;
    int16_t in0, out0, in1, out1;
    bool kept0, kept1;
  };
  // Contrast is nRedIn - nRedOut. In the first case 40 beats 30 and the later region goes; in the
  // second 50 - 30 = 20 is below 40 - 10 = 30, so being redder inside is not enough.
  const Case cases[] = {
      {"earlier redder inside and in contrast", 50, 10, 40, 10, true, false},
      {"earlier redder inside only", 50, 30, 40, 10, true, true},
      {"equally red", 40, 10, 40, 10, true, true},
      {"later redder", 40, 10, 50, 10, true, true},
  };
  for (const Case& c : cases) {
    LabelFixture f({"##..##"});
    f.Label(4);  // region 0 on the right, region 1 on the left
    TRegion* r = f.label_.pRegions;
    r[0].nRedIn = c.in0, r[0].nRedOut = c.out0, r[1].nRedIn = c.in1, r[1].nRedOut = c.out1;
    EXPECT_EQ(TRegionLabel_RemoveNearRegion(f.pool_.get(), &f.label_, g_nThre_Coarse_NearRegion), 2);
    EXPECT_EQ(r[0].nIndex >= 0, c.kept0) << c.name;
    EXPECT_EQ(r[1].nIndex >= 0, c.kept1) << c.name;
  }
}

TEST(RegionFilters, NeighbourhoodOfSmallRegions) {
  struct Case {
    const char* name;
    int32_t side;
    Ycc region, around;
    bool kept;
  };
  // The last two cases use the same colours. Four grey pixels are removed for lack of contrast,
  // nine are kept, so the size alone exempts the larger square.
  const Case cases[] = {
      {"red dot on grey", 2, kPupil, kGrey, true},
      {"red dot ringed by cold blue", 2, kPupil, kBlue, false},
      {"grey dot without contrast", 2, kGrey, kGrey, false},
      {"nine pixels are never examined", 3, kGrey, kGrey, true},
  };
  for (const Case& c : cases) {
    LabelFixture f(CentredSquare(12, c.side), 100, c.around);
    f.Paint(c.region);
    f.Label(8);
    TRegionLabel_CheckRegionNeighbor(f.pool_.get(), &f.label_, f.image_.bytes.data());
    EXPECT_EQ(f.Region(0).nIndex >= 0, c.kept) << c.name;
  }
  // A kept region carries the signed redness means it was judged by.
  LabelFixture f(CentredSquare(12, 2), 100, kGrey);
  f.Paint(kPupil);
  f.Label(8);
  TRegionLabel_CheckRegionNeighbor(f.pool_.get(), &f.label_, f.image_.bytes.data());
  // Cr 180 is 52 above neutral and 8355840 is 255 x 32768, so this is 52 x 255 / (60 + 1) in
  // 15-bit fixed point: 52 x 136980 >> 15 = 217.
  EXPECT_EQ(f.Region(0).nRedIn, (52 * (8355840 / 61)) >> 15);
  EXPECT_EQ(f.Region(0).nRedOut, 0);
}

TEST(RegionFilters, RedPointCountsRedLikePixelsAroundASinglePixelCandidate) {
  // Region mean Y 60, U -5, V 40 (hue 347); nRedIn 100, nRedOut 0 give the band lo 75, hi 112.
  struct Case {
    const char* name;
    int32_t dx;
    Ycc pixel;
    bool kept;
  };
  // One added pixel decides each case. On the signed redness scale Cr 143 at luma 45 gives 15 x
  // (8355840 / 46) >> 15 = 83, within the band, so there the hue alone keeps the region. Cr 168
  // gives 221, above hi, and still counts. Luma 45 is bright enough, 44 is not.
  const Case cases[] = {
      {"4 degrees from the region's hue, inside", 4, Ycc{45, 125, 144}, false},
      {"5 degrees from the region's hue", 4, Ycc{45, 125, 143}, true},
      {"-4 degrees", 3, Ycc{45, 127, 143}, false},
      {"-5 degrees", 3, Ycc{45, 127, 147}, true},
      {"4 degrees, but in the ring only", 5, Ycc{45, 125, 144}, true},
      {"far too red", 2, Ycc{45, 128, 168}, false},
      {"too dark for the region", 2, Ycc{44, 128, 168}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows(21, std::string(21, '.'));
    rows[10][10] = '#';
    LabelFixture f(rows, 100, kGrey);
    f.image_.Set(10 + c.dx, 10, c.pixel);
    f.Label(8);
    TRegion& r = f.label_.pRegions[0];
    r.nMeanY = 60, r.nMeanCb = -5, r.nMeanCr = 40, r.nRedIn = 100, r.nRedOut = 0;
    TRegionLabel_CheckRedPoint(f.pool_.get(), &f.label_, f.image_.bytes.data(), g_nThre_Coarse_RedPoint_Ratio,
                               g_nThre_Coarse_RedPoint_Ratio1);
    EXPECT_EQ(r.nIndex >= 0, c.kept) << c.name;
  }
}

TEST(RegionFilters, RingsOfBlueAndOfNonSkinRemoveTheRegion) {
  struct Case {
    const char* name;
    Ycc around;
    bool keptByBlue, keptBySkin;
  };
  // Green has Cb 100, below neutral, yet CheckBluePoint removes the region, so that filter reacts
  // to more than a high Cb.
  const Case cases[] = {
      {"skin", kSkin, true, true},
      {"grey", kGrey, true, false},
      {"blue", kBlue, false, false},
      {"green", Ycc{120, 100, 90}, false, false},
  };
  for (const Case& c : cases) {
    // Each filter gets a fresh fixture: a region removed by the first would be skipped by the
    // second, and its verdict would be lost.
    for (int pass = 0; pass < 2; ++pass) {
      LabelFixture f(CentredSquare(20, 2), 100, c.around);
      f.Paint(kPupil);
      f.Label(8);
      if (pass == 0) {
        TRegionLabel_CheckBluePoint(f.pool_.get(), &f.label_, f.image_.bytes.data(), g_nThre_Coarse_BluePoint_Ratio);
        EXPECT_EQ(f.Region(0).nIndex >= 0, c.keptByBlue) << c.name;
      } else {
        TRegionLabel_CheckSkinColor(f.pool_.get(), &f.label_, f.image_.bytes.data(), g_nThre_Coarse_SkinColor_Ratio);
        EXPECT_EQ(f.Region(0).nIndex >= 0, c.keptBySkin) << c.name;
      }
    }
  }
}

TEST(RegionFilters, ContrastNeedsADarkRedPupilInBrighterSurroundings) {
  struct Case {
    const char* name;
    Ycc pupil, around;
    bool kept;
  };
  // Each later case changes one colour of the first. The luma contrast falls from 90 to 10, for
  // example, or the Cr lead over the surroundings from 30 to 15.
  const Case cases[] = {
      {"red pupil in skin", kPupil, kSkin, true},
      {"reddest Cr 147", Ycc{60, 120, 147}, kSkin, false},
      {"too little luma contrast", kPupil, Ycc{70, 115, 150}, false},
      {"surroundings nearly as red", kPupil, Ycc{150, 115, 165}, false},
      {"blue difference too large (orange)", Ycc{60, 80, 180}, kSkin, false},
  };
  for (const Case& c : cases) {
    LabelFixture f(CentredSquare(16, 3), 100, c.around);
    f.Paint(c.pupil);
    f.Label(8);
    TRegionLabel_CheckContrast(f.image_.bytes.data(), &f.label_);
    EXPECT_EQ(f.Region(0).nIndex >= 0, c.kept) << c.name;
  }
}

TEST(RegionFilters, RemovedRegionsAreSkippedAndCounted) {
  LabelFixture f({"#..#"});
  f.Label(4);
  f.label_.pRegions[0].nIndex = -1;
  f.label_.pRegions[0].nRight = 40;  // would fail the shape test
  // The count of 2 includes the removed record, and the survivor keeps index 1 because this filter
  // does not compact. A caller has to test nIndex and not rely on the count.
  EXPECT_EQ(TRegionLabel_RemoveRegionShape(f.pool_.get(), &f.label_, g_nThre_Coarse_RegionShape), 2);
  EXPECT_EQ(f.Region(0).nIndex, -1);
  EXPECT_EQ(f.Region(1).nIndex, 1);
}

}  // namespace
