/*
 * Runs the coarse red-eye and golden-eye detector on small synthetic pictures and checks its
 * colour tests, its three pipelines, its block grid and its mask operations. Most tests paint a
 * CbCrY image, wrap it in a Search, which sets up pool, detector and labeller in that order, then
 * run a pipeline and read the regions the labeller holds. The block-grid tests need no detector:
 * they pass a picture record straight to TRedEyeCoarseDetect_InitBlock. Search also checks on
 * destruction that the pool has all its blocks back, so each test that uses it is a leak test too.
 */
#include "redeye/coarse_detect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "redeye/mem_pool.h"
#include "redeye_fixture.h"

namespace {

using namespace redeye;
using redeyetest::CbCrYImage;
using redeyetest::kRedPupil;
using redeyetest::kSkin;
using redeyetest::YcbycrPicture;
using redeyetest::Ycc;

// An eye at (cx, cy) in a working image: white, a dark iris and a red pupil of radius r.
void PaintEye(CbCrYImage& image, int32_t cx, int32_t cy, double r) {
  // The box of 12 by 8 pixels each way encloses the white ellipse, whose half-axes are 11 and 6
  // (121 and 36 are their squares).
  for (int32_t y = cy - 8; y <= cy + 8; ++y)
    for (int32_t x = cx - 12; x <= cx + 12; ++x) {
      const double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
      if ((dx * dx) / 121.0 + (dy * dy) / 36.0 > 1.0) continue;
      // Later assignments win, so the order runs from the outside in. For r = 3 the iris colour
      // reaches distance 7, though the ellipse cuts it at 6 above and below, and the pupil call
      // takes over up to distance 4 with radii 2 and 4.
      Ycc c{210, 128, 130};
      if (d <= 2 * r + 1) c = Ycc{55, 124, 136};
      if (d <= r + 1) c = redeyetest::SoftPupil(x, y, cx, cy, r - 1, r + 1, kRedPupil, Ycc{55, 124, 136});
      image.Set(x, y, c);
    }
}

// The pool is declared before the detector and so outlives the destructor body, which still has to
// return blocks to it.
struct Search {
  explicit Search(CbCrYImage& image, uint32_t poolBytes = 1u << 20) : pool(poolBytes) {
    TRedEyeCoarseDetect_Init(pool.get(), &detector, image.bytes.data(), image.width, image.height);
    TRegionLabel_Init(pool.get(), &detector.label, 0, 0, image.width, image.height, image.width, image.height, 1500);
  }
  // Blocks go back in the reverse order of their allocation. A count of 1 is the pool with nothing
  // taken from it; EXPECT is used because a fatal assertion cannot be used in a destructor.
  ~Search() {
    TRegionLabel_Clear(pool.get(), &detector.label);
    TRedEyeCoarseDetect_Clear(pool.get(), &detector);
    EXPECT_EQ(pool.Blocks(), 1u);
  }
  redeyetest::Pool pool;
  TRedEyeCoarseDetect detector;
};

TEST(CoarseDetect, ColourTestsAtTheirBoundaries) {
  struct Case {
    const char* name;
    Ycc pixel;
    bool red, golden;
  };
  // The boundary cases come in pairs one step apart: luma 33 passes as red and 32 fails, Cr 138
  // passes and 137 fails, golden luma 229 passes and 230 fails.
  const Case cases[] = {
      {"dim red at the floor", Ycc{33, 128, 138}, true, false},
      {"luma 32", Ycc{32, 128, 138}, false, false},
      {"Cr 137", Ycc{33, 128, 137}, false, false},
      {"red pupil", kRedPupil, true, false},
      {"too bright for its redness", Ycc{200, 128, 150}, false, false},
      {"blue difference dominates", Ycc{60, 100, 150}, false, false},
      {"neutral bright", Ycc{150, 128, 128}, false, false},
      {"golden", Ycc{150, 100, 160}, false, true},
      {"golden, Cr 157 is in the neutral band", Ycc{150, 100, 157}, false, false},
      {"golden too dark", Ycc{100, 100, 160}, false, false},
      {"golden luma 229", Ycc{229, 100, 160}, false, true},
      {"golden luma 230", Ycc{230, 100, 160}, false, false},
  };
  for (const Case& c : cases) {
    // Both pixels have the same colour, so mask entries 0 and 1 stand for the same input. The red
    // result is read before the golden pass runs on the same detector.
    CbCrYImage image(2, 1, c.pixel);
    Search s(image);
    TRedEyeCoarseDetect_ColorDetect(&s.detector);
    EXPECT_EQ(s.detector.pMask[0] == 255, c.red) << c.name;
    TGoldedEyeCoarseDetect_ColorDetect(&s.detector);
    EXPECT_EQ(s.detector.pMask[1] == 255, c.golden) << c.name;
  }
}

TEST(CoarseDetect, PipelinesFindBothRedPupilsOfAFace) {
  for (double r : {1.5, 2.0, 3.0, 4.0}) {
    for (bool minimal : {false, true}) {
      // With half-width 11 the eyes span columns 24 to 46 and 59 to 81, so skin separates them and
      // they cannot merge into one region.
      CbCrYImage image(108, 82, kSkin);
      PaintEye(image, 35, 40, r);
      PaintEye(image, 70, 40, r);
      Search s(image);
      const int32_t n = minimal ? TRedEyeCoarseDetect_Min_Run(s.pool.get(), &s.detector)
                                : TRedEyeCoarseDetect_Run(s.pool.get(), &s.detector);
      // Fatal, because the loop below indexes pRegions by n.
      ASSERT_EQ(n, 2) << "r " << r << (minimal ? " minimal" : "");
      for (int32_t k = 0; k < n; ++k) {
        const TRegion& g = s.detector.label.pRegions[k];
        // Regions must come out left to right, and nIndex must equal the position in the array.
        const int32_t cx = k == 0 ? 35 : 70;
        EXPECT_LE(g.nLeft, cx) << r;
        EXPECT_GE(g.nRight, cx) << r;
        EXPECT_LE(g.nTop, 40) << r;
        EXPECT_GE(g.nBottom, 40) << r;
        EXPECT_EQ(g.nIndex, k);
        // Byte-redness means for the fine stage.
        EXPECT_GT(g.nRedIn, g.nRedOut + 40) << r;
      }
    }
  }
}

TEST(CoarseDetect, PipelinesFindNothingInRedThatIsNoPupil) {
  struct Case {
    const char* name;
    void (*paint)(CbCrYImage&);
  };
  const Case cases[] = {
      {"skin", [](CbCrYImage&) {}},
      {"lips",
       [](CbCrYImage& i) {
         // An ellipse with half-axes 22 and 6 around (52, 56): saturated red, but much wider than
         // a pupil.
         for (int32_t y = 50; y < 62; ++y)
           for (int32_t x = 30; x < 75; ++x)
             if (std::pow((x - 52) / 22.0, 2) + std::pow((y - 56) / 6.0, 2) <= 1) i.Set(x, y, Ycc{110, 115, 185});
       }},
      {"red shirt",
       [](CbCrYImage& i) {
         i.Rect(0, 60, 108, 22, Ycc{90, 110, 200});
       }},
      {"eyes without red",
       [](CbCrYImage& i) {
         // With r = 0 the iris and pupil tests both stop at distance 1, so only five pixels at the
         // centre differ from the white ellipse.
         PaintEye(i, 35, 40, 0.0);
         PaintEye(i, 70, 40, 0.0);
       }},
  };
  for (const Case& c : cases) {
    for (int pipeline = 0; pipeline < 3; ++pipeline) {
      CbCrYImage image(108, 82, kSkin);
      c.paint(image);
      Search s(image);
      const int32_t n = pipeline == 0   ? TRedEyeCoarseDetect_Run(s.pool.get(), &s.detector)
                        : pipeline == 1 ? TRedEyeCoarseDetect_Min_Run(s.pool.get(), &s.detector)
                                        : TGoldenEyeCoarseDetect_Run(s.pool.get(), &s.detector);
      // Both 0 and a negative result count as nothing found.
      EXPECT_LE(n, 0) << c.name << " pipeline " << pipeline;
    }
  }
}

TEST(CoarseDetect, GoldenPipelineKeepsAtMostFifty) {
  CbCrYImage image(200, 120, kSkin);
  // 17 columns by 10 rows give 170 separate squares in a colour that passes the golden test, well
  // over the limit of 50.
  for (int32_t y = 6; y < 120; y += 12)
    for (int32_t x = 6; x < 200; x += 12) image.Rect(x, y, 2, 2, Ycc{150, 100, 160});
  Search s(image);
  const int32_t n = TGoldenEyeCoarseDetect_Run(s.pool.get(), &s.detector);
  EXPECT_EQ(n, 50);
  EXPECT_EQ(s.detector.label.nCount, 50);
}

TEST(CoarseDetect, ADetectorWithoutItsBlocksFindsNothing) {
  CbCrYImage image(108, 82, kSkin);
  PaintEye(image, 35, 40, 3);
  // Room for the mask only: the labeller gets no blocks.
  Search s(image, 4096 + 108 * 82 + 64);
  // These two checks establish the state under test: the mask exists and only the labeller is
  // short. Without them a -1 could come from a missing mask instead.
  ASSERT_NE(s.detector.pMask, nullptr);
  ASSERT_EQ(s.detector.label.pRegions, nullptr);
  EXPECT_EQ(TRedEyeCoarseDetect_Run(s.pool.get(), &s.detector), -1);
  EXPECT_EQ(TRedEyeCoarseDetect_Min_Run(s.pool.get(), &s.detector), -1);
  EXPECT_EQ(TGoldenEyeCoarseDetect_Run(s.pool.get(), &s.detector), -1);
}

TEST(CoarseDetect, BlockGridOfA1000By750Picture) {
  YcbycrPicture picture(1000, 750, kSkin);
  RedEyeBlock blocks[25];
  int32_t factor = 0;
  TRedEyeCoarseDetect_InitBlock(blocks, picture.Record(), 0, 512, 384, 6, 5, 5, &factor);
  EXPECT_EQ(factor, 2);
  // Without YCbYCr every weight is 0 and the grid keeps its order.
  const int32_t lefts[5] = {0, 192, 396, 600, 804}, tops[5] = {0, 140, 292, 444, 596};
  // The grid is still in row order here, so k gives row and column. Neighbours overlap: the first
  // block ends at 216 and the second starts at 192, then 192 + 216 = 408 against 396. The last
  // column ends at 996, not 1000, and the last row at 748.
  for (int32_t k = 0; k < 25; ++k) {
    const RedEyeBlock& b = blocks[k];
    const int32_t i = k % 5, j = k / 5;
    EXPECT_EQ(b.row, j);
    EXPECT_EQ(b.column, i);
    EXPECT_EQ(b.weight, 0u);
    EXPECT_EQ(b.left, lefts[i]) << k;
    EXPECT_EQ(b.top, tops[j]) << k;
    EXPECT_EQ(b.width, i == 4 ? 192 : 216) << k;
    EXPECT_EQ(b.height, j == 4 ? 152 : 164) << k;
    // An inner block of 216 x 164 becomes 108 x 82, the size of the images the pipeline tests use.
    EXPECT_EQ(b.outputWidth, b.width / 2);
    EXPECT_EQ(b.outputHeight, b.height / 2);
    EXPECT_EQ(b.factor, 2);
    EXPECT_EQ(b.offsetX, 0);
  }
  // On skin the weights follow the positional prior, strongest first.
  TRedEyeCoarseDetect_InitBlock(blocks, picture.Record(), kRedEyeYcbycr, 512, 384, 6, 5, 5, &factor);
  // The blocks are now sorted by weight, so the index no longer tells the position and row and
  // column must be read. Row 1, column 2 is the middle column, one row above the centre.
  EXPECT_EQ(blocks[0].row, 1);
  EXPECT_EQ(blocks[0].column, 2);
  EXPECT_GT(blocks[0].weight, 0u);
  for (int32_t k = 1; k < 25; ++k) EXPECT_GE(blocks[k - 1].weight, blocks[k].weight);
  // Samples every 8 columns and 16 rows of a 216 x 164 window: 27 x 11, 8 each.
  EXPECT_EQ(blocks[0].weight, 8u * 27 * 11 * 3497);
}

TEST(CoarseDetect, BlockFactorFollowsThePictureSize) {
  struct Case {
    int32_t width, height, factor;
  };
  // The switch from 1 to 2 lies a little under 1.2 times the target size: 612 / 512 = 1.195 stays
  // at 1, 613 / 512 = 1.197 does not. 4000 / 512 = 7.8 gives 8, and the very wide picture stops at
  // 14, the largest factor ResampleImage accepts.
  for (const Case c : {Case{1000, 750, 2}, Case{512, 384, 1}, Case{612, 384, 1}, Case{613, 384, 2}, Case{512, 459, 1},
                       Case{512, 460, 2}, Case{20000, 100, 14}, Case{16, 16, 1}, Case{4000, 3000, 8}}) {
    // The record carries no pixels, so the factor has to come from the dimensions alone.
    EngineOffscreen record{c.width, c.height, 13, 2 * c.width, nullptr, 0, 0, nullptr, 0, 0, 0};
    RedEyeBlock blocks[25];
    int32_t factor = 0;
    TRedEyeCoarseDetect_InitBlock(blocks, &record, 0, 512, 384, 6, 5, 5, &factor);
    EXPECT_EQ(factor, c.factor) << c.width << " x " << c.height;
  }
}

TEST(CoarseDetect, SmallPictureBlocksAreClippedOrEmpty) {
  YcbycrPicture picture(64, 48, kSkin);
  RedEyeBlock blocks[25];
  int32_t factor = 0;
  TRedEyeCoarseDetect_InitBlock(blocks, picture.Record(), kRedEyeYcbycr, 512, 384, 6, 5, 5, &factor);
  EXPECT_EQ(factor, 1);
  for (const RedEyeBlock& b : blocks) {
    EXPECT_LE(b.left + b.width, 64);
    EXPECT_LE(b.top + b.height, 48);
    // An empty block must weigh 0 so that the descending sort never puts it ahead of a block with
    // any weight. ResampleImage reads no pixels for such a block.
    if (b.width == 0 || b.height == 0) {
      EXPECT_EQ(b.weight, 0u);
    }
  }
}

TEST(CoarseDetect, HalfPlaneMaskOperations) {
  // The detector's planes are half its size: 8 x 8 here.
  CbCrYImage image(16, 16, kSkin);
  Search s(image);
  const auto plane = [](std::vector<std::string> rows) {
    std::vector<uint8_t> bytes;
    for (const std::string& row : rows)
      for (char c : row) bytes.push_back(c == '#' ? 255 : 0);
    return bytes;
  };
  // Any nonzero byte counts as set, so the comparison is about shape and not about the value
  // written.
  const auto text = [](const std::vector<uint8_t>& bytes) {
    std::vector<std::string> rows(8);
    for (size_t i = 0; i < bytes.size(); ++i) rows[i / 8] += bytes[i] ? '#' : '.';
    return rows;
  };
  // A lone pixel is cleared; a horizontal pair grows into squares.
  std::vector<uint8_t> p =
      plane({"........", "........", "..#.....", "........", "....##..", "........", "........", "........"});
  // The pair at columns 4 and 5 of row 4 grows by one pixel each way, to columns 3 to 6 of rows 3
  // to 5. The single pixel at column 2 has no neighbour and vanishes.
  TRedEyeCoarseDetect_Expand(s.pool.get(), &s.detector, p.data(), 1);
  EXPECT_EQ(text(p), (std::vector<std::string>{"........", "........", "........", "...####.", "...####.", "...####.",
                                               "........", "........"}));
  // A gap between two set pixels clears its square.
  p = plane({"........", ".######.", ".######.", ".##.###.", ".######.", ".######.", "........", "........"});
  // The gap at column 3, row 3 clears columns 2 to 4 of rows 2 to 4. The outer border of the shape
  // stays, since the background there has set pixels on one side only.
  TRedEyeCoarseDetect_Shrink(s.pool.get(), &s.detector, p.data(), 1);
  EXPECT_EQ(text(p), (std::vector<std::string>{"........", ".######.", ".#...##.", ".#...##.", ".#...##.", ".######.",
                                               "........", "........"}));
  // The enclosed hole fills; the open one does not. The fill labels with the detector's own
  // labeller, so it runs on a detector whose labeller is not in use.
  TRedEyeCoarseDetect bare;
  TRedEyeCoarseDetect_Init(s.pool.get(), &bare, image.bytes.data(), 16, 16);
  p = plane({"........", ".####...", ".#..#...", ".####.##", "......#.", "......##", "........", "........"});
  // Columns 2 and 3 of row 2 are closed in on all sides and fill. The notch at column 7, row 4
  // touches the right edge, so it counts as outside.
  TRedEyeCoarseDetect_FillHoles_Single(s.pool.get(), &bare, p.data());
  // The mask of this second detector comes from the same pool, so it must go back before the
  // destructor of s counts the blocks.
  TRedEyeCoarseDetect_Clear(s.pool.get(), &bare);
  EXPECT_EQ(text(p), (std::vector<std::string>{"........", ".####...", ".####...", ".####.##", "......#.", "......##",
                                               "........", "........"}));
  EXPECT_EQ(TRedEyeCoarseDetect_GetSkinCount(nullptr, kRedEyeYcbycr, 0, 0, 8, 8, 1), 0);
}

}  // namespace

