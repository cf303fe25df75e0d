// Blur after Crete-Roffet et al.: re-blur with a nine-tap average and see how much of the
// neighbour differences survive, in four directions and at two scales.
#include <stdlib.h>

#include <algorithm>
#include <functional>

#include "grey_buffer.h"
#include "quality/quality_measures.h"

namespace {

using quality::AllocateArray;
using quality::GreyImage;
using quality::HeapArray;

// Averages nine samples along the step (dr, dc). Samples outside the picture add 0 while the
// divisor stays 9, so values fall near a border: on an even 90, a row 0 pixel filtered vertically
// has five samples inside and gets 450 / 9 = 50. The output is packed, w bytes to a row, whatever
// the input stride.
void LowPass(const uint8_t* grey, int32_t stride, uint8_t* out, int32_t w, int32_t h, int32_t dr, int32_t dc) {
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      uint32_t sum = 0;
      for (int32_t k = -4; k <= 4; ++k) {
        const int32_t rr = r + k * dr;
        const int32_t cc = c + k * dc;
        if (rr >= 0 && rr < h && cc >= 0 && cc < w) sum += grey[static_cast<int64_t>(rr) * stride + cc];
      }
      out[static_cast<int64_t>(r) * w + c] = static_cast<uint8_t>(sum / 9);
    }
  }
}

// Pairs a filter with the step along which neighbours are compared. The two must follow the same
// axis, since the measure is how far averaging along a line flattens the differences along it.
struct Direction {
  void (*lowPass)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t);
  int32_t dr;  // neighbour at (r - dr, c - dc)
  int32_t dc;
};

constexpr Direction kDirections[4] = {{LowPassV, 1, 0}, {LowPassH, 0, 1}, {LowPass45, 1, 1}, {LowPass135, 1, -1}};

// (S_O - S_V) / S_O over rows 1 .. h - 5 and columns 1 .. w - 5; 1 when S_O is 0.
double DirectionValue(const uint8_t* grey, int32_t stride, const uint8_t* low, int32_t w, int32_t h,
                      const Direction& d) {
  uint64_t sumOriginal = 0;
  uint64_t sumVariation = 0;
  // The same neighbour needs two offsets, because the picture's rows are stride apart and the
  // packed low-pass rows are w apart.
  const int64_t greyStep = int64_t{d.dr} * stride + d.dc;
  const int64_t lowStep = int64_t{d.dr} * w + d.dc;
  for (int32_t r = 1; r <= h - 5; ++r) {
    const uint8_t* g = grey + static_cast<int64_t>(r) * stride;
    const uint8_t* l = low + static_cast<int64_t>(r) * w;
    for (int32_t c = 1; c <= w - 5; ++c) {
      const int32_t dOriginal = abs(g[c] - g[c - greyStep]);
      const int32_t dLow = abs(l[c] - l[c - lowStep]);
      sumOriginal += static_cast<uint32_t>(dOriginal);
      // Only lost difference counts: 100 shrinking to 11 adds 89, while a difference that grew
      // adds nothing. The variation sum therefore can't exceed the original sum, so the unsigned
      // subtraction below can't wrap and the result stays within 0 .. 1.
      if (dOriginal > dLow) sumVariation += static_cast<uint32_t>(dOriginal - dLow);
    }
  }
  // Reached by an even picture, and also when either side is under 6, because the loops then visit
  // no pixel.
  if (sumOriginal == 0) return 1.0;
  return static_cast<double>(sumOriginal - sumVariation) / static_cast<double>(sumOriginal);
}

int32_t LevelOf(const double* sortedDescending) {
  const double m0 = sortedDescending[0];
  const double m1 = sortedDescending[1];
  if (m0 < 0.25) return 0;
  // One direction standing out alone is forgiven: 0.30 followed by 0.24 gives level 0, but 0.30
  // followed by 0.26 gives level 1.
  if (m0 < 0.336) return (m1 < 0.25 && m0 - m1 > 0.05) ? 0 : 1;
  if (m0 < 0.43) return 2;
  if (m0 < 0.57) return 3;
  return 4;
}

constexpr int64_t kLargePicture = 1200000;

