// Grey test pictures at the measures' row stride (width rounded up to a multiple of 4).
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

struct GreyPicture {
  int32_t width;
  int32_t height;
  int32_t stride;
  std::vector<uint8_t> pixels;

  // value(row, column) for every pixel; the padding bytes stay 0.
  GreyPicture(int32_t w, int32_t h, const std::function<uint8_t(int32_t, int32_t)>& value)
      : width(w), height(h), stride((w + 3) & ~3), pixels(static_cast<size_t>(stride) * h, 0) {
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t c = 0; c < w; ++c) pixels[static_cast<size_t>(r) * stride + c] = value(r, c);
    }
  }

  uint8_t& at(int32_t r, int32_t c) { return pixels[static_cast<size_t>(r) * stride + c]; }
  const uint8_t* data() const { return pixels.data(); }
};

inline GreyPicture Uniform(int32_t w, int32_t h, uint8_t value) {
  return GreyPicture(w, h, [value](int32_t, int32_t) { return value; });
}
