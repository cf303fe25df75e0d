// Noise: the deviation of a diagonal high-pass image, estimated from the histogram of 3 x 3 block
// deviations by an iterative, tapered estimate that leaves edges out.
#include <math.h>

#include <algorithm>

#include "grey_buffer.h"
#include "quality/quality_measures.h"

namespace {

using quality::AllocateArray;
using quality::HeapArray;

// Bins from 2.15 times the current estimate upwards get weight 0.
constexpr float kTaperFactor = 2.15f;

}  // namespace

extern "C" {

// Variance of n x n values with divisor count - 1, so n must be at least 2. The 0.01 makes the
// mean slightly too small in size and the variance slightly too large.
float dataCalculator(const int32_t* values, int32_t n) {
  const int32_t count = n * n;
  int32_t sum = 0;
  int32_t sumSquares = 0;
  for (int32_t i = 0; i < count; ++i) {
    sum += values[i];
    sumSquares += values[i] * values[i];
  }
  const float mean = static_cast<float>(sum) / (static_cast<float>(count) + 0.01f);
  return (static_cast<float>(sumSquares) - static_cast<float>(count) * mean * mean) / static_cast<float>(count - 1);
}

// Weights are 1 up to sigma and 0 from factor * sigma on. A sigma of 0 keeps bin 0 alone and never
// reaches the division.
int32_t GLweightCal(const uint32_t* /*histogram*/, float* weights, int32_t bins, float factor, float sigma) {
  for (int32_t k = 0; k < bins; ++k) {
    const float position = static_cast<float>(k);
    if (position <= sigma) {
      weights[k] = 1.0f;
    } else if (position < factor * sigma) {
      // A half cosine joins the two ends smoothly: with sigma 2 and factor 2.15, bin 3 gets about
      // 0.60 and bin 4 about 0.04.
      weights[k] = 0.5f - 0.5f * cosf((factor - position / sigma) * 3.1416f / (1.0f - factor));
    } else {
      weights[k] = 0.0f;
    }
  }
  return 1;
}

// Root of the weighted mean square of the bin numbers, or 0 when no weight falls on a filled bin.
float SLCalculator(const uint32_t* histogram, int32_t bins, const float* weights) {
  float moment = 0.0f;
  float mass = 0.0f;
  for (int32_t k = 0; k < bins; ++k) {
    const float weighted = weights[k] * static_cast<float>(histogram[k]);
    moment += static_cast<float>(k) * static_cast<float>(k) * weighted;
    mass += weighted;
  }
  return mass > 0.0f ? sqrtf(moment / mass) : 0.0f;
}

// estimates[0] stays 0; 1 .. 9 hold the successive estimates. Four pixels a side is the least that
// leaves one 3 x 3 block in the diagonal image.
float NoiseLevel2(const uint8_t* image, int32_t w, int32_t h, int32_t stride, float estimates[10]) {
  std::fill(estimates, estimates + 10, 0.0f);
  if (image == nullptr || w < 4 || h < 4) return 0.0f;
  const int32_t dw = w - 1;
  const int32_t dh = h - 1;
  HeapArray<int32_t> diagonal = AllocateArray<int32_t>(int64_t{dw} * dh);
  const int32_t bw = w - 3;
  const int32_t bh = h - 3;
  HeapArray<uint32_t> deviation = AllocateArray<uint32_t>(int64_t{bw} * bh);
  if (!diagonal || !deviation) return 0.0f;

  for (int32_t y = 0; y < dh; ++y) {
    const uint8_t* row = image + static_cast<int64_t>(y) * stride;
    const uint8_t* next = row + stride;
    int32_t* out = diagonal.get() + static_cast<int64_t>(y) * dw;
    // Flat areas, even ramps and straight horizontal or vertical edges cancel out here, while a
    // 100 / 140 checkerboard gives 40 or -40. Results stay within -255 .. 255, so nine squares fit
    // an int32_t.
    for (int32_t x = 0; x < dw; ++x) out[x] = (row[x] + next[x + 1] - next[x] - row[x + 1]) >> 1;
  }

  uint32_t largest = 0;
  int32_t block[9];
  for (int32_t y = 0; y < bh; ++y) {
    for (int32_t x = 0; x < bw; ++x) {
      for (int32_t i = 0; i < 3; ++i) {
        const int32_t* src = diagonal.get() + static_cast<int64_t>(y + i) * dw + x;
        block[3 * i] = src[0];
        block[3 * i + 1] = src[1];
        block[3 * i + 2] = src[2];
      }
      // The clamp keeps a negative argument from sqrtf, whose NaN could not be converted to an
      // integer below.
      const float variance = std::max(0.0f, dataCalculator(block, 3));
      const uint32_t s = static_cast<uint32_t>(floorf(sqrtf(variance) + 0.5f));
      deviation[static_cast<int64_t>(y) * bw + x] = s;
      largest = std::max(largest, s);
    }
  }

  const int32_t bins = static_cast<int32_t>(largest) + 1;
  HeapArray<uint32_t> histogram = AllocateArray<uint32_t>(bins);
  HeapArray<float> weights = AllocateArray<float>(bins);
  if (!histogram || !weights) return 0.0f;
  std::fill(histogram.get(), histogram.get() + bins, 0u);
  const int64_t blocks = int64_t{bw} * bh;
  for (int64_t i = 0; i < blocks; ++i) ++histogram[deviation[i]];

  float moment = 0.0f;
  for (int32_t k = 0; k < bins; ++k) moment += static_cast<float>(k) * static_cast<float>(k) * histogram[k];
  // The first estimate weighs every block equally. Each later round tapers around the one before
  // it, so the rounds must run in order, and rare high deviations from edges lose their influence.
  estimates[1] = sqrtf((moment + 0.01f) / static_cast<float>(blocks));
  for (int32_t i = 2; i <= 9; ++i) {
    GLweightCal(histogram.get(), weights.get(), bins, kTaperFactor, estimates[i - 1]);
    estimates[i] = SLCalculator(histogram.get(), bins, weights.get());
  }

  float sum = 0.0f;
  float sumSquares = 0.0f;
  for (int32_t i = 1; i <= 9; ++i) {
    sum += estimates[i];
    sumSquares += estimates[i] * estimates[i];
  }
  const float mean = sum / 9.0f;
  // Sample deviation of the nine estimates, 0.125 being 1 / 8. A small spread means the rounds
  // agree.
  const float spread = sqrtf(std::max(0.0f, (sumSquares - 9.0f * mean * mean) * 0.125f));
  float tail = 0.0f;
  for (int32_t i = 3; i <= 9; ++i) tail += estimates[i];
  const float average7 = tail / 7.0f;
  // The estimate after three tapered rounds.
  const float s3 = estimates[4];

  float value = 0.0f;
  // The first and third rules can both apply, and then the later one wins. With s3 at 0.4 or less
  // none does and the value stays 0.
  if (s3 >= 1.25f) value = spread > 1.17f ? 0.0f : average7;
  if (spread < 0.35f && s3 > 0.4f && s3 < 0.7f) value = average7 < 1.0f ? 1.0f / average7 : average7;
  // An average of 1 or less is replaced by the reciprocal of s3, so s3 = 0.9 gives about 1.11.
  if (spread < 0.2f && s3 > 0.8f) value = average7 > 1.0f ? average7 : 1.0f / s3;
  return value;
}

uint32_t NoiseLevelDetector(const uint8_t* grey, int32_t w, int32_t h, int32_t stride) {
  if (!quality::LargeEnough(grey, w, h)) return 0;
  const float ratio = static_cast<float>(int64_t{w} * h) / 480000.0f;
  // Truncation leaves pictures under 1920000 pixels at full size.
  const int32_t k = static_cast<int32_t>(sqrtf(ratio));
  quality::GreyImage image = quality::ReducedOrSame(grey, w, h, stride, k);
  if (!image.pixels) return 0;
  float estimates[10];
  // Only the sign of the value matters here.
  return NoiseLevel2(image.pixels, image.width, image.height, image.stride, estimates) > 0.0f ? kQualityNoisy : 0;
}

}  // extern "C"
