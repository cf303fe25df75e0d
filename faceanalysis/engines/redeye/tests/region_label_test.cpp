/*
 * Checks how masks become numbered regions and how those regions are then trimmed, measured,
 * filtered and ordered. Two labellers are compared: Label numbers blobs from the right within a
 * row, while TRegionLabel_RegionLabel_Self renumbers an existing label map in raster order. The
 * records and the label map form one shared state, where a map value is the record index plus one
 * and 0 is background, so steps that drop or renumber records are checked against both. Small
 * pools and capacities exercise the paths where memory or labels run out.
 */
#include "redeye/region_label.h"

#include <gtest/gtest.h>

#include "label_fixture.h"
#include "redeye/mem_pool.h"

namespace {

using namespace redeye;
using redeyetest::LabelFixture;
using redeyetest::Ycc;

// The edges are inclusive: a 2 x 2 block at x = 4 on the top row is {4, 4, 0, 5, 1}.
struct Expected {
  int32_t area, left, top, right, bottom;
};

void ExpectRegions(const LabelFixture& f, const std::vector<Expected>& expected, const char* name) {
  // A wrong count ends this helper before the loop can index records that do not exist. ASSERT_EQ
  // returns from the helper only, so the calling test carries on with its next check.
  ASSERT_EQ(f.label_.nCount, int32_t(expected.size())) << name;
  for (size_t k = 0; k < expected.size(); ++k) {
    const TRegion& r = f.Region(int32_t(k));
    // Records must be numbered without gaps and none may be marked removed, as a removed one has a
    // negative nIndex.
    EXPECT_EQ(r.nIndex, int32_t(k)) << name << " region " << k;
    EXPECT_EQ(r.nArea, expected[k].area) << name << " region " << k;
    EXPECT_EQ(r.nLeft, expected[k].left) << name << " region " << k;
    EXPECT_EQ(r.nTop, expected[k].top) << name << " region " << k;
    EXPECT_EQ(r.nRight, expected[k].right) << name << " region " << k;
    EXPECT_EQ(r.nBottom, expected[k].bottom) << name << " region " << k;
  }
}

TEST(RegionLabel, RunLabellerNumbersRegionsByTheirOldestRun) {
  struct Case {
    const char* name;
    std::vector<std::string> mask;
    int32_t connectivity;
    std::vector<Expected> regions;
  };
  const Case cases[] = {
      {"empty", {"....", "...."}, 4, {}},
      {"corner touch, 8", {"#...", ".#.."}, 8, {{2, 0, 0, 1, 1}}},
      {"corner touch, 4", {"#...", ".#.."}, 4, {{1, 0, 0, 0, 0}, {1, 1, 1, 1, 1}}},
      {"two blobs on the top row: the right one first", {"##..##", "##..##"}, 4, {{4, 4, 0, 5, 1}, {4, 0, 0, 1, 1}}},
      // The U joins its arms on the last row; the older (right) arm gives the number, after the
      // separate blob further right.
      {"U shape", {"#..#..#", "#..#...", "####..."}, 4, {{1, 6, 0, 6, 0}, {8, 0, 0, 3, 2}}},
      {"chains merged through several rows", {"#.#.#", "#.#.#", "#####"}, 4, {{11, 0, 0, 4, 2}}},
      {"8-connected diagonal staircase", {"#....", ".#...", "..#..", "...#."}, 8, {{4, 0, 0, 3, 3}}},
  };
  for (const Case& c : cases) {
    LabelFixture f(c.mask);
    EXPECT_EQ(f.Label(c.connectivity), int32_t(c.regions.size())) << c.name;
    ExpectRegions(f, c.regions, c.name);
  }
}

TEST(RegionLabel, RunLabellerMapsPixelsToTheirRegion) {
  // The arms of the U meet only on the last row, yet pixels (0, 0) and (3, 1) must already carry
  // the same final number, so merged labels have to be resolved over the whole map.
  LabelFixture f({"#..#..#", "#..#...", "####..."});
  f.Label(4);
  EXPECT_EQ(f.At(6, 0), 1);
  EXPECT_EQ(f.At(0, 0), 2);
  EXPECT_EQ(f.At(3, 1), 2);
  EXPECT_EQ(f.At(1, 2), 2);
  EXPECT_EQ(f.At(1, 0), 0);
}

TEST(RegionLabel, RunLabellerLeavesRunsBeyondItsLabelBudgetAsBackground) {
  // Capacity 3 hands out labels 2 and 1: the third blob (leftmost) gets none.
  LabelFixture f({"#.#.#"}, 3);
  // One label fewer than the capacity is usable. Running out is not reported as an error; the
  // caller just sees a smaller count, and the blob without a label reads as background.
  EXPECT_EQ(f.Label(4), 2);
  ExpectRegions(f, {{1, 4, 0, 4, 0}, {1, 2, 0, 2, 0}}, "budget");
  EXPECT_EQ(f.At(0, 0), 0);
}

TEST(RegionLabel, NoRoomForTheTemporaryTablesGivesNoRegions) {
  // The pool holds the labeller's own blocks but not its equivalence table.
  const std::vector<std::string> mask = {"##..", "##.."};
  LabelFixture f(mask, 100, {128, 128, 128}, 4096 + 16 + 100 * 56 + 32 + 40);
  // Makes sure the fixture's own set-up fitted into the pool, so that the 0 below comes from Label
  // and not from an earlier failure.
  ASSERT_NE(f.label_.pLabelMap, nullptr);
  EXPECT_EQ(f.Label(4), 0);
  EXPECT_EQ(f.label_.nCount, 0);
  // The split test finds the same three blocks after successful calls, so a failed call leaves no
  // temporary block behind.
  EXPECT_EQ(MemPoolBlockCount(f.pool_.get()), 3u);
}

TEST(RegionLabel, InitWithoutRoomHoldsNothing) {
  // A label map for 100 x 100 pixels needs at least 10,000 bytes at one byte each, and the pool
  // has 4,360 in total, so Init cannot succeed even with room for just 2 records.
  redeyetest::Pool pool(4096 + 64 + 200);
  TRegionLabel label;
  EXPECT_EQ(TRegionLabel_Init(pool.get(), &label, 0, 0, 100, 100, 100, 100, 2), nullptr);
  EXPECT_EQ(label.pRegions, nullptr);
  // One block is the pool with nothing allocated: whatever Init obtained before it failed has been
  // given back.
  EXPECT_EQ(pool.Blocks(), 1u);
}

TEST(RegionLabel, RelabelInPlaceNumbersInRasterOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> mask;
    int32_t connectivity;
    std::vector<Expected> regions;
  };
  const Case cases[] = {
      {"left to right", {"##..##", "##..##"}, 8, {{4, 0, 0, 1, 1}, {4, 4, 0, 5, 1}}},
      {"V joined below", {"#...#", ".#.#.", "..#.."}, 8, {{5, 0, 0, 4, 2}}},
      {"V, 4-connected",
       {"#...#", ".#.#.", "..#.."},
       4,
       {{1, 0, 0, 0, 0}, {1, 4, 0, 4, 0}, {1, 1, 1, 1, 1}, {1, 3, 1, 3, 1}, {1, 2, 2, 2, 2}}},
      {"U merged late", {"#..#", "#..#", "####"}, 8, {{8, 0, 0, 3, 2}}},
  };
  for (const Case& c : cases) {
    LabelFixture f(c.mask);
    // The relabeller takes its foreground from the map, so this pass has to fill it first. The old
    // numbers do not keep pixels apart: the V starts as five 4-connected regions and becomes one
    // under 8-connectivity.
    f.Label(4);
    EXPECT_EQ(TRegionLabel_RegionLabel_Self(f.pool_.get(), &f.label_, c.connectivity), int32_t(c.regions.size()))
        << c.name;
    ExpectRegions(f, c.regions, c.name);
    for (int32_t y = 0; y < f.height_; ++y)
      for (int32_t x = 0; x < f.width_; ++x) EXPECT_EQ(f.At(x, y) != 0, c.mask[y][x] == '#') << c.name;
  }
}

