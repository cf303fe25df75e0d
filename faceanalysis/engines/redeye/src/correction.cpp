/*
 * Takes the red out of one eye in a YCbYCr picture, in place. FixRedeye checks its input, builds a
 * 256-entry redness table on the pool and derives an even-aligned window around the eye.
 * FuzzyFix_YCBYCR then recolours the window pair by pair, where FixPixel weighs each change by the
 * distance from the centre and by the table, and finally smooths luma along the rows.
 */
#include "redeye/correction.h"

#include <algorithm>
#include <cmath>

#include "redeye/image_layer.h"
#include "redeye/mem_pool.h"

namespace redeye {

namespace {

// Level k applies below the bound (r + offsets[k])^2; from the last bound on the weight is 0.
struct MaskClass {
  int32_t offsets[7];
  int32_t levels[7];
};

constexpr MaskClass kSmall = {{1, 2, 3, 4, 5, 6, 7}, {255, 225, 154, 82, 34, 11, 2}};
constexpr MaskClass kMedium = {{2, 3, 4, 5, 6, 7, 8}, {235, 185, 138, 82, 34, 11, 2}};
constexpr MaskClass kLarge = {{2, 3, 5, 6, 7, 8, 9}, {255, 225, 154, 82, 34, 11, 2}};
constexpr MaskClass kHuge = {{2, 5, 7, 8, 9, 10, 11}, {255, 225, 154, 82, 34, 11, 2}};

int64_t Squared(int64_t v) {
  return v * v;
}

}  // namespace

// Compares squared distances, so no root is needed. Radius 10 with dx 12 and dy 5 gives q = 169,
// which is not below 144 or 169 but is below 196, hence level 138.
int32_t get_mask_dist(int32_t dx, int32_t dy, int32_t radius) {
  const int64_t q = Squared(dx) + Squared(dy);
  const MaskClass& c = radius <= 9 ? kSmall : radius <= 14 ? kMedium : radius <= 19 ? kLarge : kHuge;
  if (q >= Squared(int64_t{radius} + c.offsets[6])) return 0;
  for (int k = 0; k < 7; ++k)
    if (q < Squared(int64_t{radius} + c.offsets[k])) return c.levels[k];
  return 0;
}

int32_t ExGetRadiusMask(int32_t dx, int32_t dy, int32_t radius) {
  const float r2 = float(radius) * float(radius);
  if (r2 <= 0.0f) return 0;
  // Gives 255 at the centre and 120 at a distance of one radius.
  const float v = 255.0f * std::exp(-1.5f * float(dx * dx + dy * dy) / (2.0f * r2));
  return std::clamp(int32_t(std::floor(v)), 0, 255);
}

// Needs inner above surround, since equal values make the denominator 0; FixRedeye refuses them.
void BuildRednessRamp(uint8_t* table, int32_t inner, int32_t surround) {
  const int32_t hi = inner, lo = surround;
  const int32_t denominator = 2 * (hi - lo) * (hi - lo);
  for (int32_t i = 0; i < 256; ++i) {
    int32_t v;
    if (i < lo)
      v = 0;
    else if (i > hi)
      v = 255;
    else
      v = (i - lo) * (1275 * hi - 510 * lo - 765 * i) / denominator;
    // The curve rises above 255 near its end: for bounds 100 and 200, entry 150 gives 223 but
    // entry 183 gives 265, so the clamp is needed before the cast.
    table[i] = uint8_t(std::clamp(v, 0, 255));
  }
}

int32_t FixPixel(int32_t dx, int32_t dy, int32_t radius, int32_t* Y, int32_t* Cb, int32_t* Cr, const uint8_t* table,
                 int32_t strength, int32_t radiusPercent) {
  const int32_t scaled = radiusPercent * radius / 100;
  const int32_t m = radiusPercent <= 100 ? get_mask_dist(dx, dy, radius) : get_mask_dist(dx, dy, scaled);
  const int32_t y = *Y, cb = *Cb, cr = *Cr;
  // Redness relative to brightness, centred on 128: y 99 and cr 50 give index 192. Adding 1 avoids
  // a division by 0 on black.
  const int32_t w = table[std::clamp(cr * 128 / (y + 1) + 128, 0, 255)];
  // a peaks at 254, so inv is at least 2.
  const int32_t a = (m * w) >> 8, inv = 256 - a;

  int32_t k = strength, k2 = 100 - strength;
  if (radiusPercent <= 99) {
    const int32_t rr = scaled == 0 ? 1 : scaled;
    if (rr <= radius) {
      // Lets the strength fade with distance: at one scaled radius the factor is 213 of 256,
      // turning strength 80 into 66.
      const double fall = std::exp(-5.5 * double(dx * dx + dy * dy) / (30.0 * double(rr) * double(rr)));
      k = (int32_t(std::floor(fall * 256.0)) * strength) >> 8;
      if (k > 100) {
        k = 100;
        k2 = 0;
      } else {
        k2 = 100 - k;
      }
    }
  }

  // Positive cr lowers the target below y: y 120, cb -10 and cr 60 give 91.
  const int32_t target = std::clamp((100000 * y + 71393 * cb - 35707 * cr) / 100000, 0, 255);
  const int32_t ya = (a * target + y * inv) >> 8;
  const int32_t yk = ya < 0 ? 0 : ya > 255 ? k * 255 : k * ya;
  const int32_t cba = std::clamp((cb * inv) >> 8, -128, 127);
  const int32_t cra = std::clamp((cr * inv) >> 8, -128, 127);
  *Y = (yk + y * k2) / 100;
  *Cr = (cra * k + cr * k2) / 100;
  *Cb = (cba * k + cb * k2) / 100;
  return 0;
}

int32_t FuzzyFix_YCBYCR(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x, int32_t y,
                        int32_t radius, const uint8_t* table, int32_t left, int32_t right, int32_t top, int32_t bottom,
                        int32_t strength, int32_t radiusPercent) {
  for (int32_t j = top; j <= bottom; ++j) {
    if (std::abs(j - y) >= radius + 10) continue;
    uint8_t* row = pixels + int64_t{j} * pitch;
    for (int32_t i = left; i < right; i += 2) {
      if (std::abs(i - x) >= radius + 5) continue;
      uint8_t* pair = row + (i >> 1) * 4;
      int32_t y0 = pair[0], y1 = pair[2];
      const int32_t cb = pair[1] - 128, cr = pair[3] - 128;
      // Both pixels start from the pair's original chroma and the results are averaged, because a
      // pair stores one Cb and one Cr; chaining the calls would correct the chroma twice.
      int32_t cbLeft = cb, crLeft = cr, cbRight = cb, crRight = cr;
      FixPixel(i - x, j - y, radius, &y0, &cbLeft, &crLeft, table, strength, radiusPercent);
      FixPixel(i + 1 - x, j - y, radius, &y1, &cbRight, &crRight, table, strength, radiusPercent);
      pair[0] = uint8_t(y0);
      pair[2] = uint8_t(y1);
      pair[1] = uint8_t(((cbLeft + cbRight) >> 1) + 128);
      pair[3] = uint8_t(((crLeft + crRight) >> 1) + 128);
    }
  }

  // The smoothing keeps one pair from the left edge, one row from the top and the last row and
  // columns from the bottom and right edges, so every neighbour it reads lies in the picture.
  const int32_t firstColumn = left < 2 ? 2 : left;
  const int32_t firstRow = top < 1 ? 1 : top;
  const int32_t rowEnd = bottom == height - 1 ? height - 2 : bottom;
  const int32_t columnEnd = right == width - 1 ? width - 3 : right;
  for (int32_t j = firstRow; j < rowEnd; ++j) {
    if (std::abs(j - y) >= radius + 10) continue;
    uint8_t* row = pixels + int64_t{j} * pitch;
    for (int32_t i = firstColumn; i < columnEnd; i += 2) {
      if (std::abs(i - x) >= radius + 5) continue;
      uint8_t* pair = row + (i >> 1) * 4;
      const int32_t y0 = pair[0], y1 = pair[2];
      // previous is the left pair's second luma, which this pass may already have smoothed; with
      // 100, 60 and 80 for previous, y0 and y1 the first pixel becomes 75.
      const int32_t previous = pair[-2], next = pair[4];
      pair[0] = uint8_t((y1 + previous + 2 * y0) >> 2);
      pair[2] = uint8_t((next + y0 + 2 * y1) >> 2);
    }
  }
  return 0;
}

int32_t FixRedeye(void* pool, const EngineOffscreen* picture, int32_t fmt, int32_t x, int32_t y, int32_t radius,
                  int32_t inner, int32_t surround, int32_t strength, int32_t radiusPercent) {
  if (pool == nullptr || picture == nullptr) return -2;
  const int32_t W = picture->width, H = picture->height;
  if (W < 1 || H < 1 || inner <= surround) return -2;
  // A YCbYCr row holds two bytes per pixel: a pitch below that would make the window's last
  // pairs reach into the next row or past the buffer.
  if (picture->pixels == nullptr || int64_t{picture->pitch} < 2 * int64_t{W}) return -2;
  auto* table = static_cast<uint8_t*>(MemPoolAlloc(pool, 256));
  if (table == nullptr) return -4;
  BuildRednessRamp(table, inner, surround);

  const int32_t d = radius < 2 ? 10 : 5 * radius;
  int32_t left = x - d;
  // Rounds inwards to whole pairs: x 30 and radius 5 give edges 5 and 55, which become 6 and 54.
  left = left < 0 ? 0 : left + (left & 1);
  int32_t right = x + d < W ? x + d : W - 1;
  right &= ~1;
  const int32_t top = std::max(y - d, 0);
  const int32_t bottom = y + d < H ? y + d : H - 1;

  // Another format leaves the picture untouched and still returns 0.
  int32_t result = 0;
  if (left > right || top > bottom)
    result = -2;
  else if (fmt == kRedEyeYcbycr)
    FuzzyFix_YCBYCR(picture->pixels, W, H, picture->pitch, x, y, radius, table, left, right, top, bottom, strength,
                    radiusPercent);
  MemPoolFree(pool, table);
  return result;
}

}  // namespace redeye
