#include "feature_geometry.h"

#include <utility>

namespace zf {
namespace {

// One coordinate of a corner: the scaled window coordinate anchor plus offset scaled pixels.
struct Coord {
  int32_t anchor;
  int32_t offset;
};

struct Corner {
  Coord x, y;
};

int32_t Half(int32_t c, int32_t S) {
  return (ScaleCoord(c, S) + 1) >> 1;
}
int32_t Third(int32_t c, int32_t S) {
  return static_cast<int32_t>((int64_t{ScaleCoord(c, S)} * 1365 + 2048) >> 12);
}
int32_t Quarter(int32_t c, int32_t S) {
  return static_cast<int32_t>((int64_t{c} * S + 512) >> 12);
}

// Corners top-left, top-right, bottom-left, bottom-right of [x0, x0 + width) x [y0, y0 + height).
void Rectangle(Coord x0, int32_t width, Coord y0, int32_t height, Corner* out) {
  out[0] = {x0, y0};
  out[1] = {{x0.anchor, x0.offset + width}, y0};
  out[2] = {x0, {y0.anchor, y0.offset + height}};
  out[3] = {{x0.anchor, x0.offset + width}, {y0.anchor, y0.offset + height}};
}

int Kind1(const FeatureParams& f, int32_t S, Corner* out) {
  if (f.h1 == f.h2) {
    // Halves left and right of the split line X.
    const Coord X{f.x1 + f.w2, 0};
    const int32_t half = Half(f.w1, S), height = ScaleCoord(f.h1, S);
    const Coord top{f.y1, 0}, bottom{f.y1, height};
    out[0] = {{X.anchor, -half}, top};
    out[1] = {{X.anchor, -half}, bottom};
    out[2] = {{X.anchor, half}, top};
    out[3] = {{X.anchor, half}, bottom};
    out[6] = {X, top};
    out[7] = {X, bottom};
  } else {
    // Halves above and below the split line Y.
    const Coord Y{f.y1 + f.h2, 0};
    const int32_t half = Half(f.h1, S), width = ScaleCoord(f.w2, S);
    const Coord left{f.x1, 0}, right{f.x1, width};
    out[0] = {left, {Y.anchor, -half}};
    out[1] = {right, {Y.anchor, -half}};
    out[2] = {left, {Y.anchor, half}};
    out[3] = {right, {Y.anchor, half}};
    out[6] = {left, Y};
    out[7] = {right, Y};
  }
  out[4] = out[0];
  out[5] = out[1];
  return 8;
}

int Kind2(const FeatureParams& f, int32_t S, Corner* out) {
  if (f.h1 == f.h2) {
    const int32_t t = Third(f.w1, S), height = ScaleCoord(f.h1, S);
    Rectangle({f.x2, -t}, 3 * t, {f.y2, 0}, height, out);
    Rectangle({f.x2, 0}, t, {f.y2, 0}, height, out + 4);
  } else {
    const int32_t t = Third(f.h1, S), width = ScaleCoord(f.w2, S);
    Rectangle({f.x2, 0}, width, {f.y2, -t}, 3 * t, out);
    Rectangle({f.x2, 0}, width, {f.y2, 0}, t, out + 4);
  }
  return 8;
}

int Kind3(const FeatureParams& f, int32_t S, Corner* out) {
  const int32_t hw = Half(f.w1, S), hh = Half(f.h1, S);
  auto at = [&](int32_t dx, int32_t dy) { return Corner{{f.cx, dx * hw}, {f.cy, dy * hh}}; };
  out[0] = at(-1, -1);
  out[1] = at(1, -1);
  out[2] = at(-1, 1);
  out[3] = at(1, 1);
  out[5] = at(0, -1);
  out[6] = at(-1, 0);
  out[9] = at(1, 0);
  out[10] = at(0, 1);
  out[7] = at(0, 0);
  // Not read by the evaluation; kept inside the window.
  out[4] = out[8] = out[11] = out[7];
  return 12;
}

int Kind4(const FeatureParams& f, int32_t S, Corner* out) {
  if (f.w1 == f.w2) {
    const int32_t W = (ScaleCoord(2 * f.w1, S) + 1) >> 1, H = (ScaleCoord(2 * f.h1, S) + 1) >> 1;
    if (f.x1 == f.x2 || f.y1 == f.y2) {
      Rectangle({f.x1, 0}, W, {f.y1, 0}, H, out);
      if (f.x1 == f.x2)
        Rectangle({f.x1, 0}, W, {f.y2, 0}, H, out + 4);
      else
        Rectangle({f.x2, 0}, W, {f.y1, 0}, H, out + 4);
    } else if (f.y2 - f.y1 == f.h1 >> 1) {
      Rectangle({f.x1, 0}, W, {f.y1, 0}, H, out);
      Rectangle({f.x2, 0}, W, {f.y2, 0}, H, out + 4);
    } else if (f.x2 <= f.x1) {
      // Meeting at C: the first to the upper right, the second to the lower left.
      const int32_t cx = f.x2 + f.w1, cy = f.y2;
      Rectangle({cx, 0}, W, {cy, -H}, H, out);
      Rectangle({cx, -W}, W, {cy, 0}, H, out + 4);
    } else {
      const int32_t cx = f.x2, cy = f.y2;
      Rectangle({cx, -W}, W, {cy, -H}, H, out);
      Rectangle({cx, 0}, W, {cy, 0}, H, out + 4);
    }
  } else {
    // The second is the first turned: H wide and W high.
    const int32_t W = ScaleCoord(f.w1, S), H = ScaleCoord(f.h1, S);
    if (f.x2 <= f.x1) {
      const int32_t cx = f.x2 + f.w2, cy = f.y2;
      Rectangle({cx, 0}, W, {cy, -H}, H, out);
      Rectangle({cx, -H}, H, {cy, 0}, W, out + 4);
    } else {
      const int32_t cx = f.x2, cy = f.y2;
      Rectangle({cx, -W}, W, {cy, -H}, H, out);
      Rectangle({cx, 0}, H, {cy, 0}, W, out + 4);
    }
  }
  return 8;
}

// Kinds 5 and 6: the whole of `parts` equal parts and the weighted part at the second rectangle.
int WeightedPart(const FeatureParams& f, int32_t S, int parts, Corner* out) {
  if (f.h1 == f.h2) {
    const int32_t part = parts == 3 ? Third(f.w1, S) : Quarter(f.w1, S), height = ScaleCoord(f.h1, S);
    Rectangle({f.x1, 0}, parts * part, {f.y1, 0}, height, out);
    Rectangle({f.x2, 0}, part, {f.y1, 0}, height, out + 4);
  } else {
    const int32_t part = parts == 3 ? Third(f.h1, S) : Quarter(f.h1, S), width = ScaleCoord(f.w2, S);
    Rectangle({f.x1, 0}, width, {f.y1, 0}, parts * part, out);
    Rectangle({f.x1, 0}, width, {f.y2, 0}, part, out + 4);
  }
  return 8;
}

}  // namespace

FeatureParams DecodeFeatureParams(uint32_t word0, uint32_t word1, uint32_t word2) {
  auto byte = [](uint32_t word, int k) { return static_cast<int32_t>((word >> (8 * k)) & 0xFF); };
  return {byte(word0, 0), byte(word0, 1), byte(word0, 2), byte(word0, 3), byte(word1, 0),
          byte(word1, 1), byte(word1, 2), byte(word1, 3), byte(word2, 0), byte(word2, 1)};
}

int FeatureCorners(int kind, const FeatureParams& params, int32_t S, int orientation, int32_t windowSide,
                   CornerPoint out[12]) {
  Corner corners[12];
  int count = 0;
  switch (kind) {
    case 1:
      count = Kind1(params, S, corners);
      break;
    case 2:
      count = Kind2(params, S, corners);
      break;
    case 3:
      count = Kind3(params, S, corners);
      break;
    case 4:
      count = Kind4(params, S, corners);
      break;
    case 5:
      count = WeightedPart(params, S, 3, corners);
      break;
    case 6:
      count = WeightedPart(params, S, 4, corners);
      break;
    default:
      return 0;
  }
  const int32_t last = windowSide - 1;
  for (int k = 0; k < count; ++k) {
    const Corner& c = corners[k];
    const int32_t ux = ScaleCoord(c.x.anchor, S) + c.x.offset, uy = ScaleCoord(c.y.anchor, S) + c.y.offset;
    switch (orientation) {
      case 2:
        out[k] = {uy, ScaleCoord(last - c.x.anchor, S) - c.x.offset};
        break;
      case 3:
        out[k] = {ScaleCoord(last - c.y.anchor, S) - c.y.offset, ux};
        break;
      default:
        out[k] = {ux, uy};
        break;
    }
  }
  // A quarter turn flips the sign of every rectangle's corner sum; swapping the corners of
  // each pair restores it. Kind 3's formula is the same for any order of its outer corners.
  if (orientation != 1 && kind != 3)
    for (int k = 0; k < count; k += 2) std::swap(out[k], out[k + 1]);
  return count;
}

}  // namespace zf
