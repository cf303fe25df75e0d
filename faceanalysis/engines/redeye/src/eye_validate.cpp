/*
 * Decides whether the surroundings of one point in a YCbYCr picture pass an eye cascade.
 * ValidateSingle turns a radius into a sampling grid and a list of centred window sides, samples
 * luma and Cr into small square grids, and builds running-sum tables from them. A window must pass
 * a cheap mean and deviation gate in both channels before the cascade sees it. Up to six
 * orientations are tried, and the first hit ends the search. Scratch memory comes from the pool
 * and goes back newest first.
 */
#include <algorithm>
#include <cstring>

#include "redeye/eye_cascade.h"
#include "redeye/image_layer.h"
#include "redeye/mem_pool.h"

namespace redeye {

// ValidateSingle uses entries 0 and 4 (0 and -1) to choose how the picture is sampled, and entries
// 1 to 3 (2, 4, -2) to turn a grid that is already sampled.
const int32_t nDirection[8] = {0, 2, 4, -2, -1, 1, 0, 0};
// Must stay ascending, because GetEyeWindowSides stops at the first side that is too big, and
// even, because the ring table is indexed by half a side.
const int32_t iWindowSize[10] = {20, 24, 30, 36, 40, 46, 50, 60, 72, 86};

namespace {

// Window gates: mean x 256 and deviation x 256 of each channel.
constexpr uint32_t kLumaMeanLow = 10210, kLumaMeanHigh = 60629;
constexpr uint32_t kCrMeanLow = 32479, kCrMeanHigh = 44822;
// In sample units, luma must average about 39.9 to 236.8 and Cr about 126.9 to 175.1, with
// deviations above 7.7 and 1.7.
constexpr int32_t kLumaDeviationMin = 1971, kCrDeviationMin = 439;

struct SamplePixel {
  const uint8_t* pixels;
  int32_t pitch;
  // Two pixels share four bytes: u 5 lands on the pair at byte 8, and Store then takes its own
  // luma from byte 10 and the shared Cr from byte 11.
  const uint8_t* Pair(int32_t u, int32_t v) const { return pixels + int64_t{v} * pitch + (u >> 1) * 4; }
};

void Store(const SamplePixel& picture, int32_t u, int32_t v, uint8_t* luma, uint8_t* cr, int32_t at) {
  const uint8_t* pair = picture.Pair(u, v);
  luma[at] = pair[(u & 1) * 2];
  cr[at] = pair[3];
}

// Every sample mapped on its own, tested against the picture.
void SampleExact(const SamplePixel& picture, int32_t width, int32_t height, int32_t x0, int32_t y0, uint8_t* luma,
                 uint8_t* cr, int32_t n, int32_t step) {
  for (int32_t j = 0; j < n; ++j) {
    const int32_t v = y0 + j * step;
    if (v < 0 || v >= height) continue;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t u = x0 + i * step;
      // Positions off the picture keep the 128 filled in by the caller. Rows are stored bottom up,
      // so j 0 goes to grid row n - 1.
      if (u >= 0 && u < width) Store(picture, u, v, luma, cr, (n - 1 - j) * n + i);
    }
  }
}

}  // namespace

void Downsample_Y_Cr_YCBYCR(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t cx, int32_t cy,
                            int32_t sourceSize, int32_t code, uint8_t* luma, uint8_t* cr, int32_t n, int32_t step) {
  std::memset(luma, 128, size_t(n) * size_t(n));
  std::memset(cr, 128, size_t(n) * size_t(n));
  if (code < -2 || code > 4) return;
  const SamplePixel picture{pixels, pitch};
  const int32_t h = sourceSize >> 1, x0 = cx - h, y0 = cy - h;
  if (code == -1) {
    // 1448 / 2048 is about 0.7071, so a grid step along a diagonal still spans about step picture
    // pixels; an offset of 10 becomes 7.
    const auto turn = [](int32_t z) { return z * 1448 / 2048; };
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) {
        const int32_t u = cx + turn((i + j - n) * step), v = cy + turn((i - j) * step);
        if (u >= 0 && u < width && v >= 0 && v < height) Store(picture, u, v, luma, cr, (n - 1 - i) * n + j);
      }
    return;
  }
  if (code != 0) return;
  // A window wider or taller than the picture is clipped on both sides; whole-row clipping would
  // then shift the grid past the far edge, so every sample is mapped on its own.
  if (sourceSize > width || sourceSize > height) {
    SampleExact(picture, width, height, x0, y0, luma, cr, n, step);
    return;
  }
  // At most one end per axis is cut here, and sourceSize must equal n * step for the far-edge
  // arithmetic to stay inside. With x0 -5 and step 2, two columns stay at 128 and column 2 reads
  // picture column 0.
  int32_t firstColumn = 0, firstU = x0, lastColumn = n, firstRow = 0, firstV = y0, lastRow = n;
  if (x0 < 0) firstColumn = (h - cx) / step, firstU = 0;
  if (y0 < 0) firstRow = (h - cy) / step, firstV = 0;
  if (cx + h >= width) lastColumn = n - (cx + h - width + 1) / step;
  if (cy + h >= height) lastRow = n - (cy + h - height + 1) / step;
  for (int32_t j = firstRow; j < lastRow; ++j) {
    const int32_t v = firstV + (j - firstRow) * step;
    for (int32_t i = firstColumn; i < lastColumn; ++i)
      Store(picture, firstU + (i - firstColumn) * step, v, luma, cr, (n - 1 - j) * n + i);
  }
}

