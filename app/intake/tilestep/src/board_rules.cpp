/*
 * Holds the tile board's rules as plain functions over cell numbers and occupancy masks, with no
 * shared state. Cells are numbered row by row from the top left, so cell 5 is row 1, column 1.
 * GridCells spreads a list over the board, EngineOrderCells reads a board back as a list, and the
 * other two judge its shape and pick the next current cell.
 */
#include "app/intake/tilestep/board_rules.h"

namespace intake {

namespace {

// Counts per line (row or column); the common length, or 0 when the lines differ, are not
// contiguous, or none is occupied.
int32_t LineLength(const std::array<int32_t, kBoardSide>& counts) {
  int32_t length = 0;
  // The last occupied line sets the length; the loop below rejects every line that differs from
  // it.
  for (int32_t count : counts)
    if (count) length = count;
  int32_t first = 0;
  while (first < kBoardSide && counts[size_t(first)] == 0) ++first;
  for (int32_t i = 0; i < kBoardSide; ++i) {
    const int32_t count = counts[size_t(i)];
    if (count && count != length) return 0;
    // From the first occupied line on, no line may outnumber the one before it.
    if (i > first && count > counts[size_t(i - 1)]) return 0;
  }
  return length;
}

bool InGrid(long n) {
  return n >= 2 && n <= kBoardSide;
}

}  // namespace

std::vector<int32_t> GridCells(int32_t count, long rows, long columns) {
  std::vector<int32_t> cells;
  const bool grid = InGrid(rows) && InGrid(columns);
  for (int32_t k = 0; k < count && k < kBoardCells; ++k) {
    // With 3 columns, photo 4 lands in cell 4 / 3 * 4 + 4 % 3 = 5, leaving cell 3 empty. Photos
    // beyond the grid keep their own number as cell.
    cells.push_back(grid && k < rows * columns ? int32_t(k / columns * kBoardSide + k % columns) : k);
  }
  return cells;
}

std::vector<int32_t> EngineOrderCells(const BoardMask& holds) {
  std::vector<int32_t> cells;
  for (int32_t row = kBoardSide - 1; row >= 0; --row) {
    for (int32_t column = 0; column < kBoardSide; ++column) {
      const int32_t cell = row * kBoardSide + column;
      if (holds[size_t(cell)]) cells.push_back(cell);
    }
  }
  return cells;
}

bool BoardIsOrderOK(const BoardMask& occupied, long* rows, long* columns) {
  std::array<int32_t, kBoardSide> rowCounts{}, columnCounts{};
  int32_t count = 0;
  for (int32_t cell = 0; cell < kBoardCells; ++cell) {
    if (!occupied[size_t(cell)]) continue;
    ++rowCounts[size_t(cell / kBoardSide)];
    ++columnCounts[size_t(cell % kBoardSide)];
    ++count;
  }
  const int32_t perRow = LineLength(rowCounts), perColumn = LineLength(columnCounts);
  // The product catches even counts without a rectangle: cells 0, 1, 5, 6, 10, 11, 12 and 15 give
  // 2 everywhere, but 2 * 2 is not 8.
  if (!InGrid(perRow) || !InGrid(perColumn) || perRow * perColumn != count) return false;
  if (rows) *rows = perColumn;
  if (columns) *columns = perRow;
  return true;
}

int32_t NextCurrentCell(const BoardMask& holds, int32_t removed) {
  for (int32_t cell = removed < 0 ? 0 : removed; cell < kBoardCells; ++cell)
    if (holds[size_t(cell)]) return cell;
  // Nothing follows, so the nearest photo before is taken: with cells 0 to 4 held and 5 removed,
  // the answer is 4.
  for (int32_t cell = (removed > kBoardCells ? kBoardCells : removed) - 1; cell >= 0; --cell)
    if (holds[size_t(cell)]) return cell;
  return -1;
}

}  // namespace intake