TEST(RegionLabel, RelabelBeyondCapacityLeavesThePixelInNoRegion) {
  LabelFixture f({"#.#.#.#"}, 4);
  f.Label(4);
  ASSERT_EQ(f.label_.nCount, 3);  // the run labeller's budget
  // Puts all four dots back on the map, including the leftmost one that Label had no number for.
  // Unlike Label, the relabeller can use its full capacity, hence 4 regions below.
  for (int32_t x = 0; x < 7; x += 2) f.label_.pLabelMap[x] = 1;
  EXPECT_EQ(TRegionLabel_RegionLabel_Self(f.pool_.get(), &f.label_, 8), 4);
  // Lowers the limit without touching the buffers. The first two dots in raster order keep a
  // number and the other two are cleared in the map, so a later pass can no longer find them.
  f.label_.nCapacity = 2;
  EXPECT_EQ(TRegionLabel_RegionLabel_Self(f.pool_.get(), &f.label_, 8), 2);
  EXPECT_EQ(f.At(0, 0), 1);
  EXPECT_EQ(f.At(2, 0), 2);
  EXPECT_EQ(f.At(4, 0), 0);
  EXPECT_EQ(f.At(6, 0), 0);
}

TEST(RegionLabel, CheckRegionTrimsOnlyUnevenRegionsOfMoreThanFourPixels) {
  // With Y = 254 the signed redness of a pixel is Cr - 128.
  struct Case {
    const char* name;
    std::vector<std::string> mask;
    uint8_t lowCr, highCr;
    int32_t remaining;
  };
  // Cr 150 and 175 are rednesses 22 and 47, a spread of 25. In the last case the spread is 120 and
  // still nothing is trimmed, because the region has only four pixels.
  const Case cases[] = {
      {"spread 25 trims the low pixel", {"#####"}, 150, 175, 4},
      {"spread of exactly 24 stays", {"#####"}, 150, 174, 5},
      {"four pixels are never trimmed", {"####."}, 130, 250, 4},
  };
  for (const Case& c : cases) {
    LabelFixture f(c.mask);
    f.Paint(Ycc{254, 128, c.highCr});
    // Must follow Paint, which would otherwise overwrite this pixel with the high value.
    f.image_.Set(0, 0, Ycc{254, 128, c.lowCr});
    f.Label(8);
    TRegionLabel_CheckRegion(f.pool_.get(), &f.label_, f.image_.bytes.data(), g_nThre_Label_CheckRegion);
    int32_t left = 0;
    for (int32_t x = 0; x < f.width_; ++x) left += f.At(x, 0) != 0;
    EXPECT_EQ(left, c.remaining) << c.name;
  }
}