namespace {

// Every pool size from too small for anything to enough: the pipelines find nothing or both
// pupils, and every block they took is given back.
TEST(CoarseDetect, PipelinesSurviveEveryShortageOfPoolMemory) {
  CbCrYImage image(108, 82, kSkin);
  PaintEye(image, 35, 40, 3.0);
  PaintEye(image, 70, 40, 3.0);
  int32_t complete = 0;
  // The step gives 102 pool sizes, from 4,160 to 158,791 bytes, so allocation runs short at many
  // different points.
  for (uint32_t size = 4096 + 64; size < 160000; size += 1531) {
    for (int pipeline = 0; pipeline < 3; ++pipeline) {
      Search s(image, size);
      const int32_t n = pipeline == 0   ? TRedEyeCoarseDetect_Run(s.pool.get(), &s.detector)
                        : pipeline == 1 ? TRedEyeCoarseDetect_Min_Run(s.pool.get(), &s.detector)
                                        : TGoldenEyeCoarseDetect_Run(s.pool.get(), &s.detector);
      // A shortage may cost the whole result but never half of it: one pupil is a failure. The
      // golden pipeline must find nothing at any size, as the pupils are red.
      EXPECT_TRUE(n <= 0 || (pipeline < 2 && n == 2)) << "pool " << size << " pipeline " << pipeline << ": " << n;
      // Expected holdings after a run are 1 for the bare pool, 2 with the mask and 4 with the
      // labeller's two blocks. A labeller without pRegions must therefore hold nothing, not one
      // block of the two.
      EXPECT_EQ(s.pool.Blocks(), s.detector.label.pRegions ? 4u : s.detector.pMask ? 2u : 1u);
      // Counts the full results; without this the loop would also pass if every run failed.
      complete += n == 2;
    }
  }
  EXPECT_GT(complete, 0);  // the largest pools are enough
}

}  // namespace
