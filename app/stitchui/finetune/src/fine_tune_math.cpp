/*
 * Compares triangles by their side lengths and converts marker points to engine pairs and back;
 * both checks build on Side, and the two conversions undo each other.
 */
#include "app/stitchui/finetune/fine_tune_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Widened before subtracting, so large coordinates don't overflow.
double Side(POINT a, POINT b) {
  const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
  return std::sqrt(double(dx * dx + dy * dy));
}

}  // namespace

bool IsCoLine(const POINT p[3]) {
  const double a = Side(p[0], p[1]), b = Side(p[1], p[2]), c = Side(p[0], p[2]);
  const double longest = std::max({a, b, c});
  // Points (0,0), (10,0), (20,0) give 10 + 10 + 20 - 40 = 0. Two coinciding points also give 0 and
  // count as a line.
  return std::fabs(a + b + c - 2 * longest) <= 1.0;
}

bool IsPositionOffsetTooFar(const POINT a[3], const POINT b[3]) {
  constexpr int sides[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  for (const auto& s : sides) {
    const int64_t inA = int64_t(Side(a[s[0]], a[s[1]])), inB = int64_t(Side(b[s[0]], b[s[1]]));
    // Sides of 300.9 and 100.0 differ by exactly 200 after truncation and still pass.
    if (std::llabs(inB - inA) > 200) return true;
  }
  return false;
}

void MarkersToPairs(const POINT marks1[3], const POINT marks2[3], int32_t height1, int32_t height2, bool horizontal,
                    POINT pairs[6]) {
  for (int i = 0; i < 3; ++i) {
    // With height 1000, row 40 becomes 960, and PairsToMarkers turns it back into 40.
    const POINT on1{marks1[i].x, height1 - marks1[i].y};
    const POINT on2{marks2[i].x, height2 - marks2[i].y};
    pairs[2 * i] = horizontal ? on1 : on2;
    pairs[2 * i + 1] = horizontal ? on2 : on1;
  }
}

void PairsToMarkers(const POINT pairs[6], int32_t height1, int32_t height2, bool horizontal, POINT marks1[3],
                    POINT marks2[3]) {
  for (int i = 0; i < 3; ++i) {
    const POINT& first = pairs[2 * i];
    const POINT& second = pairs[2 * i + 1];
    if (horizontal) {
      marks1[i] = {first.x, height1 - first.y};
      marks2[i] = {second.x, height2 - second.y};
    } else {
      marks2[i] = {first.x, height2 - first.y};
      marks1[i] = {second.x, height1 - second.y};
    }
  }
}