TEST(RegionLabel, SizeFilterLimitsOfTheFirstSplit) {
  struct Case {
    const char* name;
    int32_t width, height, missing;  // a block with `missing` pixels cut from the end of its top row
    bool passes;
  };
  // Both limits are exclusive, and the extent is right - left, one less than the width: 15 pixels
  // give 14 and pass, 16 give 15 and fail. The 12 x 11 block has 132 pixels, so cutting 5 leaves
  // 127 and cutting 4 leaves 128, with the box unchanged.
  const Case cases[] = {
      {"area 1 passes", 1, 1, 0, true},
      {"15 x 8 = 120 passes", 15, 8, 0, true},
      {"16 wide (extent 15) is removed", 16, 1, 0, false},
      {"16 tall (extent 15) is removed", 1, 16, 0, false},
      {"area 127 passes", 12, 11, 5, true},
      {"area 128 is removed", 12, 11, 4, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows(size_t(c.height), std::string(size_t(c.width), '#'));
    for (int32_t i = 0; i < c.missing; ++i) rows[0][size_t(c.width - 1 - i)] = '.';
    LabelFixture f(rows);
    f.Label(4);
    EXPECT_EQ(TRegionLabel_RemoveRegionSize(f.pool_.get(), &f.label_, 128, 0, 15, 0), 1) << c.name;
    EXPECT_EQ(f.Region(0).nIndex >= 0, c.passes) << c.name;
  }
}

TEST(RegionLabel, SizeFilterCompactsAndRelabelsTheMap) {
  LabelFixture f({"#.####.##", "..####.##", "..####..."});
  f.Label(4);
  ASSERT_EQ(f.label_.nCount, 3);  // 2 x 2, 4 x 3 and the dot, right to left
  // A last argument of 0 only marks records, so all three are still counted; 1 compacts the table
  // and rewrites the map. The area must lie strictly between 1 and 10, which removes the dot (1)
  // and the 4 x 3 block (12).
  EXPECT_EQ(TRegionLabel_RemoveRegionSize(f.pool_.get(), &f.label_, 10, 1, 15, 0), 3);
  EXPECT_EQ(TRegionLabel_RemoveRegionSize(f.pool_.get(), &f.label_, 10, 1, 15, 1), 1);
  ExpectRegions(f, {{4, 7, 0, 8, 1}}, "compacted");
  EXPECT_EQ(f.At(7, 0), 1);
  EXPECT_EQ(f.At(2, 0), 0);
  EXPECT_EQ(f.At(0, 0), 0);
}

TEST(RegionLabel, StatisticsMeasureInsideAndAround) {
  LabelFixture f({"......", "..##..", "..##..", "......"}, 100, {254, 128, 138});
  f.Paint(Ycc{254, 120, 150});
  f.Label(8);
  TRegionLabel_Statistic(f.pool_.get(), &f.label_, f.image_.bytes.data());
  const TRegion& r = f.Region(0);
  EXPECT_EQ(r.nMeanY, 254);
  EXPECT_EQ(r.nMeanCr, 22);
  EXPECT_EQ(r.nMeanCb, -8);
  EXPECT_EQ(r.nRedIn, 22);
  EXPECT_EQ(r.nRedOut, 10);
  // Overwrites the same two redness fields on the byte scale, where 22 and 10 become 139 and 133.
  // The contrast shrinks from 12 to 6, so thresholds for one scale do not fit the other.
  TRegionLabel_Statistic1(f.pool_.get(), &f.label_, f.image_.bytes.data());
  // Byte redness with Y = 254: 128 + ((Cr - 128) x 16,448 >> 15).
  EXPECT_EQ(f.Region(0).nRedIn, 139);
  EXPECT_EQ(f.Region(0).nRedOut, 133);
}

TEST(RegionLabel, SplitFirstReportsTheStepThatLeftNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> mask;
    int32_t result;
  };
  // The strip of 20 has extent 19 and is removed, yet the result is 1. A positive result therefore
  // does not promise a live region.
  const Case cases[] = {
      {"no foreground", {"....", "...."}, -1},
      {"a large region is marked removed but still counted", {std::string(20, '#')}, 1},
      {"one small region", {"##..", "##.."}, 1},
  };
  for (const Case& c : cases) {
    LabelFixture f(c.mask);
    EXPECT_EQ(TRegionLabel_SplitRegion_First(f.pool_.get(), &f.label_, f.image_.bytes.data(), f.mask_.data()), c.result)
        << c.name;
    EXPECT_EQ(MemPoolBlockCount(f.pool_.get()), 3u) << c.name;
  }
}

