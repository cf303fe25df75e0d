// The strip's arithmetic: cell sizes, the aspect they follow, and where a dragged photo lands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/intake/orderstep/arrangement_commands.h"
#include "app/intake/orderstep/strip_rules.h"
#include "app/shell/workflow/main_frame.h"

namespace intake {
namespace {

TEST(AlbumStripCells, FollowTheAspectAndTheFrame) {
  struct Case {
    const char* what;
    float aspect;
    bool vertical;
    SIZE frame;
    SIZE smallCell;
    int32_t smallMargin;
    SIZE largeCell;
    int32_t largeMargin;
  };
  const Case cases[] = {
      // Twice as wide as high: a 128 x 64 picture.
      {"aspect 0.5", 0.5f, false, {1000, 400}, {132, 84}, 0, {400, 200 + 16}, 62},
      // 256 x 64 would pass 192: fitted into 192 x 64 as 192 x 48, centred by 8.
      {"aspect 0.25", 0.25f, false, {1000, 400}, {196, 68}, 8, {400, 100 + 16}, 112},
      // 516 x 774 is taller than 211 (the frame's height / 2.5): fitted as 141 x 211.
      {"vertical 1.5", 1.5f, true, {600, 528}, {92, 100}, 0, {141 + 24, 211}, 187},
      // 432 x 324 is wider than 400 (the frame's width / 2.5): fitted as 400 x 300.
      {"large frame 1000 x 400", 0.75f, false, {1000, 400}, {89, 84}, 0, {400, 316}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StripCells cells = ComputeStripCells(c.aspect, c.vertical, c.frame, 1.0);
    EXPECT_EQ(cells.smallCell, c.smallCell);
    EXPECT_EQ(cells.smallMargin, c.smallMargin);
    EXPECT_EQ(cells.largeCell, c.largeCell);
    EXPECT_EQ(cells.largeMargin, c.largeMargin);
  }
  // The display scale shrinks only the large margin's share.
  EXPECT_EQ(ComputeStripCells(0.75f, false, {1000, 400}, 2.0).largeMargin, 6);
}

TEST(AlbumStripCells, AspectIsTheWidestOrTallestPicture) {
  const std::vector<SIZE> pictures{{160, 120}, {160, 80}, {0, 50}, {120, 160}};
  EXPECT_FLOAT_EQ(StripAspect(pictures, false), 0.5f);
  EXPECT_FLOAT_EQ(StripAspect(pictures, true), 160.0f / 120.0f);
  EXPECT_FLOAT_EQ(StripAspect({{0, 0}}, false), 0.75f) << "no picture with a size";
}

TEST(AlbumStripMove, DropsIntoGaps) {
  struct Case {
    int32_t to, from;
    std::string after;
    bool changed;
  };
  const Case cases[] = {
      {3, 1, "ACBD", true}, {0, 1, "BACD", true}, {1, 1, "ABCD", false},  {2, 1, "ABCD", false}, {4, 1, "ACDB", true},
      {9, 1, "ACDB", true}, {0, 3, "DABC", true}, {-1, 1, "ABCD", false}, {2, 4, "ABCD", false}, {2, -1, "ABCD", false},
  };
  for (const Case& c : cases) {
    std::vector<char> items{'A', 'B', 'C', 'D'};
    EXPECT_EQ(MoveIntoGap(items, c.to, c.from), c.changed) << c.from << " to gap " << c.to;
    EXPECT_EQ(std::string(items.begin(), items.end()), c.after) << c.from << " to gap " << c.to;
  }
}

TEST(OrderPanelGrid, RowOrColumnByDirection) {
  struct Case {
    int32_t type;
    long count, columns, rows;
  };
  const Case cases[] = {{PANO_HORIZONTAL, 2, 2, 1}, {PANO_VERTICAL, 3, 1, 3}, {PANO_360, 6, 6, 1}};
  for (const Case& c : cases) {
    long columns = 0, rows = 0;
    StripGrid(c.type, c.count, columns, rows);
    EXPECT_EQ(columns, c.columns) << c.type;
    EXPECT_EQ(rows, c.rows) << c.type;
  }
}

}  // namespace
}  // namespace intake
