// Where each feature type's boxes lie at a fixed-point scale, and its response from the
// corner references of those boxes.
#pragma once

#include <algorithm>
#include <cstdint>

namespace eclgeom {

struct Box {
  int32_t left, top, width, height;
};

// Types 1, 2, 4, 5, 6: box a (references 0-3) and box b (4-7); type 3: box a is the whole,
// halfWidth and halfHeight split it into quadrants. reachX/Y: farthest column and row read.
struct FeatureLayout {
  int32_t type;
  Box a, b;
  int32_t halfWidth, halfHeight;
  int32_t reachX, reachY;
};

// <c> of a table value at scale factor S (1024 = trained size), rounding half up.
inline int32_t Scaled(int32_t S, int32_t c) {
  return (S * c + 512) >> 10;
}

// p0 and p1 are the packed rectangles {x, y, w, h}.
inline FeatureLayout LayOut(int32_t type, const uint8_t* p0, const uint8_t* p1, int32_t S) {
  const int32_t x0 = p0[0], y0 = p0[1], w0 = p0[2], h0 = p0[3];
  const int32_t x1 = p1[0], y1 = p1[1], w1 = p1[2], h1 = p1[3];
  const int32_t X = Scaled(S, x0), Y = Scaled(S, y0);
  FeatureLayout f{};
  f.type = type;
  const bool vertical = h0 != h1;
  switch (type) {
    case 1:
      if (vertical) {
        const int32_t hh = (Scaled(S, h0) + 1) >> 1;
        f.a = {X, Y, Scaled(S, w1), 2 * hh};
        f.b = {X, Y + hh, Scaled(S, w1), hh};  // the second half
      } else {
        const int32_t hw = (Scaled(S, w0) + 1) >> 1;
        f.a = {X, Y, 2 * hw, Scaled(S, h0)};
        f.b = {X + hw, Y, hw, Scaled(S, h0)};
      }
      break;
    case 2:
    case 5: {
      const int32_t t = ((vertical ? Scaled(S, h0) : Scaled(S, w0)) * 1365 + 2048) >> 12;
      if (vertical) {
        f.a = {X, Y, Scaled(S, w1), 3 * t};
        f.b = type == 2 ? Box{X, Y + t, Scaled(S, w1), t} : Box{X, Scaled(S, y1), Scaled(S, w1), t};
      } else {
        f.a = {X, Y, 3 * t, Scaled(S, h0)};
        f.b = type == 2 ? Box{X + t, Y, t, Scaled(S, h0)} : Box{Scaled(S, x1), Y, t, Scaled(S, h0)};
      }
      break;
    }
    case 6: {
      const int32_t q = (S * (vertical ? h0 : w0) + 512) >> 12;
      if (vertical) {
        f.a = {X, Y, Scaled(S, w1), 4 * q};
        f.b = {X, Scaled(S, y1), Scaled(S, w1), q};
      } else {
        f.a = {X, Y, 4 * q, Scaled(S, h0)};
        f.b = {Scaled(S, x1), Y, q, Scaled(S, h0)};
      }
      break;
    }
    case 3:
      f.halfWidth = (Scaled(S, w0) + 1) >> 1;
      f.halfHeight = (Scaled(S, h0) + 1) >> 1;
      f.a = {X, Y, 2 * f.halfWidth, 2 * f.halfHeight};
      break;
    default: {  // 4
      const int32_t W = Scaled(S, w0), H = Scaled(S, h0);
      const int32_t WW = (Scaled(S, 2 * w0) + 1) >> 1, HH = (Scaled(S, 2 * h0) + 1) >> 1;
      if (w0 != w1) {
        if (x1 <= x0) {
          f.a = {Scaled(S, x1) + H, Y, W, H};
          f.b = {Scaled(S, x1), Y + H, H, W};
        } else {
          f.a = {X, Y, W, H};
          f.b = {X + W, Y + H, H, W};
        }
      } else if (x1 == x0 || y1 == y0) {
        f.a = {X, Y, WW, HH};
        f.b = x1 != x0 ? Box{Scaled(S, x1), Y, WW, HH} : Box{X, Scaled(S, y1), WW, HH};
      } else if (y1 - y0 != (h0 >> 1)) {
        if (x1 <= x0) {
          f.a = {Scaled(S, x1) + WW, Y, WW, HH};
          f.b = {Scaled(S, x1), Y + HH, WW, HH};
        } else {
          f.a = {X, Y, WW, HH};
          f.b = {X + WW, Y + HH, WW, HH};
        }
      } else {
        f.a = {X, Y, WW, HH};
        f.b = {Scaled(S, x1), Scaled(S, y1), WW, HH};
      }
      break;
    }
  }
  f.reachX = std::max(f.a.left + f.a.width, f.b.left + f.b.width);
  f.reachY = std::max(f.a.top + f.a.height, f.b.top + f.b.height);
  return f;
}

// Writes the feature's corner references (rows of rowStep elements) at refs; returns the
// position after them (8 references, 12 for type 3).
inline int32_t* WriteCorners(const FeatureLayout& f, int32_t rowStep, int32_t* refs) {
  auto at = [rowStep](int32_t x, int32_t y) { return y * rowStep + x; };
  auto box = [&](const Box& b, int32_t* out) {
    out[0] = at(b.left, b.top);
    out[1] = at(b.left + b.width, b.top);
    out[2] = at(b.left, b.top + b.height);
    out[3] = at(b.left + b.width, b.top + b.height);
  };
  if (f.type != 3) {
    box(f.a, refs);
    box(f.b, refs + 4);
    return refs + 8;
  }
  // Outer corners, the middles of the four sides, and the centre in the last four slots.
  const int32_t l = f.a.left, t = f.a.top, mx = l + f.halfWidth, my = t + f.halfHeight;
  const int32_t r = l + 2 * f.halfWidth, b = t + 2 * f.halfHeight;
  const int32_t slots[12] = {at(l, t),  at(r, t),  at(l, b),   at(r, b),   at(mx, t),  at(l, my),
                             at(r, my), at(mx, b), at(mx, my), at(mx, my), at(mx, my), at(mx, my)};
  std::copy(slots, slots + 12, refs);
  return refs + 12;
}

inline int64_t BoxSum(const int32_t* refs, const int32_t* window) {
  return int64_t{window[refs[0]]} - window[refs[1]] - window[refs[2]] + window[refs[3]];
}

// The response R on the sum image, window[0] being the window's top-left element.
inline int64_t Response(int32_t type, const int32_t* refs, const int32_t* window) {
  switch (type) {
    case 1:
      return BoxSum(refs, window) - 2 * BoxSum(refs + 4, window);  // first half - second half
    case 2:
    case 5:
      return 3 * BoxSum(refs + 4, window) - BoxSum(refs, window);
    case 6:
      return 4 * BoxSum(refs + 4, window) - BoxSum(refs, window);
    case 4:
      return BoxSum(refs + 4, window) - BoxSum(refs, window);
    default: {  // 3: top-left + bottom-right - top-right - bottom-left
      int64_t r = 0;
      for (int k = 0; k < 4; ++k) r += window[refs[k]] - 2 * int64_t{window[refs[4 + k]]} + window[refs[8 + k]];
      return r;
    }
  }
}

}  // namespace eclgeom
