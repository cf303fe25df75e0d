// Where the corners of a cascade feature lie inside a window, per scale and orientation.
#pragma once

#include <cstdint>

namespace zf {

struct FeatureParams {
  int32_t x1, y1, w1, h1;  // first rectangle
  int32_t x2, y2, w2, h2;  // second rectangle
  int32_t cx, cy;          // kind 3's centre
};

FeatureParams DecodeFeatureParams(uint32_t word0, uint32_t word1, uint32_t word2);

// A window coordinate c scaled by S/1024 with rounding: (c x S + 512) >> 10.
inline int32_t ScaleCoord(int32_t c, int32_t S) {
  return static_cast<int32_t>((int64_t{c} * S + 512) >> 10);
}

struct CornerPoint {
  int32_t x, y;
};

// The feature's corners in slot order (8, or 12 for kind 3) for the scale S (1024 = 1.0) and
// orientation 1, 2 or 3 in a window of side windowSide. In orientation 2 an upright point
// (x, y) lies at (y, side - 1 - x), in orientation 3 at (side - 1 - y, x); the mirrored anchor is
// scaled and the scaled extents laid off from it, so sizes agree in all orientations. The turned
// slots are ordered so that the kind formulas give the upright value (kind 3: its negation).
int FeatureCorners(int kind, const FeatureParams& params, int32_t S, int orientation, int32_t windowSide,
                   CornerPoint out[12]);

}  // namespace zf
