// Which photos an overlap joins and where the first sits in the engine's grid, the flip of the
// engine's rectangles, and the overlaps a tile grid shows.
#include "app/stitchui/manual/overlap_mapping.h"

#include <gtest/gtest.h>

#include "app/shell/workflow/main_frame.h"

namespace {

// The expected photos follow the user's list from the top, while overlaps and cells in columns and
// tiles count from the bottom. In a column of five, overlap 0 therefore joins photos 5 - 2 - 0 = 3
// and 4, and overlap 3 joins 0 and 1.
TEST(OverlapMappingTest, PairsByPanoramaType) {
  struct Case {
    const char* what;
    int32_t type, overlap, flag, count, rows, columns;
    POINT cell;
    int32_t right, step, first, second;
  };
  // A 2 x 3 tile has two horizontal overlaps per row, so overlap 3 lies at row 3 / 2 = 1, column 3
  // % 2 = 1; row 1 from the bottom is the top row, hence photos 1 and 2. In the ring of eight,
  // overlap 7 wraps to (7 + 1) % 8 = 0.
  const Case cases[] = {
      {"row, first pair", PANO_HORIZONTAL, 0, 0, 5, 0, 0, {0, 0}, 1, OP_FINETUNE, 0, 1},
      {"360, the closing pair", PANO_360, 7, 0, 8, 0, 0, {7, 0}, 1, OP_FINETUNE, 7, 0},
      {"column, bottom pair of the user's list", PANO_VERTICAL, 0, 1, 5, 0, 0, {0, 0}, 0, OP_FINETUNE_V, 3, 4},
      {"column, top pair", PANO_VERTICAL, 3, 1, 5, 0, 0, {0, 3}, 0, OP_FINETUNE_V, 0, 1},
      {"tile 2 x 3, first horizontal", PANO_TILE, 0, 0, 6, 2, 3, {0, 0}, 1, OP_FINETUNE, 3, 4},
      {"tile 2 x 3, row 1 column 1", PANO_TILE, 3, 0, 6, 2, 3, {1, 1}, 1, OP_FINETUNE, 1, 2},
      {"tile 2 x 3, the vertical pair", PANO_TILE, 4, 1, 6, 2, 3, {0, 0}, 0, OP_FINETUNE_V, 0, 3},
  };
  for (const Case& c : cases) {
    const OverlapPair pair = MapOverlap(c.type, c.overlap, c.flag, c.count, c.rows, c.columns);
    EXPECT_EQ(pair.cell, c.cell) << c.what;
    EXPECT_EQ(pair.right, c.right) << c.what;
    EXPECT_EQ(pair.fineTuneStep, c.step) << c.what;
    EXPECT_EQ(pair.first, c.first) << c.what;
    EXPECT_EQ(pair.second, c.second) << c.what;
  }
}

TEST(OverlapMappingTest, EngineRectanglesCountRowsFromTheBottom) {
  // The new top is 1000 - 300 = 700 and the new bottom 1000 - 20 = 980; left and right stay.
  EXPECT_EQ(FlipOverlapRect({10, 20, 110, 300}, 1000), (SRect32{10, 700, 110, 980}));
  EXPECT_EQ(FlipOverlapRect({0, 0, 5, 1000}, 1000), (SRect32{0, 0, 5, 1000}));
}

TEST(OverlapMappingTest, PairFlagsNeverGoBeyondTheDeliveredRectangles) {
  struct Case {
    const char* what;
    int32_t type, horizontal, delivered, rows, columns;
    std::vector<int32_t> flags;
  };
  // Horizontal overlaps (flag 0) come before vertical ones (flag 1): 3 x 2 has 3 x 1 horizontal,
  // so the fourth delivered is vertical.
  const Case cases[] = {
      {"row", PANO_HORIZONTAL, 1, 4, 0, 0, {0, 0, 0, 0}},
      {"column", PANO_VERTICAL, 0, 2, 0, 0, {1, 1}},
      {"tile 2 x 3, all five", PANO_TILE, 1, 5, 2, 3, {0, 0, 0, 0, 1}},
      {"tile 2 x 3, more than needed", PANO_TILE, 1, 9, 2, 3, {0, 0, 0, 0, 1}},
      // Fewer rectangles than the grid needs: only those are shown, nothing is read beyond them.
      {"tile 2 x 3, three delivered", PANO_TILE, 1, 3, 2, 3, {0, 0, 0}},
      {"tile 3 x 2, four delivered", PANO_TILE, 0, 4, 3, 2, {0, 0, 0, 1}},
      {"nothing delivered", PANO_TILE, 1, 0, 2, 3, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OverlapPairFlags(c.type, c.horizontal, c.delivered, c.rows, c.columns), c.flags) << c.what;
}

}  // namespace
