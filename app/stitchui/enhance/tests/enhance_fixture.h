// Pixel buffers with their descriptors, and a state made on the C heap, for the enhancement tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/stitchui/enhance/image_enhancement.h"

namespace enhance_test {

// Rows padded to 4 bytes with a guard byte pattern after the last row, so a function that
// writes past its rows is seen.
struct Pixels {
  Pixels(int32_t width, int32_t height, int32_t format, uint8_t fill = 0) {
    const int32_t bytes = zceBytes(format);
    stride = (width * bytes + 3) / 4 * 4;
    data.assign(size_t(stride) * height + kGuard, fill);
    std::memset(data.data() + size_t(stride) * height, 0xA5, kGuard);
    image.width = width, image.height = height, image.format = format, image.stride = stride;
    image.firstRow = data.data();
  }
  // Moving keeps the rows where they are, so the descriptor stays right; a copy would not.
  Pixels(Pixels&&) = default;
  Pixels(const Pixels&) = delete;
  static int32_t zceBytes(int32_t format) {
    return format == kZceFormatBgr24 ? 3 : format == kZceFormatGray8 ? 1 : format == kZceFormatBgr48 ? 6 : 2;
  }
  uint8_t* At(int32_t x, int32_t y) { return data.data() + size_t(y) * stride + size_t(x) * zceBytes(image.format); }
  void SetBgr(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* p = At(x, y);
    p[0] = b, p[1] = g, p[2] = r;
  }
  bool GuardIntact() const {
    for (size_t i = data.size() - kGuard; i < data.size(); ++i)
      if (data[i] != 0xA5) return false;
    return true;
  }
  std::vector<uint8_t> Rows() const { return {data.begin(), data.end() - kGuard}; }

  static constexpr size_t kGuard = 64;
  int32_t stride = 0;
  std::vector<uint8_t> data;
  ZceImage image;
};

struct State {
  State() { EXPECT_EQ(ZCE_EXP_Init(nullptr, &state), kZceOk); }
  ~State() { ZCE_EXP_Uninit(nullptr, state); }
  State(const State&) = delete;
  ZceExpState* operator->() const { return state; }
  ZceExpState* state = nullptr;
};

// The first sRGB byte whose linear value falls in that 16-wide bin; -1 when none does.
inline int ByteInLinearBin(const ZceExpState* s, int bin) {
  for (int v = 0; v < 256; ++v)
    if (s->srgb8ToLinear[v] >> 4 == bin) return v;
  return -1;
}

}  // namespace enhance_test
