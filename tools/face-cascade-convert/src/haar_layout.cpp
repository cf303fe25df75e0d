/*
 * Recognises a feature's layout from exact relations between its rectangles and weights, without
 * looking at pixels. The converters run UprightInWindow first, then try the layout tests by
 * rectangle count; a 0 or a pair of -1 means that the layout does not match.
 */
#include "haar_layout.h"

namespace facecascade {

// Each value must lie in 0..255, as the casts keep only the low eight bits.
std::array<uint8_t, 4> RectBytes(const HaarRect& r) {
  return {uint8_t(r.x), uint8_t(r.y), uint8_t(r.width), uint8_t(r.height)};
}

bool UprightInWindow(const HaarFeature& feature, int width, int height, std::string& why) {
  if (feature.tilted) {
    why = "tilted feature";
    return false;
  }
  for (const auto& r : feature.rects)
    if (r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1 || r.x + r.width > width || r.y + r.height > height) {
      why = "rectangle outside the window";
      return false;
    }
  return true;
}

int EdgeHalf(const HaarRect& whole, const HaarRect& half) {
  const bool vertical = half.x == whole.x && half.width == whole.width && whole.height == 2 * half.height &&
                        (half.y == whole.y || half.y == whole.y + half.height);
  const bool horizontal = half.y == whole.y && half.height == whole.height && whole.width == 2 * half.width &&
                          (half.x == whole.x || half.x == whole.x + half.width);
  // Weights are compared exactly, so -1 with 2 matches and -1 with 1.99 does not.
  if (!(vertical || horizontal) || half.weight != -2 * whole.weight) return 0;
  return half.x == whole.x && half.y == whole.y ? 1 : 2;
}

int BandType(const HaarRect& whole, const HaarRect& band) {
  const bool vertical = band.x == whole.x && band.width == whole.width && whole.height == 3 * band.height;
  const bool horizontal = band.y == whole.y && band.height == whole.height && whole.width == 3 * band.width;
  if (!(vertical || horizontal) || band.weight != -3 * whole.weight) return 0;
  const int start = vertical ? whole.y : whole.x, at = vertical ? band.y : band.x,
            size = vertical ? band.height : band.width;
  if (at < start || at > start + 2 * size) return 0;
  // For a whole starting at 2 with bands of size 3, a band at 5 is type 2, and one at 2 or 8 is
  // type 5.
  return at == start + size ? 2 : 5;
}

DiagonalQuarters DiagonalOf(const HaarRect& whole, const HaarRect& q1, const HaarRect& q2) {
  const int a = whole.width / 2, b = whole.height / 2;
  // Halving rounds down, so odd sizes fail here: 7 gives a = 3, and 2 x 3 is not 7.
  if (whole.width != 2 * a || whole.height != 2 * b || q1.weight != -2 * whole.weight || q2.weight != q1.weight)
    return {};
  auto quarter = [&](const HaarRect& q) {
    if (q.width != a || q.height != b) return -1;
    const int qx = q.x - whole.x, qy = q.y - whole.y;
    if ((qx != 0 && qx != a) || (qy != 0 && qy != b)) return -1;
    return (qy ? 2 : 0) + (qx ? 1 : 0);
  };
  const int k1 = quarter(q1), k2 = quarter(q2);
  // Only 0 with 3 and 1 with 2 add up to 3, which are exactly the two pairs of opposite quarters.
  if (k1 < 0 || k2 < 0 || k1 + k2 != 3 || k1 == k2) return {};
  return {k1, k2};
}

}  // namespace facecascade
