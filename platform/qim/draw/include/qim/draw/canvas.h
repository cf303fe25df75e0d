// Pixel-exact drawing on a surface: filled and framed rectangles, one-pixel pen lines,
// polylines, pattern fills and coverage masks, all clipped.
//
// End-pixel rules: rectangles are left, top, right, bottom with the right and bottom edges
// excluded, so a frame of (0, 0, 4, 4) covers columns and rows 0 to 3. A line covers both of
// its end points. A polyline of fewer than two points draws nothing.
#pragma once

#include <cstdint>
#include <span>

#include "qim/draw/surface.h"

namespace qim::draw {

// 8 x 8 bits, one byte a row, the high bit leftmost; aligned to the surface's origin.
struct Pattern {
  uint8_t rows[8] = {};
};
inline constexpr Pattern kPatternBlack{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
inline constexpr Pattern kPatternGrey{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

class Canvas {
 public:
  explicit Canvas(const Surface& surface);

  const Surface& GetSurface() const { return surface_; }
  // Drawing outside the clip leaves the pixels alone; the clip never leaves the surface.
  void SetClip(const Rect& clip);
  const Rect& GetClip() const { return clip_; }

  // Every pixel of the clip (alpha replaces, no blending).
  void Clear(Colour colour);
  // Fills; a translucent colour blends over what is there.
  void FillRect(const Rect& rect, Colour colour);
  // One-pixel outline just inside the rectangle.
  void FrameRect(const Rect& rect, Colour colour);
  void Line(Point from, Point to, Colour colour);
  // Connected segments through the points; shared corners are drawn once.
  void Polyline(std::span<const Point> points, Colour colour);
  // Set bits of the pattern draw `fore`; clear bits draw `back` (a back of alpha 0 leaves
  // them alone).
  void FillPattern(const Rect& rect, const Pattern& pattern, Colour fore, Colour back = {0, 0, 0, 0});
  // Blends `colour` through an 8-bit coverage mask whose top-left lands at `at`.
  void BlendMask(Point at, const uint8_t* mask, int32_t width, int32_t height, ptrdiff_t stride, Colour colour);
  // One pixel, blended.
  void BlendPixel(int32_t x, int32_t y, Colour colour);
  // Reads a pixel back (gray surfaces give r = g = b = 255 - darkness).
  Colour GetPixel(int32_t x, int32_t y) const;

 private:
  void BlendSpan(int32_t y, int32_t left, int32_t right, Colour colour);
  void Segment(Point from, Point to, Colour colour, bool skipFirst);

  Surface surface_;
  Rect clip_;
};

}  // namespace qim::draw
