// Which two photos an overlap of the stitched panorama joins, where the first of them sits in
// the engine's grid, and how the engine's overlap rectangles become the seam step's.
//
// The photo list is in the user's order: a column's list is the reverse of the engine's order
// and a tile grid's rows are mirrored (the engine counts rows from the bottom). A tile grid's
// overlaps are its rows x (columns - 1) horizontal pairs, row by row, then one vertical pair per
// row boundary at column 0.
#pragma once

#include <cstdint>
#include <vector>

#include "app/shared/geometry_types.h"
#include "tessaro/tessaro.h"

struct OverlapPair {
  POINT cell{};       // column, row of the first photo in the engine's grid
  int32_t right = 1;  // 1: the second photo is the right neighbour, 0: the one below
  int32_t fineTuneStep = 11;
  int32_t first = 0;  // indexes into the photo list
  int32_t second = 0;
};

// `pairFlag` is the overlap's flag (1: a photo and the one below it); `count` the photos in the
// list; rows and columns the tile grid. The second photo wraps round the list (the closing
// pair of a 360-degree circle).
OverlapPair MapOverlap(int32_t panoramaType, int32_t overlap, int32_t pairFlag, int32_t count, int32_t rows,
                       int32_t columns);

// The engine counts rows from the bottom: (left, height - bottom, right, height - top).
SRect32 FlipOverlapRect(const tagRECT& engine, int32_t height);

// The pair flags of the overlaps the step shows, in order. Rows and columns give one flag per
// photo pair; a tile grid's flags and count never go beyond the `delivered` rectangles.
std::vector<int32_t> OverlapPairFlags(int32_t panoramaType, int32_t horizontalLayout, int32_t delivered, int32_t rows,
                                      int32_t columns);
