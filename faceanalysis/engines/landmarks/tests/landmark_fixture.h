// Small hand-made landmark cascades, pictures and integral images for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "landmarks/ecl_table.h"

namespace landmarktest {

// One feature with every bin worth `value` (so the stage passes for value >= 0 at threshold 0).
inline lutcascade::TableFeature FlatFeature(int32_t value, uint8_t w, uint8_t h) {
  lutcascade::TableFeature f;
  f.type = 1;
  f.rects = {{{0, 0, w, h}, {0, 0, uint8_t(w / 2), h}, {}}};
  f.lut.fill(value);
  f.lutOffset = 8192;
  f.lutScale = 1 << 21;
  return f;
}

// A table of `stages` stages of one flat feature each: accepts every window with contrast when
// value >= 0, none when value < 0.
inline std::vector<int32_t> FlatTable(int32_t w, int32_t h, int32_t value, int32_t stages = 1) {
  std::vector<lutcascade::TableStage> table(static_cast<size_t>(stages));
  for (auto& stage : table) {
    stage.threshold = 358;  // 0 once loaded
    stage.features.push_back(FlatFeature(value, uint8_t(w), uint8_t(h)));
  }
  return eclcascade::BuildEclTable(w, h, table);
}

// Grey texture that no window of a few pixels sees as flat.
inline uint8_t Texture(int32_t x, int32_t y) {
  return uint8_t(40 + (x * 37 + y * 91 + (x * y) % 7 * 13) % 160);
}

// Integral images (W + 1) x (H + 1) of a grey image, exact in 32 bits.
struct Integrals {
  int32_t cols, rows;
  std::vector<int32_t> sum, sqsum;
};

inline Integrals IntegralsOf(const std::vector<uint8_t>& grey, int32_t width, int32_t height) {
  Integrals out{width + 1, height + 1, std::vector<int32_t>(size_t((width + 1) * (height + 1))),
                std::vector<int32_t>(size_t((width + 1) * (height + 1)))};
  for (int32_t y = 1; y <= height; ++y)
    for (int32_t x = 1; x <= width; ++x) {
      const int32_t v = grey[size_t((y - 1) * width + x - 1)];
      const size_t at = size_t(y * out.cols + x), up = at - size_t(out.cols);
      out.sum[at] = v + out.sum[at - 1] + out.sum[up] - out.sum[up - 1];
      out.sqsum[at] = v * v + out.sqsum[at - 1] + out.sqsum[up] - out.sqsum[up - 1];
    }
  return out;
}

}  // namespace landmarktest
