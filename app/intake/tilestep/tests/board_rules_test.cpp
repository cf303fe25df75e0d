// The tile board's rules: where the engine's grid lands, the order the engine gets back, the
// rectangle test and the cell that becomes current after a removal.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "app/intake/tilestep/board_rules.h"

namespace intake {
namespace {

BoardMask Cells(std::initializer_list<int32_t> cells) {
  BoardMask mask{};
  for (int32_t cell : cells) mask[size_t(cell)] = true;
  return mask;
}

TEST(TileBoardRules, EngineGridIsShownMirroredAndGivenBackInOrder) {
  // Engine order A..F in 2 rows of 3: the list is mirrored to D E F A B C.
  std::vector<char> list{'A', 'B', 'C', 'D', 'E', 'F'};
  MirrorGridRows(list, 2, 3);
  EXPECT_EQ(std::string(list.begin(), list.end()), "DEFABC");
  const std::vector<int32_t> cells = GridCells(6, 2, 3);
  EXPECT_EQ(cells, (std::vector<int32_t>{0, 1, 2, 4, 5, 6}));
  std::string board(kBoardCells, '.');
  for (size_t k = 0; k < cells.size(); ++k) board[size_t(cells[k])] = list[k];
  EXPECT_EQ(board, "DEF.ABC.........");
  std::string engine;
  for (int32_t cell : EngineOrderCells(Cells({0, 1, 2, 4, 5, 6}))) engine += board[size_t(cell)];
  EXPECT_EQ(engine, "ABCDEF");
  // A grid outside 2-4 by 2-4 keeps the photos in the first cells.
  EXPECT_EQ(GridCells(5, 1, 5), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(TileBoardRules, OrderIsOkOnlyForFullRectangles) {
  struct Case {
    const char* what;
    BoardMask occupied;
    bool ok;
    long rows, columns;
  };
  const Case cases[] = {
      {"0 1 4 5", Cells({0, 1, 4, 5}), true, 2, 2},
      {"5 6 9 10", Cells({5, 6, 9, 10}), true, 2, 2},
      {"2 x 3 at the top", Cells({0, 1, 2, 4, 5, 6}), true, 2, 3},
      {"4 x 4", Cells({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), true, 4, 4},
      {"seven photos", Cells({0, 1, 2, 4, 5, 6, 8}), false, 0, 0},
      {"cell 2 moved to 8", Cells({0, 1, 4, 5, 6, 8}), false, 0, 0},
      {"an empty row between", Cells({0, 1, 8, 9}), false, 0, 0},
      {"one row of four", Cells({0, 1, 2, 3}), false, 0, 0},
      {"a diagonal", Cells({0, 5}), false, 0, 0},
      {"empty", Cells({}), false, 0, 0},
  };
  for (const Case& c : cases) {
    long rows = 0, columns = 0;
    EXPECT_EQ(BoardIsOrderOK(c.occupied, &rows, &columns), c.ok) << c.what;
    EXPECT_EQ(rows, c.rows) << c.what;
    EXPECT_EQ(columns, c.columns) << c.what;
  }
  EXPECT_TRUE(BoardIsOrderOK(Cells({0, 1, 4, 5}), nullptr, nullptr)) << "null results are not written";
}

TEST(TileBoardRules, NextCurrentCellAfterARemoval) {
  struct Case {
    BoardMask holds;
    int32_t removed, next;
  };
  const Case cases[] = {
      {Cells({0, 1, 2, 3, 4}), 5, 4},  // cells 0-5 with 5 emptied: nothing follows
      {Cells({0, 2, 3}), 1, 2},
      {Cells({7}), 0, 7},
      {Cells({}), 3, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(NextCurrentCell(c.holds, c.removed), c.next) << c.removed;
}

}  // namespace
}  // namespace intake
