// Element coordinates: signed 32-bit, never 16-bit (panoramas exceed 32767 pixels).
#pragma once

#include <algorithm>
#include <cstdint>

namespace qim {

struct Point {
  int32_t x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int32_t width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// left, top, right, bottom; right and bottom are exclusive.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;

  static Rect FromPosSize(Point p, Size s) { return {p.x, p.y, p.x + s.width, p.y + s.height}; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    return r.IsEmpty() ? Rect{} : r;
  }
  Rect Union(const Rect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  Rect Offset(int32_t dx, int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
};

// A panel's inner margins (its client area is its size less these).
struct Margins {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Margins&, const Margins&) = default;
};

// Size limits of an element; 0 for a maximum means none. Splitters honour the minimum of
// the panes they move.
struct SizeLimits {
  int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  friend bool operator==(const SizeLimits&, const SizeLimits&) = default;
};

}  // namespace qim