TEST(RegionLabel, SortMovesARecordOnlyPastAStrictlyHigherScore) {
  LabelFixture f({"#.#.##.#"});
  f.Label(4);
  ASSERT_EQ(f.label_.nCount, 4);  // x = 7, 4..5, 2, 0
  TRegion* r = f.label_.pRegions;
  // Scores 32 x area + in - out: 42, 74, 42, 43; region 1 was removed by a filter.
  r[0].nRedIn = 20, r[0].nRedOut = 10;
  r[1].nRedIn = 20, r[1].nRedOut = 10, r[1].nIndex = -1;
  r[2].nRedIn = 15, r[2].nRedOut = 5;
  r[3].nRedIn = 16, r[3].nRedOut = 5;
  // The removed record is dropped despite its score of 74, the highest. Ties do not keep their
  // order: swapping the 43 to the front sends the first 42 (x = 7) behind the other (x = 2).
  EXPECT_EQ(TRegionLabel_SortEvaluation(f.pool_.get(), &f.label_), 3);
  // The 43 swaps with the first 42; the two 42s are never swapped with each other.
  EXPECT_EQ(r[0].nLeft, 0);
  EXPECT_EQ(r[1].nLeft, 2);
  EXPECT_EQ(r[2].nLeft, 7);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(r[k].nIndex, k);
}

TEST(RegionLabel, RemoveWorstKeepsTheHeavyRegions) {
  LabelFixture f({"#.#.#"});
  f.Label(4);
  f.label_.pRegions[0].nWeight = 100;
  f.label_.pRegions[1].nWeight = 43;  // (7 x 100) >> 4 = 43: not above
  f.label_.pRegions[2].nWeight = 44;
  // Survivors are compacted and the map follows: the leftmost dot moves from record 2 to record 1,
  // so its map value drops from 3 to 2.
  EXPECT_EQ(TRegionLabel_RemoveWorst(f.pool_.get(), &f.label_), 2);
  EXPECT_EQ(f.Region(1).nLeft, 0);
  EXPECT_EQ(f.At(2, 0), 0);
  EXPECT_EQ(f.At(0, 0), 2);
}

}  // namespace
