// Pixel memory the drawing primitives, the text engine and the renderer write into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qim/geometry.h"

namespace qim::draw {

enum class PixelFormat : int32_t {
  kRgba32,  // bytes R, G, B, A: window frames and screenshots
  kArgb32,  // bytes A, R, G, B: off-screens of the text and overlay layers
  kGray8,   // one byte of darkness: 0 white, 255 black, so black ink reads as coverage
};

// Straight (not premultiplied) colour; a = 255 is opaque.
struct Colour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Colour&, const Colour&) = default;
};

constexpr Colour Rgb(uint32_t rgb, uint8_t alpha = 255) {
  return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha};
}

// Rows top-down, `stride` bytes apart. The surface borrows its pixels.
struct Surface {
  uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  ptrdiff_t stride = 0;
  PixelFormat format = PixelFormat::kRgba32;

  Rect Bounds() const { return {0, 0, width, height}; }
  uint8_t* Row(int32_t y) const { return pixels + ptrdiff_t(y) * stride; }
  static int32_t BytesPerPixel(PixelFormat format) { return format == PixelFormat::kGray8 ? 1 : 4; }
};

}  // namespace qim::draw
