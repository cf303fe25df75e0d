// The arithmetic of the album strip, kept apart from the toolkit so it can be checked alone:
// the cell sizes of the two strips, the aspect they are laid out for, and where a dragged
// photo lands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/shared/geometry_types.h"

namespace intake {

// Cell sizes of both strips and the margins that centre a fitted picture across the strip.
struct StripCells {
  SIZE smallCell{};
  int32_t smallMargin = 0;
  SIZE largeCell{};
  int32_t largeMargin = 0;
};

inline constexpr float kDefaultAspect = 0.75f;

// Height-to-width ratio the cells are laid out for: the largest ratio of the pictures for a
// vertical strip, the smallest otherwise (the widest or tallest photo still fits); 0.75 when
// no picture has a size.
float StripAspect(const std::vector<SIZE>& pictureSizes, bool vertical);

// The cells for pictures of `aspect` in a large frame of `largeFrame`; `scale` is the
// display scale the large margin is divided by. Sizes are before the small strip's scaling.
StripCells ComputeStripCells(float aspect, bool vertical, SIZE largeFrame, double scale);

// Moves the item at `from` into the gap `to` (gap i lies in front of item i; gap n after the
// last). Drops into the gap on either side of the item itself, and bad indexes, change
// nothing. True when the list changed.
template <class T>
bool MoveIntoGap(std::vector<T>& items, int32_t to, int32_t from) {
  const int32_t count = static_cast<int32_t>(items.size());
  const int32_t gap = to < count ? to : count;
  if (from < 0 || from >= count || gap < 0 || gap == from || gap == from + 1) return false;
  T moved = items[static_cast<size_t>(from)];
  items.erase(items.begin() + from);
  items.insert(items.begin() + (from > gap ? gap : gap - 1), moved);
  return true;
}

}  // namespace intake
