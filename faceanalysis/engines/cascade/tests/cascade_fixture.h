// A grey working image with its two integral images, and hand-made tables, for the runtime's
// tests and benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "cascade/integral_images.h"
#include "cascade/lut_cascade.h"
#include "cascade/lut_table.h"

namespace cascadetest {

// The three WorkImage headers hold raw pointers into the vectors, so a copied object's headers
// would still point at the original's buffers.
struct Integrals {
  int32_t width, height;
  std::vector<uint8_t> pixels;  // rows padded to 4
  std::vector<int32_t> sums, squares;
  std::vector<double> scratch;
  WorkImage grey{}, sum{}, sqsum{};

  Integrals(int32_t w, int32_t h) : width(w), height(h) {
    const int32_t pitch = (w + 3) & ~3;
    pixels.assign(size_t(pitch) * h, 0);
    // One extra row and column hold zeros, so entry (x, y) is the sum of the pixels above and left
    // of it, and border rectangles need no special case.
    sums.assign(size_t(w + 1) * (h + 1), 0);
    squares.assign(sums.size(), 0);
    scratch.assign(sums.size(), 0);
    grey = {int32_t(sizeof(WorkImage)), w, h, kWorkDepth8U, 1, pitch, pixels.data()};
    sum = {int32_t(sizeof(WorkImage)),
           w + 1,
           h + 1,
           kWorkDepth32S,
           1,
           4 * (w + 1),
           reinterpret_cast<uint8_t*>(sums.data())};
    sqsum = {int32_t(sizeof(WorkImage)),
             w + 1,
             h + 1,
             kWorkDepth32S,
             1,
             4 * (w + 1),
             reinterpret_cast<uint8_t*>(squares.data())};
  }
  uint8_t& at(int32_t x, int32_t y) { return pixels[size_t(y) * grey.rowStep + x]; }
  void Integrate() { lutcascade::FillIntegralImages(grey, sum, sqsum, scratch.data()); }
  // Counts 32-bit elements, not bytes, with a stride of width + 1: in a 10-wide image, (1, 1) is
  // element 12.
  int32_t Offset(int32_t x, int32_t y) const { return y * (width + 1) + x; }
};

inline lutcascade::TableFeature Feature(int32_t type, std::array<uint8_t, 4> r0, std::array<uint8_t, 4> r1,
                                        int32_t lutOffset, int32_t lutScale) {
  lutcascade::TableFeature f;
  f.type = type;
  f.rects[0] = r0;
  f.rects[1] = r1;
  f.lutOffset = lutOffset;
  f.lutScale = lutScale;
  // The ramp makes a bin readable from its value: bin 0 gives -20000, bin 20 gives 0 and bin 47
  // gives 27000.
  for (int b = 0; b < lutcascade::kBins; ++b) f.lut[b] = b * 1000 - 20000;
  return f;
}

// The factor table of scale 1 at every index: features keep their stored size.
inline const uint32_t* UnitFactors() {
  // 1 << 24 is 1.0 in fixed point with 24 fraction bits; static storage keeps the returned pointer
  // valid.
  static const uint32_t table[16] = {1u << 24, 1u << 24, 1u << 24, 1u << 24, 1u << 24, 1u << 24, 1u << 24, 1u << 24,
                                     1u << 24, 1u << 24, 1u << 24, 1u << 24, 1u << 24, 1u << 24, 1u << 24, 1u << 24};
  return table;
}

}  // namespace cascadetest
