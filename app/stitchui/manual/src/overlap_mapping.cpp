/*
 * Works out which two images meet at an overlap and which cell that overlap takes in the layout,
 * for strips and for grids. In a grid, OverlapPairFlags marks side-by-side overlaps 0 and stacked
 * ones 1, the same flag MapOverlap branches on.
 */
#include "app/stitchui/manual/overlap_mapping.h"

#include <algorithm>

#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/step_panels.h"

OverlapPair MapOverlap(int32_t panoramaType, int32_t overlap, int32_t pairFlag, int32_t count, int32_t rows,
                       int32_t columns) {
  OverlapPair pair;
  const int32_t k = overlap;
  if (panoramaType == PANO_VERTICAL) {
    pair = {{0, k}, 0, OP_FINETUNE_V, count - k - 2, count - k - 1};
  } else if (panoramaType == PANO_TILE) {
    const int32_t perRow = std::max(columns - 1, 1);
    if (!pairFlag) {
      const int32_t q = k / perRow, r = k - q * perRow;
      pair.cell = {r, q};
      pair.right = 1;
      pair.fineTuneStep = OP_FINETUNE;
      // Image rows run opposite to q: with 2 rows, 3 columns and k = 3, q and r are both 1, giving
      // images 1 and 2.
      pair.first = (rows - 1 - q) * columns + r;
      pair.second = pair.first + 1;
    } else {
      const int32_t m = k - rows * (columns - 1);
      pair.cell = {0, m};
      pair.right = 0;
      pair.fineTuneStep = OP_FINETUNE_V;
      pair.first = (rows - m - 2) * columns;
      pair.second = pair.first + columns;
    }
  } else {
    pair = {{k, 0}, 1, OP_FINETUNE, k, k + 1};
  }
  // Closes the ring: in a horizontal strip of 4, k = 3 pairs image 3 with image 0.
  if (count > 0) pair.second = ((pair.second % count) + count) % count;
  return pair;
}

// Top and bottom trade places: 10 to 30 in a height of 100 becomes 70 to 90.
SRect32 FlipOverlapRect(const tagRECT& engine, int32_t height) {
  return {engine.left, height - engine.bottom, engine.right, height - engine.top};
}

std::vector<int32_t> OverlapPairFlags(int32_t panoramaType, int32_t horizontalLayout, int32_t delivered, int32_t rows,
                                      int32_t columns) {
  if (delivered <= 0) return {};
  if (panoramaType != PANO_TILE) return std::vector<int32_t>(size_t(delivered), horizontalLayout ? 0 : 1);
  // A grid needs rows x columns - 1 rectangles; fewer delivered means fewer overlaps shown.
  const int32_t wanted = std::max(rows * columns - 1, 0);
  const int32_t shown = std::min(wanted, delivered);
  // 2 rows of 3 give 4 zeros, then one 1.
  const int32_t horizontalPairs = std::max(rows * (columns - 1), 0);
  std::vector<int32_t> flags(size_t(shown), 1);
  for (int32_t i = 0; i < std::min(horizontalPairs, shown); ++i) flags[size_t(i)] = 0;
  return flags;
}
