// Storing, loading and blending one pixel in each surface format.
#pragma once

#include <cstdint>

#include "qim/draw/surface.h"

namespace qim::draw {

// x / 255 rounded, exact for x in [0, 255 * 255].
inline uint32_t Div255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

// Darkness of a colour on the 0 white .. 255 black scale of gray surfaces.
inline uint8_t Darkness(Colour c) {
  return uint8_t(255 - ((c.r * 77u + c.g * 150u + c.b * 29u) >> 8));
}

inline void StorePixel(uint8_t* p, PixelFormat format, Colour c) {
  switch (format) {
    case PixelFormat::kRgba32:
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
      break;
    case PixelFormat::kArgb32:
      p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b;
      break;
    case PixelFormat::kGray8:
      p[0] = Darkness(c);
      break;
  }
}

inline Colour LoadPixel(const uint8_t* p, PixelFormat format) {
  switch (format) {
    case PixelFormat::kRgba32:
      return {p[0], p[1], p[2], p[3]};
    case PixelFormat::kArgb32:
      return {p[1], p[2], p[3], p[0]};
    case PixelFormat::kGray8:
      break;
  }
  const auto v = uint8_t(255 - p[0]);
  return {v, v, v, 255};
}

inline uint8_t Mix(uint32_t src, uint32_t dst, uint32_t alpha) {
  return uint8_t(Div255(src * alpha + dst * (255 - alpha)));
}

// Blends `c` over the pixel with weight `alpha` (0..255); the colour's own alpha is already
// folded into `alpha` by the caller.
inline void BlendPixelAt(uint8_t* p, PixelFormat format, Colour c, uint32_t alpha) {
  if (alpha == 0) return;
  switch (format) {
    case PixelFormat::kRgba32:
      p[0] = Mix(c.r, p[0], alpha), p[1] = Mix(c.g, p[1], alpha), p[2] = Mix(c.b, p[2], alpha);
      p[3] = uint8_t(alpha + Div255(p[3] * (255 - alpha)));
      break;
    case PixelFormat::kArgb32:
      p[1] = Mix(c.r, p[1], alpha), p[2] = Mix(c.g, p[2], alpha), p[3] = Mix(c.b, p[3], alpha);
      p[0] = uint8_t(alpha + Div255(p[0] * (255 - alpha)));
      break;
    case PixelFormat::kGray8:
      p[0] = Mix(Darkness(c), p[0], alpha);
      break;
  }
}

}  // namespace qim::draw
