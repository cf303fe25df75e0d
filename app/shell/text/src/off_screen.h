// A 32-bit (A, R, G, B) surface that owns its pixels: the off-screens layers are drawn on.
#pragma once

#include <cstdint>
#include <vector>

#include "qim/draw/surface.h"

class OffScreen {
 public:
  // False for a size no layer may have, or when memory is short. The pixels are undefined.
  bool Create(int32_t width, int32_t height);
  const qim::draw::Surface& Surface() const { return surface_; }

 private:
  std::vector<uint8_t> pixels_;
  qim::draw::Surface surface_{};
};
