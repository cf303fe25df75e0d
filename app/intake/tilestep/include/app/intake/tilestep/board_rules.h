// The rules of the 4 x 4 tile board, apart from the toolkit: which cell a photo of the
// engine's grid takes, the order the engine gets the cells in, whether the occupied cells
// form a grid that can be stitched, and which cell becomes current after a removal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace intake {

inline constexpr int32_t kBoardSide = 4;
inline constexpr int32_t kBoardCells = kBoardSide * kBoardSide;

using BoardMask = std::array<bool, kBoardCells>;

// Rows of `columns` items exchanged top to bottom (row r with rows - 1 - r): the board shows
// the engine's bottom row last.
template <class T>
void MirrorGridRows(std::vector<T>& items, long rows, long columns) {
  if (rows <= 1 || columns <= 0 || items.size() < static_cast<size_t>(rows * columns)) return;
  for (long r = 0; r < rows / 2; ++r) {
    for (long c = 0; c < columns; ++c) std::swap(items[r * columns + c], items[(rows - 1 - r) * columns + c]);
  }
}

// The cell of each photo k of a list laid out as `rows` x `columns` (2 to 4 each): row k /
// columns, column k % columns. Any other grid keeps the photos in cells 0, 1, 2, ...
std::vector<int32_t> GridCells(int32_t count, long rows, long columns);

// The cells in the order the engine takes them: the bottom row first, each row left to right.
std::vector<int32_t> EngineOrderCells(const BoardMask& holds);

// Whether the occupied cells form one full rectangle of 2-4 rows by 2-4 columns holding
// `count` photos (anywhere on the board); the grid goes through the non-null pointers.
bool BoardIsOrderOK(const BoardMask& occupied, long* rows, long* columns);

// The cell to make current after cell `removed` was emptied: the first cell at or after it
// that holds a photo, else the last one before it; -1 when none holds one.
int32_t NextCurrentCell(const BoardMask& holds, int32_t removed);

}  // namespace intake
