// Picture conversions of the scene engine: packed 4:2:2 to B, G, R, and B, G, R to HSL through a
// table of reciprocals.
#include <algorithm>

#include "row_bands.h"
#include "scene/zsd.h"

namespace {

// Reciprocals in 1/65536 units: (x * v[n]) >> 16 stands for x / n. 65536 / 1 does not fit 16 bits
// and is held at 65535; entry 0 is never looked up by the conversion below.
struct ByteDivTable {
  uint16_t v[256];
  constexpr ByteDivTable() : v() {
    v[0] = 65535;
    for (int n = 1; n < 256; ++n) v[n] = uint16_t(std::min(65535, 65536 / n));
  }
};
constexpr ByteDivTable kByteDiv;

uint8_t Clamp(int32_t v) {
  return uint8_t(std::clamp(v, 0, 255));
}

// HSL of rows first .. end - 1.
void BgrRowsToHsl(const uint8_t* bgr, uint8_t* hsl, int32_t first, int32_t end, int32_t width, int32_t rowBytes) {
  const uint16_t* T = g_ByteDivTab;
  for (int32_t y = first; y < end; ++y) {
    const uint8_t* in = bgr + int64_t(y) * rowBytes;
    uint8_t* out = hsl + int64_t(y) * rowBytes;
    for (int32_t x = 0; x < width; ++x, in += 3, out += 3) {
      const int32_t b = in[0], g = in[1], r = in[2];
      const int32_t mx = std::max({b, g, r}), mn = std::min({b, g, r});
      const int32_t light = (mx + mn + 1) >> 1;
      out[2] = uint8_t(light);
      if (mx == mn) {
        out[0] = 170;
        out[1] = 0;
        continue;
      }
      const int32_t d = mx - mn;
      // With mx != mn, s lies in 1..255 and is at least d, which keeps the table index in range
      // and the product below within 32 bits. B, G, R = 50, 100, 200 gives d = 150, s = 250 and
      // saturation (38375 * 262) >> 16 = 153.
      const int32_t s = light > 127 ? 510 - (mx + mn) : mx + mn;
      out[1] = Clamp(((255 * d + s / 2) * int32_t(T[s])) >> 16);
      int32_t base = 170, v = g - r;
      if (r > g && b <= r) {
        base = 0;
        v = b - g;
      } else if (g >= r && b <= g) {
        base = 85;
        v = r - b;
      }
      // Hue runs over 256 steps, with red at 0, green at 85 and blue at 170; the mask wraps
      // negative results. The same pixel has v = -50 and gets 14; with B and G exchanged it gets
      // 242.
      out[0] = uint8_t((base - (((42 * v + d / 2) * int32_t(T[d])) >> 16)) & 255);
    }
  }
}

// Byte offsets of Cb and Cr inside a pixel pair (Y1 at 0, Y0 at 2).
void PackedToBgr(const uint8_t* packed, int32_t width, int32_t height, uint8_t* bgr, int cbAt, int crAt) {
  const uint64_t inRow = ((uint64_t(width) * 16 + 31) / 32) * 4;
  const uint64_t outRow = ((uint64_t(width) * 24 + 31) / 32) * 4;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = packed + y * inRow;
    uint8_t* out = bgr + y * outRow;
    for (int32_t x = 0; x < width; x += 2, in += 4) {
      const int32_t cb = in[cbAt] - 128, cr = in[crAt] - 128;
      // The pair's left pixel is the later luma byte; an odd width drops the last pair's second
      // pixel.
      const int32_t ys[2] = {in[2], in[0]};
      for (int i = 0; i < 2 && x + i < width; ++i, out += 3) {
        // Coefficients are scaled by 2^14 and 8192 rounds: luma 100 with cb = 10 gives blue 118.
        const int32_t luma = 16384 * ys[i];
        out[0] = Clamp((luma + 29049 * cb + 8192) >> 14);
        out[1] = Clamp((luma - 5636 * cb - 11698 * cr + 8192) >> 14);
        out[2] = Clamp((luma + 22987 * cr + 8192) >> 14);
      }
    }
  }
}

}  // namespace

extern "C" {

const uint16_t g_ByteDivTab[256] = {
#define ROW(n)                                                                                                  \
  kByteDiv.v[n], kByteDiv.v[n + 1], kByteDiv.v[n + 2], kByteDiv.v[n + 3], kByteDiv.v[n + 4], kByteDiv.v[n + 5], \
      kByteDiv.v[n + 6], kByteDiv.v[n + 7]
#define ROW64(n) ROW(n), ROW(n + 8), ROW(n + 16), ROW(n + 24), ROW(n + 32), ROW(n + 40), ROW(n + 48), ROW(n + 56)
    ROW64(0),
    ROW64(64),
    ROW64(128),
    ROW64(192),
#undef ROW64
#undef ROW
};

void Y1CrY0CbToBGR(const uint8_t* packed, int32_t width, int32_t height, uint8_t* bgr) {
  PackedToBgr(packed, width, height, bgr, 3, 1);
}

void Y1CbY0CrToBGR(const uint8_t* packed, int32_t width, int32_t height, uint8_t* bgr) {
  PackedToBgr(packed, width, height, bgr, 1, 3);
}

// Rows depend only on their own pixels, so the bands can run in any order. Both pictures share
// rowBytes.
void BGRtoHSLImage(const uint8_t* bgr, uint8_t* hsl, int32_t height, int32_t width, int32_t rowBytes) {
  scene::ForRowBands(height,
                     [&](int32_t, int32_t first, int32_t end) { BgrRowsToHsl(bgr, hsl, first, end, width, rowBytes); });
}

}  // extern "C"