int32_t Downsample_Y_Cr(const EngineOffscreen* picture, int32_t fmt, int32_t x, int32_t y, int32_t sourceSize,
                        int32_t code, uint8_t* luma, uint8_t* cr, int32_t n, int32_t step) {
  if (fmt == kRedEyeYcbycr)
    Downsample_Y_Cr_YCBYCR(picture->pixels, picture->width, picture->height, picture->pitch, x, y, sourceSize, code,
                           luma, cr, n, step);
  return 1;
}

int32_t IntegralTwoImage_Fast(const uint8_t* image, int32_t width, int32_t height, uint32_t* integral, int32_t code) {
  const int32_t n = width;
  // With row 0 as the top, 2 is a quarter turn counter-clockwise, 4 a half turn and -2 a quarter
  // turn clockwise. One side length serves both axes, so the grid must be square.
  const auto turned = [&](int32_t r, int32_t c) -> uint32_t {
    switch (code) {
      case 2:
        return image[c * n + (n - 1 - r)];
      case 4:
        return image[(n - 1 - r) * n + (n - 1 - c)];
      case -2:
        return image[(n - 1 - c) * n + r];
      default:
        return image[r * n + c];
    }
  };
  for (int32_t r = 0; r < height; ++r) {
    uint32_t rowSum = 0;
    uint32_t* out = integral + r * width;
    const uint32_t* above = r > 0 ? out - width : nullptr;
    for (int32_t c = 0; c < width; ++c) {
      rowSum += turned(r, c);
      out[c] = rowSum + (above ? above[c] : 0);
    }
  }
  return 1;
}

int32_t IntegralSquareTwoImage_Fast(const uint8_t* image, int32_t width, int32_t height, uint32_t* table) {
  std::fill_n(table, 256, 0u);
  const int32_t half = width / 2;
  // The two middle rows or columns are ring 1, so after the accumulation below table[k] holds the
  // sum of squares of the centred 2k x 2k square.
  const auto ring = [half](int32_t v) { return v < half ? half - v : v - half + 1; };
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      const uint32_t p = image[r * width + c];
      table[std::min(std::max(ring(r), ring(c)), 255)] += p * p;
    }
  for (int32_t k = 1; k < 256; ++k) table[k] += table[k - 1];
  return 1;
}

void IntegralTwoImage(const uint8_t* image, int32_t width, int32_t height, uint32_t* integral,
                      uint32_t* squareIntegral) {
  for (int32_t r = 0; r < height; ++r) {
    // Unsigned sums may wrap on a large image; a rectangle's difference is still right while its
    // own sum fits in 32 bits.
    uint32_t sum = 0, squares = 0;
    for (int32_t c = 0; c < width; ++c) {
      const uint32_t p = image[r * width + c];
      sum += p;
      squares += p * p;
      integral[r * width + c] = sum + (r > 0 ? integral[(r - 1) * width + c] : 0);
      squareIntegral[r * width + c] = squares + (r > 0 ? squareIntegral[(r - 1) * width + c] : 0);
    }
  }
}

// Halves ten radii until they fit in 96 samples, doubling the step each time. Radius 25 gives 250,
// 125, 62, so step 4, n 62 and side 66.
EyeSampleGeometry GetEyeSampleGeometry(int32_t radius) {
  EyeSampleGeometry g{radius <= 2 ? 3 : radius, 1, 0, 0};
  int64_t size = 10 * int64_t{g.radius};
  while (size > 96) {
    size >>= 1;
    g.step *= 2;
  }
  g.n = int32_t(size + (size & 1));
  g.side = g.n + 4;
  return g;
}

int32_t GetEyeWindowSides(const EyeSampleGeometry& g, int32_t* sides) {
  int32_t count = 0;
  for (int32_t w : iWindowSize) {
    if (w >= g.n + 2) break;
    const int64_t inPicture = int64_t{w} * g.step;
    // A window must span at least 4 radii and less than 9 radii + 9 in picture pixels. Radius 25
    // with step 4 keeps 30, 36, 40, 46 and 50.
    if (4 * int64_t{g.radius} <= inPicture && inPicture < 9 * int64_t{g.radius} + 9) sides[count++] = w;
  }
  return count;
}