// Level 0 .. 4 and the largest direction value; false when the heap is exhausted.
bool MeasureLevel(const uint8_t* grey, int32_t w, int32_t h, int32_t stride, int32_t* level, double* maxBlur) {
  HeapArray<uint8_t> low = AllocateArray<uint8_t>(int64_t{w} * h);
  if (!low) return false;
  double values[4];
  for (int32_t i = 0; i < 4; ++i) {
    // The four directions share one buffer, so each must be evaluated before the next filter
    // overwrites it.
    kDirections[i].lowPass(grey, stride, low.get(), w, h);
    values[i] = DirectionValue(grey, stride, low.get(), w, h, kDirections[i]);
  }
  // LevelOf reads the first two entries as the largest and second largest.
  std::sort(values, values + 4, std::greater<double>());
  *maxBlur = values[0];
  *level = LevelOf(values);
  return true;
}

}  // namespace

extern "C" {

// a is the level at the finer scale, b at the coarser one, and difference is the coarse maximum
// minus the fine one. Pairs without a rule of their own take the higher level, so 3 and 1 give 3.
int32_t CombineBlurLevels(int32_t a, int32_t b, double difference, int32_t large) {
  if (a == 1 && b == 0) return 0;
  if (a == 1 && b == 1) return (large && difference > 0.04) ? 2 : 1;
  if (a == 1 && b == 2) return difference > 0.045 ? 3 : 2;
  if (a == 0 && b == 1) return difference > 0.07 ? 2 : 0;
  if (a == 0 && b == 2) return 3;
  // Large pictures need a bigger rise to reach level 3: a difference of 0.02 gives 3 on a small
  // picture and 2 on a large one.
  if (a == 2 && b == 2) return difference > (large ? 0.025 : 0.015) ? 3 : 2;
  return std::max(a, b);
}

void LowPassV(const uint8_t* grey, int32_t stride, uint8_t* out, int32_t w, int32_t h) {
  LowPass(grey, stride, out, w, h, 1, 0);
}
void LowPassH(const uint8_t* grey, int32_t stride, uint8_t* out, int32_t w, int32_t h) {
  LowPass(grey, stride, out, w, h, 0, 1);
}
void LowPass45(const uint8_t* grey, int32_t stride, uint8_t* out, int32_t w, int32_t h) {
  LowPass(grey, stride, out, w, h, 1, 1);
}
void LowPass135(const uint8_t* grey, int32_t stride, uint8_t* out, int32_t w, int32_t h) {
  LowPass(grey, stride, out, w, h, 1, -1);
}

// Bad arguments and an exhausted heap both give level 0 and a maximum of 0.0. maxBlur may be null.
int32_t BlurEsti(const uint8_t* grey, int32_t w, int32_t h, int32_t stride, double* maxBlur) {
  double largest = 0.0;
  int32_t level = 0;
  if (grey == nullptr || w < 1 || h < 1 || !MeasureLevel(grey, w, h, stride, &level, &largest)) level = 0;
  if (maxBlur) *maxBlur = largest;
  return level;
}

uint32_t ImageBlurEsti(const uint8_t* grey, int32_t w, int32_t h, int32_t stride) {
  if (!quality::LargeEnough(grey, w, h)) return 0;
  const bool large = int64_t{w} * h > kLargePicture;
  GreyImage half = quality::ReduceByBlocks(grey, w, h, stride, 2);
  if (!half.pixels) return 0;
  GreyImage quarter;
  if (large) {
    quarter = quality::ReduceByBlocks(half.pixels, half.width, half.height, half.stride, 2);
    if (!quarter.pixels) return 0;
  }
  // With k = 1 this is a view of the caller's pixels and copies nothing.
  GreyImage whole = quality::ReducedOrSame(grey, w, h, stride, 1);
  const GreyImage& fine = large ? half : whole;
  const GreyImage& coarse = large ? quarter : half;
  double fineMax = 0.0;
  double coarseMax = 0.0;
  int32_t a = 0;
  int32_t b = 0;
  if (!MeasureLevel(fine.pixels, fine.width, fine.height, fine.stride, &a, &fineMax) ||
      !MeasureLevel(coarse.pixels, coarse.width, coarse.height, coarse.stride, &b, &coarseMax)) {
    return 0;
  }
  const int32_t level = CombineBlurLevels(a, b, coarseMax - fineMax, large ? 1 : 0);
  // Levels 0 and 1 set no bit, 2 sets the slight one, 3 and 4 the full one.
  if (level <= 1) return 0;
  return level == 2 ? kQualitySlightlyBlurred : kQualityBlurred;
}

}  // extern "C"
