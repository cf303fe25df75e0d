/*
 * Drawing calls are cut to the clip rectangle and end in the pixel helpers, which know the byte
 * order of each format. Fills and frames go row by row through BlendSpan, while lines, polylines
 * and patterns go pixel by pixel through BlendPixel. The clip is kept inside the surface, so the
 * row arithmetic needs no bounds check of its own. Shapes that meet themselves take care to touch
 * shared pixels once, since a translucent colour would darken or tint them twice.
 */
#include "qim/draw/canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qim/draw/pixel_blend.h"

namespace qim::draw {

namespace {

// COUNT pixels from P set to PIXEL. Each width its own loop: a copy of a size known only at run
// time is a call per pixel, several times slower on a window's worth of them.
void StoreSpan(uint8_t* p, int32_t count, int32_t bpp, const uint8_t pixel[4]) {
  if (bpp == 1) {
    std::memset(p, pixel[0], size_t(count));
    return;
  }
  for (int32_t x = 0; x < count; ++x, p += 4) std::memcpy(p, pixel, 4);
}

}  // namespace

Canvas::Canvas(const Surface& surface) : surface_(surface), clip_(surface.Bounds()) {}

void Canvas::SetClip(const Rect& clip) {
  // Replaces the earlier clip instead of narrowing it, and cuts it to the surface because the
  // writers below rely on that alone.
  clip_ = clip.Intersect(surface_.Bounds());
}

void Canvas::Clear(Colour colour) {
  // StoreSpan turns its count into size_t, so a width below zero must not get that far.
  if (clip_.IsEmpty()) return;
  const int32_t bpp = Surface::BytesPerPixel(surface_.format);
  uint8_t pixel[4];
  StorePixel(pixel, surface_.format, colour);
  for (int32_t y = clip_.top; y < clip_.bottom; ++y)
    StoreSpan(surface_.Row(y) + ptrdiff_t(clip_.left) * bpp, clip_.right - clip_.left, bpp, pixel);
}

void Canvas::BlendSpan(int32_t y, int32_t left, int32_t right, Colour colour) {
  if (y < clip_.top || y >= clip_.bottom) return;
  left = std::max(left, clip_.left);
  right = std::min(right, clip_.right);
  if (left >= right) return;
  const int32_t bpp = Surface::BytesPerPixel(surface_.format);
  uint8_t* p = surface_.Row(y) + ptrdiff_t(left) * bpp;
  // Blending at weight 255 gives the source colour and alpha 255 exactly, so storing directly
  // changes only the speed.
  if (colour.a == 255) {
    uint8_t pixel[4];
    StorePixel(pixel, surface_.format, colour);
    StoreSpan(p, right - left, bpp, pixel);
    return;
  }
  if (colour.a == 0) return;
  for (int32_t x = left; x < right; ++x, p += bpp) BlendPixelAt(p, surface_.format, colour, colour.a);
}

void Canvas::FillRect(const Rect& rect, Colour colour) {
  const Rect r = rect.Intersect(clip_);
  for (int32_t y = r.top; y < r.bottom; ++y) BlendSpan(y, r.left, r.right, colour);
}

void Canvas::FrameRect(const Rect& rect, Colour colour) {
  if (rect.IsEmpty()) return;
  BlendSpan(rect.top, rect.left, rect.right, colour);
  // A frame one row high has the same top and bottom row; a second span would blend it twice. The
  // test on the right edge below does the same for width one.
  if (rect.bottom - 1 > rect.top) BlendSpan(rect.bottom - 1, rect.left, rect.right, colour);
  for (int32_t y = rect.top + 1; y < rect.bottom - 1; ++y) {
    BlendSpan(y, rect.left, rect.left + 1, colour);
    if (rect.right - 1 > rect.left) BlendSpan(y, rect.right - 1, rect.right, colour);
  }
}

void Canvas::BlendPixel(int32_t x, int32_t y, Colour colour) {
  if (!clip_.Contains({x, y})) return;
  const int32_t bpp = Surface::BytesPerPixel(surface_.format);
  BlendPixelAt(surface_.Row(y) + ptrdiff_t(x) * bpp, surface_.format, colour, colour.a);
}

Colour Canvas::GetPixel(int32_t x, int32_t y) const {
  // Bounded by the surface, not the clip, so pixels outside the clip can still be read.
  if (!surface_.Bounds().Contains({x, y})) return {0, 0, 0, 0};
  const int32_t bpp = Surface::BytesPerPixel(surface_.format);
  return LoadPixel(surface_.Row(y) + ptrdiff_t(x) * bpp, surface_.format);
}

// Bresenham over 64-bit deltas, so far-apart 32-bit end points cannot overflow.
void Canvas::Segment(Point from, Point to, Colour colour, bool skipFirst) {
  int64_t x = from.x, y = from.y;
  const int64_t dx = std::llabs(int64_t(to.x) - x), dy = -std::llabs(int64_t(to.y) - y);
  const int64_t sx = to.x > from.x ? 1 : -1, sy = to.y > from.y ? 1 : -1;
  int64_t err = dx + dy;
  // Nothing of a segment that misses the clip entirely is visited pixel by pixel.
  const Rect box{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1,
                 std::max(from.y, to.y) + 1};
  if (box.Intersect(clip_).IsEmpty()) return;
  for (bool first = true;; first = false) {
    if (!(first && skipFirst)) BlendPixel(int32_t(x), int32_t(y), colour);
    if (x == to.x && y == to.y) break;
    // Both tests must see the error from before either step. From (0,0) to (5,2), err starts at 3
    // and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2), (5,2).
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void Canvas::Line(Point from, Point to, Colour colour) {
  Segment(from, to, colour, false);
}

void Canvas::Polyline(std::span<const Point> points, Colour colour) {
  if (points.size() < 2) return;
  // From the second segment on, the first pixel is skipped because the previous segment ended
  // there.
  for (size_t i = 1; i < points.size(); ++i) Segment(points[i - 1], points[i], colour, i > 1);
}

void Canvas::FillPattern(const Rect& rect, const Pattern& pattern, Colour fore, Colour back) {
  const Rect r = rect.Intersect(clip_);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint8_t bits = pattern.rows[y & 7];
    for (int32_t x = r.left; x < r.right; ++x) {
      // Column 0 takes bit 7. With row byte 0x55, x = 1 shifts by 6 and finds a set bit.
      const bool set = (bits >> (7 - (x & 7))) & 1;
      BlendPixel(x, y, set ? fore : back);
    }
  }
}

void Canvas::BlendMask(Point at, const uint8_t* mask, int32_t width, int32_t height, ptrdiff_t stride, Colour colour) {
  const Rect r = Rect{at.x, at.y, at.x + width, at.y + height}.Intersect(clip_);
  if (r.IsEmpty() || colour.a == 0) return;
  const int32_t bpp = Surface::BytesPerPixel(surface_.format);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Skips the mask rows and columns the clip cut off: a mask at (-1,-1) with stride 5 and a clip
    // starting at (1,1) begins at byte 12.
    const uint8_t* m = mask + ptrdiff_t(y - at.y) * stride + (r.left - at.x);
    uint8_t* p = surface_.Row(y) + ptrdiff_t(r.left) * bpp;
    for (int32_t x = r.left; x < r.right; ++x, ++m, p += bpp) {
      // Coverage and colour alpha multiply into one weight: 128 and 128 give 64.
      if (*m) BlendPixelAt(p, surface_.format, colour, Div255(uint32_t(*m) * colour.a));
    }
  }
}

}  // namespace qim::draw