bool EyeWindowGate(const uint32_t* integral, int32_t side, int32_t a, int32_t b, uint32_t squareSum, int32_t channel,
                   int32_t* deviation) {
  const bool luma = channel == 0;
  const auto at = [&](int32_t r, int32_t c) { return integral[r * side + c]; };
  // Reads row and column a - 1, so a must be at least 1; sides no larger than n in a grid of n + 4
  // give at least 2.
  const uint32_t s = at(b, b) - at(a - 1, b) - at(b, a - 1) + at(a - 1, a - 1);
  const uint32_t w = uint32_t(b - a + 1), area = w * w;
  const uint32_t mean = (s * 256u) / area;
  if (mean < (luma ? kLumaMeanLow : kCrMeanLow) || mean > (luma ? kLumaMeanHigh : kCrMeanHigh)) return false;
  uint32_t pLow, pHigh, sLow, sHigh, dLow, dHigh;
  // area * squareSum - s * s is the squared deviation times area squared, and needs 64 bits for
  // big windows. For 400 samples, half 100 and half 120, the difference is 16000000, the root 4000
  // and the result 2560, ten times 256.
  RER_Multi32to64(area, squareSum, &pLow, &pHigh);
  RER_Multi32to64(s, s, &sLow, &sHigh);
  RER_Int64Sub(pLow, pHigh, sLow, sHigh, &dLow, &dHigh);
  const uint32_t root = RER_MSRoot_Int64(dLow, dHigh);
  *deviation = int32_t((root * 256u + area / 2) / area);
  return *deviation > (luma ? kLumaDeviationMin : kCrDeviationMin);
}

int32_t ValidateSingle(void* pool, const EyeCascade* cascade, const EngineOffscreen* picture, int32_t fmt, int32_t x,
                       int32_t y, int32_t radius) {
  const EyeSampleGeometry g = GetEyeSampleGeometry(radius);
  const int32_t side = g.side;
  const uint32_t imageBytes = (uint32_t(side * side) + 3u) & ~3u;
  // One block holds both grids and then both 256-word ring tables; the rounded grid size keeps the
  // tables word-aligned.
  auto* samples = static_cast<uint8_t*>(MemPoolAlloc(pool, 2 * imageBytes + 2 * 256 * sizeof(uint32_t)));
  if (samples == nullptr) return -4;
  auto* lumaIntegral = static_cast<uint32_t*>(MemPoolAlloc(pool, uint32_t(side * side) * sizeof(uint32_t)));
  if (lumaIntegral == nullptr) {
    MemPoolFree(pool, samples);
    return -4;
  }
  auto* crIntegral = static_cast<uint32_t*>(MemPoolAlloc(pool, uint32_t(side * side) * sizeof(uint32_t)));
  if (crIntegral == nullptr) {
    MemPoolFree(pool, lumaIntegral);
    MemPoolFree(pool, samples);
    return -4;
  }
  uint8_t* luma = samples;
  uint8_t* cr = samples + imageBytes;
  auto* lumaSquares = reinterpret_cast<uint32_t*>(samples + 2 * imageBytes);
  uint32_t* crSquares = lumaSquares + 256;

  int32_t sides[10];
  const int32_t windows = GetEyeWindowSides(g, sides);
  int32_t found = 0;
  for (int32_t k = 0; k < 6 && !found; ++k) {
    if (k == 0 || k == 4) {
      Downsample_Y_Cr(picture, fmt, x, y, side * g.step, nDirection[k], luma, cr, side, g.step);
      IntegralTwoImage_Fast(luma, side, side, lumaIntegral, 0);
      IntegralTwoImage_Fast(cr, side, side, crIntegral, 0);
      IntegralSquareTwoImage_Fast(luma, side, side, lumaSquares);
      IntegralSquareTwoImage_Fast(cr, side, side, crSquares);
    } else {
      // Attempt 5 wraps to entry 1 and turns the diagonal grid. The ring tables are kept, since
      // turning a square grid does not change the sums of centred squares.
      IntegralTwoImage_Fast(luma, side, side, lumaIntegral, nDirection[k % 4]);
      IntegralTwoImage_Fast(cr, side, side, crIntegral, nDirection[k % 4]);
    }
    for (int32_t i = 0; i < windows && !found; ++i) {
      const int32_t w = sides[i];
      const int32_t a = (side - w) / 2, b = (side + w) / 2 - 1;
      int32_t lumaDeviation, crDeviation, score;
      if (!EyeWindowGate(lumaIntegral, side, a, b, lumaSquares[w / 2], 0, &lumaDeviation)) continue;
      if (!EyeWindowGate(crIntegral, side, a, b, crSquares[w / 2], 2, &crDeviation)) continue;
      // The scale is in 1/256 units relative to a side of 24, so side 36 passes 384. A deviation
      // of 8-bit samples times 256 stays far below the 26-bit mask.
      found = EX_RealTestEyeSample(cascade, lumaIntegral, crIntegral, side, side, a, a, (w * 256) / 24,
                                   lumaDeviation & 0x03FFFFFF, crDeviation & 0x03FFFFFF, &score);
    }
  }
  MemPoolFree(pool, crIntegral);
  MemPoolFree(pool, lumaIntegral);
  MemPoolFree(pool, samples);
  return found;
}

}  // namespace redeye
